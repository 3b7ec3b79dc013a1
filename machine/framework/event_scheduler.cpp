/*
 * Keeps emulated time in now_, moved on only by Proceed, and 16 event records scanned up to last_.
 * Proceed splits its ticks into slices ending at the earliest due event, runs each through the
 * machine's Execute, then fires the records that have come due. GetTime adds the running slice's
 * ticks, so events armed during Execute are timed from the true present.
 */
#include "machine/framework/event_scheduler.h"

namespace machine {

namespace {

// Tick arithmetic wraps; times are compared only by their differences.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Diff(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

bool EventScheduler::Init() {
  last_ = -1;
  now_ = 0;
  slice_end_ = 0;
  for (ScheduledEvent& e : events_) e = {};
  return true;
}

int32_t EventScheduler::GetTime() { return Add(now_, GetTicks()); }

void EventScheduler::Fill(ScheduledEvent* e, int32_t ticks, void* instance,
                          EventCallback function, int32_t argument, bool repeat) {
  if (ticks < 0) ticks = 0;
  e->time = Add(GetTime(), ticks);
  e->instance = instance;
  e->function = function;
  e->argument = argument;
  // A period of 0 would fire for ever without time moving on.
  e->period = repeat ? (ticks > 0 ? ticks : 1) : 0;
  // Example: the slice ends at 100, GetTime() is 40 and ticks is 20, so the event is due at 60, 40
  // before the end, and the machine is asked to stop 40 ticks early.
  if (Diff(e->time, slice_end_) < 0) {
    Shorten(Diff(slice_end_, e->time));
    slice_end_ = e->time;
  }
}

ScheduledEvent* EventScheduler::AddEvent(int32_t ticks, void* instance, EventCallback function,
                                         int32_t argument, bool repeat) {
  if (!instance || !function) return nullptr;
  int index = 0;
  while (index <= last_ && events_[index].instance) ++index;
  if (index >= kEvents) return nullptr;
  if (index > last_) last_ = index;
  Fill(&events_[index], ticks, instance, function, argument, repeat);
  return &events_[index];
}

void EventScheduler::SetEvent(ScheduledEvent* record, int32_t ticks, void* instance,
                              EventCallback function, int32_t argument, bool repeat) {
  if (!record || record < events_ || record >= events_ + kEvents || !instance || !function) return;
  // A record re-armed after it was freed at the top of the table must be
  // seen again by the slice loop.
  int index = int(record - events_);
  if (index > last_) last_ = index;
  Fill(record, ticks, instance, function, argument, repeat);
}

void EventScheduler::Free(ScheduledEvent* e) {
  e->instance = nullptr;
  if (e - events_ == last_) --last_;
}

bool EventScheduler::DelEvent(ScheduledEvent* record) {
  if (record && record >= events_ && record < events_ + kEvents && record->instance) Free(record);
  return true;
}

bool EventScheduler::DelEventsOf(void* instance) {
  // Walking downward lets last_ shrink across a run of freed top records, since Free lowers it
  // only when the freed record is exactly last_.
  for (int i = last_; i >= 0; --i)
    if (events_[i].instance && events_[i].instance == instance) Free(&events_[i]);
  return true;
}

int32_t EventScheduler::Proceed(int32_t ticks) {
  int32_t remaining = ticks;
  while (remaining > 0) {
    int32_t d = remaining;
    for (int i = 0; i <= last_; ++i) {
      if (!events_[i].instance) continue;
      int32_t until = Diff(events_[i].time, now_);
      if (until < d) d = until;
    }
    // An overdue event gives an empty slice, never a negative one.
    if (d < 0) d = 0;
    slice_end_ = Add(now_, d);
    int32_t done = Execute(d);
    if (done < 0) done = 0;
    now_ = Add(now_, done);
    slice_end_ = now_;
    // Execute may run past d and leave remaining negative; the return value then exceeds the
    // request, as 100 asked and 120 done returns 120.
    remaining = Diff(remaining, done);

    for (int i = last_; i >= 0; --i) {
      ScheduledEvent& e = events_[i];
      if (!e.instance || Diff(e.time, now_) > 0) continue;
      // The fields are copied, and a one-shot record freed, before the call, so the callback may
      // re-arm or reuse this very record.
      void* instance = e.instance;
      EventCallback function = e.function;
      int32_t argument = e.argument;
      if (e.period)
        e.time = Add(e.time, e.period);
      else
        Free(&e);
      function(instance, argument);
    }
  }
  return Diff(ticks, remaining);
}

}  // namespace machine
