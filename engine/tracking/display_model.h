// What the overlay shows, as the card-tracking step leaves it for one frame: plays
// per seat, the hands and show cards it knows, overrides of the remaining-card grid
// and the screen-blocked state. A default-constructed model is the empty display.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallyrig::tracking {

struct DisplayModel {
  // Seat name -> plays in order, each play a list of card texts; std::map keeps
  // seats in ascending byte order, the order the overlay and the document use.
  std::map<std::string, std::vector<std::vector<std::string>>> played_cards;
  std::optional<std::vector<std::string>> player_init_hands;
  // The script writes these as "opposite_show_cards".
  std::optional<std::vector<std::string>> opposite_init_show_cards;
  std::optional<std::vector<std::string>> teammate_hand_cards;
  // Card text -> count; counts are not range-checked (zero and negative stay).
  std::optional<std::map<std::string, int32_t>> remaining_cards_override;
  // Set when the script gave no usable override: the overlay drops the one it holds.
  bool clear_remaining_cards_override = false;
  std::optional<bool> screen_blocked;
  std::vector<std::string> da_da_a_cards_to_restore;
  std::vector<std::string> dealer_eaten_danzi_cards;
  std::optional<std::vector<std::string>> available_card_labels_override;
  // Set when the script gave no usable override.
  bool clear_available_card_labels_override = false;
};

}  // namespace tallyrig::tracking
