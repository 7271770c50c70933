/*
 * Pins down the small common helpers: the text hash, the string map, the shared logger, the
 * embedded files and the printf-style formatter. The tests call the helpers directly with fixed
 * inputs. The shared logger is state that outlives a test, so its test expects none installed at
 * the start and removes its own before ending.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "common/embedded_resources.h"
#include "common/fnv1a.h"
#include "common/format_string.h"
#include "common/log.h"

namespace {

TEST(Fnv1a, KnownVectors) {
  struct Case {
    const char* text;
    uint64_t hash;
  };
  const Case cases[] = {
      {"", 0xcbf29ce484222325ull},
      {"a", 0xaf63dc4c8601ec8cull},
      {"foobar", 0x85944171f73967e8ull},
  };
  for (const auto& c : cases) EXPECT_EQ(tallyrig::fnv1a64(c.text), c.hash) << c.text;
}

TEST(Fnv1a, StringMapFindsByView) {
  tallyrig::StringMap<int> map;
  map["oppositeShowCard"] = 3;
  auto it = map.find(std::string_view("oppositeShowCard"));
  ASSERT_NE(it, map.end());
  EXPECT_EQ(it->second, 3);
}

TEST(SharedLogger, WritesNothingUntilInstalledAndHonoursThreshold) {
  EXPECT_EQ(tallyrig::log::loggerFor(tallyrig::log::Severity::Error), nullptr);
  TR_LOG_ERROR("Test::noLogger", "dropped {}", 1);  // must be harmless

  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto logger = std::make_shared<spdlog::logger>("test", sink);
  // The logger itself lets all levels through, so a missing debug line is down to the Info
  // threshold passed to setSharedLogger.
  logger->set_level(spdlog::level::trace);
  logger->set_pattern("%v");
  tallyrig::log::setSharedLogger(logger, tallyrig::log::Severity::Info);
  TR_LOG_DEBUG("Test::below", "hidden");
  TR_LOG_WARNING("Test::above", "shown {}", 2);
  // Detaches the logger while out is still alive, because the sink writes to that stream by
  // reference.
  tallyrig::log::setSharedLogger(nullptr);
  TR_LOG_ERROR("Test::removed", "dropped");

  EXPECT_EQ(out.str(), "[Test::above] shown 2\n");
}

TEST(EmbeddedResources, UnknownPathIsEmptyAndEveryListedPathResolves) {
  EXPECT_TRUE(tallyrig::embeddedResource("no/such/file").empty());
  for (auto path : tallyrig::embeddedResourcePaths()) {
    EXPECT_FALSE(tallyrig::embeddedResource(path).empty()) << path;
  }
}

TEST(FormatString, FormatsAndDropsTrailingLineEnds) {
  EXPECT_EQ(tallyrig::formatString("f=%lld n=%zu %s|", 12LL, size_t{3}, "x"), "f=12 n=3 x|");
  EXPECT_EQ(tallyrig::formatString("line\r\n\n"), "line");
  EXPECT_EQ(tallyrig::formatString("a\nb\n"), "a\nb");
  EXPECT_EQ(tallyrig::formatString("%s", ""), "");
  // The result of 5002 characters must come back whole, not cut at some fixed buffer size.
  const std::string longText(5000, 'z');
  EXPECT_EQ(tallyrig::formatString("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(tallyrig::formatString(nullptr), "");
}

}  // namespace
