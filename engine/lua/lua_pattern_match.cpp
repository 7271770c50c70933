/*
 * Matches Lua patterns by recursive backtracking and charges the work to a step meter as it goes.
 * matchPattern walks the pattern and hands captures and repetitions to helpers, which call it
 * again for the rest of the pattern; a helper's result is therefore the end of the whole match, or
 * null. Captures live in the shared PatternMatchState, and a helper whose attempt fails undoes its
 * own change so that the next alternative starts from the same captures. Malformed patterns raise
 * Lua errors and do not return. Callers prepare the state once, restart it before each start
 * position and read the captures before the next restart.
 */
#include "lua/lua_pattern_match.h"

#include <cctype>
#include <cstring>

namespace tallyrig::lua {

namespace {

constexpr char kEscape = '%';
constexpr const char kSpecials[] = "^$*+?.([%-";
// Lua's own limit on nested matcher calls, which also bounds the C stack.
constexpr int kMaxMatchDepth = 200;

// The cast keeps bytes from 0x80 up at 128..255, which the ctype functions require and set ranges
// need in order to compare properly.
int byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// '1' becomes index 0, while '0' becomes -1 and is refused. A capture that is still open is
// refused too, so "(a%1)" cannot refer to itself.
int checkCaptureIndex(PatternMatchState& ms, int digit) {
  const int index = digit - '1';
  if (index < 0 || index >= ms.level || ms.capture[index].len == kCaptureUnfinished) {
    return luaL_error(ms.L, "invalid capture index %%%d", index + 1);
  }
  return index;
}

// Searches from the newest capture down, which makes parentheses nest: in "((a)b)" the first ')'
// closes index 1 and the second index 0.
int captureToClose(PatternMatchState& ms) {
  for (int level = ms.level - 1; level >= 0; --level) {
    if (ms.capture[level].len == kCaptureUnfinished) return level;
  }
  return luaL_error(ms.L, "invalid pattern capture");
}

// The end of the single-character class that starts at p.
const char* classEnd(PatternMatchState& ms, const char* p) {
  const char first = *p++;
  if (first == kEscape) {
    if (p == ms.patternEnd) luaL_error(ms.L, "malformed pattern (ends with '%%')");
    return p + 1;
  }
  if (first != '[') return p;
  const char* const setStart = p;
  if (*p == '^') p++;
  // The first character of a set is consumed before any test for ']', so "[]a]" is a set holding
  // ']' and 'a'.
  do {
    if (p == ms.patternEnd) luaL_error(ms.L, "malformed pattern (missing ']')");
    if (*(p++) == kEscape && p < ms.patternEnd) p++;  // an escape such as '%]'
  } while (*p != ']');
  countSteps(ms.meter, stepsForBytes(p - setStart));
  return p + 1;
}

bool matchesClass(int c, int classLetter) {
  bool matched = false;
  switch (std::tolower(classLetter)) {
    case 'a': matched = std::isalpha(c); break;
    case 'c': matched = std::iscntrl(c); break;
    case 'd': matched = std::isdigit(c); break;
    case 'g': matched = std::isgraph(c); break;
    case 'l': matched = std::islower(c); break;
    case 'p': matched = std::ispunct(c); break;
    case 's': matched = std::isspace(c); break;
    case 'u': matched = std::isupper(c); break;
    case 'w': matched = std::isalnum(c); break;
    case 'x': matched = std::isxdigit(c); break;
    case 'z': matched = c == 0; break;  // kept by Lua 5.4 for old scripts
    // Returns directly, past the negation below: any other character after '%' stands for itself,
    // as '.' does in "%.".
    default: return classLetter == c;
  }
  // An upper-case letter is the complement of its class: "%D" accepts 'x' because isdigit rejects
  // it.
  return std::isupper(classLetter) ? !matched : matched;
}

// p points at the '[' of a set whose ']' is at setEnd.
bool matchesSet(int c, const char* p, const char* setEnd) {
  bool wanted = true;
  if (*(p + 1) == '^') {
    wanted = false;
    p++;
  }
  while (++p < setEnd) {
    if (*p == kEscape) {
      p++;
      if (matchesClass(c, byteAt(p))) return wanted;
    } else if (*(p + 1) == '-' && p + 2 < setEnd) {
      // Moves to the upper end, leaving the lower end at p - 2. A '-' just before the closing ']'
      // fails the test above and is taken literally, so "[a-]" holds 'a' and '-'.
      p += 2;
      if (byteAt(p - 2) <= c && c <= byteAt(p)) return wanted;
    } else if (byteAt(p) == c) {
      return wanted;
    }
  }
  return !wanted;
}

bool singleMatch(PatternMatchState& ms, const char* s, const char* p, const char* classEndPos) {
  // Nothing matches at the end of the subject, not even '.', and this is what stops the repetition
  // loops.
  if (s >= ms.subjectEnd) return false;
  const int c = byteAt(s);
  switch (*p) {
    case '.': return true;
    case kEscape: return matchesClass(c, byteAt(p + 1));
    case '[':
      countSteps(ms.meter, stepsForBytes(classEndPos - p));
      return matchesSet(c, p, classEndPos - 1);
    default: return byteAt(p) == c;
  }
}

const char* matchBalance(PatternMatchState& ms, const char* s, const char* p) {
  if (p >= ms.patternEnd - 1) luaL_error(ms.L, "malformed pattern (missing arguments to '%%b')");
  if (*s != *p) return nullptr;
  const char open = *p;
  const char close = *(p + 1);
  int depth = 1;
  const char* const start = s;
  while (++s < ms.subjectEnd) {
    // The closing character is tested first, so with equal delimiters the second one closes the
    // pair instead of nesting. "%b()" on "(a(b)c)d" goes to depth 2, reaches 0 at offset 6 and
    // returns offset 7.
    if (*s == close) {
      if (--depth == 0) {
        countSteps(ms.meter, stepsForBytes(s - start));
        return s + 1;
      }
    } else if (*s == open) {
      depth++;
    }
  }
  countSteps(ms.meter, stepsForBytes(s - start));
  return nullptr;
}

// Takes as many repetitions as possible before trying the rest. For "a*ab" on "aaab" it counts 3,
// fails to match "ab" at offset 3, and succeeds at offset 2.
const char* maxExpand(PatternMatchState& ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t count = 0;
  while (singleMatch(ms, s + count, p, ep)) {
    count++;
    countSteps(ms.meter, 1);
  }
  // Backs off one repetition at a time until the rest matches.
  while (count >= 0) {
    if (const char* result = matchPattern(ms, s + count, ep + 1)) return result;
    count--;
  }
  return nullptr;
}

// Tries the rest before each further repetition, so the shortest one wins: "<.->" on "<a><b>"
// matches "<a>".
const char* minExpand(PatternMatchState& ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* result = matchPattern(ms, s, ep + 1)) return result;
    if (!singleMatch(ms, s, p, ep)) return nullptr;
    s++;
  }
}

