// The per-game part of the card-tracking script's input: the game setup, the
// confirmation settings (replaced every frame) and the pipeline's map from configured
// area names to the names the script uses.
#pragma once

#include <map>
#include <string>

#include "tracking/business_game_setup.h"
#include "tracking/confirmation_settings.h"

namespace tallyrig::tracking {

using AreaNameMap = std::map<std::string, std::string>;

class ScriptInputContext {
 public:
  ScriptInputContext(BusinessGameSetup setup, ConfirmationSettings confirmation)
      : setup_(std::move(setup)), confirmation_(std::move(confirmation)) {}

  // Replaces the whole confirmation part, window statistics (or their absence) included.
  void setConfirmation(ConfirmationSettings confirmation) { confirmation_ = std::move(confirmation); }
  // Not owned: the pipeline keeps the map alive until it hands over another one.
  void setAreaNameMap(const AreaNameMap* areaNameMap) { areaNameMap_ = areaNameMap; }

  const BusinessGameSetup& setup() const { return setup_; }
  const ConfirmationSettings& confirmation() const { return confirmation_; }
  const AreaNameMap* areaNameMap() const { return areaNameMap_; }

 private:
  BusinessGameSetup setup_;
  ConfirmationSettings confirmation_;
  const AreaNameMap* areaNameMap_ = nullptr;
};

// A context without an area-name map, built at every game configuration.
inline ScriptInputContext makeScriptInputContext(BusinessGameSetup&& setup, ConfirmationSettings&& confirmation) {
  return ScriptInputContext(std::move(setup), std::move(confirmation));
}

}  // namespace tallyrig::tracking
