// The Lua 5.4 pattern language, matched by a backtracking matcher of our own that
// counts its steps against the script's instruction budget. Lua's own matcher
// backtracks inside C, where the count hook never fires, so one call of string.find
// could run for minutes; this one answers exactly as Lua's does and stops with the
// budget's error once the budget is spent.
//
// The subject and the pattern must be Lua strings (a '\0' follows their last byte, as
// the matcher reads one byte past the end where Lua's does). Errors are raised as Lua
// errors with Lua's own messages; the state is trivially destructible.
#pragma once

#include <lua.hpp>

#include <cstddef>

#include "lua/lua_step_meter.h"

namespace tallyrig::lua {

struct PatternCapture {
  const char* init;
  ptrdiff_t len;  // a length, or kCaptureUnfinished / kCapturePosition
};

// As many captures as Lua's own string library allows.
inline constexpr int kMaxPatternCaptures = 32;
inline constexpr ptrdiff_t kCaptureUnfinished = -1;
inline constexpr ptrdiff_t kCapturePosition = -2;

struct PatternMatchState {
  const char* subjectStart;
  const char* subjectEnd;
  const char* patternEnd;
  lua_State* L;
  int depthLeft;  // nested matcher calls still allowed ("pattern too complex")
  int level;      // captures opened so far
  PatternCapture capture[kMaxPatternCaptures];
  LuaStepMeter meter;
};

void preparePatternMatch(PatternMatchState& ms, lua_State* L, const LuaStepBudget* budget, const char* subject,
                         size_t subjectLength, const char* pattern, size_t patternLength);
// Before every match attempt: no captures, full depth.
void restartPatternMatch(PatternMatchState& ms);
// The end of the match of pattern `p` at subject position `s`, or null.
const char* matchPattern(PatternMatchState& ms, const char* s, const char* p);

// Pushes capture i of the match s..e (the whole match when the pattern has none);
// answers the length, or kCapturePosition when it pushed a position.
ptrdiff_t pushPatternCapture(PatternMatchState& ms, int i, const char* s, const char* e);
// The string of capture i without pushing it, for gsub's replacement text: its start
// in *capture and its length, or kCapturePosition after pushing the position.
ptrdiff_t patternCaptureText(PatternMatchState& ms, int i, const char* s, const char* e, const char** capture);
// Pushes every capture (or the whole match when s is given and there are none).
int pushPatternCaptures(PatternMatchState& ms, const char* s, const char* e);

// True when the pattern holds none of the characters that make it more than text.
bool patternIsPlainText(const char* pattern, size_t length);
// The first place of `needle` in `haystack`, or null; counted on the meter.
const char* findPlainText(LuaStepMeter& meter, const char* haystack, size_t haystackLength, const char* needle,
                          size_t needleLength);

}  // namespace tallyrig::lua
