/*
 * Tests minisign key parsing and verification, release version ordering, and the Updater's check,
 * download and install steps. Keys and signatures come from running the minisign command-line
 * tool, each Signer keeping its key pair in its own TempDir. UpdaterFixture serves a manifest and
 * a package from a LoopbackHttp server, and each update test calls check, then download on the
 * returned Release, then install on the downloaded bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "loopback_http.hpp"
#include "services/minisign.hpp"
#include "services/updater.hpp"
#include "services/version.hpp"
#include "test_support.hpp"

namespace {

using namespace vemra::services;
using vemra::test::LoopbackHttp;
using vemra::test::read_text;
using vemra::test::TempDir;
using vemra::test::write_text;

// Standard base64 with '=' padding, three input bytes per four output characters; for example "M"
// gives v = 0x4D0000, indices 19 and 16, so "TQ==".
std::string base64(const std::string& s) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += i + 1 < s.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < s.size() ? a[v & 63] : '=';
  }
  return out;
}

// Key pairs and signatures made with Debian's minisign, as a release would be signed.
struct Signer {
  TempDir dir;
  std::string name;
  explicit Signer(std::string n = "release") : name(std::move(n)) {
    const std::string cmd = "minisign -G -W -f -p " + (dir / "key.pub").string() + " -s " + (dir / "key.sec").string() +
                            " >/dev/null 2>&1";
    // EXPECT rather than ASSERT lets construction finish when the tool is missing, so later
    // expectations report their own failures too.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "minisign is required for these tests";
  }
  std::string public_file() const { return read_text(dir / "key.pub"); }
  // The configured form: base64 of the whole public key file.
  std::string configured_key() const { return base64(public_file()); }
  // Each call overwrites the same data file and reads back data.minisig written beside it; legacy
  // adds -l, and -t fixes the trusted comment that a later test alters.
  std::string sign(const std::string& data, bool legacy = false) {
    write_text(dir / "data", data);
    const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir / "key.sec").string() +
                            " -m " + (dir / "data").string() + " -t 'vemra 0.2.0' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read_text(dir / "data.minisig");
  }
};

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

MinisignPublicKey key_of(const std::string& configured) {
  auto k = parse_minisign_public_key(configured);
  // The streamed error text is evaluated only when the expectation fails, so the string
  // alternative is read only for a key that did not parse.
  EXPECT_TRUE(std::holds_alternative<MinisignPublicKey>(k)) << std::get<std::string>(k);
  return std::get<MinisignPublicKey>(k);
}

TEST(Minisign, VerifiesPrehashedAndLegacySignaturesInEveryConfiguredForm) {
  Signer signer;
  EXPECT_EQ(signer.configured_key().size(), 152u);
  const std::string package = "the new executable";
  const std::string sig = signer.sign(package);
  const std::string legacy = signer.sign(package, true);
  // Drops the untrusted comment line, leaving just the key line as a third accepted configured
  // form.
  const std::string key_line = signer.public_file().substr(signer.public_file().find('\n') + 1);
  for (const std::string& configured : {signer.configured_key(), signer.public_file(), key_line}) {
    const auto key = key_of(configured);
    // An empty string means the signature was accepted; each signature is also tried
    // base64-encoded, as a manifest carries it.
    EXPECT_EQ(minisign_verify(bytes(package), sig, key), "");
    EXPECT_EQ(minisign_verify(bytes(package), base64(sig), key), "");
    EXPECT_EQ(minisign_verify(bytes(package), legacy, key), "");
  }
}

TEST(Minisign, RefusesForeignKeysTamperingAndMalformedSignatures) {
  Signer signer, stranger("other");
  const std::string package = "the new executable";
  const std::string sig = signer.sign(package);
  const auto key = key_of(signer.configured_key());

  EXPECT_NE(minisign_verify(bytes(package), stranger.sign(package), key), "");
  EXPECT_NE(minisign_verify(bytes(package + "!"), sig, key), "");

  std::string other_comment = sig;
  // The offset 18 is the length of "\ntrusted comment: ", so the five replaced characters are
  // "vemra", turning "vemra 0.2.0" into "evil  0.2.0" while the signature line stays intact.
  other_comment.replace(other_comment.find("\ntrusted comment: ") + 18, 5, "evil ");
  EXPECT_NE(minisign_verify(bytes(package), other_comment, key), "");

  std::string flipped = sig;
  const auto line2 = flipped.find('\n') + 1;
  // Choosing B for an A and A otherwise guarantees that character of the second line changes.
  flipped[line2 + 20] = flipped[line2 + 20] == 'A' ? 'B' : 'A';
  EXPECT_NE(minisign_verify(bytes(package), flipped, key), "");

  for (const std::string& malformed : {std::string(), std::string("garbage"), sig.substr(0, sig.size() / 2),
                                       std::string("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")})
    EXPECT_NE(minisign_verify(bytes(package), malformed, key), "") << malformed;

  for (const std::string& bad_key : {std::string(), std::string("AAAA"), base64("untrusted comment: x\nAAAA\n")})
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_minisign_public_key(bad_key))) << bad_key;
}

TEST(Versions, OrderLikeReleaseNumbers) {
  auto cmp = [](const char* a, const char* b) { return compare_versions(*parse_version(a), *parse_version(b)); };
  EXPECT_GT(cmp("0.2.0", "0.1.0"), 0);
  EXPECT_GT(cmp("0.1.1", "0.1.0"), 0);
  EXPECT_GT(cmp("0.10.0", "0.9.9"), 0);
  // A leading v and +build metadata do not affect order, a pre-release sorts below its release,
  // numeric pre-release parts compare as numbers, and a numeric part sorts below an alphanumeric
  // one.
  EXPECT_EQ(cmp("v0.1.0", "0.1.0+build.7"), 0);
  EXPECT_LT(cmp("0.2.0-beta.1", "0.2.0"), 0);
  EXPECT_LT(cmp("0.2.0-beta.2", "0.2.0-beta.10"), 0);
  EXPECT_LT(cmp("0.2.0-1", "0.2.0-alpha"), 0);
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1.2.3-a..b", "1.2.3.4"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

struct UpdaterFixture : ::testing::Test {
  LoopbackHttp server;
  Signer signer;
  TempDir dir;
  std::filesystem::path installed = dir / "vemra";
  // The explicit length keeps the embedded NUL and control bytes, so download and install are
  // checked on binary data.
  const std::string package = std::string("NEW BUILD\0\1\2", 12);

  void SetUp() override {
    // The unusual mode 0751 lets the install test check that replacing the file keeps its
    // permissions.
    write_text(installed, "OLD BUILD");
    ::chmod(installed.c_str(), 0751);
    server.set("/pkg", {200, package});
  }
  Updater updater(std::string endpoint_path = "/updater/update.json") {
    return Updater({server.url(endpoint_path), signer.configured_key(), "0.1.0", "linux", "x86_64", "executable",
                    installed});
  }
  // Publishes a flat manifest with no platforms map; the signature text is base64-encoded before
  // it goes into the JSON.
  void manifest(const std::string& version, const std::string& signature) {
    nlohmann::json m = {{"version", version}, {"notes", "Cambios"}, {"pub_date", "2025-01-02T03:04:05Z"},
                        {"url", server.url("/pkg")}, {"signature", base64(signature)}};
    server.set("/updater/update.json", {200, m.dump()});
  }
  // An error string from check is recorded as a non-fatal failure and yields nullopt.
  std::optional<Release> check_ok(const Updater& u) {
    auto r = u.check();
    if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << *e;
    return std::holds_alternative<std::optional<Release>>(r) ? std::get<std::optional<Release>>(r) : std::nullopt;
  }
};

TEST_F(UpdaterFixture, NoContentAndOlderOrEqualVersionsMeanNoUpdate) {
  EXPECT_FALSE(check_ok(Updater({"", signer.configured_key(), "0.1.0", "linux", "x86_64", "executable", installed})))
      << "a build without an update address asks nobody";
  server.set("/updater/update.json", {204, ""});
  EXPECT_FALSE(check_ok(updater()));
  // Equal, older, and a pre-release of the current version are all not newer, even with a valid
  // signature.
  for (const char* v : {"0.1.0", "0.0.9", "0.1.0-rc.1"}) {
    manifest(v, signer.sign(package));
    EXPECT_FALSE(check_ok(updater())) << v;
  }
}

TEST_F(UpdaterFixture, ServerErrorsAndBadManifestsAreErrors) {
  server.set("/updater/update.json", {500, "oops"});
  EXPECT_TRUE(std::holds_alternative<std::string>(updater().check()));
  // Each body lacks something check needs: valid JSON, a version, a parsable version, a URL and
  // signature, or a linux-x86_64 platforms entry.
  for (const char* body : {"not json", "{}", R"({"version":"x"})", R"({"version":"0.2.0"})",
                           R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})"}) {
    server.set("/updater/update.json", {200, body});
    EXPECT_TRUE(std::holds_alternative<std::string>(updater().check())) << body;
  }
}

TEST_F(UpdaterFixture, NewerVersionIsDownloadedVerifiedAndInstalledInPlace) {
  manifest("0.2.0", signer.sign(package));
  auto release = check_ok(updater());
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, "0.2.0");
  EXPECT_EQ(release->current_version, "0.1.0");
  EXPECT_EQ(release->body, "Cambios");
  EXPECT_EQ(release->date, "2025-01-02T03:04:05Z");

  std::uint64_t received = 0;
  // Summing the chunk sizes passed to the callback must reach the package length exactly.
  auto downloaded = updater().download(*release, [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    received += chunk;
    EXPECT_EQ(total, package.size());
  });
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(downloaded)) << std::get<std::string>(downloaded);
  EXPECT_EQ(received, package.size());
  EXPECT_EQ(updater().install(std::get<std::vector<std::uint8_t>>(downloaded)), "");
  EXPECT_EQ(read_text(installed), package);
  struct stat st {};
  ::stat(installed.c_str(), &st);
  // The mask keeps permission and special bits, so the 0751 set in SetUp must survive the
  // replacement.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // The signer keeps its keys in its own TempDir, so the installed file is the only expected entry
  // here.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left behind";
}

TEST_F(UpdaterFixture, PlatformMapAndPlaceholdersAreHonoured) {
  // The darwin entry points at an unreachable port with a bogus signature, so download succeeds
  // only if the linux-x86_64 entry is chosen.
  nlohmann::json m = {{"version", "1.0.0"},
                      {"platforms",
                       {{"darwin-aarch64", {{"url", "http://127.0.0.1:1/wrong"}, {"signature", "x"}}},
                        {"linux-x86_64", {{"url", server.url("/pkg")}, {"signature", base64(signer.sign(package))}}}}}};
  server.set("/u/0.1.0/linux/x86_64/executable.json", {200, m.dump()});
  // The placeholders must expand to exactly the /u/0.1.0/linux/x86_64/executable.json path served
  // above.
  const Updater u = updater("/u/{{current_version}}/{{target}}/{{arch}}/{{bundle_type}}.json");
  auto release = check_ok(u);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->url, server.url("/pkg"));
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(u.download(*release)));
}

TEST_F(UpdaterFixture, BadSignatureIsRefusedAndLeavesTheInstalledFileUntouched) {
  Signer stranger("stranger");
  // A signature from another key, one over different data, and unparseable text; check still
  // offers the release and only download refuses it.
  for (const std::string& signature : {stranger.sign(package), signer.sign(package + "x"), std::string("garbage")}) {
    manifest("0.2.0", signature);
    auto release = check_ok(updater());
    ASSERT_TRUE(release);
    auto downloaded = updater().download(*release);
    ASSERT_TRUE(std::holds_alternative<std::string>(downloaded));
    EXPECT_NE(std::get<std::string>(downloaded).find("actualización rechazada"), std::string::npos);
    EXPECT_EQ(read_text(installed), "OLD BUILD");
  }
  // Without a configured key nothing can be verified, so nothing is downloaded.
  manifest("0.2.0", signer.sign(package));
  // An empty key still lets check report the release, but download must refuse it.
  Updater keyless({server.url("/updater/update.json"), "", "0.1.0", "linux", "x86_64", "executable", installed});
  auto release = check_ok(keyless);
  ASSERT_TRUE(release);
  EXPECT_TRUE(std::holds_alternative<std::string>(keyless.download(*release)));
  EXPECT_EQ(read_text(installed), "OLD BUILD");
}

}  // namespace
