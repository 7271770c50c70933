/*
 * Runs Lua's four pattern functions on the matcher of lua_pattern_match, which does the matching
 * while this code handles arguments, start positions and results. Each function prepares a match
 * state over the subject and pattern, then restarts it for every position it tries and turns the
 * captures into Lua values. The state holds bare pointers into Lua strings, so those strings must
 * stay on the stack or in upvalues while it is in use. The gmatch state lives in a userdata
 * between calls; the others keep theirs on the C stack.
 */
#include "lua/lua_pattern_functions.h"

#include <lua.hpp>

#include <cctype>
#include <cstring>

#include "lua/lua_pattern_match.h"

namespace tallyrig::lua {

namespace {

// Every function below keeps only trivially destructible objects: Lua's errors
// (the budget's among them) leave by longjmp.

const LuaStepBudget* budgetOf(lua_State* L, int upvalue) {
  return static_cast<const LuaStepBudget*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

// A 1-based position, negative from the end, as an offset clipped to 1..
size_t startOffset(lua_Integer position, size_t length) {
  if (position > 0) return static_cast<size_t>(position);
  if (position == 0) return 1;
  if (position < -static_cast<lua_Integer>(length)) return 1;
  // With a length of 5, position -2 gives 4, and -9 has already been clipped to 1. Positions past
  // the end are not clipped here; the callers compare them with the length.
  return length + static_cast<size_t>(position) + 1;
}

int findOrMatch(lua_State* L, bool find) {
  size_t subjectLength = 0;
  size_t patternLength = 0;
  const char* subject = luaL_checklstring(L, 1, &subjectLength);
  const char* pattern = luaL_checklstring(L, 2, &patternLength);
  const size_t init = startOffset(luaL_optinteger(L, 3, 1), subjectLength) - 1;
  // An offset equal to the length is still allowed, since an empty match can lie at the very end:
  // an empty pattern at position 4 of "abc" answers 4 and 3.
  if (init > subjectLength) {
    luaL_pushfail(L);
    return 1;
  }
  PatternMatchState ms;
  if (find && (lua_toboolean(L, 4) || patternIsPlainText(pattern, patternLength))) {
    preparePatternMatch(ms, L, budgetOf(L, 1), subject, subjectLength, pattern, patternLength);
    const char* found =
        findPlainText(ms.meter, subject + init, subjectLength - init, pattern, patternLength);
    settleStepMeter(ms.meter);
    if (found != nullptr) {
      lua_pushinteger(L, (found - subject) + 1);
      lua_pushinteger(L, static_cast<lua_Integer>((found - subject) + patternLength));
      return 2;
    }
    luaL_pushfail(L);
    return 1;
  }
  // Reading the first byte is fine for an empty pattern too, because Lua strings end in a '\0'.
  const bool anchored = *pattern == '^';
  if (anchored) {
    pattern++;
    patternLength--;
  }
  preparePatternMatch(ms, L, budgetOf(L, 1), subject, subjectLength, pattern, patternLength);
  const char* start = subject + init;
  // The end of the subject is tried as a start as well, so an unanchored pattern gets up to four
  // attempts on a subject of 3 bytes. An anchored one gets a single attempt.
  do {
    restartPatternMatch(ms);
    if (const char* end = matchPattern(ms, start, pattern)) {
      settleStepMeter(ms.meter);
      if (!find) return pushPatternCaptures(ms, start, end);
      // The end offset is exclusive and so equals the 1-based last position: "l+" in "hello"
      // matches offsets 2 to 4 and answers 3 and 4. The null start below keeps the whole match
      // from being pushed when the pattern has no captures.
      lua_pushinteger(L, (start - subject) + 1);
      lua_pushinteger(L, end - subject);
      return pushPatternCaptures(ms, nullptr, nullptr) + 2;
    }
  } while (start++ < ms.subjectEnd && !anchored);
  settleStepMeter(ms.meter);
  luaL_pushfail(L);
  return 1;
}

int stringFind(lua_State* L) { return findOrMatch(L, true); }
int stringMatch(lua_State* L) { return findOrMatch(L, false); }

struct GmatchState {
  const char* next;       // where the next match is looked for
  const char* pattern;
  const char* lastMatch;  // end of the last match: an empty match there is skipped
  PatternMatchState ms;
};

// Upvalues: subject, pattern (kept alive for the state's pointers), state, budget.
int gmatchNext(lua_State* L) {
  auto* gm = static_cast<GmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
  // The iterator may be resumed from another coroutine than the one that created it, so the state
  // takes the current lua_State on each call.
  gm->ms.L = L;
  startStepMeter(gm->ms.meter, L, budgetOf(L, 4));
  for (const char* start = gm->next; start <= gm->ms.subjectEnd; start++) {
    restartPatternMatch(gm->ms);
    const char* end = matchPattern(gm->ms, start, gm->pattern);
    // For "a*" on "ab" the first call ends at offset 1. The second finds an empty match there,
    // skips it and returns the one at offset 2; the third finds nothing new.
    if (end != nullptr && end != gm->lastMatch) {
      gm->next = gm->lastMatch = end;
      settleStepMeter(gm->ms.meter);
      return pushPatternCaptures(gm->ms, start, end);
    }
  }
  settleStepMeter(gm->ms.meter);
  return 0;
}

int stringGmatch(lua_State* L) {
  size_t subjectLength = 0;
  size_t patternLength = 0;
  const char* subject = luaL_checklstring(L, 1, &subjectLength);
  const char* pattern = luaL_checklstring(L, 2, &patternLength);
  size_t init = startOffset(luaL_optinteger(L, 3, 1), subjectLength) - 1;
  const LuaStepBudget* budget = budgetOf(L, 1);
  // Drops the optional position so that the subject, pattern, state and budget become upvalues 1
  // to 4, the order gmatchNext reads.
  lua_settop(L, 2);
  auto* gm = static_cast<GmatchState*>(lua_newuserdatauv(L, sizeof(GmatchState), 0));
  if (init > subjectLength) init = subjectLength + 1;  // nothing to find, and no overflow
  // A leading '^' is not stripped here, so in gmatch it is an ordinary character and not an
  // anchor.
  preparePatternMatch(gm->ms, L, budget, subject, subjectLength, pattern, patternLength);
  gm->next = subject + init;
  gm->pattern = pattern;
  gm->lastMatch = nullptr;
  lua_pushlightuserdata(L, const_cast<LuaStepBudget*>(budget));
  lua_pushcclosure(L, gmatchNext, 4);
  return 1;
}

// Appends the replacement text at stack index 3, with its %0-%9 and %% escapes.
void appendReplacementText(PatternMatchState& ms, luaL_Buffer* buffer, const char* s, const char* e) {
  lua_State* L = ms.L;
  size_t length = 0;
  const char* text = lua_tolstring(L, 3, &length);
  countSteps(ms.meter, stepsForBytes(static_cast<int64_t>(length)));
  const char* escape = nullptr;
  while ((escape = static_cast<const char*>(std::memchr(text, '%', length))) != nullptr) {
    luaL_addlstring(buffer, text, static_cast<size_t>(escape - text));
    escape++;
    // A '%' at the very end of the text meets the terminating '\0' here and ends in the error
    // below.
    if (*escape == '%') {
      luaL_addchar(buffer, *escape);
    } else if (*escape == '0') {
      luaL_addlstring(buffer, s, static_cast<size_t>(e - s));
    } else if (std::isdigit(static_cast<unsigned char>(*escape))) {
      const char* capture = nullptr;
      const ptrdiff_t captureLength = patternCaptureText(ms, *escape - '1', s, e, &capture);
      // A position capture has left its integer on the stack, and luaL_addvalue both appends and
      // pops it.
      if (captureLength == kCapturePosition) {
        luaL_addvalue(buffer);
      } else {
        luaL_addlstring(buffer, capture, static_cast<size_t>(captureLength));
      }
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", '%');
    }
    length -= static_cast<size_t>(escape + 1 - text);
    text = escape + 1;
  }
  luaL_addlstring(buffer, text, length);
}

// Appends the replacement of the match s..e; true when it changed the text.
bool appendReplacement(PatternMatchState& ms, luaL_Buffer* buffer, const char* s, const char* e, int kind) {
  lua_State* L = ms.L;
  if (kind == LUA_TNUMBER || kind == LUA_TSTRING) {
    appendReplacementText(ms, buffer, s, e);
    return true;
  }
  // The script's own code may run now; its instructions count from here.
  settleStepMeter(ms.meter);
  if (kind == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    const int count = pushPatternCaptures(ms, s, e);
    lua_call(L, count, 1);
  } else {
    // A table is indexed with the first capture, or with the whole match when the pattern has
    // none.
    pushPatternCapture(ms, 0, s, e);
    lua_gettable(L, 3);
  }
  settleStepMeter(ms.meter);
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    luaL_addlstring(buffer, s, static_cast<size_t>(e - s));
    return false;
  }
  if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(buffer);
  return true;
}

int stringGsub(lua_State* L) {
  size_t subjectLength = 0;
  size_t patternLength = 0;
  const char* subject = luaL_checklstring(L, 1, &subjectLength);
  const char* pattern = luaL_checklstring(L, 2, &patternLength);
  const int kind = lua_type(L, 3);
  // The default allows one match at each offset, the end included: an empty pattern on "abc" with
  // "-" gives "-a-b-c-" and 4. The argument is read before luaL_buffinit, as a buffer may put its
  // own slots on the stack.
  const lua_Integer maxReplacements =
      luaL_optinteger(L, 4, static_cast<lua_Integer>(subjectLength) + 1);
  luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                   3, "string/function/table");
  const bool anchored = *pattern == '^';
  if (anchored) {
    pattern++;
    patternLength--;
  }
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  PatternMatchState ms;
  preparePatternMatch(ms, L, budgetOf(L, 1), subject, subjectLength, pattern, patternLength);
  const char* lastMatch = nullptr;
  lua_Integer replacements = 0;
  bool changed = false;
  while (replacements < maxReplacements) {
    restartPatternMatch(ms);
    const char* end = matchPattern(ms, subject, pattern);
    if (end != nullptr && end != lastMatch) {
      replacements++;
      // The call stands before || so that it runs for every match, even once the text has changed.
      changed = appendReplacement(ms, &buffer, subject, end, kind) || changed;
      subject = lastMatch = end;
    } else if (subject < ms.subjectEnd) {
      luaL_addchar(&buffer, *subject++);
    } else {
      break;
    }
    if (anchored) break;
  }
  settleStepMeter(ms.meter);
  // Without a change the original string is returned and the buffer dropped. The count can still
  // be above zero, as when a replacement function returns nil for each match.
  if (!changed) {
    lua_pushvalue(L, 1);
  } else {
    luaL_addlstring(&buffer, subject, static_cast<size_t>(ms.subjectEnd - subject));
    luaL_pushresult(&buffer);
  }
  lua_pushinteger(L, replacements);
  return 2;
}

void setBudgetedFunction(lua_State* L, const char* name, lua_CFunction function, const LuaStepBudget* budget) {
  lua_pushlightuserdata(L, const_cast<LuaStepBudget*>(budget));
  lua_pushcclosure(L, function, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

// Only the table entries are replaced: a script that has already stored string.find in a local
// keeps the old function, so this belongs before any script runs.
bool installBudgetedPatternFunctions(lua_State* L, const LuaStepBudget* budget) {
  if (lua_getglobal(L, "string") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  setBudgetedFunction(L, "find", stringFind, budget);
  setBudgetedFunction(L, "match", stringMatch, budget);
  setBudgetedFunction(L, "gmatch", stringGmatch, budget);
  setBudgetedFunction(L, "gsub", stringGsub, budget);
  lua_pop(L, 1);
  return true;
}

}  // namespace tallyrig::lua
