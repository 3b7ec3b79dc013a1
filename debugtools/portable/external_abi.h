/* What an extension library sees of the machine and what it tells it: the
   callback table, the device information record and the entry points
   "Connect", "Disconnect" and "KyxCreateModule". Plain C, so a library needs
   nothing else to be built. */
#ifndef DEBUGTOOLS_PORTABLE_EXTERNAL_ABI_H_
#define DEBUGTOOLS_PORTABLE_EXTERNAL_ABI_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXTERNAL_DEVICE_VERSION 0x102
#define EXTERNAL_DEVICE_SOUND 1u /* flags: the device produces sound */
#define EXTERNAL_MAP_HANDLERS 3  /* map kind: the targets are handler functions */

/* Handler targets of EXTERNAL_MAP_HANDLERS; they get the device pointer the
   callbacks got, and the full address. */
typedef uint32_t (*ExternalReadHandler)(void* device, uint32_t address);
typedef void (*ExternalWriteHandler)(void* device, uint32_t address, uint32_t data);

/* Every callback takes the device pointer "Connect" was given first. */
typedef struct ExternalCallbacks {
  uint32_t size; /* sizeof(ExternalCallbacks) */
  int (*dma_read)(void* device, int channel, uint8_t* buffer, int count);
  int (*dma_write)(void* device, int channel, const uint8_t* buffer, int count);
  /* kind EXTERNAL_MAP_HANDLERS: read and write are handler functions;
     otherwise host memory (null leaves that direction alone). */
  int (*map_memory)(void* device, uint32_t start, uint32_t size, void* read, void* write,
                    int kind);
  int (*unmap_memory)(void* device, uint32_t start, uint32_t size);
  /* A one-shot event after the ticks; the event function gets the argument. */
  void* (*add_event)(void* device, int32_t ticks, int32_t argument);
  /* Null deletes every event of the device. */
  int (*delete_event)(void* device, void* event);
  int32_t (*get_time)(void* device);
  int (*sound_update)(void* device);
} ExternalCallbacks;

/* Filled by the library in "Connect"; the host has written size and version.
   Port lists are ended by -1. Functions get the handle "Connect" returned. */
typedef struct ExternalDeviceInfo {
  uint32_t size;    /* the size of the record the library knows */
  uint32_t version; /* EXTERNAL_DEVICE_VERSION */
  uint32_t id;      /* four ASCII letters, little-endian */
  uint32_t flags;
  const int32_t* out_ports;
  const int32_t* in_ports;
  void (*mix)(void* handle, int32_t* frames, int count); /* adds stereo frames */
  void (*set_rate)(void* handle, uint32_t rate);
  void (*out)(void* handle, uint32_t port, uint32_t value);
  uint32_t (*in)(void* handle, uint32_t port);
  void (*event)(void* handle, int32_t argument);
  /* buffer null: the state's size; else save (1) or load (0), non-zero on success. */
  uint32_t (*state)(void* handle, void* buffer, int save);
} ExternalDeviceInfo;

typedef void* (*ExternalConnect)(void* device, const ExternalCallbacks* callbacks,
                                 ExternalDeviceInfo* info);
typedef void (*ExternalDisconnect)(void* handle);

#ifdef __cplusplus
}

/* What "KyxCreateModule" (argument) returns; its first operation releases it. */
class ExternalModule {
 public:
  virtual void Release() = 0;

 protected:
  ~ExternalModule() = default;
};
extern "C" typedef ExternalModule* (*ExternalModuleFactory)(void* argument);
#endif

#endif /* DEBUGTOOLS_PORTABLE_EXTERNAL_ABI_H_ */
