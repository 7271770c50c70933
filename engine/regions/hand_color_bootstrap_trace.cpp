/*
 * Formats the rules and the judged candidates of one hand-colour bootstrap as text lines and hands
 * them to the debug log. The two text builders return their lines and need no logger; the logging
 * itself happens in writeBootstrapTrace. None of them asks bootstrapTraceEnabled, so a caller that
 * wants to save the formatting has to ask it first.
 */
#include "regions/hand_color_bootstrap_trace.h"

#include <cstdlib>
#include <optional>

#include "common/format_string.h"
#include "common/log.h"
#include "regions/hand_color_bootstrap.h"

namespace tallyrig::regions {
namespace {

constexpr const char* kTraceFunction = "tallyrig::regions::detectHandColorCandidates";

// An absent bound prints as null, which keeps it apart from a bound of 0.
std::string bound(const std::optional<int32_t>& value) {
  return value ? std::to_string(*value) : std::string("null");
}

// Boxes read as their first and last pixel.
std::string corners(const PixelRect& box) {
  // The last pixel is inclusive, hence the -1: x=10 with width=5 prints 10 and 14. An all-zero box
  // prints as (0,0,-1,-1).
  return formatString("(%d,%d,%d,%d)", box.x, box.y, box.x + box.width - 1, box.y + box.height - 1);
}

}  // namespace

bool bootstrapTraceEnabled() { return std::getenv("TALLYRIG_BOOTSTRAP_TRACE") != nullptr; }

std::vector<std::string> rulesTraceText(const std::vector<ColorRule>& rules, const std::vector<std::string>& ruleIds,
                                        bool guandanLike) {
  std::vector<std::string> lines;
  lines.push_back(formatString("[rules-trace] count=%zu guandanLike=%d", rules.size(), guandanLike ? 1 : 0));
  for (size_t i = 0; i < rules.size(); ++i) {
    const ColorRule& rule = rules[i];
    // The rule's own id stands in when ruleIds is too short or holds an empty name at this
    // position.
    const std::string& id = i < ruleIds.size() && !ruleIds[i].empty() ? ruleIds[i] : rule.id;
    lines.push_back(formatString(
        "[rules-trace] id=%s r=%d..%d g=%d..%d b=%d..%d maxDelta=%s dom=%s minDom=%s rg=%s..%s rb=%s..%s gb=%s..%s",
        id.c_str(), rule.r_min, rule.r_max, rule.g_min, rule.g_max, rule.b_min, rule.b_max,
        bound(rule.max_channel_delta).c_str(), bound(rule.dominant_channel).c_str(),
        bound(rule.min_dominance).c_str(), bound(rule.r_minus_g_min).c_str(), bound(rule.r_minus_g_max).c_str(),
        bound(rule.r_minus_b_min).c_str(), bound(rule.r_minus_b_max).c_str(), bound(rule.g_minus_b_min).c_str(),
        bound(rule.g_minus_b_max).c_str()));
  }
  return lines;
}

std::vector<std::string> candidatesTraceText(const HandColorBootstrapResult& result, const SampleGrid& grid) {
  std::vector<std::string> lines;
  lines.push_back(formatString("[bootstrap-trace] frame=%lld grid=%dx%d points=%zu candidates=%zu",
                               static_cast<long long>(result.frameIndex), grid.rows, grid.columns,
                               static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows),
                               result.candidates.size()));
  for (const HandColorCandidate& c : result.candidates) {
    lines.push_back(formatString(
        "[bootstrap-trace]   rule=%s hit=%d accepted=%d reject=%s cand=%s white=%s merged=%s adjGap=%d adjPts=%d "
        "topOv=%d botOv=%d",
        c.ruleId.c_str(), c.hitPoints, c.accepted ? 1 : 0, c.rejectReason.empty() ? "-" : c.rejectReason.c_str(),
        corners(c.candidateBox).c_str(), corners(c.whiteBox).c_str(), corners(c.mergedBox).c_str(), c.adjacencyGap,
        c.adjacencyPoints, c.topOverflow, c.bottomOverflow));
  }
  return lines;
}

void writeBootstrapTrace(const std::vector<std::string>& lines) {
  if (log::loggerFor(log::Severity::Debug) == nullptr) return;
  // The line is an argument and not the format string, so braces inside a rule id are not read as
  // placeholders.
  for (const std::string& line : lines) TR_LOG_DEBUG(kTraceFunction, "{}", line);
}

}  // namespace tallyrig::regions
