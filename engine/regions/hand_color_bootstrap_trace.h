// The diagnostic trace of the hand-colour bootstrap, switched on by the environment
// variable TALLYRIG_BOOTSTRAP_TRACE (any value, read on every call): the rules it
// tests and every candidate it judged, one debug record per line.
#pragma once

#include <string>
#include <vector>

#include "common/color_rule.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

struct HandColorBootstrapResult;

bool bootstrapTraceEnabled();

std::vector<std::string> rulesTraceText(const std::vector<ColorRule>& rules, const std::vector<std::string>& ruleIds,
                                        bool guandanLike);
std::vector<std::string> candidatesTraceText(const HandColorBootstrapResult& result, const SampleGrid& grid);

// Each line through the shared logger, when it admits debug records.
void writeBootstrapTrace(const std::vector<std::string>& lines);

}  // namespace tallyrig::regions
