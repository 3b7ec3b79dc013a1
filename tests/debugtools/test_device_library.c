/* An external device library for the tests, built as its own module.
   OUT 0xC0 sets its register, OUT 0xC1 n starts an event n ticks ahead,
   OUT 0xC2 n reads n bytes by DMA channel 2 into the register (their sum) and
   asks for a sound update; IN 0xC0 reads the register, IN 0xC1 the events
   fired. It maps 1 KB of its own memory at 0x8000 and handlers at 0x9000, and
   mixes a constant 100 into every sample. SetBehaviour makes it misbehave. */
#include <stdlib.h>
#include <string.h>

#include "debugtools/portable/external_abi.h"

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

enum {
  kGood = 0,
  kRefuse = 1,        /* Connect returns null */
  kOversized = 2,     /* claims a record larger than the host's */
  kPortOffBus = 3,    /* an IN port beyond the bus */
  kSoundNoMix = 4,    /* sound flag without a mix function */
  kUnterminated = 5,  /* an OUT list without its end mark */
  kMapThenRefuse = 6, /* maps memory and starts an event, then returns null */
  kForeignId = 7,     /* reports the ID of a device the machine already has */
};

static int behaviour = kGood;
static int disconnects = 0;
static const int32_t kOutPorts[] = {0xC0, 0xC1, 0xC2, -1};
static const int32_t kInPorts[] = {0xC0, 0xC1, -1};
static const int32_t kBadIn[] = {0xC0, 0x4000, -1};
static int32_t long_list[0x400];

typedef struct Device {
  void* device;
  const ExternalCallbacks* cb;
  uint8_t reg;
  uint8_t fired;
  uint32_t rate;
  uint8_t ram[1024];
} Device;

static uint32_t ReadHandler(void* owner, uint32_t address) { return 0x5A ^ (address & 0xFF); }
static Device* last_device;
static void WriteHandler(void* owner, uint32_t address, uint32_t data) {
  if (last_device) last_device->reg = (uint8_t)data;
}

static void Out(void* handle, uint32_t port, uint32_t value) {
  Device* d = (Device*)handle;
  if (port == 0xC0) d->reg = (uint8_t)value;
  if (port == 0xC1) d->cb->add_event(d->device, (int32_t)value, 0x55);
  if (port == 0xC2) {
    uint8_t buffer[16];
    int n = d->cb->dma_read(d->device, 2, buffer, (int)(value < 16 ? value : 16));
    uint8_t sum = 0;
    for (int i = 0; i < n; ++i) sum = (uint8_t)(sum + buffer[i]);
    d->reg = sum;
    d->cb->sound_update(d->device);
  }
}

static uint32_t In(void* handle, uint32_t port) {
  Device* d = (Device*)handle;
  return port == 0xC0 ? d->reg : d->fired;
}

static void Event(void* handle, int32_t argument) {
  Device* d = (Device*)handle;
  d->fired++;
  d->reg = (uint8_t)argument;
}

static void Mix(void* handle, int32_t* frames, int count) {
  for (int i = 0; i < 2 * count; ++i) frames[i] += 100;
}

static void SetRate(void* handle, uint32_t rate) { ((Device*)handle)->rate = rate; }

static uint32_t State(void* handle, void* buffer, int save) {
  Device* d = (Device*)handle;
  uint8_t* b = (uint8_t*)buffer;
  if (!buffer) return 2;
  if (save) {
    b[0] = d->reg, b[1] = d->fired;
  } else {
    d->reg = b[0], d->fired = b[1];
  }
  return 1;
}

EXPORT void SetBehaviour(int b) { behaviour = b; }
EXPORT int DisconnectCount(void) { return disconnects; }
EXPORT uint32_t Rate(void) { return last_device ? last_device->rate : 0; }

EXPORT void* Connect(void* device, const ExternalCallbacks* callbacks, ExternalDeviceInfo* info) {
  if (behaviour == kRefuse) return NULL;
  if (behaviour == kMapThenRefuse) {
    callbacks->map_memory(device, 0x9000, 0x400, (void*)ReadHandler, (void*)WriteHandler,
                          EXTERNAL_MAP_HANDLERS);
    callbacks->add_event(device, 10, 0x55);
    return NULL;
  }
  Device* d = (Device*)calloc(1, sizeof(Device));
  d->device = device;
  d->cb = callbacks;
  last_device = d;
  info->id = behaviour == kForeignId ? 'O' | 'P' << 8 | 'N' << 16 | (uint32_t)'1' << 24
                                    : 'X' | 'D' << 8 | 'E' << 16 | (uint32_t)'V' << 24;
  info->flags = EXTERNAL_DEVICE_SOUND;
  info->out_ports = kOutPorts;
  info->in_ports = behaviour == kPortOffBus ? kBadIn : kInPorts;
  info->mix = behaviour == kSoundNoMix ? NULL : Mix;
  info->set_rate = SetRate;
  info->out = Out;
  info->in = In;
  info->event = Event;
  info->state = State;
  if (behaviour == kOversized) info->size = 4096;
  if (behaviour == kUnterminated) {
    for (int i = 0; i < 0x400; ++i) long_list[i] = 0x10;
    info->out_ports = long_list;
  }
  callbacks->map_memory(device, 0x8000, 0x400, d->ram, d->ram, 0);
  callbacks->map_memory(device, 0x9000, 0x400, (void*)ReadHandler, (void*)WriteHandler,
                        EXTERNAL_MAP_HANDLERS);
  return d;
}

EXPORT void Disconnect(void* handle) {
  disconnects++;
  if (last_device == handle) last_device = NULL;
  free(handle);
}
