/*
 * Exercises parseModelConfig, from refused documents to recorded model entries. Text that is too
 * long or is not one JSON object is refused with code 2 and no routes. Bad values inside an
 * accepted object keep ok true and end in a default, a clamped value or a warning. The three
 * routes do not depend on the models section, so their names, files and sizes are checked as
 * constants.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/model_config.h"

namespace {

using tallyrig::config::parseModelConfig;

// Trailing spaces do not change what the document means, so it can be brought to an exact size. A
// totalBytes below 2 would wrap around in the unsigned subtraction.
std::string paddedObject(size_t totalBytes) { return "{}" + std::string(totalBytes - 2, ' '); }

TEST(ModelConfig, RefusedDocuments) {
  struct Case {
    const char* name;
    std::string text;
    const char* detail;
  };
  // 1e400 does not fit into a double and the JSON library reports that as an error, so one such
  // number refuses the whole document, not just its field. Comments are allowed, but an unclosed
  // one is not. Only the size limit has a detail of its own.
  const Case cases[] = {
      {"one byte over 8 MiB", paddedObject(8388609), "json_too_large"},
      {"array", "[]", "json_parse_failed"},
      {"number", "5", "json_parse_failed"},
      {"null", "null", "json_parse_failed"},
      {"empty text", "", "json_parse_failed"},
      {"syntax error", "{\"a\":}", "json_parse_failed"},
      {"number beyond double", "{\"inference\":{\"inputReuseEps\":1e400}}", "json_parse_failed"},
      {"content after the object", "{} {}", "json_parse_failed"},
      {"unterminated block comment", "{} /* open", "json_parse_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto config = parseModelConfig(c.text);
    EXPECT_FALSE(config.ok);
    EXPECT_EQ(config.code, 2);
    EXPECT_EQ(config.detail, c.detail);
    EXPECT_TRUE(config.routes.empty());
  }
}

TEST(ModelConfig, EmptyObjectGivesDefaultsAndTheThreeRoutes) {
  // Four spellings of an empty object: plain, padded to exactly the 8 MiB limit, led by a UTF-8
  // byte order mark, and mixed with comments.
  for (const std::string& text : {std::string("{}"), paddedObject(8388608), std::string("\xEF\xBB\xBF{}"),
                                 std::string("// engine\n{ /* nothing */ }\n")}) {
    const auto config = parseModelConfig(text);
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(config.code, 0);
    EXPECT_EQ(config.detail, "");
    EXPECT_EQ(config.schemaVersion, 1);
    EXPECT_EQ(config.inference.numThreads, 0);
    EXPECT_EQ(config.inference.inputReuseEps, 0.005);
    EXPECT_EQ(config.inference.inputReuseMaxMs, 500);
    ASSERT_EQ(config.routes.size(), 3u);
    // The three tables run in parallel: one index describes one route. Sizes are width, then
    // height, and the last route is not square, so swapped dimensions would show there.
    const char* names[] = {"packed_320", "packed_640", "full_fallback"};
    const char* files[] = {"packed-320.mnn", "packed-640.mnn", "full-fallback.mnn"};
    const int sizes[][2] = {{320, 320}, {640, 640}, {1280, 640}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(config.routes[i].name, names[i]);
      EXPECT_EQ(config.routes[i].modelFile, files[i]);
      EXPECT_EQ(config.routes[i].inputWidth, sizes[i][0]);
      EXPECT_EQ(config.routes[i].inputHeight, sizes[i][1]);
    }
  }
}

TEST(ModelConfig, SchemaVersion) {
  struct Case {
    const char* text;
    int version;
    const char* warning;
  };
  // A bad range and a bad type have separate warnings, and both leave version 1. 2.0 counts as
  // floating point although it is whole, and an explicit null is a wrong type.
  const Case cases[] = {
      {R"({"schemaVersion":7})", 7, ""},
      {R"({"schemaVersion":0})", 1, "schemaVersion_not_positive"},
      {R"({"schemaVersion":-2})", 1, "schemaVersion_not_positive"},
      {R"({"schemaVersion":2.5})", 1, "schemaVersion_not_integer"},
      {R"({"schemaVersion":2.0})", 1, "schemaVersion_not_integer"},
      {R"({"schemaVersion":"2"})", 1, "schemaVersion_not_integer"},
      {R"({"schemaVersion":null})", 1, "schemaVersion_not_integer"},
      {R"({"schemaVersion":4294967297})", 1, ""},  // wraps to 1 as a plain 32-bit cast
  };
  for (const Case& c : cases) {
    const auto config = parseModelConfig(c.text);
    EXPECT_TRUE(config.ok) << c.text;
    EXPECT_EQ(config.schemaVersion, c.version) << c.text;
    EXPECT_EQ(config.schemaVersionWarning, c.warning) << c.text;
  }
}

