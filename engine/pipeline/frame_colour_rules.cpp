// The per-frame colour-rule set-up: the game configuration's rules combined with the
// preprocessing script's before region analysis, and the card-suit layers before
// post-processing.
#include <charconv>
#include <set>
#include <string_view>

#include "config/card_suit_settings.h"
#include "config/color_rule_groups.h"
#include "config/game_config.h"
#include "config/game_kind.h"
#include "pipeline/frame_colour_rules.h"
#include "pipeline/pipeline_orchestrator.h"
#include "prepro/preprocess_native_params.h"

namespace tallyrig::pipeline {
namespace {

// buildUniversalCandidates writes ids with this prefix and configuredCandidateIndex parses them
// back, so both must keep the same form.
constexpr std::string_view kConfigUniversalPrefix = "config-universal-";
// Luminance 185 in thousandths of the weights 0.299, 0.587 and 0.114.
constexpr int64_t kBrightLuminance = 185000;

// Judges a rule by the middle of each channel range. Ranges of 200 to 255 have the middle 227 and
// score 227,000, which is bright; full ranges of 0 to 255 score 127,000 and are not.
bool isBright(const ColorRule& rule) {
  const int64_t midR = (static_cast<int64_t>(rule.r_min) + rule.r_max) / 2;
  const int64_t midG = (static_cast<int64_t>(rule.g_min) + rule.g_max) / 2;
  const int64_t midB = (static_cast<int64_t>(rule.b_min) + rule.b_max) / 2;
  return 299 * midR + 587 * midG + 114 * midB >= kBrightLuminance;
}

// Ids play no part: two rules with different ids but equal bounds count as the same.
bool sameBounds(const ColorRule& a, const ColorRule& b) {
  return a.r_min == b.r_min && a.r_max == b.r_max && a.g_min == b.g_min && a.g_max == b.g_max &&
         a.b_min == b.b_min && a.b_max == b.b_max;
}

// Appends unless a rule with the same six channel bounds is already there.
bool appendDistinct(std::vector<ColorRule>& rules, const ColorRule& rule) {
  for (const ColorRule& present : rules) {
    if (sameBounds(present, rule)) return false;
  }
  rules.push_back(rule);
  return true;
}

std::vector<std::string> idsOf(const std::vector<ColorRule>& rules) {
  std::vector<std::string> ids;
  ids.reserve(rules.size());
  for (const ColorRule& rule : rules) ids.push_back(rule.id);
  return ids;
}

// "config-universal-<n>" names the configured candidate n. Anything else, a rest
// that is not a plain decimal number or one out of range, names none.
std::optional<size_t> configuredCandidateIndex(std::string_view id) {
  if (id.size() <= kConfigUniversalPrefix.size() || !id.starts_with(kConfigUniversalPrefix)) return std::nullopt;
  const std::string_view rest = id.substr(kConfigUniversalPrefix.size());
  size_t index = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
  // Parsing must use up the whole rest: "config-universal-12" gives 12, while
  // "config-universal-1x" stops at the x and names none.
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return index;
}

// The result points into config or scriptRules, so it is valid only while those live unchanged;
// null means that the id names no candidate.
const ColorRule* candidateFor(const std::string& id, const config::GameConfig& config,
                              const config::ActiveRegionColorRules& scriptRules) {
  // The same test picks the id scheme in buildUniversalCandidates. Without a script answer ids are
  // positions in the configured list; with one, only the script's own candidates are searched and
  // the first match wins.
  if (!scriptRules.ok) {
    const std::optional<size_t> index = configuredCandidateIndex(id);
    if (!index || *index >= config.universalCandidates.size()) return nullptr;
    return &config.universalCandidates[*index];
  }
  for (const ColorRule& rule : scriptRules.universal_candidates.rules) {
    if (rule.id == id) return &rule;
  }
  return nullptr;
}

}  // namespace

// Keeps the evidence rules in order and adds a dark-glyph rule derived from each bright active
// rule. Duplicates are recognised by id here, not by bounds as in appendDistinct.
std::vector<ColorRule> PipelineOrchestrator::buildDarkGlyphEvidenceRules(const std::vector<ColorRule>& evidenceRules,
                                                                         const std::vector<ColorRule>& activeRules) {
  if (activeRules.empty()) return evidenceRules;
  std::set<std::string> ids;
  for (const ColorRule& rule : evidenceRules) ids.insert(rule.id);
  std::vector<ColorRule> result = evidenceRules;
  for (const ColorRule& rule : activeRules) {
    if (!isBright(rule)) continue;
    ColorRule derived = deriveDarkGlyphRule(rule);
    // The insertion both tests and records the id, so two active rules that derive the same id add
    // one rule.
    if (ids.insert(derived.id).second) result.push_back(std::move(derived));
  }
  return result;
}

// Three layers are chained: the settings for the game's name and mode are passed into the
// configured step, and that result into the script's step. Swapping the calls would change which
// layer is applied last.
config::CardSuitSettings PipelineOrchestrator::resolveCardSuitSettings(
    const config::GameConfig& config, const prepro::NativeParamsResult& nativeParams) {
  const config::CardSuitSettings fallback =
      config::compatibilityCardSuitSettings(config.gameName, config.gameMode);
  const config::CardSuitSettings configured =
      config::resolveCardSuitSettings(config.cardSuit, config.gameName, config.gameMode, fallback);
  return config::resolveCardSuitSettings(nativeParams.card_suit, config.gameName, config.gameMode, configured);
}

// The configured active rules come first and everything else is appended, so the first
// configuredActiveCount entries are the configured ones and the size is that count plus
// appendedCount. With 5 active rules, two script keyword rules of which one repeats known bounds,
// and one new learned candidate, the result has 7 rules and appendedCount 2.
UniversalCandidates PipelineOrchestrator::buildUniversalCandidates(
    const config::GameConfig& config, const config::ActiveRegionColorRules& scriptRules,
    const std::vector<std::string>& learnedRuleIds) {
  UniversalCandidates result;
  result.rules = config.active;
  result.configuredActiveCount = config.active.size();

  if (scriptRules.ok) {
    result.candidateIds = idsOf(scriptRules.universal_candidates.rules);
    result.keywordIds = idsOf(scriptRules.keyword_direct.rules);
  } else {
    // These ids are made from list positions, so reordering the configured candidates changes what
    // a learned id refers to.
    for (size_t index = 0; index < config.universalCandidates.size(); ++index) {
      result.candidateIds.push_back(std::string(kConfigUniversalPrefix) + std::to_string(index));
    }
  }

  regions::HandRuleSelectionInput selectionInput;
  selectionInput.guandanLike = config::isGuandanGame(config.gameName, config.gameMode);
  // An answer that is not ok never counts as a keyword match, whatever its matched flag holds.
  selectionInput.keywordDirectMatched = scriptRules.ok && scriptRules.keyword_direct.matched;
  // The script's answer carries no forced-hand-observation flag: it stays off.
  selectionInput.forcedObservation = false;
  selectionInput.candidateRuleIds = result.candidateIds;
  selectionInput.keywordDirectRuleIds = result.keywordIds;
  selectionInput.learnedRuleIds = learnedRuleIds;
  result.selection = regions::selectHandRuleKeywords(selectionInput);

  if (scriptRules.ok) {
    // These rules join before the selected candidates, so a candidate with the same bounds as a
    // keyword rule is not added again.
    for (const ColorRule& rule : toNativeColorRules(scriptRules.keyword_direct.rules)) {
      if (appendDistinct(result.rules, rule)) result.appendedCount += 1;
    }
  }
  // Learned hand rules join the frame's active rules, so region analysis finds the
  // hand by its colour from now on.
  for (const std::string& id : result.selection.keywords) {
    // Selected ids that name no candidate are skipped without an error.
    if (const ColorRule* candidate = candidateFor(id, config, scriptRules)) {
      if (appendDistinct(result.rules, *candidate)) result.appendedCount += 1;
    }
  }
  return result;
}

}  // namespace tallyrig::pipeline
