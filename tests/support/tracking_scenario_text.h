// Frames and results of card-tracking scenarios written as short texts, so that a
// scenario of many frames reads as a table.
//
// A frame: "dealer=R5,B5 next=RQ" puts the two cards in a row at the centre of the
// dealer's play area and a queen in the next seat's; "dealer_hand=3,4,5" fills the
// user's hand area the same way. A card may carry a suit ("R6:♥"); a token may shift its
// cards sideways ("dealer=R5@0.12") or up and down ("dealer=R5^-0.05"), or space them
// apart ("bottom_card=3,4,5~0.08"); written in the order @, ^, ~.
// "unobserved" marks every area as not observed this frame, "ocr=队友" makes the text
// check answer true for that keyword, "t=1200" gives the frame's clock in milliseconds;
// "" is an empty frame.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/tracking_script_harness.h"

namespace tallyrig::testing {

inline constexpr float kScenarioCardW = 0.03f;
inline constexpr float kScenarioCardH = 0.06f;
inline constexpr float kScenarioCardStep = 0.02f;

inline std::vector<std::string> splitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

inline std::string joinText(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

// The configured (camel-case) area name of a snake-case area.
inline std::string camelAreaName(const std::string& snake) {
  std::string camel;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
    } else {
      camel += upper ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return camel;
}

// Cards of one token, in a row centred on the area (shifted by the token's offset).
inline void placeCards(const std::map<std::string, config::NormRect>& areas, const std::string& token,
                       std::vector<postprocess::CardDetection>& cards) {
  const size_t eq = token.find('=');
  ASSERT_NE(eq, std::string::npos) << token;
  std::string labels = token.substr(eq + 1);
  double step = kScenarioCardStep;
  if (const size_t tilde = labels.find('~'); tilde != std::string::npos) {
    step = std::stod(labels.substr(tilde + 1));
    labels = labels.substr(0, tilde);
  }
  double rise = 0.0;
  if (const size_t caret = labels.find('^'); caret != std::string::npos) {
    rise = std::stod(labels.substr(caret + 1));
    labels = labels.substr(0, caret);
  }
  double offset = 0.0;
  if (const size_t at = labels.find('@'); at != std::string::npos) {
    offset = std::stod(labels.substr(at + 1));
    labels = labels.substr(0, at);
  }
  const auto area = areas.find(camelAreaName(token.substr(0, eq)));
  ASSERT_NE(area, areas.end()) << token;
  const std::vector<std::string> list = splitText(labels, ',');
  const double first =
      area->second.x + area->second.w / 2 + offset - (list.size() - 1) * step / 2 - kScenarioCardW / 2;
  const double top = area->second.y + area->second.h / 2 - kScenarioCardH / 2 + rise;
  for (size_t i = 0; i < list.size(); ++i) {
    const size_t colon = list[i].find(':');
    auto detection = card(list[i].substr(0, colon), static_cast<float>(first + i * step), static_cast<float>(top),
                          kScenarioCardW, kScenarioCardH);
    if (colon != std::string::npos) detection.suit = list[i].substr(colon + 1);
    cards.push_back(detection);
  }
}

inline ScriptFrame frameFromText(const std::map<std::string, config::NormRect>& areas, const std::string& text) {
  ScriptFrame frame;
  for (const std::string& token : splitText(text, ' ')) {
    if (token == "unobserved") {
      frame.observationSource = "sampled";
    } else if (token.rfind("ocr=", 0) == 0) {
      frame.ocrHitKeywords.push_back(token.substr(4));
    } else if (token.rfind("t=", 0) == 0) {
      frame.monotonicNowMs = std::stoll(token.substr(2));
    } else {
      placeCards(areas, token, frame.cards);
    }
  }
  return frame;
}

inline std::string cardsText(const std::vector<std::string>& cards) { return joinText(cards, ","); }

inline std::string playsText(const std::vector<std::vector<std::string>>& plays) {
  std::vector<std::string> parts;
  for (const auto& play : plays) parts.push_back(cardsText(play));
  return joinText(parts, "|");
}

// "dealer=5|6,6 next=Q" for the seats that have plays, in byte order of seat names.
inline std::string displayText(const tracking::DisplayModel& display) {
  std::vector<std::string> parts;
  for (const auto& [seat, plays] : display.played_cards) {
    if (!plays.empty()) parts.push_back(seat + "=" + playsText(plays));
  }
  return joinText(parts, " ");
}

inline std::vector<std::string> stringsOf(const lua::LuaValue* list) {
  std::vector<std::string> texts;
  if (list == nullptr || list->kind != lua::LuaValue::Kind::Array) return texts;
  for (const lua::LuaValue& item : list->arrayValue) texts.push_back(item.stringValue);
  return texts;
}

inline std::vector<std::vector<std::string>> playsOf(const lua::LuaValue* list) {
  std::vector<std::vector<std::string>> plays;
  if (list == nullptr || list->kind != lua::LuaValue::Kind::Array) return plays;
  for (const lua::LuaValue& play : list->arrayValue) plays.push_back(stringsOf(&play));
  return plays;
}

// The played histories of the checkpoint, written like displayText.
inline std::string historyText(const std::optional<lua::LuaValue>& checkpoint) {
  if (!checkpoint) return "<no checkpoint>";
  std::vector<std::string> parts;
  for (const char* seat : {"dealer", "left1", "left2", "next", "opposite", "previous", "right1", "right2"}) {
    const lua::LuaValue* players = checkpoint->find("players");
    const lua::LuaValue* player = players ? players->find(seat) : nullptr;
    const auto plays = playsOf(player ? player->find("played_history") : nullptr);
    if (!plays.empty()) parts.push_back(std::string(seat) + "=" + playsText(plays));
  }
  return joinText(parts, " ");
}

// The script's own log lines of a frame (its output "logs") as "level: message".
inline std::vector<std::string> scriptLogLines(const ScriptFrameOutcome& outcome) {
  std::vector<std::string> lines;
  const lua::LuaValue* logs = outcome.raw("logs");
  if (logs == nullptr || logs->kind != lua::LuaValue::Kind::Array) return lines;
  for (const lua::LuaValue& line : logs->arrayValue) {
    const lua::LuaValue* level = line.find("level");
    const lua::LuaValue* msg = line.find("msg");
    lines.push_back((level ? level->stringValue : "") + ": " + (msg ? msg->stringValue : ""));
  }
  return lines;
}

inline const lua::LuaValue* checkpointField(const std::optional<lua::LuaValue>& checkpoint,
                                                const char* key) {
  return checkpoint ? checkpoint->find(key) : nullptr;
}

// What a frame shows and says, in one line: its plays, the initial hand, the accepted
// hand when it differs, the teammate hand, the opposite show cards, the Da Da A cards to
// restore and eaten by the user, the tribute phase, its events and its session logs
// ("log:<type>/<action>"); empty parts are left out.
inline std::string frameSummary(const ScriptFrameOutcome& outcome, const std::optional<lua::LuaValue>& checkpoint) {
  std::vector<std::string> parts;
  const tracking::DisplayModel& display = outcome.output.display;
  auto add = [&parts](const std::string& name, const std::vector<std::string>& cards) {
    if (!cards.empty()) parts.push_back(name + "=" + cardsText(cards));
  };
  if (const std::string played = displayText(display); !played.empty()) parts.push_back(played);
  const std::vector<std::string> init = display.player_init_hands.value_or(std::vector<std::string>{});
  add("init", init);
  const std::vector<std::string> last = stringsOf(checkpointField(checkpoint, "last_dealer_hand"));
  if (!init.empty() && last != init) add("last", last);
  add("mate", display.teammate_hand_cards.value_or(std::vector<std::string>{}));
  add("show", display.opposite_init_show_cards.value_or(std::vector<std::string>{}));
  add("restore", display.da_da_a_cards_to_restore);
  add("eaten", display.dealer_eaten_danzi_cards);
  if (const lua::LuaValue* gong = checkpointField(checkpoint, "gong");
      gong != nullptr && gong->find("is_in_gong_state") && gong->find("is_in_gong_state")->boolValue) {
    const bool active = gong->find("gong_active")->boolValue;
    parts.push_back(active ? "gong=active:" + std::to_string(*gong->find("consecutive_empty")->toInteger())
                           : std::string("gong=waiting"));
  }
  for (const lua::LuaValue& event : outcome.output.events) {
    parts.push_back("event:" + event.find("name")->stringValue);
  }
  for (const lua::LuaValue& log : outcome.output.sessionLogs) {
    std::string text = "log:" + log.find("type")->stringValue;
    const lua::LuaValue* data = log.find("data");
    if (const lua::LuaValue* action = data ? data->find("action") : nullptr) text += "/" + action->stringValue;
    parts.push_back(text);
  }
  return joinText(parts, " ");
}

// Runs the frames (texts) on the harness's table and gives the summary of each.
inline std::vector<std::string> runSummaries(TrackingScriptHarness& harness, const std::vector<std::string>& frames,
                                             std::vector<ScriptFrameOutcome>* outcomes = nullptr) {
  std::vector<std::string> summaries;
  for (const std::string& text : frames) {
    auto outcome = harness.runFrame(frameFromText(harness.areas(), text));
    EXPECT_TRUE(outcome.call.ok) << text << ": " << outcome.call.error;
    EXPECT_EQ(outcome.failureStage(), std::nullopt) << text;
    summaries.push_back(frameSummary(outcome, harness.checkpoint()));
    if (outcomes != nullptr) outcomes->push_back(std::move(outcome));
  }
  return summaries;
}

inline std::vector<std::string> repeated(int times, const std::string& frame) {
  return std::vector<std::string>(times, frame);
}

inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace tallyrig::testing
