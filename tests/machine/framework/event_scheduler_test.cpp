#include "machine/framework/event_scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace machine {
namespace {

// Runs each slice in full (plus an optional overrun) unless the slice is
// shortened from inside, as the processors do.
class FakeMachine : public EventScheduler {
 public:
  int32_t Execute(int32_t ticks) override {
    slices.push_back(ticks);
    running_ = true;
    asked_ = ticks;
    done_ = 0;
    if (during) {
      done_ = ticks / 2;  // halfway through the slice
      auto f = std::move(during);
      during = nullptr;
      f();
    }
    running_ = false;
    return asked_ + overrun;
  }
  void Shorten(int32_t ticks) override {
    shortened.push_back(ticks);
    if (running_) asked_ -= ticks;
  }
  int32_t GetTicks() override { return running_ ? done_ : 0; }

  std::vector<int32_t> slices;
  std::vector<int32_t> shortened;
  std::function<void()> during;
  int32_t overrun = 0;

 private:
  bool running_ = false;
  int32_t asked_ = 0;
  int32_t done_ = 0;
};

struct Fired {
  std::vector<std::pair<int32_t, int32_t>> at;  // (time, argument)
  EventScheduler* s;
};
void Record(void* instance, int32_t arg) {
  auto* f = static_cast<Fired*>(instance);
  f->at.push_back({f->s->GetTime(), arg});
}

TEST(EventScheduler, NoEventsRunsOneSlice) {
  FakeMachine m;
  EXPECT_EQ(m.Proceed(1666), 1666);
  EXPECT_EQ(m.slices, std::vector<int32_t>{1666});
  EXPECT_EQ(m.GetTime(), 1666);
}

TEST(EventScheduler, SlicesEndAtEventsAndRepeatingEventsKeepTheirPeriod) {
  FakeMachine m;
  Fired f{{}, &m};
  ASSERT_NE(m.AddEvent(167, &f, &Record, 1, true), nullptr);
  ASSERT_NE(m.AddEvent(200, &f, &Record, 2, false), nullptr);
  EXPECT_EQ(m.Proceed(520), 520);
  EXPECT_EQ(m.slices, (std::vector<int32_t>{167, 33, 134, 167, 19}));
  EXPECT_EQ(f.at, (std::vector<std::pair<int32_t, int32_t>>{{167, 1}, {200, 2}, {334, 1}, {501, 1}}));
  EXPECT_EQ(m.LastIndex(), 0);  // the one-shot at index 1 was freed
}

TEST(EventScheduler, EventsDueAtOneTickFireFromTheHighestIndex) {
  FakeMachine m;
  Fired f{{}, &m};
  m.AddEvent(10, &f, &Record, 0, false);
  m.AddEvent(10, &f, &Record, 1, false);
  m.AddEvent(10, &f, &Record, 2, false);
  m.Proceed(10);
  EXPECT_EQ(f.at, (std::vector<std::pair<int32_t, int32_t>>{{10, 2}, {10, 1}, {10, 0}}));
  EXPECT_EQ(m.LastIndex(), -1);
}

TEST(EventScheduler, EventAddedInsideASliceShortensIt) {
  FakeMachine m;
  Fired f{{}, &m};
  m.during = [&] { m.AddEvent(100, &f, &Record, 7, false); };  // at tick 500
  EXPECT_EQ(m.Proceed(1000), 1000);
  EXPECT_EQ(m.shortened, std::vector<int32_t>{400});
  EXPECT_EQ(m.slices, (std::vector<int32_t>{1000, 400}));
  EXPECT_EQ(f.at, (std::vector<std::pair<int32_t, int32_t>>{{600, 7}}));
}

TEST(EventScheduler, SeventeenthEventIsRefusedAndDeletingTheLastLowersByOne) {
  FakeMachine m;
  Fired f{{}, &m};
  ScheduledEvent* e[16];
  for (int i = 0; i < 16; ++i) ASSERT_NE(e[i] = m.AddEvent(100 + i, &f, &Record, i, false), nullptr);
  EXPECT_EQ(m.AddEvent(5, &f, &Record, 99, false), nullptr);
  EXPECT_EQ(m.LastIndex(), 15);
  EXPECT_EQ(m.Record(15).argument, 15);

  for (int i = 10; i < 15; ++i) m.DelEvent(e[i]);
  EXPECT_EQ(m.LastIndex(), 15);
  m.DelEvent(e[15]);
  EXPECT_EQ(m.LastIndex(), 14);  // by exactly one, though 10-14 are free
  m.DelEvent(nullptr);
  EXPECT_EQ(m.AddEvent(5, &f, &Record, 20, false), e[10]);  // lowest free at or below the last
  m.DelEventsOf(&f);
  // Only records freed at the current last index lower it; 11-14 were free already.
  EXPECT_EQ(m.LastIndex(), 14);
  EXPECT_EQ(m.AddEvent(5, &f, &Record, 21, false), e[0]);
}

// A one-shot event that re-arms its own record from its callback keeps firing.
struct Rearm {
  EventScheduler* s;
  ScheduledEvent* record;
  std::vector<int32_t> at;
};
void RearmSelf(void* instance, int32_t) {
  auto* r = static_cast<Rearm*>(instance);
  r->at.push_back(r->s->GetTime());
  r->s->SetEvent(r->record, 100, r, &RearmSelf, 0, false);
}

TEST(EventScheduler, OneShotReArmedFromItsCallbackFiresAgain) {
  FakeMachine m;
  Rearm r{&m, nullptr, {}};
  r.record = m.AddEvent(100, &r, &RearmSelf, 0, false);
  ASSERT_NE(r.record, nullptr);
  m.Proceed(350);
  EXPECT_EQ(r.at, (std::vector<int32_t>{100, 200, 300}));
}

TEST(EventScheduler, LateOrZeroPeriodEventsNeverGiveNegativeSlicesOrHang) {
  FakeMachine m;
  Fired f{{}, &m};
  m.overrun = 25;  // the processors overshoot every slice
  m.AddEvent(10, &f, &Record, 1, true);
  m.AddEvent(0, &f, &Record, 2, true);  // period 0: repeats every tick
  int32_t done = m.Proceed(100);
  EXPECT_GE(done, 100);
  for (int32_t s : m.slices) EXPECT_GE(s, 0);
  EXPECT_EQ(m.GetTime(), done);
  EXPECT_GT(f.at.size(), 0u);
  for (size_t i = 1; i < f.at.size(); ++i) EXPECT_GE(f.at[i].first, f.at[i - 1].first);
}

}  // namespace
}  // namespace machine
