/*
 * Exercises sha256Hex and loadEmbeddedHtml, first on pages held in memory and last on the files
 * built into the program. PageSet plays both parts the loader needs: rows() gives the table and
 * finder() the bytes. Since the two are stored apart, a test can spoil one and see the loader
 * notice the mismatch. Results are read from the return value, the filled AssetMap and the log.
 */
#include "ui/embedded_pages.h"

#include <map>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "ui/sha256_hex.h"

namespace {

constexpr const char* kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A page set held in memory, with a table whose digests are computed from it.
struct PageSet {
  // A map keeps its strings in place when more are added, so views handed out for earlier pages
  // stay valid.
  std::map<int64_t, std::string> bytes;
  std::vector<std::string> paths, types, digests;
  std::vector<EmbeddedAsset> table;

  // The digest is taken once, from the bytes as added. Changing `bytes` later leaves the old
  // digest behind, which is how the tests make a damaged file.
  void add(int64_t id, std::string path, std::string content, std::string type = "text/html; charset=utf-8") {
    bytes[id] = std::move(content);
    // Refers to the stored string because `content` has been moved from by now.
    const std::string& stored = bytes[id];
    paths.push_back(std::move(path));
    types.push_back(std::move(type));
    digests.push_back(sha256Hex(reinterpret_cast<const unsigned char*>(stored.data()), stored.size()));
  }
  // Rebuilds the table on each call, so edits made to paths or digests after add() take effect.
  // Ids are given by position from 1000, so pages must be added with 1000, 1001, 1002 and so on.
  // The rows point into this object's strings and the span into `table`; neither survives a later
  // rows() call or a change to the vectors.
  std::span<const EmbeddedAsset> rows() {
    table.clear();
    int64_t id = 1000;
    for (size_t i = 0; i < paths.size(); ++i, ++id) {
      table.push_back({id, paths[i].c_str(), types[i].c_str(), digests[i].c_str()});
    }
    return table;
  }
  ResourceFinder finder() {
    // Captures this object by pointer, so the PageSet must outlive the finder and stay where it
    // is. An unknown id gives nullopt, while an empty file gives a span of length zero; the loader
    // treats the two differently.
    return [this](int64_t id) -> std::optional<std::span<const unsigned char>> {
      const auto it = bytes.find(id);
      if (it == bytes.end()) return std::nullopt;
      return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(it->second.data()),
                                            it->second.size());
    };
  }
};

// The order is relied on by the failure cases: index 0 with id 1000 is the script, and index 2 is
// the overlay page.
PageSet standardPages() {
  PageSet pages;
  pages.add(1000, "assets/app.js", "console.log(1)", "text/javascript; charset=utf-8");
  pages.add(1001, "index.html", "<p>main</p>");
  pages.add(1002, "overlayV2.html", "<p>overlay</p>");
  return pages;
}

