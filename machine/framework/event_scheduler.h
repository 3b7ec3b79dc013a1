// Emulated time in ticks of 10 microseconds, and up to 16 timed callbacks.
// Proceed drives the derived machine in slices that end at the next due event.
#pragma once

#include <cstdint>

namespace machine {

using EventCallback = void (*)(void* instance, int32_t argument);

struct ScheduledEvent {
  int32_t time;           // absolute tick at which the event is due
  void* instance;         // null = the record is free
  EventCallback function;
  int32_t argument;
  int32_t period;         // 0 = one-shot
};

// What devices read the emulated time through.
class EmulatedTime {
 public:
  virtual int32_t GetTime() = 0;

 protected:
  ~EmulatedTime() = default;
};

class EventScheduler : public EmulatedTime {
 public:
  static constexpr int kEvents = 16;

  EventScheduler() { Init(); }
  EventScheduler(const EventScheduler&) = delete;
  EventScheduler& operator=(const EventScheduler&) = delete;

  bool Init();

  // Null when all 16 records are in use. A repeating event repeats at least
  // every tick; negative tick counts are taken as 0.
  virtual ScheduledEvent* AddEvent(int32_t ticks, void* instance, EventCallback function,
                                   int32_t argument, bool repeat);
  // Re-arms a record of this scheduler (also one freed meanwhile).
  virtual void SetEvent(ScheduledEvent* record, int32_t ticks, void* instance,
                        EventCallback function, int32_t argument, bool repeat);
  virtual bool DelEvent(ScheduledEvent* record);
  virtual bool DelEventsOf(void* instance);
  virtual ~EventScheduler() = default;

  // Supplied by the machine.
  virtual int32_t Execute(int32_t ticks) = 0;  // ticks executed
  virtual void Shorten(int32_t ticks) = 0;     // end the running slice earlier
  virtual int32_t GetTicks() = 0;              // ticks executed in the running slice

  int32_t GetTime() override;
  int32_t Proceed(int32_t ticks);

  // For inspection.
  int LastIndex() const { return last_; }
  int32_t Now() const { return now_; }
  const ScheduledEvent& Record(int i) const { return events_[i]; }

 private:
  void Fill(ScheduledEvent* e, int32_t ticks, void* instance, EventCallback function,
            int32_t argument, bool repeat);
  void Free(ScheduledEvent* e);

  int last_ = -1;
  int32_t now_ = 0;
  int32_t slice_end_ = 0;
  ScheduledEvent events_[kEvents] = {};
};

}  // namespace machine