const char* startCapture(PatternMatchState& ms, const char* s, const char* p, ptrdiff_t what) {
  const int level = ms.level;
  if (level >= kMaxPatternCaptures) luaL_error(ms.L, "too many captures");
  ms.capture[level].init = s;
  ms.capture[level].len = what;
  ms.level = level + 1;
  const char* result = matchPattern(ms, s, p);
  // Gives the slot back, so that a later alternative does not see a capture from the failed
  // attempt.
  if (result == nullptr) ms.level--;
  return result;
}

const char* endCapture(PatternMatchState& ms, const char* s, const char* p) {
  const int level = captureToClose(ms);
  ms.capture[level].len = s - ms.capture[level].init;
  const char* result = matchPattern(ms, s, p);
  // Reopens the capture, because backtracking may reach a ')' further along the subject and has to
  // find it unfinished.
  if (result == nullptr) ms.capture[level].len = kCaptureUnfinished;
  return result;
}

const char* matchCapture(PatternMatchState& ms, const char* s, int digit) {
  const int index = checkCaptureIndex(ms, digit);
  const size_t length = static_cast<size_t>(ms.capture[index].len);
  countSteps(ms.meter, stepsForBytes(static_cast<int64_t>(length)));
  // The remaining length is checked first so that memcmp stays inside the subject. With "(%a)%1"
  // on "hello" the capture 'l' is found again and the match is "ll".
  if (static_cast<size_t>(ms.subjectEnd - s) >= length && std::memcmp(ms.capture[index].init, s, length) == 0) {
    return s + length;
  }
  return nullptr;
}

}  // namespace

