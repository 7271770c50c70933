// The desktop tests' own page set (tests/app/ui/pages), embedded into the test program
// beside whatever pages the program itself embeds.
#pragma once

#include "ui/embedded_asset.h"

namespace test_pages {
std::span<const EmbeddedAsset> embeddedAssetTable();
std::optional<std::span<const unsigned char>> findEmbeddedResource(int64_t resourceId);
}  // namespace test_pages
