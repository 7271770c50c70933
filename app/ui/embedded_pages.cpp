/*
 * Rebuilds the path map from the asset table in one pass: each row's bytes are looked up by id,
 * hashed and compared with the row's digest, then stored as a view under two keys. A false return
 * can leave the map partly filled with the rows that passed before it. Since the map holds views,
 * the bytes behind findResource must outlive it.
 */
#include "ui/embedded_pages.h"

#include "common/log.h"
#include "ui/sha256_hex.h"

namespace {
constexpr const char* kFunction = "SaucerWebView2Backend::loadEmbeddedHtml";
}

bool loadEmbeddedHtml(std::span<const EmbeddedAsset> table, const ResourceFinder& findResource,
                      AssetMap& assets) {
  assets.clear();
  for (const EmbeddedAsset& row : table) {
    const std::optional<std::span<const unsigned char>> bytes = findResource(row.resourceId);
    if (!bytes) {
      TR_LOG_ERROR(kFunction, "内置前端资源缺失: {}", row.path);
      return false;
    }
    if (!bytes->empty() && bytes->data() == nullptr) {
      TR_LOG_ERROR(kFunction, "内置前端资源读取失败: {}", row.path);
      return false;
    }
    const std::string actual = sha256Hex(bytes->data(), bytes->size());
    // sha256Hex yields empty text on failure, so a row with an empty digest cannot match a failed
    // hash.
    if (actual.empty() || actual != row.sha256Hex) {
      TR_LOG_ERROR(kFunction, "内置前端校验失败: {} expected={} actual={}", row.path, row.sha256Hex, actual);
      return false;
    }
    const EmbeddedFile file{
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), row.mimeType};
    assets.insert_or_assign(row.path, file);
    assets.insert_or_assign(std::string("/") + row.path, file);
  }
  if (!assets.contains("index.html") || !assets.contains("overlayV2.html")) {
    TR_LOG_ERROR(kFunction, "内置前端缺少入口: index.html / overlayV2.html");
    return false;
  }
  TR_LOG_INFO(kFunction, "内置前端校验通过: {} 个文件", table.size());
  return true;
}
