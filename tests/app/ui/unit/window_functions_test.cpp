/*
 * Tests the functions a page can call and the address check behind openExternal.
 * makeWindowFunctions ties each name to a function that takes a JSON text, may call the host, and
 * returns a JSON reply. RecordingHost stands on the other side and notes the calls, so a test sees
 * both the reply and the effect. sanitizeExternalUrl is also tested directly, for more inputs than
 * the page table holds.
 */
#include "ui/window_functions.h"

#include <map>

#include <gtest/gtest.h>

namespace {

// Turns each call into a text with its arguments, so one string comparison checks the function,
// the values and their order.
class RecordingHost final : public WindowFunctionHost {
 public:
  void showMainWindowNow() override { calls.push_back("showMainWindow"); }
  void minimizeMainWindow() override { calls.push_back("minimizeMainWindow"); }
  void quitFromPage() override { calls.push_back("quit"); }
  void showOverlay(bool show) override { calls.push_back(show ? "showOverlay(true)" : "showOverlay(false)"); }
  void setOverlaySize(int w, int h) override {
    calls.push_back("setOverlaySize(" + std::to_string(w) + "," + std::to_string(h) + ")");
  }
  void setOverlayAlwaysOnTop(bool onTop) override {
    calls.push_back(onTop ? "setOverlayAlwaysOnTop(true)" : "setOverlayAlwaysOnTop(false)");
  }
  void setMainWindowSize(int w, int h) override {
    calls.push_back("setMainWindowSize(" + std::to_string(w) + "," + std::to_string(h) + ")");
  }
  OpenUrlResult openExternalUrl(const std::string& url) override {
    // Recorded before the result is returned, so an attempt that fails is noted as well.
    calls.push_back("open(" + url + ")");
    return openResult;
  }
  std::vector<std::string> calls;
  // The outcome the next openExternalUrl call reports; a test may change it at any time.
  OpenUrlResult openResult = OpenUrlResult::Opened;
};

// Replies are compared as exact text, so spacing and key order are part of what is checked.
const std::string kOk = R"({"ok":true})";
const std::string kInvalidJson = R"({"ok":false,"error":"invalid json"})";
const std::string kInvalidSize = R"({"ok":false,"error":"invalid width/height"})";
const std::string kSizeNotPositive = R"({"ok":false,"error":"width/height must be > 0"})";
const std::string kUrlNotString = R"({"ok":false,"error":"url must be a string"})";
const std::string kUrlRefused = R"({"ok":false,"error":"only http:// and https:// URLs are allowed"})";

struct CallCase {
  const char* function;
  std::string payload;
  std::string reply;
  std::string effect;  // the host call made, or "" for none
};

TEST(WindowFunctions, AreExposedInOrder) {
  RecordingHost host;
  std::vector<std::string> names;
  // Collects names in the order they are returned. The other tests put them in a map, which sorts
  // them and would hide a changed order.
  for (const auto& [name, function] : makeWindowFunctions(host)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"showMainWindow", "minimizeMainWindow", "quit", "showOverlay",
                                             "setOverlaySize", "setOverlayAlwaysOnTop", "setMainWindowSize",
                                             "openExternal"}));
}

