/*
 * Plays a parsed T88 image onto the machine's bus in time with the event scheduler. Each blank,
 * space or mark tag, and each data byte, becomes one interval in tape units. A one-shot event
 * fires at the end of the interval, FeedByte sends the byte to the data port, and Advance picks
 * the next tag. position_ holds the tape time at the start of the interval, remaining_ what was
 * left of it when the motor last started, and motor_start_ the tick of that start; GetPosition,
 * pausing and resuming all derive from these three. Events exist only while the motor runs.
 */
#include "machine/pc88/tape_device.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "machine/pc88/signal_ports.h"
#include "machine/stream/file_stream.h"

namespace machine {

namespace {

constexpr uint8_t kVersion = 1;
constexpr int64_t kFastByteUnits = 44;
constexpr int64_t kSlowByteUnits = 88;
// Tape units to scheduler ticks: 10 us ticks, 1/4800 s units.
constexpr int64_t kTicksPerUnitNum = 125;
// Each unit is 1/4800 s, which is 20.83 ticks of 10 us, or 125/6. A slow byte of 88 units takes
// 88*125/6 = 1833 ticks, and a fast byte of 44 units takes 916.
constexpr int64_t kTicksPerUnitDen = 6;
// No event is put further out than this (over a day of tape).
constexpr int64_t kMaxTicks = 0x3FFFFFFF;
constexpr int kReadChunk = 1 << 16;

int64_t UnitsToTicks(int64_t units) {
  // The result is clamped so that it fits the int32_t the scheduler takes; integer division drops
  // any fraction of a tick.
  return std::clamp<int64_t>(units * kTicksPerUnitNum / kTicksPerUnitDen, 0, kMaxTicks);
}
int64_t TicksToUnits(int64_t ticks) { return ticks * kTicksPerUnitDen / kTicksPerUnitNum; }
int64_t TagEnd(const T88Tag& tag) { return int64_t(tag.start) + tag.duration; }

enum OutHandler : uint8_t { kOutDataTaken, kOutMotor };
enum InHandler : uint8_t { kInCarrier };

TapeDevice* Self(ChipDevice* d) { return static_cast<TapeDevice*>(d); }

void OutDataTaken(ChipDevice* d, uint32_t, uint32_t) { Self(d)->DataTaken(); }
void OutMotor(ChipDevice* d, uint32_t, uint32_t v) { Self(d)->SetMotor(v & TapeDevice::kMotorBit); }
uint32_t InCarrier(ChipDevice* d, uint32_t) { return Self(d)->InCarrier(); }

constexpr PortOutHandler kOut[] = {&OutDataTaken, &OutMotor};
constexpr PortInHandler kIn[] = {&InCarrier};
constexpr DeviceDesc kDesc = {kIn, kOut};

}  // namespace

const Connector TapeDevice::kConnector[] = {
    {kPortSerialTaken, kConnectOut, kOutDataTaken},
    {0x30, kConnectOut, kOutMotor},
    {0x40, kConnectIn, kInCarrier},
    {0, 0, 0},
};

TapeDevice::~TapeDevice() { Close(); }

const DeviceDesc* TapeDevice::GetDesc() const { return &kDesc; }

bool TapeDevice::Init(EventScheduler* scheduler, PortAccess* bus, uint32_t data_port) {
  // Drops any event on the old scheduler before the pointer is replaced.
  CancelEvent();
  scheduler_ = scheduler;
  bus_ = bus;
  data_port_ = data_port;
  motor_ = false;
  interval_ = remaining_ = 0;
  return true;
}

int32_t TapeDevice::Now() const { return scheduler_ ? scheduler_->GetTime() : 0; }

// Ticks wrap; the difference is taken unsigned, as the scheduler takes it.
int64_t TapeDevice::TicksSince(int32_t start) const { return int64_t(uint32_t(Now()) - uint32_t(start)); }

uint32_t TapeDevice::ByteUnits() const {
  const T88Tag& tag = image_.Tags()[tag_];
  return (tag.type & kT88FastBytes) ? kFastByteUnits : kSlowByteUnits;
}

void TapeDevice::CancelEvent() {
  if (event_ && scheduler_) scheduler_->DelEvent(event_);
  event_ = nullptr;
}

bool TapeDevice::Open(const char* name) {
  Close();
  std::vector<uint8_t> bytes;
  FileStream file;
  if (!file.Open(name, kOpenReadOnly)) {
    error_ = T88Error::kNoFile;
    return false;
  }
  for (;;) {
    size_t at = bytes.size();
    // The size is checked before each chunk, so reading stops at most one chunk past the limit,
    // and Parse rejects the excess.
    if (at > T88Image::kMaxSize) {
      error_ = T88Error::kTooLarge;
      return false;
    }
    bytes.resize(at + kReadChunk);
    int got = file.Read(bytes.data() + at, kReadChunk);
    if (got < 0) {
      error_ = T88Error::kNoFile;
      return false;
    }
    bytes.resize(at + size_t(got));
    if (got == 0) break;
  }
  error_ = image_.Parse(std::move(bytes));
  if (error_ != T88Error::kNone) return false;
  // Rewind(true) queues the first interval, which is armed at once if the motor is already
  // running.
  return Rewind(true);
}

void TapeDevice::Close() {
  CancelEvent();
  image_.Clear();
  kind_ = 0;
  tag_ = 0;
  position_ = interval_ = remaining_ = 0;
  offset_ = left_ = 0;
}

bool TapeDevice::Rewind(bool start) {
  CancelEvent();
  position_ = interval_ = remaining_ = 0;
  kind_ = 0;
  tag_ = 0;  // the version tag, which the image starts with
  if (image_.Empty()) return false;
  Advance(start);
  return true;
}

int64_t TapeDevice::GetPosition() const {
  int64_t done = interval_ - remaining_;
  // While an event is pending, the ticks since motor_start_ count as units. For example, 916 ticks
  // give 916*6/125 = 43 units. With the motor off, remaining_ already marks the pause point.
  if (motor_ && event_) done += TicksToUnits(TicksSince(motor_start_));
  return position_ + done;
}

void TapeDevice::StopAtEnd() {
  // With tag_ past the last tag and a zero interval, no event is ever armed, so play stops here.
  tag_ = image_.Tags().size();
  kind_ = kT88Blank;
  SetInterval(0);
}

// Moves on from the tag being played to the next one that still has tape.
void TapeDevice::Advance(bool start) {
  const std::vector<T88Tag>& tags = image_.Tags();
  while (++tag_ < tags.size()) {
    const T88Tag& tag = tags[tag_];
    switch (tag.id) {
      case kT88End:
        StopAtEnd();
        return;
      case kT88Blank:
      case kT88Space:
      case kT88Mark: {
        // A tag that ends at (or, in an odd image, before) the position
        // holds no more tape.
        int64_t rest = TagEnd(tag) - position_;
        if (rest <= 0) continue;
        kind_ = tag.id;
        if (start)
          Schedule(rest);
        else
          SetInterval(rest);
        return;
      }
      case kT88Data:
        // A data tag with no bytes gives no interval and is passed over.
        if (!tag.count) continue;
        kind_ = kT88Data;
        offset_ = 0;
        left_ = tag.count;
        // The first byte goes out only after one whole byte interval.
        if (start)
          Schedule(ByteUnits());
        else
          SetInterval(ByteUnits());
        return;
      default:
        continue;
    }
  }
  StopAtEnd();
}

void TapeDevice::SetInterval(int64_t interval) {
  CancelEvent();
  interval_ = remaining_ = interval;
}

void TapeDevice::Schedule(int64_t interval) {
  SetInterval(interval);
  if (!motor_) return;
  motor_start_ = Now();
  // A zero interval, or a missing scheduler, arms nothing.
  if (interval && scheduler_)
    event_ = scheduler_->AddEvent(int32_t(UnitsToTicks(interval)), this, &OnEvent, 0, false);
}

void TapeDevice::OnEvent(void* instance, int32_t) { static_cast<TapeDevice*>(instance)->FeedByte(); }

void TapeDevice::FeedByte() {
  event_ = nullptr;  // a one-shot record is already free when it fires
  // The whole interval has elapsed, so the position moves to its end before the next interval is
  // chosen.
  position_ += interval_;
  interval_ = remaining_ = 0;
  if (kind_ == kT88Data && left_) {
    const T88Tag& tag = image_.Tags()[tag_];
    uint8_t byte = image_.Bytes(tag)[offset_];
    ++offset_;
    --left_;
    if (bus_) bus_->Out(data_port_, byte);
    if (left_) {
      Schedule(ByteUnits());
      return;
    }
  }
  Advance(true);
}

// port 0x30 bit 3
void TapeDevice::SetMotor(bool on) {
  if (on == motor_) return;
  motor_ = on;
  if (on) {
    motor_start_ = Now();
    // Resumes with remaining_, which is either what the last stop saved or an interval that was
    // only recorded while the motor was off.
    if (remaining_ > 0 && scheduler_)
      event_ = scheduler_->AddEvent(int32_t(UnitsToTicks(remaining_)), this, &OnEvent, 0, false);
    return;
  }
  if (!event_) return;
  int64_t elapsed = TicksToUnits(TicksSince(motor_start_));
  // The saved remainder is never below kMinRemaining, even when more time has passed than was
  // left.
  remaining_ = std::max(remaining_ - elapsed, kMinRemaining);
  CancelEvent();
}

// port 0x40
uint32_t TapeDevice::InCarrier() const { return IsCarrier() ? 0xFF : 0xFF & ~kCarrierBit; }

// pseudo-port 0x10F: the serial port's byte was read, the next comes at once.
void TapeDevice::DataTaken() {
  // Pulls a pending byte event forward to one tick from now, so the next byte follows as soon as
  // the serial port has taken this one; with no event pending, nothing changes.
  if (kind_ == kT88Data && event_ && scheduler_)
    scheduler_->SetEvent(event_, 1, this, &OnEvent, 0, false);
}

bool TapeDevice::SeekTo(int64_t position, uint32_t offset) {
  // Rewind(false) resets the tag state without arming an event; Schedule below arms one only if
  // the motor is running.
  Rewind(false);
  const std::vector<T88Tag>& tags = image_.Tags();
  for (size_t i = 1; i < tags.size(); ++i) {
    const T88Tag& tag = tags[i];
    if (tag.id == kT88End) break;
    bool timed = tag.id == kT88Blank || tag.id == kT88Space || tag.id == kT88Mark;
    // Index 0 is the version tag. Tags of other kinds are skipped, and so are tags that end at or
    // before the position.
    if ((!timed && tag.id != kT88Data) || TagEnd(tag) <= position) continue;
    if (tag.id == kT88Data && (!tag.count || offset >= tag.count)) continue;
    tag_ = i;
    kind_ = tag.id;
    // The requested position is kept as it is. A timed tag gets only what is left of it: with
    // start 100, duration 50 and position 120, 30 units are scheduled.
    position_ = position;
    if (timed) {
      Schedule(TagEnd(tag) - position);
    } else {
      offset_ = offset;
      left_ = tag.count - offset;
      Schedule(ByteUnits());
    }
    return true;
  }
  // No tag holds tape beyond the position, so the position is kept and play stops.
  position_ = position;
  if (!image_.Empty()) StopAtEnd();
  return false;
}

// Record: 0 version; 1 motor; 2-3 zero; 4 tape position (time units);
// 8 byte offset within the data tag being played.
bool TapeDevice::SaveStatus(uint8_t* b) {
  b[0] = kVersion;
  b[1] = motor_;
  b[2] = b[3] = 0;
  // The position is clamped to fit the record's four bytes.
  WriteLE32(b + 4, uint32_t(std::clamp<int64_t>(GetPosition(), 0, 0xFFFFFFFF)));
  WriteLE32(b + 8, kind_ == kT88Data ? offset_ : 0);
  return true;
}

bool TapeDevice::LoadStatus(const uint8_t* b) {
  if (b[0] != kVersion) return false;
  CancelEvent();
  // The motor state is restored before the seek, so that Schedule arms the event if the motor was
  // running. A position past the tape still loads, with play stopped.
  motor_ = b[1] != 0;
  SeekTo(ReadLE32(b + 4), ReadLE32(b + 8));
  return true;
}

}  // namespace machine
