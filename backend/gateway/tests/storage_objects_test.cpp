// Object keys, signed upload addresses and the on-disk store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/crypto.hpp"
#include "http/message.hpp"
#include "storage/objects.hpp"

using namespace vemra;
using namespace vemra::storage;
namespace fs = std::filesystem;

namespace {

// mkdtemp fills in the XXXXXX of a writable buffer in place and creates the directory; the
// destructor removes the whole tree, whatever the test left in it.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/vemra-storage-test.XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Each grant gets a fresh random nonce, so two grants for one key are different addresses, which
// the reused and exists cases depend on.
UploadGrant grant_for(std::string key, std::int64_t expires = 2'000'000'000) {
  UploadGrant g;
  g.key = std::move(key);
  g.expires = expires;
  g.nonce = crypto::random_token(18);
  return g;
}

}  // namespace

class StorageTest : public ::testing::Test {
 protected:
  // crypto::init runs once before any test in the suite makes nonces or signatures.
  static void SetUpTestSuite() { crypto::init(); }
};

TEST_F(StorageTest, KeysAreCheckedSegmentBySegment) {
  for (const char* ok : {"c1/system/a.webp", "u/avatar/0f1e.png", "c/projects/p/tasks/t/x.tar.gz",
                         "a", "A-b_c.9"}) {
    EXPECT_TRUE(valid_key(ok)) << ok;
  }
  // Refused keys cover empty segments, dot and dot-dot segments, a leading dot, backslash, space,
  // percent, newline and a non-ASCII letter.
  for (const char* bad : {"", "/abs/x.png", "a/../b.png", "../x", "a/./b", "a//b", "a/b/",
                          ".hidden", "a/.git/x", "a\\b", "a/b c.png", "a/%2e%2e/b", "a/b\n.png",
                          "ñ/x.png"}) {
    EXPECT_FALSE(valid_key(bad)) << bad;
  }
  // Length and depth are limited too: 1025 characters is refused, and so is 17 copies of d/ plus
  // x, which makes 18 segments.
  EXPECT_FALSE(valid_key(std::string(1025, 'a')));
  std::string deep;
  for (int i = 0; i < 17; ++i) deep += "d/";
  EXPECT_FALSE(valid_key(deep + "x"));
}

TEST_F(StorageTest, UploadAddressesAreBoundToKeyLimitAndTime) {
  const std::string secret = "s3cret";
  auto g = grant_for("c/system/a.png", 1000);
  // sign_upload returns a query string; parsed back, it must pass at time 999 for a grant expiring
  // at 1000 and fail at 1001.
  auto params = http::parse_query(sign_upload(g, secret));
  UploadGrant out;
  EXPECT_EQ(check_upload("c/system/a.png", params, secret, 999, &out), GrantCheck::ok);
  EXPECT_EQ(out.nonce, g.nonce);
  // grant_for does not set max_bytes, yet the address carries kMaxObjectBytes.
  EXPECT_EQ(out.max_bytes, kMaxObjectBytes);

  EXPECT_EQ(check_upload("c/system/b.png", params, secret, 999, &out), GrantCheck::bad_signature);
  EXPECT_EQ(check_upload("c/system/a.png", params, "other", 999, &out), GrantCheck::bad_signature);
  EXPECT_EQ(check_upload("c/system/a.png", params, secret, 1001, &out), GrantCheck::expired);

  // Raising max alone gives a bad signature, so the size limit is covered by the signature.
  auto raised = params;
  for (auto& [k, v] : raised)
    if (k == "max") v = "999999999999";
  EXPECT_EQ(check_upload("c/system/a.png", raised, secret, 999, &out), GrantCheck::bad_signature);

  auto missing = params;
  // A missing or repeated parameter, or a key valid_key refuses, counts as malformed.
  missing.pop_back();
  EXPECT_EQ(check_upload("c/system/a.png", missing, secret, 999, &out), GrantCheck::malformed);
  auto doubled = params;
  doubled.push_back(params.front());
  EXPECT_EQ(check_upload("c/system/a.png", doubled, secret, 999, &out), GrantCheck::malformed);
  EXPECT_EQ(check_upload("../a.png", params, secret, 999, &out), GrantCheck::malformed);
}

