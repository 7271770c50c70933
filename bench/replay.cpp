// Whole games written by tools/make_replay.py, every frame fed through tallyrig_feed.
// Prints per replay and in total: plays right, missed and extra per seat (aligned in
// order), the frames whose hand reading is exactly right, and the median and p99 time of
// tallyrig_feed per frame.
//
//   bench_replay DIR...     (each DIR a replay folder, or a folder of replay folders)
//
// With TALLYRIG_REPLAY_TRACE=FIRST-LAST set, the frame results of those frames are
// written to standard error, one JSON document a line, and the engine's log lines with them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>

#include "common/log.h"
#include "support/replay_run.h"

namespace fs = std::filesystem;
using namespace tallyrig::testing;

namespace {

std::vector<fs::path> replayFolders(const std::vector<std::string>& args) {
  std::vector<fs::path> folders;
  for (const std::string& arg : args) {
    if (fs::exists(fs::path(arg) / "expected.json")) {
      folders.emplace_back(arg);
      continue;
    }
    std::vector<fs::path> inside;
    for (const auto& entry : fs::directory_iterator(arg)) {
      if (fs::exists(entry.path() / "expected.json")) inside.push_back(entry.path());
    }
    std::sort(inside.begin(), inside.end());
    folders.insert(folders.end(), inside.begin(), inside.end());
  }
  return folders;
}

FrameObserver traceObserver() {
  const char* range = std::getenv("TALLYRIG_REPLAY_TRACE");
  if (range == nullptr) return {};
  size_t first = 0, last = 0;
  if (std::sscanf(range, "%zu-%zu", &first, &last) != 2) {
    std::fprintf(stderr, "TALLYRIG_REPLAY_TRACE must be FIRST-LAST, e.g. 100-120\n");
    std::exit(2);
  }
  tallyrig::log::setSharedLogger(spdlog::stderr_logger_st("replay"), tallyrig::log::Severity::Debug);
  return [first, last](size_t index, const nlohmann::json& result) {
    if (index >= first && index <= last) std::cerr << index << " " << result.dump() << "\n";
  };
}

void printScore(const std::string& name, const std::map<std::string, SeatScore>& seats, int frames, int handExact,
                const std::vector<double>& times) {
  int right = 0, missed = 0, extra = 0;
  std::printf("%s\n", name.c_str());
  for (const auto& [seat, s] : seats) {
    std::printf("  %-9s right %3d  missed %3d  extra %3d\n", seat.c_str(), s.right, s.missed, s.extra);
    right += s.right;
    missed += s.missed;
    extra += s.extra;
  }
  std::printf("  plays     right %3d  missed %3d  extra %3d\n", right, missed, extra);
  std::printf("  hand exactly right in %d of %d frames (%.1f%%)\n", handExact, frames,
              frames ? 100.0 * handExact / frames : 0.0);
  std::printf("  feed median %.1f ms, p99 %.1f ms\n", percentileMs(times, 0.5), percentileMs(times, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  // `make bench` passes Google Benchmark's options to every benchmark; they mean nothing here.
  std::vector<std::string> args;
  bool benchmarkOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark", 0) == 0) {
      benchmarkOptions = true;
    } else {
      args.push_back(arg);
    }
  }
  if (args.empty() && benchmarkOptions) {
    std::printf("bench_replay: no replay folders given (tools/README.md, \"Whole games\", writes them)\n");
    return 0;
  }
  for (const std::string& arg : args) {
    if (!fs::is_directory(arg)) {
      std::fprintf(stderr, "bench_replay: %s is not a folder\n", arg.c_str());
      return 2;
    }
  }
  const std::vector<fs::path> folders = replayFolders(args);
  if (folders.empty()) {
    std::fprintf(stderr, "usage: bench_replay DIR...  (folders written by tools/make_replay.py)\n");
    return 2;
  }
  std::map<std::string, SeatScore> total;
  std::vector<double> times;
  int frames = 0, handExact = 0;
  for (const fs::path& folder : folders) {
    const ReplayScore score = runReplay(folder, traceObserver());
    printScore(folder.string(), score.seats, score.frames, score.handExactFrames, score.feedMs);
    for (const auto& [seat, s] : score.seats) {
      if (s.missed || s.extra) {
        std::printf("    %s expected %s\n    %s counted  %s\n", seat.c_str(), playsText(score.expectedPlays.at(seat)).c_str(),
                    seat.c_str(), playsText(score.countedPlays.count(seat) ? score.countedPlays.at(seat)
                                                                           : std::vector<Play>{}).c_str());
      }
      total[seat].right += s.right;
      total[seat].missed += s.missed;
      total[seat].extra += s.extra;
    }
    frames += score.frames;
    handExact += score.handExactFrames;
    times.insert(times.end(), score.feedMs.begin(), score.feedMs.end());
  }
  if (folders.size() > 1) printScore("total", total, frames, handExact, times);
  return 0;
}
