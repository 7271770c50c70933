/*
 * Fills the game and area members of the configuration record from the parsed document. Show-card
 * rectangles are kept in their own members and also merged into the named areas, so the show-card
 * block has to be read before the area list is built. Members that are missing leave the record as
 * it was.
 */
#include "config/game_sections.h"

#include "config/area_list.h"
#include "config/game_config.h"
#include "config/member_readers.h"
#include "config/rect_reader.h"

namespace tallyrig::config {
namespace {

void readRectMember(const nlohmann::json& object, std::string_view key, OptionalNormRect& target) {
  if (const nlohmann::json* value = findMember(object, key)) readOptionalNormRect(*value, target);
}

void readRectListMember(const nlohmann::json& object, std::string_view key, std::vector<NormRect>& list) {
  if (const nlohmann::json* value = findMember(object, key)) readRectList(*value, list);
}

void parseShowCard(const nlohmann::json& areas, GameConfig& config) {
  const nlohmann::json* showCard = findObjectMember(areas, "showCard");
  if (showCard == nullptr) return;
  config.showCardPresent = true;
  // The status separates an explicit false from a missing or mistyped "enabled": all three can
  // leave showCardEnabled false, but only the first sets this flag.
  config.showCardEnabledSet =
      readBoolStatus(*showCard, "enabled", config.showCardEnabled) == MemberStatus::kRead;
  // Positions of a disabled block are not read at all, so its rectangles keep their earlier state.
  if (!config.showCardEnabled) return;
  const nlohmann::json* position = findObjectMember(*showCard, "position");
  if (position == nullptr) return;
  readRectMember(*position, "opposite", config.oppositeShowCard);
  readRectMember(*position, "left1", config.left1ShowCard);
  readRectMember(*position, "left2", config.left2ShowCard);
  readRectMember(*position, "right1", config.right1ShowCard);
  readRectMember(*position, "right2", config.right2ShowCard);
}

// Collects everything in a map first, so that names can be compared before the final list is made.
void buildNamedAreas(const nlohmann::json& areas, GameConfig& config) {
  AreaMap map;
  // Must run before the show-card rectangles are added, because those go in only if their name is
  // still absent.
  if (const nlohmann::json* named = findMember(areas, "areas")) readNamedAreas(*named, map);
  if (config.showCardPresent && config.showCardEnabled) {
    // A rectangle of the same name in the named areas wins.
    addAreaIfAbsent(map, "opposite_show_card", config.oppositeShowCard);
    addAreaIfAbsent(map, "left1_show_card", config.left1ShowCard);
    addAreaIfAbsent(map, "left2_show_card", config.left2ShowCard);
    addAreaIfAbsent(map, "right1_show_card", config.right1ShowCard);
    addAreaIfAbsent(map, "right2_show_card", config.right2ShowCard);
  }
  // Runs even when no "areas" member exists, so enabled show-card rectangles can form the list
  // alone.
  buildAreaList(config.areas, map);
}

}  // namespace

void parseGameSection(const nlohmann::json& root, GameConfig& config) {
  const nlohmann::json* game = findObjectMember(root, "game");
  if (game == nullptr) return;
  readStringMember(*game, "name", config.gameName);
  readStringMember(*game, "mode", config.gameMode);
  readStringMember(*game, "playMode", config.playMode);
  readStringMember(*game, "subMode", config.subMode);
  readStringMember(*game, "customModeName", config.customModeName);
  // Stored as given: a playerCount of 0 or -1 arrives unchanged, so code that needs a range has to
  // check it.
  readIntMember(*game, "playerCount", config.playerCount);
  readIntMember(*game, "deckCount", config.deckCount);
}

void parseAreasSection(const nlohmann::json& root, GameConfig& config, OptionalNormRect& turnPromptRect) {
  const nlohmann::json* areas = findObjectMember(root, "areas");
  // Without the section, config.areas is not rebuilt and turnPromptRect stays as the caller passed
  // it.
  if (areas == nullptr) return;
  readRectMember(*areas, "turnPrompt", turnPromptRect);
  // Sets the show-card flags and rectangles that buildNamedAreas tests next; swapped, the two
  // calls would leave those areas out of the list.
  parseShowCard(*areas, config);
  buildNamedAreas(*areas, config);
  readRectListMember(*areas, "blockAreas", config.blockAreas);
  readRectListMember(*areas, "ocrAreasGong", config.ocrAreasGong);
  readRectListMember(*areas, "ocrAreasLiangPai", config.ocrAreasLiangPai);
}

}  // namespace tallyrig::config
