/*
 * Recognises games by searching the name and the mode for fixed words; since bytes are compared,
 * the texts must share the encoding of these literals.
 */
#include "config/game_kind.h"

namespace tallyrig::config {
namespace {

bool holdsGuandan(std::string_view text) {
  return text.find("掼蛋") != std::string_view::npos || text.find("惯蛋") != std::string_view::npos;
}

}  // namespace

bool isGuandanGame(std::string_view gameName, std::string_view gameMode) {
  // Either text is enough, so an empty name does not hide a matching mode.
  return holdsGuandan(gameName) || holdsGuandan(gameMode);
}

bool isGanDengYanGame(std::string_view gameName, std::string_view gameMode) {
  constexpr std::string_view kGanDengYan = "干瞪眼";
  return gameName.find(kGanDengYan) != std::string_view::npos ||
         gameMode.find(kGanDengYan) != std::string_view::npos;
}

}  // namespace tallyrig::config