// Stores pointers without copying the texts, so both must outlive the state. The pattern is passed
// without its anchor, if the caller treats '^' as one.
void preparePatternMatch(PatternMatchState& ms, lua_State* L, const LuaStepBudget* budget, const char* subject,
                         size_t subjectLength, const char* pattern, size_t patternLength) {
  ms.L = L;
  ms.depthLeft = kMaxMatchDepth;
  ms.level = 0;
  ms.subjectStart = subject;
  ms.subjectEnd = subject + subjectLength;
  ms.patternEnd = pattern + patternLength;
  startStepMeter(ms.meter, L, budget);
}

// Clears the captures of the previous attempt. The depth is reset as well, because an error leaves
// matchPattern without giving its levels back, and a gmatch iterator can be called again after a
// pcall caught that error.
void restartPatternMatch(PatternMatchState& ms) {
  ms.level = 0;
  ms.depthLeft = kMaxMatchDepth;
}

const char* matchPattern(PatternMatchState& ms, const char* s, const char* p) {
  if (ms.depthLeft-- == 0) luaL_error(ms.L, "pattern too complex");
  // Tail calls of the matcher loop here instead of nesting.
  for (;;) {
    countSteps(ms.meter, 1);
    if (p == ms.patternEnd) break;
    switch (*p) {
      case '(':
        // The helper matches everything after the parenthesis too, so its result is final and the
        // loop ends. "()" records a position and needs no closing step, hence p + 2.
        s = *(p + 1) == ')' ? startCapture(ms, s, p + 2, kCapturePosition)
                            : startCapture(ms, s, p + 1, kCaptureUnfinished);
        break;
      case ')':
        s = endCapture(ms, s, p + 1);
        break;
      case '$':
        if (p + 1 != ms.patternEnd) goto classItem;  // a '$' inside the pattern is itself
        s = s == ms.subjectEnd ? s : nullptr;
        break;
      case kEscape:
        // For a '%' that ends the pattern this reads the terminating '\0' and goes on to classEnd,
        // which raises the error.
        switch (*(p + 1)) {
          case 'b':
            s = matchBalance(ms, s, p + 2);
            if (s != nullptr) {
              p += 4;
              continue;
            }
            break;
          case 'f': {
            p += 2;
            if (*p != '[') luaL_error(ms.L, "missing '[' after '%%f' in pattern");
            const char* ep = classEnd(ms, p);
            const char previous = s == ms.subjectStart ? '\0' : *(s - 1);
            // The frontier consumes nothing: s stays put and only p moves on. "%f[%w]" on "a bc"
            // holds at offset 2, where a space precedes 'b'. At the end of the subject the
            // terminating '\0' is the byte tested.
            if (!matchesSet(static_cast<unsigned char>(previous), p, ep - 1) && matchesSet(byteAt(s), p, ep - 1)) {
              p = ep;
              continue;
            }
            s = nullptr;
            break;
          }
          case '0': case '1': case '2': case '3': case '4':
          case '5': case '6': case '7': case '8': case '9':
            s = matchCapture(ms, s, byteAt(p + 1));
            if (s != nullptr) {
              p += 2;
              continue;
            }
            break;
          default:
            goto classItem;
        }
        break;
      default:
      classItem: {
        // A single-character class and its optional repetition suffix.
        const char* ep = classEnd(ms, p);
        if (!singleMatch(ms, s, p, ep)) {
          // These suffixes accept zero repetitions, so the item is skipped with s unchanged; '+'
          // or no suffix fails here.
          if (*ep == '*' || *ep == '?' || *ep == '-') {
            p = ep + 1;
            continue;
          }
          s = nullptr;
          break;
        }
        switch (*ep) {
          case '?':
            // Tries with the character first, in a nested call, and only on failure goes on
            // without it.
            if (const char* result = matchPattern(ms, s + 1, ep + 1)) {
              s = result;
            } else {
              p = ep + 1;
              continue;
            }
            break;
          case '+':
            // One repetition has already matched, so the expansion starts after it and may add
            // none.
            s = maxExpand(ms, s + 1, p, ep);
            break;
          case '*':
            s = maxExpand(ms, s, p, ep);
            break;
          case '-':
            s = minExpand(ms, s, p, ep);
            break;
          default:
            s++;
            p = ep;
            // Plain items continue in this loop without using up depth, so a long literal pattern
            // needs one level only.
            continue;
        }
        break;
      }
    }
    break;
  }
  ms.depthLeft++;
  return s;
}

