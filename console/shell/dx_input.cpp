// DxHost's input: the system keyboard and up to 16 joysticks through
// DirectInput 5, evaluated against the pad bindings.
#include <cstring>

#include "console/shell/dx_host.h"

namespace shell {

// Without DirectInput or a keyboard the program runs on with no input.
void DxHost::InitDirectInput() {
  // Clearing the snapshot zeroes joystickCount, which EnumJoystickCallback counts up from.
  // Clearing the bindings leaves every pad unbound until SetPadBindings runs.
  snapshot_ = InputSnapshot{};
  bindings_ = PadBindings{};
  // Nulling input_ makes ReleaseDirectInput and the other calls treat DirectInput as absent.
  if (FAILED(DirectInputCreateA(instance_, 0x0500, &input_, nullptr))) {
    input_ = nullptr;
    return;
  }
  if (SUCCEEDED(input_->CreateDevice(GUID_SysKeyboard, &keyboard_, nullptr))) {
    keyboard_->SetDataFormat(&c_dfDIKeyboard);
    // In non-exclusive background mode the keyboard is read even when the window is not in front.
    // ReadInput records the foreground state separately.
    keyboard_->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    keyboard_->Acquire();
  } else {
    keyboard_ = nullptr;
  }
  // The callback creates the devices and counts them, so the loop below touches only created
  // joysticks.
  input_->EnumDevices(DIDEVTYPE_JOYSTICK, EnumJoystickCallback, this, DIEDFL_ATTACHEDONLY);
  for (int n = 0; n < snapshot_.joystickCount; ++n) {
    IDirectInputDeviceA* joy = joysticks_[n];
    joy->SetDataFormat(&c_dfDIJoystick);
    joy->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    // Both axes are scaled to -100..100, so the offsets that ReadInput reports use the same units
    // for every stick.
    for (DWORD axis : {DWORD(DIJOFS_X), DWORD(DIJOFS_Y)}) {
      DIPROPRANGE range{};
      range.diph.dwSize = sizeof range;
      range.diph.dwHeaderSize = sizeof range.diph;
      range.diph.dwObj = axis;
      range.diph.dwHow = DIPH_BYOFFSET;
      range.lMin = -100;
      range.lMax = 100;
      joy->SetProperty(DIPROP_RANGE, &range.diph);
    }
    joy->Acquire();
    // Poll exists only on the Device2 interface. A stick without it keeps a null entry and is read
    // without polling.
    if (FAILED(joy->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&joysticks2_[n]))))
      joysticks2_[n] = nullptr;
    if (joysticks2_[n]) joysticks2_[n]->Poll();
    // The position read here becomes the stick's centre. If the read fails, the centre keeps its
    // old value, which is 0 on the first start-up.
    DIJOYSTATE state{};
    if (SUCCEEDED(joy->GetDeviceState(sizeof state, &state))) {
      centreX_[n] = int(state.lX);
      centreY_[n] = int(state.lY);
    }
  }
}

// The context is the host passed to EnumDevices. The count advances only on success, so a device
// that fails to create leaves its slot for the next one and joysticks_ stays packed.
BOOL CALLBACK DxHost::EnumJoystickCallback(LPCDIDEVICEINSTANCEA device, LPVOID context) {
  auto* self = static_cast<DxHost*>(context);
  int& count = self->snapshot_.joystickCount;
  if (count >= kMaxJoysticks) return DIENUM_STOP;  // further ones are ignored
  if (SUCCEEDED(self->input_->CreateDevice(device->guidInstance, &self->joysticks_[count], nullptr)))
    ++count;
  else
    self->joysticks_[count] = nullptr;
  return DIENUM_CONTINUE;
}