TEST(Sha256Hex, GivesLowerCaseHexAndRefusesNullData) {
  EXPECT_EQ(sha256Hex(nullptr, 0), kEmptyDigest);
  const std::string abc = "abc";
  EXPECT_EQ(sha256Hex(reinterpret_cast<const unsigned char*>(abc.data()), abc.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Null data with a length above zero gives an empty string, which no 64-digit digest can equal.
  // Null with length zero is a valid empty input.
  EXPECT_EQ(sha256Hex(nullptr, 3), "");
}

TEST(EmbeddedPages, EntersEveryFileUnderBothPathFormsWithItsType) {
  PageSet pages = standardPages();
  LogCapture log;
  AssetMap assets;
  ASSERT_TRUE(loadEmbeddedHtml(pages.rows(), pages.finder(), assets));
  // Three files, each entered with and without a leading slash, make six entries.
  EXPECT_EQ(assets.size(), 6u);
  EXPECT_EQ(assets.at("assets/app.js").mimeType, "text/javascript; charset=utf-8");
  EXPECT_EQ(assets.at("/assets/app.js").content, "console.log(1)");
  // The bytes are served where they lie, never copied.
  EXPECT_EQ(assets.at("index.html").content.data(), pages.bytes[1001].data());
  EXPECT_NE(log.text().find("info [SaucerWebView2Backend::loadEmbeddedHtml] 内置前端校验通过: 3 个文件"),
            std::string::npos)
      << log.text();
}

TEST(EmbeddedPages, FailsAtTheFirstBadFileWithItsLogLine) {
  struct Case {
    const char* name;
    // Damages one thing in a fresh standard set, so the cases do not affect each other.
    std::function<void(PageSet&)> spoil;
    std::string expectedLine;
  };
  // Taken from an untouched set, because the table keeps this digest even when the bytes are
  // changed.
  const std::string jsDigest = standardPages().digests[0];
  const Case cases[] = {
      {"one changed byte",
       [](PageSet& p) { p.bytes[1000][3] ^= 0x01; },
       "error [SaucerWebView2Backend::loadEmbeddedHtml] 内置前端校验失败: assets/app.js expected=" + jsDigest +
           " actual=" +
           [] {
             // Repeats the same one-bit change to get the digest the loader should report: byte 3
             // turns from 's' (0x73) into 'r' (0x72).
             std::string spoilt = "console.log(1)";
             spoilt[3] ^= 0x01;
             return sha256Hex(reinterpret_cast<const unsigned char*>(spoilt.data()), spoilt.size());
           }()},
      {"an upper-case table digest",
       [](PageSet& p) {
         // The bytes still match here; the digest differs in letter case alone and is refused, so
         // the comparison is exact text.
         for (char& c : p.digests[0]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       },
       "内置前端校验失败: assets/app.js expected="},
      {"a missing resource", [](PageSet& p) { p.bytes.erase(1000); }, "error [SaucerWebView2Backend::loadEmbeddedHtml] 内置前端资源缺失: assets/app.js"},
      {"no overlay entry page", [](PageSet& p) { p.paths[2] = "other.html"; },
       "error [SaucerWebView2Backend::loadEmbeddedHtml] 内置前端缺少入口: index.html / overlayV2.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSet pages = standardPages();
    c.spoil(pages);
    LogCapture log;
    AssetMap assets;
    EXPECT_FALSE(loadEmbeddedHtml(pages.rows(), pages.finder(), assets));
    EXPECT_NE(log.text().find(c.expectedLine), std::string::npos) << log.text();
    // A failed load must not also log the success line.
    EXPECT_EQ(log.text().find("校验通过"), std::string::npos);
  }
}

// An empty file is a valid page, unlike a missing one: it loads as long as the table holds the
// digest of zero bytes.
TEST(EmbeddedPages, AcceptsAnEmptyFileWhoseDigestIsThatOfNoBytes) {
  PageSet pages = standardPages();
  pages.add(1003, "assets/empty.css", "", "text/css; charset=utf-8");
  AssetMap assets;
  ASSERT_TRUE(loadEmbeddedHtml(pages.rows(), pages.finder(), assets));
  EXPECT_EQ(pages.digests[3], kEmptyDigest);
  EXPECT_TRUE(assets.at("assets/empty.css").content.empty());
}

TEST(EmbeddedPages, TheBuildsTableMatchesTheEmbeddedBytes) {
  AssetMap assets;
  ASSERT_TRUE(loadEmbeddedHtml(embeddedAssetTable(), findEmbeddedResource, assets));
  EXPECT_TRUE(assets.contains("index.html"));
  EXPECT_TRUE(assets.contains("/overlayV2.html"));
  for (const EmbeddedAsset& row : embeddedAssetTable()) {
    SCOPED_TRACE(row.path);
    // The loader compares digests as text, so a built row needs exactly 64 lower-case hex digits
    // to be able to match.
    EXPECT_EQ(std::string(row.sha256Hex).size(), 64u);
    EXPECT_EQ(std::string(row.sha256Hex).find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_EQ(assets.at("index.html").mimeType, "text/html; charset=utf-8");
}

}  // namespace
