/*
 * Feeds parseServiceHost a table of values. Unset and empty are accepted as an empty host, and an
 * http or https origin is kept as written apart from a trailing slash. A path, a query, user
 * information, another or no scheme, port 99999 or a quote is refused with an empty host.
 */
#include "service_host_setting.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceHostSetting, TakesOnlyAnOrigin) {
  struct Case {
    const char* value;
    bool ok;
    const char* host;
  };
  const Case cases[] = {
      {nullptr, true, ""},
      {"", true, ""},
      {"http://127.0.0.1:38080", true, "http://127.0.0.1:38080"},
      {"https://service.example.org/", true, "https://service.example.org"},
      {"HTTP://Host-1.lan:8", true, "HTTP://Host-1.lan:8"},
      {"http://[::1]:38080", true, "http://[::1]:38080"},
      {"http://127.0.0.1:38080/qvxapi", false, ""},
      {"http://127.0.0.1:99999", false, ""},
      {"http://user:pw@host", false, ""},
      {"http://host?x=1", false, ""},
      {"ftp://host", false, ""},
      {"127.0.0.1:38080", false, ""},
      {"http://host\"; alert(1); \"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    const ServiceHostSetting setting = parseServiceHost(c.value);
    EXPECT_EQ(setting.ok, c.ok);
    EXPECT_EQ(setting.host, c.host);
    // The error text is present exactly when the value is refused.
    EXPECT_EQ(setting.error.empty(), c.ok);
  }
}

}  // namespace
