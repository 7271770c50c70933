/*
 * One match is enough: the mode is searched only when the name does not contain the text.
 */
#include "pipeline/game_kind.h"

namespace tallyrig::pipeline {

bool isGanDengYanGame(std::string_view gameName, std::string_view gameMode) {
  constexpr std::string_view kGanDengYan = "干瞪眼";
  return gameName.find(kGanDengYan) != std::string_view::npos ||
         gameMode.find(kGanDengYan) != std::string_view::npos;
}

}  // namespace tallyrig::pipeline
