// The colour rules a frame's region analysis runs with: the game configuration's
// universal candidates combined with the preprocessing script's, and the keyword
// selection of the hand rule. Built by PipelineOrchestrator::buildUniversalCandidates.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/color_rule.h"
#include "regions/hand_rule_selection.h"

namespace tallyrig::pipeline {

struct UniversalCandidates {
  std::vector<ColorRule> rules;  // the pass's active rules
  size_t configuredActiveCount = 0;
  size_t appendedCount = 0;
  regions::HandRuleSelection selection;
  std::vector<std::string> candidateIds;
  std::vector<std::string> keywordIds;
};
}  // namespace tallyrig::pipeline