TEST(ModelConfig, InferenceValuesAreTakenByTypeAndClamped) {
  struct Case {
    const char* inference;
    int threads;
    double eps;
    int maxMs;
  };
  // Type is checked before range. The integer fields clamp integers, threads to 0..256 and
  // milliseconds to 0..60000, while 4.0 or 250.5 leave the default. inputReuseEps takes integers
  // too, so 2 is clamped to 1.0, but true is not a number. A section that is not an object leaves
  // all three defaults.
  const Case cases[] = {
      {R"({"numThreads":4,"inputReuseEps":0.01,"inputReuseMaxMs":250})", 4, 0.01, 250},
      {R"({"numThreads":512})", 256, 0.005, 500},
      {R"({"numThreads":-3})", 0, 0.005, 500},
      {R"({"numThreads":4.0})", 0, 0.005, 500},
      {R"({"numThreads":"4"})", 0, 0.005, 500},
      {R"({"inputReuseEps":2})", 0, 1.0, 500},
      {R"({"inputReuseEps":0})", 0, 0.0, 500},
      {R"({"inputReuseEps":-1e-9})", 0, 0.0, 500},
      {R"({"inputReuseEps":true})", 0, 0.005, 500},
      {R"({"inputReuseMaxMs":100000})", 0, 0.005, 60000},
      {R"({"inputReuseMaxMs":-1})", 0, 0.005, 0},
      {R"({"inputReuseMaxMs":250.5})", 0, 0.005, 500},
      {"5", 0, 0.005, 500},
      {"[]", 0, 0.005, 500},
  };
  for (const Case& c : cases) {
    const auto config = parseModelConfig(std::string("{\"inference\":") + c.inference + "}");
    ASSERT_TRUE(config.ok) << c.inference;
    EXPECT_EQ(config.inference.numThreads, c.threads) << c.inference;
    EXPECT_EQ(config.inference.inputReuseEps, c.eps) << c.inference;
    EXPECT_EQ(config.inference.inputReuseMaxMs, c.maxMs) << c.inference;
  }
}

TEST(ModelConfig, ModelEntriesAreRecordedAndNeverChangeTheRoutes) {
  // Members are judged one at a time: the height given as text stays 0 and the numeric digest
  // stays empty, while the rest of the entry is kept. fullFallback is a number here, so nothing is
  // read from it.
  const auto config = parseModelConfig(
      R"({"models":{"packed320":{"inputWidth":640,"inputHeight":"320","labelSetId":"label_set:x",)"
      R"("classOrderDigest":7,"path":"/tmp/m"},"packed640":{"inputWidth":320},"fullFallback":3}})");
  ASSERT_TRUE(config.ok);
  EXPECT_EQ(config.packed320.inputWidth, 640);
  EXPECT_EQ(config.packed320.inputHeight, 0);
  EXPECT_EQ(config.packed320.labelSetId, "label_set:x");
  EXPECT_EQ(config.packed320.classOrderDigest, "");
  EXPECT_EQ(config.packed320.path, "/tmp/m");
  EXPECT_EQ(config.packed640.inputWidth, 320);
  EXPECT_EQ(config.fullFallback.inputWidth, 0);
  // packed640 also states a width unlike its route, 320 against 640, but the warning names
  // packed320 alone.
  EXPECT_EQ(config.modelsWarning, "models_packed320_inputWidth_mismatch");
  ASSERT_EQ(config.routes.size(), 3u);
  EXPECT_EQ(config.routes[0].inputWidth, 320);

  struct Case {
    const char* text;
    const char* warning;
  };
  // For packed320, a width of 320 matches the route and 0 equals the unset value, so neither
  // warns. An array in place of the models object is skipped, and the 640 inside it goes
  // unnoticed.
  const Case cases[] = {
      {R"({"models":{"packed320":{"inputWidth":320}}})", ""},
      {R"({"models":{"packed320":{"inputWidth":0}}})", ""},
      {R"({"models":{"packed640":{"inputWidth":320}}})", ""},
      {R"({"models":[{"packed320":{"inputWidth":640}}]})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parseModelConfig(c.text).modelsWarning, c.warning) << c.text;
}

}  // namespace
