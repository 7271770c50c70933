// The built front-end files linked into the program, one row per file: the pages and
// everything they load are served from these bytes only, never from disk or network.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct EmbeddedAsset {
  int64_t resourceId;     // the embedded resource that holds the file's bytes
  const char* path;       // path under "saucer://embedded/", as the pages reference it
  const char* mimeType;   // served with the file
  const char* sha256Hex;  // SHA-256 of the bytes, 64 lower-case hex digits
};

// The build's asset table, in resource-id order (generated from the built pages).
std::span<const EmbeddedAsset> embeddedAssetTable();

// The bytes of an embedded resource; nothing when no resource has that id.
std::optional<std::span<const unsigned char>> findEmbeddedResource(int64_t resourceId);
