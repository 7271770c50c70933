/*
 * Checks two game name predicates against one table, with both called on each row, so a row that
 * matches one game also proves that the other predicate stays false.
 */
#include <gtest/gtest.h>

#include "config/game_kind.h"

namespace {

TEST(GameKind, NamesAreByteSubstringsOfNameOrMode) {
  struct Case {
    const char* name;
    const char* mode;
    bool guandan;
    bool ganDengYan;
  };
  // 惯蛋 is accepted as a variant of 掼蛋, and text around a name does no harm, as in 经典干瞪眼模式.
  const Case cases[] = {
      {"掼蛋", "", true, false},
      {"", "惯蛋升级", true, false},
      {"微乐掼蛋", "510k", true, false},
      {"干瞪眼", "", false, true},
      {"", "经典干瞪眼模式", false, true},
      {"干瞪", "眼", false, false},  // a name split over name and mode does not count
      {"掼", "蛋", false, false},
      {"", "", false, false},
      {"斗地主", "standard", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tallyrig::config::isGuandanGame(c.name, c.mode), c.guandan) << c.name << " / " << c.mode;
    EXPECT_EQ(tallyrig::config::isGanDengYanGame(c.name, c.mode), c.ganDengYan) << c.name << " / " << c.mode;
  }
}

}  // namespace
