/*
 * Checks the asset layer: lookups in the embedded table and in the table built from a fixture
 * folder, how serve_asset answers paths, the perfect hash that places keys, Brotli decompression
 * of damaged input, and how a MIME type is chosen. A folder's files are compared byte for byte
 * with what the table serves, and the table must hold exactly those files. Paths with no matching
 * file get the entry page, while find itself matches keys only exactly. Identical files share one
 * stored blob, which the tests confirm by comparing data pointers.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <brotli/encode.h>

#include <filesystem>
#include <set>

#include "assets/serve.hpp"
#include "test_support.hpp"

namespace vemra::assets {
// The table checked against the fixture folder; its entries must match that folder's files one for
// one.
const AssetTable& fixture_assets() noexcept;
}

namespace {

namespace fs = std::filesystem;
using namespace vemra::assets;
using vemra::test::read_bytes;

// Reports a serve error as a non-fatal failure and returns an empty asset, so the caller's
// comparisons fail rather than touching a missing variant alternative.
ServedAsset serve_ok(const AssetTable& table, std::string_view path) {
  auto served = serve_asset(table, path);
  if (auto* err = std::get_if<std::string>(&served)) ADD_FAILURE() << path << ": " << *err;
  return std::get_if<ServedAsset>(&served) ? std::get<ServedAsset>(served) : ServedAsset{};
}

// Every file of `folder` answers its exact bytes under "/" + its relative path.
void expect_round_trip(const AssetTable& table, const fs::path& folder) {
  // Counts regular files only; folders are walked but are not keys.
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    ++files;
    std::string key = "/";
    // generic_string gives '/' separators, so the key has the same form on every platform.
    key.append(fs::relative(e.path(), folder).generic_string());
    // An ASSERT here leaves only this helper, not the whole test, so the remaining checks in the
    // calling test still run.
    ASSERT_NE(table.find(key), nullptr) << key;
    const ServedAsset served = serve_ok(table, key);
    EXPECT_EQ(served.path, key);
    EXPECT_EQ(served.body, read_bytes(e.path())) << key;
  }
  // Catches table entries that have no file in the folder, which the per-file loop alone would
  // miss.
  EXPECT_EQ(files, table.entries.size());
}

TEST(EmbeddedAssets, EveryFileOfTheInterfaceBuildRoundTrips) {
  expect_round_trip(embedded_assets(), VEMRA_TEST_CLIENT_DIST);
}

TEST(EmbeddedAssets, InterfaceRoutesAndEmptyPathAnswerTheEntryPage) {
  const auto entry = read_bytes(fs::path(VEMRA_TEST_CLIENT_DIST) / "index.html");
  // The empty path, client routes and a missing script all fall back to the entry page rather than
  // failing.
  for (std::string_view path : {"", "/", "/proyectos/abc", "/configuracion/cuenta", "/no-such.js"}) {
    const ServedAsset served = serve_ok(embedded_assets(), path);
    EXPECT_EQ(served.path, "/index.html") << path;
    EXPECT_EQ(served.mime, "text/html") << path;
    EXPECT_EQ(served.body, entry) << path;
  }
}

TEST(EmbeddedAssets, TheTwoIdenticalIllustrationsAnswerTheSameBytes) {
  const auto a = serve_ok(embedded_assets(), "/reset_password.png");
  const auto b = serve_ok(embedded_assets(), "/reauthentication.png");
  ASSERT_FALSE(a.body.empty());
  EXPECT_EQ(a.body, b.body);
  EXPECT_EQ(a.mime, "image/png");
  // Stored once: both entries point at the same compressed blob.
  EXPECT_EQ(embedded_assets().find("/reset_password.png")->data, embedded_assets().find("/reauthentication.png")->data);
}

TEST(GeneratedTable, FixtureRoundTripsIncludingOddNames) {
  expect_round_trip(fixture_assets(), VEMRA_TEST_FIXTURE_DIST);
  // The request is percent-decoded before lookup, so "%20" reaches the key that has a real space.
  EXPECT_EQ(serve_ok(fixture_assets(), "/with%20space.txt").path, "/with space.txt");
  EXPECT_EQ(fixture_assets().find("/same-a.png")->data, fixture_assets().find("/same-b.png")->data);
}

TEST(GeneratedTable, LookupIsExact) {
  const AssetTable& t = fixture_assets();
  // No trimming, case folding, added leading slash or folder matching: each of these near misses
  // must return nullptr.
  for (std::string_view miss : {"/index.htm", "/index.html ", "index.html", "/INDEX.HTML", "/assets", "/assets/"})
    EXPECT_EQ(t.find(miss), nullptr) << miss;
}

TEST(GeneratedTable, CarriesTheHashOfTheEntryPagesInlineScript) {
  ASSERT_GE(sodium_init(), 0);
  const std::string body = "window.__inline = 1;";
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  char b64[64];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  // A SHA-256 digest is 32 bytes, which is 44 base64 characters plus the terminator, so the
  // 64-byte buffer fits. The expected form is a quoted CSP source expression.
  EXPECT_EQ(fixture_assets().inline_script_hashes, "'sha256-" + std::string(b64) + "'");
}

TEST(PerfectHash, PlacesManyKeysWithoutCollision) {
  std::vector<std::string> keys;
  // Multiplying by 7919 keeps the 3000 keys distinct while spreading their digits.
  for (int i = 0; i < 3000; ++i) keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
  std::vector<std::string_view> views(keys.begin(), keys.end());
  const auto phf = build_perfect_hash(views);
  ASSERT_TRUE(phf);
  std::set<std::size_t> slots;
  for (auto k : views) slots.insert(phf_slot(phf_hash(phf->seed, k), phf->displacements, views.size()));
  // As many distinct slots as keys, with the largest below the key count, means every slot from 0
  // to n-1 is used exactly once.
  EXPECT_EQ(slots.size(), views.size());
  EXPECT_LT(*slots.rbegin(), views.size());
}

TEST(PerfectHash, RefusesDuplicatesAndEmptySets) {
  std::vector<std::string_view> dup = {"/a", "/b", "/a"};
  EXPECT_FALSE(build_perfect_hash(dup));
  EXPECT_FALSE(build_perfect_hash({}));
}

TEST(Brotli, DamagedStreamsAreErrorsNotCrashes) {
  const std::string text(50000, 'x');
  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, packed.data()));
  packed.resize(size);
  // brotli_decompress answers either the bytes or an error string; with intact input it restores
  // all 50000 bytes.
  auto whole = brotli_decompress(packed);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(whole));
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(whole).size(), text.size());

  auto truncated = packed;
  truncated.resize(packed.size() / 2);
  // Half a stream, a stream with one extra byte, and bytes that are not Brotli at all must each
  // come back as the error alternative.
  EXPECT_TRUE(std::holds_alternative<std::string>(brotli_decompress(truncated)));
  auto trailing = packed;
  trailing.push_back(0);
  EXPECT_TRUE(std::holds_alternative<std::string>(brotli_decompress(trailing)));
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_TRUE(std::holds_alternative<std::string>(brotli_decompress(garbage)));
}

TEST(MimeTypes, ByExtensionElseByContent) {
  auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  struct Case {
    std::string_view path;
    std::string content;
    std::string_view mime;
  } cases[] = {
      {"/assets/a.JS", "x", "text/javascript"},
      {"/a.wasm", "", "application/wasm"},
      {"/logo.svg", "", "image/svg+xml"},
      {"/blob", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"/blob", "\xff\xd8\xff\xe0", "image/jpeg"},
      {"/blob", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"/blob", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"/blob", "  <!DOCTYPE html><html>", "text/html"},
      {"/blob", "<?xml version=\"1.0\"?><svg>", "image/svg+xml"},
      {"/blob", "plain words, ñ", "text/plain"},
      {"/blob", std::string("\0\1\2\3", 4), "application/octet-stream"},
      {"/blob", "\xc3", "application/octet-stream"},  // cut UTF-8
  };
  // With a known extension the type follows the extension, case-insensitively and even for empty
  // content; "/blob" has no extension, so the content decides. Text with leading spaces is still
  // recognised as HTML, valid UTF-8 text is plain text, and control bytes or a truncated UTF-8
  // sequence make it octet-stream.
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path, bytes(c.content)), c.mime) << c.path << " " << c.content;
}

}  // namespace
