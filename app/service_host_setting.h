// The service the pages talk to, for users who run a real one: the environment variable
// TALLYRIG_SERVICE_HOST, an http:// or https:// origin ("http://127.0.0.1:38080"). Unset,
// the pages use their own default (the local service `make run` starts).
#pragma once

#include <string>

inline constexpr const char* kServiceHostVariable = "TALLYRIG_SERVICE_HOST";

struct ServiceHostSetting {
  bool ok = true;
  std::string host;   // empty: the pages' default
  std::string error;  // why the value was refused
};

// `value` null or empty gives the default. Accepted: scheme, host and optional port, with
// nothing after them but one optional "/" (dropped); anything else is refused.
ServiceHostSetting parseServiceHost(const char* value);
