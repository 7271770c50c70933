// Loading and checking the embedded front-end at start-up: every file of the asset table
// is found, hashed and compared with its stored digest before any page is served.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/embedded_asset.h"

// One servable file: a view of the embedded bytes (never copied) and its MIME type.
struct EmbeddedFile {
  std::string_view content;
  std::string mimeType;
};

// Path to file; every file is entered as "path" and as "/path".
using AssetMap = std::unordered_map<std::string, EmbeddedFile>;

using ResourceFinder = std::function<std::optional<std::span<const unsigned char>>(int64_t)>;

// Fills `assets` from the table, checking every digest; false (with one error line naming
// the file) at the first missing or altered file, or when an entry page is missing.
bool loadEmbeddedHtml(std::span<const EmbeddedAsset> table, const ResourceFinder& findResource,
                      AssetMap& assets);