void DxHost::ReleaseDirectInput() {
  if (keyboard_) {
    keyboard_->Unacquire();
    keyboard_->Release();
    keyboard_ = nullptr;
  }
  // The Device2 reference and the device reference are released separately, the Device2 one first.
  for (int n = 0; n < kMaxJoysticks; ++n) {
    if (joysticks_[n]) joysticks_[n]->Unacquire();
    if (joysticks2_[n]) joysticks2_[n]->Release();
    if (joysticks_[n]) joysticks_[n]->Release();
    joysticks_[n] = nullptr;
    joysticks2_[n] = nullptr;
  }
  // With the count at zero, ReadInput touches none of the released devices.
  snapshot_.joystickCount = 0;
  if (input_) input_->Release();
  input_ = nullptr;
}

void DxHost::ReadInput() {
  // Keys are cleared first, so a missing keyboard or a failed read reports every key up.
  std::memset(snapshot_.keys, 0, sizeof snapshot_.keys);
  if (keyboard_) {
    HRESULT hr = keyboard_->GetDeviceState(sizeof snapshot_.keys, snapshot_.keys);
    // A lost or unacquired device is acquired once more and read again. A second failure leaves
    // all keys up.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
      keyboard_->Acquire();
      hr = keyboard_->GetDeviceState(sizeof snapshot_.keys, snapshot_.keys);
    }
    if (FAILED(hr)) std::memset(snapshot_.keys, 0, sizeof snapshot_.keys);
  }
  for (int n = 0; n < snapshot_.joystickCount; ++n) {
    JoystickState& out = snapshot_.joysticks[n];
    if (joysticks2_[n]) joysticks2_[n]->Poll();
    DIJOYSTATE state{};
    HRESULT hr = joysticks_[n]->GetDeviceState(sizeof state, &state);
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
      joysticks_[n]->Acquire();
      hr = joysticks_[n]->GetDeviceState(sizeof state, &state);
    }
    // A stick that cannot be read reports centred with no buttons for this turn.
    if (FAILED(hr)) {
      out = JoystickState{};
      continue;
    }
    // For example, with a centre of 3 and a reading of 100, x is 97.
    out.x = int(state.lX) - centreX_[n];
    out.y = int(state.lY) - centreY_[n];
    std::memcpy(out.buttons, state.rgbButtons, sizeof out.buttons);
  }
  snapshot_.foreground = GetForegroundWindow() == window_;
}

void DxHost::ReadPads(console::PadRequest& request) {
  ReadInput();
  // Slots that FillPadAnswer does not set read as 0.
  std::memset(answer_, 0, sizeof answer_);
  FillPadAnswer(request.query, bindings_, snapshot_, answer_);
  request.values = answer_;
}

PadBinding DxHost::PollAnyInput() {
  ReadInput();
  return shell::PollAnyInput(snapshot_);
}

bool DxHost::IsBindingActive(PadBinding binding) {
  // Only the foreground flag is refreshed here. Keys and sticks are those of the last ReadInput,
  // which in the main loop is the one done by that frame's ReadPads.
  snapshot_.foreground = GetForegroundWindow() == window_;
  return shell::IsBindingActive(snapshot_, binding);
}

void DxHost::SetPadBindings(int pad, const PadBinding* buttons, const PadBinding* directions) {
  // A pad outside 0..kMaxPads-1 is ignored. Otherwise the caller must supply kPadButtonSlots - 1
  // buttons and 4 directions.
  if (pad < 0 || pad >= kMaxPads) return;
  for (int b = 0; b < kPadButtonSlots - 1; ++b) bindings_.buttons[pad][b] = Unpack(buttons[b]);
  for (int d = 0; d < 4; ++d) bindings_.directions[pad][d] = Unpack(directions[d]);
}

void ApplyPadBindings(HostControl& host, const Settings& settings) {
  for (int pad = 0; pad < 5; ++pad) {
    // The array is zero-filled, so any slot beyond the 8 copied from the settings is 0.
    PadBinding buttons[kPadButtonSlots - 1] = {};
    for (int b = 0; b < 8; ++b) buttons[b] = settings.buttonBindings[pad][b];
    host.SetPadBindings(pad, buttons, settings.directionBindings[pad]);
  }
}

}  // namespace shell