TEST_F(StorageTest, StoresOnceAndServesTheSameBytesAndType) {
  TempDir dir;
  ObjectStore store(dir.path);
  std::string bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  auto g = grant_for("c1/system/a.png");
  // The declared type is stored lower-cased: image/PNG comes back as image/png.
  EXPECT_EQ(store.put(g, "image/PNG", bytes), ObjectStore::PutResult::stored);
  auto got = store.get("c1/system/a.png");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, bytes);
  EXPECT_EQ(got->content_type, "image/png");

  // The same address twice, or another address for a key that is taken: refused, object kept.
  EXPECT_EQ(store.put(g, "text/html", "<script>"), ObjectStore::PutResult::reused);
  EXPECT_EQ(store.put(grant_for("c1/system/a.png"), "text/html", "x"), ObjectStore::PutResult::exists);
  EXPECT_EQ(store.get("c1/system/a.png")->body, bytes);

  auto small = grant_for("c1/system/big.bin");
  small.max_bytes = 4;
  // Five bytes under a limit of 4 is too_large and stores nothing; an empty declared type is later
  // stored as application/octet-stream.
  EXPECT_EQ(store.put(small, "", "12345"), ObjectStore::PutResult::too_large);
  EXPECT_FALSE(store.get("c1/system/big.bin"));
  // Refusing an oversize body does not spend the address.
  small.max_bytes = 5;
  EXPECT_EQ(store.put(small, "", "12345"), ObjectStore::PutResult::stored);
  EXPECT_EQ(store.get("c1/system/big.bin")->content_type, "application/octet-stream");

  // remove returns true only while the object is there.
  EXPECT_TRUE(store.remove("c1/system/a.png"));
  EXPECT_FALSE(store.get("c1/system/a.png"));
  EXPECT_FALSE(store.remove("c1/system/a.png"));
  EXPECT_TRUE(store.remove("c1/system/big.bin"));
  // Emptied folders go too, the store's own stay.
  EXPECT_FALSE(fs::exists(dir.path / "objects" / "c1"));
  EXPECT_TRUE(fs::exists(dir.path / "objects"));
}

TEST_F(StorageTest, NoKeyReachesOutsideTheStore) {
  TempDir dir, outside;
  ObjectStore store(dir.path);
  std::ofstream(outside.path / "secret.txt") << "private";
  // The objects and meta trees each get a symlink to a folder outside the store; put must fail,
  // and get, remove and remove_folder must find nothing through it.
  fs::create_directory_symlink(outside.path, dir.path / "objects" / "evil");
  fs::create_directory_symlink(outside.path, dir.path / "meta" / "evil");

  EXPECT_EQ(store.put(grant_for("evil/x.txt"), "text/plain", "planted"),
            ObjectStore::PutResult::failed);
  EXPECT_FALSE(fs::exists(outside.path / "x.txt"));
  EXPECT_FALSE(store.get("evil/secret.txt"));
  EXPECT_FALSE(store.remove("evil/secret.txt"));
  EXPECT_EQ(store.remove_folder("evil"), 0u);
  EXPECT_TRUE(fs::exists(outside.path / "secret.txt"));
  EXPECT_FALSE(store.get("../../etc/passwd"));
}

