// The mapping trace reads its switch once per process, so these tests have a binary of
// their own; the switch is set before any test runs.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "recognition/postprocess/postprocess_map_packed.h"
#include "recognition/postprocess/postprocess_map_trace.h"

namespace {
using tallyrig::postprocess::CardDetection;
using tallyrig::postprocess::readMapTraceSettings;

// Initialising a namespace-scope constant runs the lambda before the tests start. The range 0.0 to
// 0.5 set here is what later decides which cards leave trace lines.
const bool kTraceSwitchedOn = [] {
  setenv("TALLYRIG_MAP_TRACE", "1", 1);
  setenv("TALLYRIG_MAP_TRACE_Y_MIN", "0.0", 1);
  setenv("TALLYRIG_MAP_TRACE_Y_MAX", "0.5", 1);
  return true;
}();

// The order is relied on twice: saved_ is matched to it by index, and the settings test addresses
// flag, minimum and maximum as 0, 1 and 2.
constexpr const char* kNames[] = {"TALLYRIG_MAP_TRACE", "TALLYRIG_MAP_TRACE_Y_MIN",
                                  "TALLYRIG_MAP_TRACE_Y_MAX"};

// Sets the three variables for one case and puts the originals back afterwards.
class TraceEnvironment {
 public:
  TraceEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied because the pointer from getenv may stop being valid once setenv
      // changes the variable. An empty optional records "not set", which differs from set to an
      // empty string.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~TraceEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) assign(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  // Null removes the variable, while "" sets it to an empty value. The cases need both, since a
  // missing and an empty limit are separate inputs.
  static void assign(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST(MapTraceSettings, ReadFromTheEnvironment) {
  ASSERT_TRUE(kTraceSwitchedOn);
  struct Case {
    const char* flag;
    const char* yMin;
    const char* yMax;
    bool enabled, yRangeSet;
    float min, max;
  };
  // The flag must be exactly "1"; with any other text the range is not reported either, even when
  // both limits are given. Without a usable range the limits stay at 0 and 1, which covers the
  // whole height.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false, false, 0.0f, 1.0f},
      {"1", nullptr, nullptr, true, false, 0.0f, 1.0f},
      {"1 ", "0.2", "0.4", false, false, 0.0f, 1.0f},  // a trailing blank is not "1"
      {"true", "0.2", "0.4", false, false, 0.0f, 1.0f},
      {"01", nullptr, nullptr, false, false, 0.0f, 1.0f},
      {"1", "0.2", "0.4", true, true, 0.2f, 0.4f},
      {"1", "0.2", nullptr, true, false, 0.0f, 1.0f},  // both needed
      {"1", "", "0.4", true, false, 0.0f, 1.0f},       // both non-empty
      {"1", "abc", "0.4", true, true, 0.0f, 0.4f},     // unparsable gives 0
  };
  for (const auto& c : cases) {
    // Made anew in each round, so its destructor restores the variables before the next case. The
    // values set at start-up are also back in place for the mapping test, whichever of the two
    // runs first.
    TraceEnvironment env;
    TraceEnvironment::assign(kNames[0], c.flag);
    TraceEnvironment::assign(kNames[1], c.yMin);
    TraceEnvironment::assign(kNames[2], c.yMax);
    const auto s = readMapTraceSettings();
    // An unset flag needs its own text, because building a std::string from a null pointer is
    // undefined.
    const std::string what = std::string(c.flag ? c.flag : "(unset)") + "|" + (c.yMin ? c.yMin : "-") + "|" +
                             (c.yMax ? c.yMax : "-");
    EXPECT_EQ(s.enabled, c.enabled) << what;
    EXPECT_EQ(s.yRangeSet, c.yRangeSet) << what;
    EXPECT_FLOAT_EQ(s.yMin, c.min) << what;
    EXPECT_FLOAT_EQ(s.yMax, c.max) << what;
  }
}

CardDetection card(float x1, float y1, float x2, float y2) {
  CardDetection d;
  d.label = "R5";
  d.confidence = 0.5f;
  d.classId = 4;
  d.x = x1 / 256;
  d.y = y1 / 256;
  d.w = (x2 - x1) / 256;
  d.h = (y2 - y1) / 256;
  return d;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline yields no extra empty line after a final newline, so the count equals the number of
  // messages written.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MapTrace, WritesDebugLinesForCardsInTheYRange) {
  std::ostringstream out;
  // The sink keeps a reference to `out`, so the stream must outlive every write through the
  // logger.
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto logger = std::make_shared<spdlog::logger>("trace-test", sink);
  // Only the message text is printed, without time or level, so whole lines can be compared.
  logger->set_pattern("%v");
  logger->set_level(spdlog::level::trace);
  tallyrig::log::setSharedLogger(logger, tallyrig::log::Severity::Debug);

  tallyrig::planning::DetectorInputPlan plan;
  plan.layout.canvasSize = 256;
  tallyrig::planning::PlanTile a;
  a.srcX1 = 100, a.srcY1 = 100, a.srcX2 = 200, a.srcY2 = 200;
  a.packedX1 = 8, a.packedY1 = 8, a.packedX2 = 108, a.packedY2 = 108;
  // Tile b shares tile a's horizontal range on the canvas and sits below it, so a card lies over
  // one of them or neither.
  tallyrig::planning::PlanTile b = a;
  b.srcX1 = 300, b.srcY1 = 300, b.srcX2 = 400, b.srcY2 = 400;
  b.packedY1 = 150, b.packedY2 = 250;
  plan.layout.tiles = {a, b};

  const std::vector<CardDetection> cards = {card(18, 28, 48, 68),      // y 0.11: traced, mapped
                                            card(18, 160, 48, 200),    // y 0.63: not traced
                                            card(120, 20, 140, 40)};   // y 0.08: traced, no tile
  uint64_t dropped = 0;
  const auto mapped = tallyrig::postprocess::mapPacked(cards, plan, 800, 600, &dropped);
  // Detaches the logger before its stream goes out of scope; later log calls would otherwise write
  // to a destroyed object.
  tallyrig::log::setSharedLogger(nullptr);
  // The card outside the traced range is still mapped, through tile b: the range limits the
  // logging and not the result.
  EXPECT_EQ(mapped.size(), 2u);
  EXPECT_EQ(dropped, 1u);

  const auto lines = linesOf(out.str());
  ASSERT_EQ(lines.size(), 6u) << out.str();
  const std::string prefix = "[tallyrig::postprocess::mapPacked] [mapPacked-trace] ";
  // The card is 30 x 40 px and lies fully inside tile 0, hence 1200.
  EXPECT_EQ(lines[0], prefix + "tile[0] packed=(8,8,108,108) src=(100,100,200,200) overlapArea=1200");
  EXPECT_EQ(lines[1], prefix + "tile[1] packed=(8,150,108,250) src=(300,300,400,400) overlapArea=0");
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this text.
  EXPECT_EQ(lines[2].rfind(prefix + "MAP label=R5 conf=0.50000000 classId=4 card.bounds=(x=0.07031250,", 0), 0u)
      << lines[2];
  EXPECT_NE(lines[2].find("canvasBox=(18,28,48,68) bestTileIdx=0 packed=(8,8,108,108) src=(100,100,200,200) "
                          "scaleX=1.0000000000 scaleY=1.0000000000 overlap=(18,28,48,68) mapLeft=110 mapTop=120 "
                          "mapRight=140 mapBottom=160 srcW=30 srcH=40 out.bounds=(x=0.13750000,y=0.20000000,"),
            std::string::npos)
      << lines[2];
  // The card starts at x 120, right of both tiles, which end at 108.
  EXPECT_EQ(lines[5], prefix + "DROP (bestTile=nullptr) label=R5 conf=0.50000000 "
                               "card.bounds=(x=0.46875000,y=0.07812500,w=0.07812500,h=0.07812500) "
                               "canvasBox=(120,20,140,40)");
}

}  // namespace