// Index 0 stands for the whole match s..e when the pattern has no captures, and any other missing
// index is an error. A position capture pushes its 1-based integer, which the caller must use or
// leave as the result.
ptrdiff_t patternCaptureText(PatternMatchState& ms, int i, const char* s, const char* e, const char** capture) {
  if (i >= ms.level) {
    if (i != 0) luaL_error(ms.L, "invalid capture index %%%d", i + 1);
    *capture = s;
    return e - s;
  }
  const ptrdiff_t length = ms.capture[i].len;
  *capture = ms.capture[i].init;
  if (length == kCaptureUnfinished) luaL_error(ms.L, "unfinished capture");
  if (length == kCapturePosition) lua_pushinteger(ms.L, (ms.capture[i].init - ms.subjectStart) + 1);
  return length;
}

ptrdiff_t pushPatternCapture(PatternMatchState& ms, int i, const char* s, const char* e) {
  const char* capture = nullptr;
  const ptrdiff_t length = patternCaptureText(ms, i, s, e, &capture);
  if (length != kCapturePosition) lua_pushlstring(ms.L, capture, static_cast<size_t>(length));
  return length;
}

int pushPatternCaptures(PatternMatchState& ms, const char* s, const char* e) {
  const int count = (ms.level == 0 && s != nullptr) ? 1 : ms.level;
  luaL_checkstack(ms.L, count, "too many captures");
  for (int i = 0; i < count; i++) pushPatternCapture(ms, i, s, e);
  return count;
}

bool patternIsPlainText(const char* pattern, size_t length) {
  // strpbrk stops at a '\0', so the text after each embedded '\0' is looked at too.
  size_t from = 0;
  do {
    // For "a\0%d" the first search sees only "a"; from then becomes 2 and the second search finds
    // the '%'.
    if (std::strpbrk(pattern + from, kSpecials) != nullptr) return false;
    from += std::strlen(pattern + from) + 1;
  } while (from <= length);
  return true;
}

const char* findPlainText(LuaStepMeter& meter, const char* haystack, size_t haystackLength, const char* needle,
                          size_t needleLength) {
  if (needleLength == 0) return haystack;
  if (needleLength > haystackLength) return nullptr;
  // memchr finds each candidate first byte; the rest is compared there.
  const size_t restLength = needleLength - 1;
  // The number of possible start positions, at least 1 after the check above: "ca" in "abca" has
  // 3, and the match at offset 2 is the last of them.
  size_t left = haystackLength - restLength;
  const int64_t compareSteps = stepsForBytes(static_cast<int64_t>(restLength));
  while (left > 0) {
    const char* candidate = static_cast<const char*>(std::memchr(haystack, *needle, left));
    if (candidate == nullptr) {
      countSteps(meter, stepsForBytes(static_cast<int64_t>(left)));
      return nullptr;
    }
    // Charges the bytes skipped plus a full comparison for every candidate, even if memcmp stops
    // early, so a needle with many false starts pays for each one.
    countSteps(meter, stepsForBytes(candidate - haystack) + compareSteps);
    candidate++;
    if (std::memcmp(candidate, needle + 1, restLength) == 0) return candidate - 1;
    left -= static_cast<size_t>(candidate - haystack);
    haystack = candidate;
  }
  return nullptr;
}

}  // namespace tallyrig::lua