TEST_F(StorageTest, AFolderGoesWholeAndAloneAndOnlyByOneSegment) {
  TempDir dir;
  ObjectStore store(dir.path);
  for (const char* key : {"c1/system/a.png", "c1/projects/p/tasks/t/b.pdf", "c2/system/a.png"})
    ASSERT_EQ(store.put(grant_for(key), "image/png", "x"), ObjectStore::PutResult::stored) << key;
  // remove_folder takes a single plain segment; anything else returns 0 and removes nothing.
  for (const char* bad : {"", "..", ".", "c1/system", "c1/", "/c1", "../objects"})
    EXPECT_EQ(store.remove_folder(bad), 0u) << bad;
  EXPECT_TRUE(store.get("c1/system/a.png"));

  // Removing c1 clears it under both objects and meta and leaves c2; a second call finds nothing
  // and returns 0.
  EXPECT_GT(store.remove_folder("c1"), 0u);
  EXPECT_FALSE(store.get("c1/system/a.png"));
  EXPECT_FALSE(store.get("c1/projects/p/tasks/t/b.pdf"));
  EXPECT_FALSE(fs::exists(dir.path / "objects" / "c1"));
  EXPECT_FALSE(fs::exists(dir.path / "meta" / "c1"));
  EXPECT_TRUE(store.get("c2/system/a.png"));
  EXPECT_EQ(store.remove_folder("c1"), 0u);
}

TEST_F(StorageTest, DeclaredTypesAreKeptOnlyWhenWellFormed) {
  struct Case {
    const char* declared;
    const char* stored;
  } cases[] = {
      {"image/webp", "image/webp"},
      {"Text/CSV; charset=UTF-8", "text/csv; charset=UTF-8"},
      {"", "application/octet-stream"},
      {"image", "application/octet-stream"},
      {"text/html\r\nSet-Cookie: a=b", "application/octet-stream"},
      {"image/svg+xml", "image/svg+xml"},
  };
  // Type and subtype are lower-cased while the parameter keeps its case; no slash or a line break
  // gives application/octet-stream.
  for (auto& c : cases) EXPECT_EQ(clean_content_type(c.declared), c.stored) << c.declared;
}

TEST(StorageObjects, OnlyInertTypesKeepTheirTypeOthersDownload) {
  struct Case {
    const char* stored;
    const char* sent;  // nullptr: as stored
  };
  const Case cases[] = {
      {"image/png", nullptr},
      {"image/svg+xml", nullptr},  // scripts in it run nowhere: the sandbox policy holds
      {"application/pdf", nullptr},
      {"text/plain; charset=utf-8", nullptr},
      {"video/mp4", nullptr},
      {"audio/ogg", nullptr},
      {"font/woff2", nullptr},
      {"text/html; charset=utf-8", "application/octet-stream"},
      {"application/atom+xml", "application/octet-stream"},
      {"application/xhtml+xml", "application/octet-stream"},
      {"text/xml", "application/octet-stream"},
      {"multipart/x-mixed-replace; boundary=x", "application/octet-stream"},
      {"application/javascript", "application/octet-stream"},
      {"video/vnd.x+xml", "application/octet-stream"},
      {"application/octet-stream", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    auto s = public_serving(c.stored);
    EXPECT_EQ(s.content_type, c.sent ? c.sent : c.stored) << c.stored;
    // Every entry with a replacement type has attachment set, octet-stream itself included, so
    // attachment follows from the entry being listed, not from the type changing.
    EXPECT_EQ(s.attachment, c.sent != nullptr) << c.stored;
  }
}

TEST(StorageObjects, BackupKeysAreRecognisedOnlyAsAUsersBackupsFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"0b6b3c1e-1f2a-4c3d-9e4f-5a6b7c8d9e0f/backups/x.csv", true},
      {"0b6b3c1e-1f2a-4c3d-9e4f-5a6b7c8d9e0f/avatar/x.png", false},
      {"0b6b3c1e-1f2a-4c3d-9e4f-5a6b7c8d9e0f/system/backups/x.png", false},
      {"backups/x.csv", false},
      {"0b6b3c1e-1f2a-4c3d-9e4f-5a6b7c8d9e0f/backupsx/x.csv", false},
  };
  // True only where backups is exactly the second segment; backups deeper down, backupsx, or
  // backups as the first segment do not count.
  for (const auto& [key, backup] : cases) EXPECT_EQ(is_backup_key(key), backup) << key;
}
