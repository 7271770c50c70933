// The game identity the card-tracking script sees, filled from the game block of the
// game configuration at every set-game. A default record is what a fresh business
// engine holds.
#pragma once

#include <cstdint>
#include <string>

namespace tallyrig::tracking {

struct BusinessGameSetup {
  std::string game_name = "windows";
  std::string game_mode = "standard";
  int32_t player_count = 4;
  int32_t deck_count = 1;
  std::string play_mode;
  std::string sub_mode;
  std::string custom_mode_name;
  bool show_played_card_record = true;
  bool quick_black_screen_bypass = true;
  std::string card_config;
  std::string game_config_source = "windows_minimal";
  // Used only when a frame does not say whether text recognition can run.
  bool ocr_available = false;
};

}  // namespace tallyrig::tracking
