/*
 * Checks how cards in the hand are found to reach a neighbour's play area, and how that finding is
 * held over the next frames. findWhiteComponentConnections groups joined active grid points,
 * starting from those in the hand rectangle, and lists the seat rectangles each group reaches.
 * decideHandPlayAreaConnection takes such a list with the game mode and player count and gives the
 * frame's answer. Its HandConnectionHold is state that the caller keeps from call to call, so the
 * answers depend on frame order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/game_kind.h"
#include "regions/hand_play_area_connection.h"
#include "support/grid_field.h"

namespace {

using tallyrig::config::NormRect;
using tallyrig::testing::GridField;
using namespace tallyrig::regions;

using Strings = std::vector<std::string>;

// A 400 x 200 field: the hand along the bottom, "previous" on the left, "next" on
// the right, "opposite" at the top.
const NormRect kHand{0.25, 0.75, 0.5, 0.25};
// In cells of 5 px the hand covers columns 20 to 59 and rows 30 to 39. In rows 10 to 29, previous
// has columns 0 to 15 and next has columns 64 to 79; opposite has columns 20 to 59 in rows 0 to 7.
// The seeded blocks are placed against these ranges.
const std::map<std::string, NormRect> kSeats = {
    {"previous", {0.0, 0.25, 0.2, 0.5}}, {"next", {0.8, 0.25, 0.2, 0.5}}, {"opposite", {0.25, 0.0, 0.5, 0.2}}};

std::vector<WhiteComponentConnection> connections(const GridField& field,
                                                  const std::map<std::string, NormRect>& seats = kSeats) {
  return findWhiteComponentConnections(field.grid, field.classification, field.width, field.height, kHand, seats);
}

TEST(HandPlayAreaConnection, ComponentsGrowFromTheHandIntoPlayAreas) {
  GridField field(80, 40);
  field.seedBlock(22, 32, 4, 4);   // in the hand
  field.seedBlock(10, 20, 13, 3);  // bridge towards "previous"...
  field.seedBlock(22, 20, 2, 13);  // ...joined to the hand group
  field.seedBlock(50, 34, 3, 3);   // a second hand group that stays in the hand
  field.seedBlock(70, 10, 3, 3);   // active in "next" only: seeds no component
  const std::vector<WhiteComponentConnection> found = connections(field);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, "white-component-1");
  EXPECT_EQ(found[0].seats, Strings{"previous"});
  EXPECT_EQ(found[1].id, "white-component-2");
  // A group that stays in the hand is still listed, with no seats.
  EXPECT_TRUE(found[1].seats.empty());
}

TEST(HandPlayAreaConnection, SeatsComeInNameOrder) {
  GridField field(80, 40);
  field.seedBlock(0, 0, 80, 40);  // everything joined
  const std::vector<WhiteComponentConnection> found = connections(field);
  ASSERT_EQ(found.size(), 1u);
  // This is the key order of the map, not the order that neighbourSeatNames gives.
  EXPECT_EQ(found[0].seats, (Strings{"next", "opposite", "previous"}));
}

TEST(HandPlayAreaConnection, AGridThatDoesNotFitGivesNoComponents) {
  GridField field(80, 40);
  field.seedBlock(0, 0, 80, 40);
  // Three misfits follow, each giving an empty list: an active mask one entry shorter than the
  // grid, a field width of 0, and a grid without points.
  GridField shortMask = field;
  shortMask.classification.active.pop_back();
  EXPECT_TRUE(connections(shortMask).empty());
  EXPECT_TRUE(findWhiteComponentConnections(field.grid, field.classification, 0, 200, kHand, kSeats).empty());
  EXPECT_TRUE(findWhiteComponentConnections(SampleGrid{}, field.classification, 400, 200, kHand, kSeats).empty());
}

TEST(HandPlayAreaConnection, Decisions) {
  // Component 2 reaches no seat and drops out of the result. Seats are collected per component
  // without removing duplicates, so next appears twice, from components 1 and 3.
  const std::vector<WhiteComponentConnection> twoToNext = {
      {"white-component-1", {"next"}}, {"white-component-2", {}}, {"white-component-3", {"next", "opposite"}}};
  const std::vector<WhiteComponentConnection> otherSeats = {{"white-component-1", {"left1", "dealer"}}};
  struct Case {
    const char* name;
    int players;
    const char* mode;
    const std::vector<WhiteComponentConnection>* list;
    bool connected;
    const char* reason;
    Strings seats;
    Strings ids;
    int holdAfter;  // the hold starts armed with 1 frame
  };
  const Case cases[] = {
      {"three players", 3, "掼蛋", &twoToNext, false, "not_four_player_guandan", {}, {}, 0},
      {"only the other spelling", 4, "惯蛋", &twoToNext, false, "not_four_player_guandan", {}, {}, 0},
      {"no list: the hold step", 4, "掼蛋经典", nullptr, true, "hand_connected_hold", {}, {}, 0},
      {"seats of no neighbour", 4, "掼蛋", &otherSeats, true, "hand_connected_hold", {}, {}, 0},
      {"two components reach neighbours",
       4,
       "掼蛋",
       &twoToNext,
       true,
       "hand_connected_to_play_area",
       {"next", "next", "opposite"},
       {"white-component-1", "white-component-3"},
       2},
  };
  for (const Case& c : cases) {
    HandConnectionHold hold;
    // With one frame armed the outcomes can be told apart: a game that does not qualify clears the
    // hold and is not connected, a frame without a neighbour connection spends it and still
    // reports connected, and a new connection sets it to 2.
    hold.remainingFrames = 1;
    const HandPlayAreaDecision decision = decideHandPlayAreaConnection(hold, c.list, c.mode, c.players);
    EXPECT_EQ(decision.connected, c.connected) << c.name;
    EXPECT_EQ(decision.reason, c.reason) << c.name;
    EXPECT_EQ(decision.connectedSeats, c.seats) << c.name;
    EXPECT_EQ(decision.componentIds, c.ids) << c.name;
    EXPECT_EQ(decision.componentCount, static_cast<int>(c.ids.size())) << c.name;
    EXPECT_EQ(decision.holdRemaining, c.holdAfter) << c.name;
    EXPECT_EQ(hold.remainingFrames, c.holdAfter) << c.name;
  }
  EXPECT_TRUE(tallyrig::config::isGuandanGame("", "惯蛋"));  // the region stages still treat it as Guandan
}

TEST(HandPlayAreaConnection, TheHoldCoversTwoFramesAfterAConnection) {
  const std::vector<WhiteComponentConnection> connected = {{"white-component-1", {"previous"}}};
  const std::vector<WhiteComponentConnection> none = {{"white-component-1", {}}};
  HandConnectionHold hold;
  const char* expected[] = {"hand_connected_to_play_area", "hand_connected_hold", "hand_connected_hold",
                            "no_hand_play_area_connection"};
  // The connecting frame sets the hold to 2. Each later frame spends one and is still reported as
  // connected, so frame 2 is held with 0 left and frame 3 is the first to lose the connection.
  const int remaining[] = {2, 1, 0, 0};
  for (int frame = 0; frame < 4; ++frame) {
    const HandPlayAreaDecision decision =
        decideHandPlayAreaConnection(hold, frame == 0 ? &connected : &none, "掼蛋", 4);
    EXPECT_EQ(decision.reason, expected[frame]) << frame;
    EXPECT_EQ(decision.connected, frame < 3) << frame;
    EXPECT_EQ(decision.holdRemaining, remaining[frame]) << frame;
  }
  // A negative hold length acts as 0: the connection is made but leaves no held frames.
  hold.holdFrames = -1;
  EXPECT_EQ(decideHandPlayAreaConnection(hold, &connected, "掼蛋", 4).holdRemaining, 0);
  EXPECT_EQ(neighbourSeatNames(), (Strings{"previous", "next", "opposite"}));
}

}  // namespace
