/*
 * Checks greedy CTC decoding, which turns a score table of steps by classes into text, and the
 * dictionary that names the classes. The decoding cases build one-hot tables from a list of class
 * numbers, so the winning class at each step is known. Each list is decoded in both memory layouts
 * and must give the same text. A 15-letter dictionary keeps these cases small; the last tests use
 * the built-in list, whose size fixes the class count, and the parser for its line format.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recognition/text/ocr_ctc_decode.h"
#include "recognition/text/ocr_ctc_dictionary.h"

namespace {
using tallyrig::text::ctcClassCount;
using tallyrig::text::ctcDictionary;
using tallyrig::text::ctcGreedyDecode;
using tallyrig::text::parseCtcDictionary;

// A dictionary of single letters "a".."o": classes 1..15, space 16, 17..19 unused.
const std::vector<std::string>& letters() {
  static const std::vector<std::string> dictionary = [] {
    std::vector<std::string> entries;
    for (char c = 'a'; c <= 'o'; ++c) entries.emplace_back(1, c);
    return entries;
  }();
  return dictionary;
}
constexpr int kClasses = 20;
constexpr int kSpace = 16;

// Scores [steps, kClasses] with 1 at each step's class, 0 elsewhere.
std::vector<float> oneHot(const std::vector<int>& classes) {
  std::vector<float> scores(classes.size() * kClasses, 0.0F);
  // Step-major: the step picks a block of kClasses floats, the class an offset in it. Class 2 at
  // step 3 lands at 3 * 20 + 2 = 62.
  for (size_t t = 0; t < classes.size(); ++t) scores[t * kClasses + classes[t]] = 1.0F;
  return scores;
}

// Reorders a step-major table so that all steps of one class lie together. With 7 steps, class 2
// at step 3 moves from index 62 to 2 * 7 + 3 = 17.
std::vector<float> transposed(const std::vector<float>& stepMajor, int steps) {
  std::vector<float> classMajor(stepMajor.size());
  for (int t = 0; t < steps; ++t) {
    for (int c = 0; c < kClasses; ++c) classMajor[c * steps + t] = stepMajor[t * kClasses + c];
  }
  return classMajor;
}

// A class is emitted only when it differs from the step before, and blanks count as a step: 0 a a
// 0 a b b gives "a", then a second "a" because the blank separates them, then one "b".
TEST(CtcGreedyDecode, CollapsesRepeatsAndDropsBlanks) {
  struct Case {
    const char* name;
    std::vector<int> classes;
    std::string text;
  };
  const int a = 1;
  const int b = 2;
  const std::vector<Case> cases = {
      {"repeat across a blank is emitted twice", {0, a, a, 0, a, b, b}, "aab"},
      {"all blanks", {0, 0, 0}, ""},
      {"space", {a, kSpace, b}, "a b"},
      {"two space steps give one space", {a, kSpace, kSpace, b}, "a b"},
      {"classes past the space give nothing", {a, 17, 19, b}, "ab"},
      {"last dictionary entry", {15}, "o"},
  };
  for (const Case& c : cases) {
    const std::vector<float> scores = oneHot(c.classes);
    const int steps = static_cast<int>(c.classes.size());
    EXPECT_EQ(ctcGreedyDecode(scores.data(), steps, kClasses, false, letters()), c.text) << c.name;
    const std::vector<float> classMajor = transposed(scores, steps);
    EXPECT_EQ(ctcGreedyDecode(classMajor.data(), steps, kClasses, true, letters()), c.text)
        << c.name << " (class-major)";
  }
}

TEST(CtcGreedyDecode, EqualScoresPickTheLowestClass) {
  std::vector<float> scores(kClasses, 0.0F);
  scores[7] = 0.5F;
  scores[12] = 0.5F;
  // Classes 7 and 12 tie. The lower wins, and class 7 is entry 6, "g", since class 0 is the blank.
  EXPECT_EQ(ctcGreedyDecode(scores.data(), 1, kClasses, false, letters()), "g");
}

TEST(CtcGreedyDecode, BadArgumentsGiveEmptyText) {
  const std::vector<float> scores = oneHot({1, 2});
  EXPECT_EQ(ctcGreedyDecode(nullptr, 2, kClasses, false, letters()), "");
  EXPECT_EQ(ctcGreedyDecode(scores.data(), 0, kClasses, false, letters()), "");
  EXPECT_EQ(ctcGreedyDecode(scores.data(), 2, 0, false, letters()), "");
  // With one class every step is the blank.
  EXPECT_EQ(ctcGreedyDecode(scores.data(), 2, 1, false, letters()), "");
}

TEST(CtcDictionary, IsTheModelsOwnListWithBlankAndSpaceAround) {
  const std::vector<std::string>& dictionary = ctcDictionary();
  ASSERT_EQ(dictionary.size(), 6623U);
  // The 6623 entries plus the blank in front and the space behind.
  EXPECT_EQ(ctcClassCount(), 6625);
  EXPECT_EQ(std::set<std::string>(dictionary.begin(), dictionary.end()).size(), dictionary.size());
  for (const std::string& entry : dictionary) EXPECT_FALSE(entry.empty());
  EXPECT_EQ(dictionary.front(), "'");
  EXPECT_EQ(dictionary.back(), "懮");

  // Class k is entry k - 1; the last class is the space.
  const int classes = ctcClassCount();
  std::vector<float> scores(3 * static_cast<size_t>(classes), 0.0F);
  // Three steps: class 1 is the first entry, class 6624 the space, class 6623 the last entry. An
  // offset wrong by one would change at least one of the three characters.
  scores[1] = 1.0F;
  scores[classes + classes - 1] = 1.0F;
  scores[2 * classes + 6623] = 1.0F;
  EXPECT_EQ(ctcGreedyDecode(scores.data(), 3, classes, false), "' 懮");
}

TEST(CtcDictionary, ParsesLinesWithOrWithoutFinalBreak) {
  EXPECT_EQ(parseCtcDictionary("a\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  // The carriage return must not stay in the entry, and the final break must not add an empty one,
  // which would shift the space class.
  EXPECT_EQ(parseCtcDictionary("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(parseCtcDictionary("").empty());
}

}  // namespace
