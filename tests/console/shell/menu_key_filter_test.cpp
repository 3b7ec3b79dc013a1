// The menu key filter over sequences of key messages as the loop reads them:
// only the release of an Alt hold in which an accelerator took a key loses its
// menu activation, and only while that release is being dispatched.
#include "console/shell/portable/menu_key_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

// One message per letter, each dispatched in turn: a = Alt down, r = Alt's
// auto-repeat, A = Alt up, e = a key down the accelerators take (Enter),
// k = a key down they leave, K = that key up. Returns, for each message, '1'
// when a menu activation during its dispatch would be dropped, else '.'.
std::string Drops(const std::string& keys) {
  MenuKeyFilter filter;
  std::string drops;
  for (char c : keys) {
    switch (c) {
      case 'a': filter.KeyDown(true, false, false); break;
      case 'r': filter.KeyDown(true, true, false); break;
      case 'A': filter.KeyUp(true); break;
      case 'e': filter.KeyDown(false, false, true); break;
      case 'k': filter.KeyDown(false, false, false); break;
      case 'K': filter.KeyUp(false); break;
    }
    drops += filter.DropActivation() ? '1' : '.';
    filter.Dispatched();
    EXPECT_FALSE(filter.DropActivation()) << keys;
  }
  return drops;
}

TEST(MenuKeyFilter, DropsOnlyTheReleaseThatEndsAnAcceleratedHold) {
  struct Case {
    const char* keys;
    const char* drops;
    const char* what;
  } cases[] = {
      {"aeAK", "..1.", "Alt+Enter, Alt let go first"},
      {"aeKA", "...1", "Alt+Enter, Enter let go first"},
      {"aA", "..", "a lone Alt still opens the menu"},
      {"aeAaA", "..1..", "the next lone Alt opens it again"},
      {"aerrA", "....1", "Alt's auto-repeat starts no new hold"},
      {"akKA", "....", "a key the window saw: nothing to drop"},
      {"eKaA", "....", "an accelerator before the hold"},
      {"aeKeKA", ".....1", "Alt+Enter twice in one hold"},
  };
  for (const Case& c : cases) EXPECT_EQ(Drops(c.keys), c.drops) << c.what;
}

}  // namespace
}  // namespace shell
