/*
 * Chooses between built-in and script evidence rules, testing the script list after its
 * conversion, so the built-ins step in when that list is empty.
 */
#include "config/color_rule_groups.h"

namespace tallyrig::config {

std::vector<ColorRule> buildEvidenceRules(const EvidenceColorRules& evidence) {
  std::vector<ColorRule> script = toNativeColorRules(evidence.rules);
  if (!evidence.include_defaults && !script.empty()) return script;
  std::vector<ColorRule> rules = defaultEvidenceRules();
  if (evidence.include_defaults) rules.insert(rules.end(), script.begin(), script.end());
  return rules;
}

}  // namespace tallyrig::config