TEST(WindowFunctions, ReplyAsTheTableSays) {
  // 8 characters of scheme plus 4088 make 4096, the longest address accepted; the last row adds
  // one more and is refused.
  const std::string url4096 = "https://" + std::string(4088, 'a');
  // The functions without arguments never fail on a bad payload, and showOverlay hides on a real
  // JSON false alone: the string "false", an array or broken text all show it. Sizes must be JSON
  // integers, so 1160.0 is refused like 1160.5. 4294967296 is 2^32, whose low 32 bits are zero,
  // and it gets the same reply as 0. Broken JSON and a wrong type have different errors.
  const CallCase cases[] = {
      {"showMainWindow", "not json", kOk, "showMainWindow"},
      {"minimizeMainWindow", "", kOk, "minimizeMainWindow"},
      {"quit", "[", kOk, "quit"},
      {"showOverlay", "x", kOk, "showOverlay(true)"},
      {"showOverlay", R"({"show":false})", kOk, "showOverlay(false)"},
      {"showOverlay", R"({"show":"false"})", kOk, "showOverlay(true)"},
      {"showOverlay", "[false]", kOk, "showOverlay(true)"},
      {"setOverlaySize", R"({"width":1160,"height":174})", kOk, "setOverlaySize(1160,174)"},
      {"setOverlaySize", R"({"width":1160})", kInvalidSize, ""},
      {"setOverlaySize", R"({"width":"1160","height":174})", kInvalidSize, ""},
      {"setOverlaySize", R"({"width":1160.5,"height":174})", kInvalidSize, ""},
      {"setOverlaySize", R"({"width":1160.0,"height":174})", kInvalidSize, ""},
      {"setOverlaySize", R"({"width":0,"height":174})", kSizeNotPositive, ""},
      {"setOverlaySize", R"({"width":-5,"height":174})", kSizeNotPositive, ""},
      {"setOverlaySize", R"({"width":4294967296,"height":174})", kSizeNotPositive, ""},
      {"setOverlaySize", "[1160,174]", kInvalidSize, ""},
      {"setOverlaySize", "{", kInvalidJson, ""},
      {"setMainWindowSize", R"({"width":1280,"height":800})", kOk, "setMainWindowSize(1280,800)"},
      {"setMainWindowSize", R"({"height":800})", kInvalidSize, ""},
      {"setOverlayAlwaysOnTop", R"({"alwaysOnTop":false})", kOk, "setOverlayAlwaysOnTop(false)"},
      {"setOverlayAlwaysOnTop", R"({"alwaysOnTop":1})", R"({"ok":false,"error":"invalid alwaysOnTop"})", ""},
      {"setOverlayAlwaysOnTop", "nope", kInvalidJson, ""},
      {"openExternal", R"({"url":"https://example.org/a?b=c"})", kOk, "open(https://example.org/a?b=c)"},
      {"openExternal", R"({"url":"  HTTPS://Example.org/Path\n"})", kOk, "open(HTTPS://Example.org/Path)"},
      {"openExternal", R"({"url":42})", kUrlNotString, ""},
      {"openExternal", R"({})", kUrlNotString, ""},
      {"openExternal", R"("https://example.org")", kUrlNotString, ""},
      {"openExternal", "{url}", kInvalidJson, ""},
      {"openExternal", R"({"url":"ftp://example.org"})", kUrlRefused, ""},
      {"openExternal", R"({"url":"file:///etc/passwd"})", kUrlRefused, ""},
      {"openExternal", "{\"url\":\"" + url4096 + "\"}", kOk, "open(" + url4096 + ")"},
      {"openExternal", "{\"url\":\"" + url4096 + "a\"}", kUrlRefused, ""},
  };
  for (const CallCase& c : cases) {
    // Cuts the payload to 60 characters so the 4096-character addresses do not flood a failure
    // message.
    SCOPED_TRACE(std::string(c.function) + " " + c.payload.substr(0, 60));
    // A new host for each row, so `calls` holds what this one payload caused.
    RecordingHost host;
    std::map<std::string, PageFunction> functions;
    for (auto& [name, function] : makeWindowFunctions(host)) functions[name] = function;
    EXPECT_EQ(functions.at(c.function)(c.payload), c.reply);
    // Compares the whole list: a refused payload must not reach the host at all, and an accepted
    // one must reach it exactly once.
    EXPECT_EQ(host.calls, c.effect.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.effect});
  }
}

TEST(WindowFunctions, OpenExternalReportsALauncherFailureAndARefusalAsRoot) {
  RecordingHost host;
  std::map<std::string, PageFunction> functions;
  for (auto& [name, function] : makeWindowFunctions(host)) functions[name] = function;
  // Set after the functions were made, so they must ask the host on each call. The address itself
  // is acceptable, which means the error can only come from the host's result.
  host.openResult = OpenUrlResult::Failed;
  EXPECT_EQ(functions.at("openExternal")(R"({"url":"http://a.b"})"),
            R"({"ok":false,"error":"failed to open external browser"})");
  host.openResult = OpenUrlResult::RefusedAsRoot;
  EXPECT_EQ(functions.at("openExternal")(R"({"url":"http://a.b"})"),
            R"({"ok":false,"error":"refusing to open a browser as root"})");
}

TEST(SanitizeExternalUrl, KeepsPlainWebAddressesAndRefusesTheRest) {
  // Gives the trimmed address, or an empty string for a refusal. Letter case and non-ASCII text
  // are kept. The host may not be missing or begin with a slash, dot or backslash, and spaces,
  // quotes, backslashes and control characters are refused inside. The row with a NUL passes its
  // length, 9 + 1 + 1 = 11, because the text would otherwise end at the NUL. Trimming comes before
  // the 4096 limit, so surrounding spaces do not count.
  const std::pair<std::string, std::string> cases[] = {
      {" \t https://a.example/x \r\n", "https://a.example/x"},
      {"HtTp://A.example", "HtTp://A.example"},
      {"https://例子.测试/路径", "https://例子.测试/路径"},
      {"http://", ""},
      {"https://", ""},
      {"http:///x", ""},
      {"https://.x", ""},
      {"https://\\x", ""},
      {"https://a b", ""},
      {"https://a\"b", ""},
      {"https://a\\b", ""},
      {"https://a\x7f", ""},
      {std::string("https://a\0b", 11), ""},
      {"javascript:alert(1)", ""},
      {"mailto:a@b", ""},
      {"", ""},
      {" \n", ""},
      {"https://" + std::string(4088, 'x'), "https://" + std::string(4088, 'x')},
      {"https://" + std::string(4089, 'x'), ""},
      {"  https://" + std::string(4088, 'x') + "  ", "https://" + std::string(4088, 'x')},
  };
  for (const auto& [input, expected] : cases) {
    // Shortens the trace, since some inputs run past 4000 characters.
    SCOPED_TRACE(input.substr(0, 40));
    EXPECT_EQ(sanitizeExternalUrl(input), expected);
  }
}

}  // namespace
