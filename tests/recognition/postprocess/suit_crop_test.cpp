// Suit matching on drawn card corners: a rank glyph with its suit mark below it (beside
// it for dealer-hand cards), every suit in each colour mode it can be met in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recognition/postprocess/suit_matching.h"
#include "support/suit_marks.h"

namespace {

using tallyrig::postprocess::CardDetection;
using tallyrig::postprocess::matchSuits;
using tallyrig::config::CardSuitSettings;
using tallyrig::testing::drawGlyphBar;
using tallyrig::testing::drawSuitMark;
using tallyrig::testing::kCardWhite;
using tallyrig::testing::kGlyphBlack;
using tallyrig::testing::kWildOrange;
using tallyrig::testing::MarkFace;
using tallyrig::testing::Rgb;
using tallyrig::testing::SuitMark;
using tallyrig::testing::SyntheticFrame;

constexpr Rgb kRedInk{215, 30, 35};
// Side of the square test frame in pixels. drawCorner divides by it to get the card box, so a test
// that calls drawCorner must make its frame kSide by kSide.
constexpr int kSide = 120;

// Only the mark has to be given; the case tables fill the rest by position, so a new field in the
// middle would shift the values in them.
struct Corner {
  SuitMark mark;
  MarkFace face = MarkFace::Generator;
  bool outlined = false;
  int markSize = 16;
  bool right = false;  // the dealer-hand placement
};

// The mark's ink follows the mark alone. The glyph's ink is chosen by the caller, which lets a
// case pair a red label with a black mark.
Rgb inkOf(SuitMark mark) {
  if (mark == SuitMark::WildEmblem) return kWildOrange;
  return mark == SuitMark::Heart || mark == SuitMark::Diamond ? kRedInk : kGlyphBlack;
}

// Draws the corner on a white card face and answers the card as the detector would
// give it: the glyph's box as fractions of the frame.
CardDetection drawCorner(SyntheticFrame& frame, const Corner& corner, const std::string& label,
                         Rgb glyphInk) {
  // Integer division cuts the sizes down: a 16 pixel mark gets a glyph 24 high and 16 wide (16.8
  // cut), a 14 pixel dealer mark one 28 high and 22 wide.
  const int glyphH = corner.right ? 2 * corner.markSize : corner.markSize * 3 / 2;
  const int glyphW = glyphH * (corner.right ? 4 : 7) / (corner.right ? 5 : 10);
  const int gx = 30, gy = 20;
  drawGlyphBar(frame, gx, gy, glyphW, glyphH, glyphInk);
  // Below the glyph the mark is centred on it: 30 + 8 - 8 = 30 for the 16 pixel mark. Beside it,
  // the gap is a tenth of the glyph's width: 30 + 22 + 2.2 = 54.2 for the 14 pixel one.
  const double markX = corner.right ? gx + glyphW + glyphW * 0.1 : gx + glyphW / 2.0 - corner.markSize / 2.0;
  // The gap below is 0.15 of the glyph's height. The largest mark, 30 pixels under a 45 pixel
  // glyph, starts at 71.75 and ends at 101.75, still inside the 120 pixel frame.
  const double markY = corner.right ? gy + glyphH / 2.0 - corner.markSize / 2.0 : gy + glyphH + glyphH * 0.15;
  drawSuitMark(frame, corner.mark, corner.face, markX, markY, corner.markSize, inkOf(corner.mark), corner.outlined);
  CardDetection card;
  card.label = label;
  card.x = static_cast<float>(gx) / kSide;
  card.y = static_cast<float>(gy) / kSide;
  card.w = static_cast<float>(glyphW) / kSide;
  card.h = static_cast<float>(glyphH) / kSide;
  // The box covers the glyph only, so this area type is what tells matchSuits to look beside it.
  if (corner.right) card.source_area_type = "dealer_hand";
  return card;
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct CropCase {
  const char* name;
  Corner corner;
  const char* label;
  std::optional<std::string> suit;
};

// The setting is on for the cards with marks below as well: without a dealer-hand area or region
// on the card it does not move the search.
CardSuitSettings guandanSettings() {
  CardSuitSettings settings;
  settings.dealer_hand_scan_right = true;
  return settings;
}

class SuitCrops : public ::testing::TestWithParam<CropCase> {};

TEST_P(SuitCrops, MatchTheDrawnSuit) {
  const CropCase& c = GetParam();
  SyntheticFrame frame(kSide, kSide, kCardWhite);
  // The first letter of the label gives the glyph its colour, so in red_label_black_mark the red
  // glyph stands above a black spade.
  const Rgb glyphInk = c.label[0] == 'R' ? kRedInk : kGlyphBlack;
  std::vector<CardDetection> cards{drawCorner(frame, c.corner, c.label, glyphInk)};
  // The last argument asks for the suitMatch record. The failure message below reads it through
  // the optional, so it has to be true here.
  matchSuits(frame.input(), cards, guandanSettings(), true);
  EXPECT_EQ(cards[0].suit, c.suit) << c.name << " status " << cards[0].suitMatch->status;
  EXPECT_FALSE(cards[0].wild_joker);
}

const std::vector<CropCase> kCropCases{
    {"heart", {SuitMark::Heart}, "RA", "♥"},
    {"heart_large", {SuitMark::Heart, MarkFace::Generator, false, 30}, "R7", "♥"},
    {"heart_small", {SuitMark::Heart, MarkFace::Generator, false, 11}, "RK", "♥"},
    {"heart_common_face", {SuitMark::Heart, MarkFace::Common, false, 22}, "RQ", "♥"},
    {"diamond", {SuitMark::Diamond}, "RA", "♦"},
    {"diamond_large", {SuitMark::Diamond, MarkFace::Generator, false, 30}, "R7", "♦"},
    {"diamond_small", {SuitMark::Diamond, MarkFace::Generator, false, 11}, "RK", "♦"},
    {"diamond_common_face", {SuitMark::Diamond, MarkFace::Common, false, 22}, "RQ", "♦"},
    {"spade", {SuitMark::Spade}, "BA", "♠"},
    {"spade_large", {SuitMark::Spade, MarkFace::Generator, false, 30}, "B7", "♠"},
    {"spade_small", {SuitMark::Spade, MarkFace::Generator, false, 11}, "BK", "♠"},
    {"spade_common_face", {SuitMark::Spade, MarkFace::Common, false, 22}, "BQ", "♠"},
    {"spade_outlined", {SuitMark::Spade, MarkFace::Generator, true, 30}, "B9", "♠"},
    {"club", {SuitMark::Club}, "BA", "♣"},
    {"club_large", {SuitMark::Club, MarkFace::Generator, false, 30}, "B7", "♣"},
    {"club_small", {SuitMark::Club, MarkFace::Generator, false, 11}, "BK", "♣"},
    {"club_common_face", {SuitMark::Club, MarkFace::Common, false, 22}, "BQ", "♣"},
    // Beside the glyph, as the dealer's hand in Guandan shows them.
    {"dealer_heart", {SuitMark::Heart, MarkFace::Generator, false, 14, true}, "RA", "♥"},
    {"dealer_diamond", {SuitMark::Diamond, MarkFace::Generator, false, 14, true}, "R2", "♦"},
    {"dealer_spade", {SuitMark::Spade, MarkFace::Generator, false, 14, true}, "BA", "♠"},
    {"dealer_spade_common_face", {SuitMark::Spade, MarkFace::Common, false, 18, true}, "B5", "♠"},
    {"dealer_club", {SuitMark::Club, MarkFace::Generator, false, 14, true}, "BJ", "♣"},
    {"dealer_club_common_face", {SuitMark::Club, MarkFace::Common, false, 16, true}, "B3", "♣"},
    // The detector's colour is only where matching starts: the other colour is tried next.
    {"red_label_black_mark", {SuitMark::Spade}, "R10", "♠"},
    {"black_label_red_mark", {SuitMark::Diamond}, "B10", "♦"},
};

INSTANTIATE_TEST_SUITE_P(EverySuitAndMode, SuitCrops, ::testing::ValuesIn(kCropCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The suit and wild fields are what the card must hold after matching, not what it starts with.
struct WildCase {
  const char* name;
  bool gameHasWildJokers;
  std::optional<std::string> suit;
  bool wild;
};

class WildEmblemCrops : public ::testing::TestWithParam<WildCase> {};

TEST_P(WildEmblemCrops, MarkTheCardOnlyInWildJokerGames) {
  const WildCase& c = GetParam();
  SyntheticFrame frame(kSide, kSide, kCardWhite);
  // The 18 pixel emblem goes below a red glyph 27 high and 18 wide, in kWildOrange rather than the
  // red of the suits.
  std::vector<CardDetection> cards{drawCorner(frame, {SuitMark::WildEmblem, MarkFace::Generator, false, 18}, "RA",
                                              kRedInk)};
  cards[0].suit = "♥";  // a suit found earlier gives way to the emblem
  CardSuitSettings settings;
  // The only difference between the two cases. With it on, the emblem clears the heart set above
  // and sets wild_joker; with it off, the heart stays and the flag remains false.
  settings.wild_joker_enabled = c.gameHasWildJokers;
  matchSuits(frame.input(), cards, settings, false);
  EXPECT_EQ(cards[0].wild_joker, c.wild);
  EXPECT_EQ(cards[0].suit, c.suit);
  // No record was asked for, so none may be left on the card, whether or not the emblem was found.
  EXPECT_FALSE(cards[0].suitMatch.has_value());
}

INSTANTIATE_TEST_SUITE_P(WildJoker, WildEmblemCrops,
                         ::testing::Values(WildCase{"wild_game", true, std::nullopt, true},
                                           WildCase{"other_game", false, "♥", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST has no parameter and does not use the fixture class above. The parameterised tests
// run under the prefix EverySuitAndMode, so sharing the suite name does not clash.
TEST(SuitCrops, ARedSuitIsNeverTakenForTheWildEmblem) {
  for (SuitMark mark : {SuitMark::Heart, SuitMark::Diamond}) {
    SyntheticFrame frame(kSide, kSide, kCardWhite);
    std::vector<CardDetection> cards{drawCorner(frame, {mark, MarkFace::Generator, false, 18}, "RA", kRedInk)};
    CardSuitSettings settings;
    // The emblem has to be allowed here, or wild_joker would stay false whatever the matcher made
    // of the mark. The card starts without a suit, so the suit checked below comes from this
    // search.
    settings.wild_joker_enabled = true;
    matchSuits(frame.input(), cards, settings, false);
    EXPECT_FALSE(cards[0].wild_joker);
    EXPECT_EQ(cards[0].suit, mark == SuitMark::Heart ? "♥" : "♦");
  }
}

TEST(SuitCrops, JokersAreNeverMatched) {
  for (const char* label : {"D", "X"}) {
    SyntheticFrame frame(kSide, kSide, kCardWhite);
    // A clear heart is drawn under the glyph, so it is the label alone that keeps the card from
    // getting a suit.
    std::vector<CardDetection> cards{drawCorner(frame, {SuitMark::Heart}, label, kRedInk)};
    CardSuitSettings settings;
    settings.wild_joker_enabled = true;
    matchSuits(frame.input(), cards, settings, true);
    EXPECT_FALSE(cards[0].suit.has_value()) << label;
    EXPECT_FALSE(cards[0].wild_joker);
    EXPECT_EQ(cards[0].suitMatch->status, "not_applicable_joker");
    // An empty list shows that the card was passed over before any colour was tried, not tried and
    // refused.
    EXPECT_TRUE(cards[0].suitMatch->candidates.empty());
  }
}

TEST(SuitCrops, ACardWithoutAMarkKeepsNoSuit) {
  SyntheticFrame frame(kSide, kSide, kCardWhite);
  drawGlyphBar(frame, 30, 20, 16, 24, kRedInk);
  std::vector<CardDetection> cards(1);
  cards[0].label = "RA";
  // The same 16 by 24 pixel box that drawCorner gives for its default mark, written by hand
  // because no mark is drawn.
  cards[0].x = 30.0f / kSide, cards[0].y = 20.0f / kSide, cards[0].w = 16.0f / kSide, cards[0].h = 24.0f / kSide;
  matchSuits(frame.input(), cards, CardSuitSettings{}, true);
  EXPECT_FALSE(cards[0].suit.has_value());
  EXPECT_EQ(cards[0].suitMatch->status, "unknown");
  // Red first, then black, each once: the empty box touches nothing.
  ASSERT_EQ(cards[0].suitMatch->candidates.size(), 2u);
  // The size is asserted first because ASSERT_EQ ends the test, while EXPECT_EQ would go on to
  // index past a shorter list.
  EXPECT_EQ(cards[0].suitMatch->candidates[0].colourMode, "red");
  EXPECT_EQ(cards[0].suitMatch->candidates[1].colourMode, "black");
  EXPECT_EQ(cards[0].suitMatch->candidates[1].reason, "no_eligible_component");
}

}  // namespace
