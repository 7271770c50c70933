// A whole game written by tools/make_replay.py, fed frame by frame through the C-style
// interface, and scored: every seat's plays against the expected ones (aligned in order,
// so one missed play costs one play), the frames whose hand reading is exactly right, and
// the time of every tallyrig_feed call. Shared by the replay test and the replay benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tallyrig.h"

namespace tallyrig::testing {

using Play = std::vector<std::string>;

struct SeatScore {
  int right = 0;
  int missed = 0;
  int extra = 0;
};

struct ReplayScore {
  std::map<std::string, SeatScore> seats;
  std::map<std::string, std::vector<Play>> expectedPlays;
  std::map<std::string, std::vector<Play>> countedPlays;
  int frames = 0;
  int handExactFrames = 0;
  std::vector<double> feedMs;
};

inline nlohmann::json readJsonFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return nlohmann::json::parse(in);
}

// "RA" -> "A", "B10" -> "10"; jokers are "D" (big) and "X" (small), which the tracking
// script's display names "大王" and "小王".
inline std::string rankOfLabel(const std::string& label) {
  if (label == "大王") return "D";
  if (label == "小王") return "X";
  if (label.size() >= 2 && (label[0] == 'R' || label[0] == 'B')) return label.substr(1);
  return label;
}

inline Play sortedPlay(const nlohmann::json& cards) {
  Play play;
  for (const auto& card : cards) play.push_back(rankOfLabel(card.get<std::string>()));
  std::sort(play.begin(), play.end());
  return play;
}

// Longest common subsequence of two play lists: plays matched in order.
inline int alignedMatches(const std::vector<Play>& expected, const std::vector<Play>& counted) {
  std::vector<std::vector<int>> best(expected.size() + 1, std::vector<int>(counted.size() + 1, 0));
  for (size_t i = 1; i <= expected.size(); ++i) {
    for (size_t j = 1; j <= counted.size(); ++j) {
      best[i][j] = expected[i - 1] == counted[j - 1] ? best[i - 1][j - 1] + 1
                                                     : std::max(best[i - 1][j], best[i][j - 1]);
    }
  }
  return best[expected.size()][counted.size()];
}

// The user's hand as the card-tracking script holds it after this frame (its checkpoint's
// "last_dealer_hand", which the hand scans keep up to date), ranks sorted.
inline Play handReading(const nlohmann::json& result) {
  const auto state = result.find("state");
  if (state == result.end() || !state->contains("last_dealer_hand") || !(*state)["last_dealer_hand"].is_array()) {
    return {};
  }
  return sortedPlay((*state)["last_dealer_hand"]);
}

class ReplayPictures {
 public:
  explicit ReplayPictures(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const cv::Mat& rgba(const std::string& name) {
    auto found = cache_.find(name);
    if (found != cache_.end()) return found->second;
    const cv::Mat bgr = cv::imread((dir_ / name).string(), cv::IMREAD_COLOR);
    if (bgr.empty()) throw std::runtime_error("cannot read picture " + (dir_ / name).string());
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return cache_.emplace(name, std::move(rgba)).first->second;
  }

 private:
  std::filesystem::path dir_;
  std::map<std::string, cv::Mat> cache_;
};

// `onFrame`, when given, sees every frame result (frame index, result) for tracing.
using FrameObserver = std::function<void(size_t, const nlohmann::json&)>;

inline ReplayScore runReplay(const std::filesystem::path& dir, const FrameObserver& onFrame = {}) {
  const nlohmann::json game = readJsonFile(dir / "game.json");
  const nlohmann::json expected = readJsonFile(dir / "expected.json");
  std::unique_ptr<tallyrig_handle, decltype(&tallyrig_destroy)> handle(tallyrig_create(), &tallyrig_destroy);
  if (!handle || tallyrig_init(handle.get(), "{}") != TALLYRIG_OK ||
      tallyrig_set_game(handle.get(), game.dump().c_str()) != TALLYRIG_OK) {
    std::unique_ptr<char, decltype(&tallyrig_free_string)> error(tallyrig_last_error(handle.get()),
                                                                 &tallyrig_free_string);
    throw std::runtime_error("engine refused the replay's game: " + std::string(error ? error.get() : ""));
  }

  ReplayScore score;
  ReplayPictures pictures(dir);
  nlohmann::json display;
  const auto& frames = expected["frames"];
  for (size_t index = 0; index < frames.size(); ++index) {
    const cv::Mat& picture = pictures.rgba(frames[index]["image"].get<std::string>());
    const tallyrig_frame frame{picture.data, picture.cols, picture.rows, static_cast<int32_t>(picture.step),
                               1000 + std::llround(index * 1000.0 / 15.0)};
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<char, decltype(&tallyrig_free_string)> text(tallyrig_feed(handle.get(), &frame),
                                                                &tallyrig_free_string);
    score.feedMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ++score.frames;
    if (!text) continue;  // a frame the 15-per-second gate turned away, or a failed feed
    const nlohmann::json result = nlohmann::json::parse(text.get());
    if (onFrame) onFrame(index, result);
    if (result.contains("display")) display = result["display"];
    if (handReading(result) == sortedPlay(frames[index]["hand"])) ++score.handExactFrames;
  }

  for (const auto& [seat, plays] : expected["plays"].items()) {
    for (const auto& play : plays) score.expectedPlays[seat].push_back(sortedPlay(play));
    if (display.contains("played_cards") && display["played_cards"].contains(seat)) {
      for (const auto& play : display["played_cards"][seat]) score.countedPlays[seat].push_back(sortedPlay(play));
    }
    const auto& want = score.expectedPlays[seat];
    const auto& got = score.countedPlays[seat];
    const int right = alignedMatches(want, got);
    score.seats[seat] = {right, static_cast<int>(want.size()) - right, static_cast<int>(got.size()) - right};
  }
  return score;
}

inline std::string playsText(const std::vector<Play>& plays) {
  std::ostringstream out;
  for (const Play& play : plays) {
    out << "[";
    for (size_t i = 0; i < play.size(); ++i) out << (i ? " " : "") << play[i];
    out << "]";
  }
  return out.str();
}

// Nearest-rank percentile of the feed times.
inline double percentileMs(std::vector<double> times, double share) {
  if (times.empty()) return 0.0;
  std::sort(times.begin(), times.end());
  const size_t rank = static_cast<size_t>(std::ceil(share * times.size()));
  return times[std::min(times.size() - 1, rank == 0 ? 0 : rank - 1)];
}

}  // namespace tallyrig::testing
