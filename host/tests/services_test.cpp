/*
 * Tests the host-side services: LocalFiles, which keeps every read, write, folder and removal
 * inside one root folder beneath the documents path, even when symbolic links are present; the
 * window-state store and how it merges flags; the URL filter for the opener; the deep-link
 * argument filter; download name cleaning; the large-stack runner for the generated context; and
 * the page configuration merged from environment and file. Each LocalFiles test places a secret
 * file outside the root and checks afterwards that its content is unchanged.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <map>

#include "app/context.hpp"
#include "app/page_config.hpp"
#include "services/local_files.hpp"
#include "services/small_services.hpp"
#include "services/window_state.hpp"
#include "test_support.hpp"

namespace vemra::assets {
// The fixture table lacks the bundle icons, which the generated-context test relies on to force a
// failure.
const AssetTable& fixture_assets() noexcept;
}

namespace {

namespace fs = std::filesystem;
using namespace vemra;
using namespace vemra::services;
using vemra::test::read_text;
using vemra::test::TempDir;
using vemra::test::write_text;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// --- Local files: everything stays inside Documents/Vemra --------------------

struct LocalFilesFixture : ::testing::Test {
  TempDir home;
  LocalFiles files{home / "Documents"};
  void SetUp() override {
    fs::create_directories(home / "Documents");
    // The secret folder sits beside Documents, so any escape from the root could reach it.
    fs::create_directories(home / "secret");
    write_text(home / "secret/passwords.txt", "hunter2");
  }
};

TEST_F(LocalFilesFixture, WritesReadsAndTestsFilesUnderTheRoot) {
  EXPECT_EQ(files.root(), home / "Documents/Vemra");
  // create_dir makes every missing level, including the root, and succeeds when the folder already
  // exists.
  EXPECT_EQ(files.create_dir("c1/projects/p1"), "");
  EXPECT_EQ(files.create_dir("c1/projects/p1"), "") << "making an existing folder is fine";
  EXPECT_EQ(std::get<bool>(files.exists("c1/projects/p1/a.jpg")), false);
  EXPECT_EQ(files.write_file("c1/projects/p1/a.jpg", bytes("v1")), "");
  EXPECT_EQ(files.write_file("c1/projects/p1/a.jpg", bytes("v2")), "") << "writing replaces";
  EXPECT_EQ(read_text(home / "Documents/Vemra/c1/projects/p1/a.jpg"), "v2");
  EXPECT_EQ(std::get<bool>(files.exists("c1/projects/p1/a.jpg")), true);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(files.read_file("c1/projects/p1/a.jpg")), bytes("v2"));
  // write_file does not create folders; the parent must already exist.
  EXPECT_NE(files.write_file("missing/a.jpg", bytes("x")), "") << "the folder must exist first";
  // Path segments are percent-encoded: the space becomes %20 and the two UTF-8 bytes of ñ become
  // %C3%B1.
  EXPECT_EQ(LocalFiles::url_for("c1/a b/ñ.jpg"), "vemra-file://local/c1/a%20b/%C3%B1.jpg");
}

TEST_F(LocalFilesFixture, RefusesPathsThatCouldLeaveTheRoot) {
  ASSERT_EQ(files.create_dir("c1"), "");
  // Refused: empty, absolute, any ".." or "." segment, an empty segment, backslashes and an
  // embedded NUL. Each operation must reject all of them.
  for (const std::string& bad : {std::string(""), std::string("/etc/passwd"), std::string("../secret/passwords.txt"),
                                 std::string("c1/../../secret/passwords.txt"), std::string("c1/.."),
                                 std::string("./c1"), std::string("c1//a"), std::string("c1\\..\\a"),
                                 std::string("c1/a\0b", 6)}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(files.resolve(bad))) << bad;
    EXPECT_NE(files.write_file(bad, bytes("x")), "") << bad;
    EXPECT_NE(files.create_dir(bad), "") << bad;
    EXPECT_TRUE(std::holds_alternative<std::string>(files.exists(bad))) << bad;
  }
  EXPECT_EQ(read_text(home / "secret/passwords.txt"), "hunter2");
}

TEST_F(LocalFilesFixture, SymbolicLinksMayNotLeadOut) {
  ASSERT_EQ(files.create_dir("c1/inside"), "");
  fs::create_directory_symlink(home / "secret", home / "Documents/Vemra/c1/out");
  fs::create_symlink(home / "secret/passwords.txt", home / "Documents/Vemra/c1/leak.txt");
  fs::create_directory_symlink(home / "Documents/Vemra/c1/inside", home / "Documents/Vemra/c1/alias");

  // Links that point out of the root are refused for writing, reading, creating and testing,
  // whether they are file or folder links.
  EXPECT_NE(files.write_file("c1/out/passwords.txt", bytes("owned")), "");
  EXPECT_NE(files.write_file("c1/leak.txt", bytes("owned")), "");
  EXPECT_NE(files.create_dir("c1/out/new"), "");
  EXPECT_TRUE(std::holds_alternative<std::string>(files.read_file("c1/leak.txt")));
  EXPECT_TRUE(std::holds_alternative<std::string>(files.exists("c1/out/passwords.txt")));
  EXPECT_EQ(read_text(home / "secret/passwords.txt"), "hunter2");
  EXPECT_FALSE(fs::exists(home / "secret/new"));

  // A link that stays inside is followed.
  EXPECT_EQ(files.write_file("c1/alias/a.png", bytes("ok")), "");
  EXPECT_EQ(read_text(home / "Documents/Vemra/c1/inside/a.png"), "ok");

  // The root itself may live elsewhere (a linked Documents folder).
  TempDir other;
  fs::create_directories(other / "real-docs");
  fs::create_directory_symlink(other / "real-docs", home / "LinkedDocs");
  LocalFiles linked(home / "LinkedDocs");
  ASSERT_EQ(linked.create_dir("k"), "");
  EXPECT_EQ(linked.write_file("k/f.txt", bytes("yes")), "");
  EXPECT_EQ(read_text(other / "real-docs/Vemra/k/f.txt"), "yes");
}

TEST_F(LocalFilesFixture, RemovesTheCopiesOfAKeyAndNothingElse) {
  ASSERT_EQ(files.create_dir("c1/p/brief"), "");
  const fs::path dir = home / "Documents/Vemra/c1/p/brief";
  // Only files named after the key's stem, with a single extension or none, count as copies; k.dir
  // is a folder and k.png a link.
  for (const char* name : {"k.jpg", "k.webp", "k", "k2.jpg", "kk.png", "k.jpg.bak", "other.png"})
    write_text(dir / name, "x");
  fs::create_directory(dir / "k.dir");
  fs::create_symlink(home / "secret/passwords.txt", dir / "k.png");

  EXPECT_EQ(files.remove_copies("c1/p/brief/k.webp"), "");
  // symlink_status is used because exists would follow the removed link to the secret file, which
  // still exists.
  for (const char* gone : {"k.jpg", "k.webp", "k", "k.png"}) EXPECT_FALSE(fs::exists(fs::symlink_status(dir / gone))) << gone;
  for (const char* kept : {"k2.jpg", "kk.png", "k.jpg.bak", "other.png", "k.dir"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  EXPECT_EQ(read_text(home / "secret/passwords.txt"), "hunter2") << "a link goes, not its target";
  // A folder that does not exist means there is nothing to remove, and that is a success.
  EXPECT_EQ(files.remove_copies("c1/never/made/k.webp"), "") << "no folder, nothing to remove";
}

TEST_F(LocalFilesFixture, RemovingCopiesStaysInsideTheRoot) {
  ASSERT_EQ(files.create_dir("c1"), "");
  write_text(home / "secret/x.png", "keep");
  write_text(home / "Documents/x.png", "keep");
  fs::create_directory_symlink(home / "secret", home / "Documents/Vemra/c1/out");
  // Besides the escaping paths, a name with an empty stem (".png") and a path through a link that
  // points outside are refused.
  for (const std::string& bad : {std::string(""), std::string("/secret/x.png"), std::string("../secret/x.png"),
                                 std::string("../x.png"), std::string("c1/../../secret/x.png"),
                                 std::string("c1\\..\\x.png"), std::string("c1/out/x.png"), std::string("c1/.png"),
                                 std::string("c1/x\0.png", 9)}) {
    EXPECT_NE(files.remove_copies(bad), "") << bad;
  }
  EXPECT_EQ(read_text(home / "secret/x.png"), "keep");
  EXPECT_EQ(read_text(home / "Documents/x.png"), "keep");
  EXPECT_EQ(read_text(home / "secret/passwords.txt"), "hunter2");
}

// --- Window state --------------------------------------------------------------

TEST(WindowStateStore, RoundTripsAllSixKindsThroughItsFile) {
  TempDir dir;
  const fs::path file = dir / "cfg/.window-state.json";
  WindowStateStore store(file);
  // A missing file loads as an empty store with no error.
  EXPECT_EQ(store.load(), "") << "a missing file is an empty store";
  EXPECT_FALSE(store.get("main"));
  store.put("main", {1280, 720, -20, 35, true, true, false, true}, kStateAll);
  ASSERT_EQ(store.save(), "");

  WindowStateStore again(file);
  ASSERT_EQ(again.load(), "");
  const auto s = again.get("main");
  ASSERT_TRUE(s);
  EXPECT_EQ(std::tie(s->width, s->height, s->x, s->y), std::make_tuple(1280, 720, -20, 35));
  EXPECT_EQ(std::tie(s->maximized, s->visible, s->decorated, s->fullscreen), std::make_tuple(true, true, false, true));

  // Only the kinds named by the flags change.
  again.put("main", {1000, 650, 5, 6, false, false, true, false}, kStateSize | kStateMaximized);
  const auto merged = again.get("main");
  EXPECT_EQ(std::tie(merged->width, merged->height, merged->x, merged->maximized, merged->fullscreen),
            std::make_tuple(1000, 650, -20, false, true));
}

TEST(WindowStateStore, UnreadableFileStartsEmptyWithAReason) {
  TempDir dir;
  write_text(dir / "state.json", "{not json");
  WindowStateStore store(dir / "state.json");
  // Text that is not JSON gives a reason and leaves the store empty.
  EXPECT_NE(store.load(), "");
  EXPECT_FALSE(store.get("main"));
  write_text(dir / "state.json", R"({"main":{"width":"wide","height":700,"x":1e99}})");
  EXPECT_EQ(store.load(), "");
  EXPECT_EQ(store.get("main")->height, 700);
  // A mistyped width keeps its default of 0 while a valid height loads; an out-of-range x does not
  // stop the load.
  EXPECT_EQ(store.get("main")->width, 0) << "mistyped values keep their defaults";
}

// --- Small helpers ---------------------------------------------------------------

TEST(Opener, AcceptsOnlyWebMailAndPhoneLinks) {
  for (const char* ok : {"http://a.b", "https://accounts.example.com/o?x=1", "HTTPS://A.B", "mailto:x@y.z", "tel:+34600"})
    EXPECT_TRUE(opener_url_allowed(ok)) << ok;
  for (const char* no : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://a", "https://", "vemra://x",
                         " https://a.b", "smb://host/share"})
    EXPECT_FALSE(opener_url_allowed(no)) << no;
}

TEST(DeepLinks, OnlyArgumentsOfTheSchemeCount) {
  const std::vector<std::string> args = {"--gapplication-service", "vemra://auth#access_token=a", "VEMRA://x",
                                         "https://vemra.app", "vemra-app://localhost/"};
  // Scheme matching ignores case; a longer scheme that only starts with the same letters does not
  // count.
  EXPECT_EQ(deep_link_urls(args, "vemra"), (std::vector<std::string>{"vemra://auth#access_token=a", "VEMRA://x"}));
}

TEST(Downloads, NamesAreSanitisedAndNeverOverwrite) {
  const std::pair<std::string, std::string> cases[] = {
      {"informe.pdf", "informe.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\x\\muro.docx", "muro.docx"},
      {"a\nb\tc.txt", "a_b_c.txt"},
      {"¿qué?.md", "¿qué_.md"},
      {"...", "descarga"},
      {"", "descarga"},
      {std::string("bad\xff.txt"), "bad_.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_download_name(in), out) << in;
  const std::string long_name = std::string(300, 'a') + ".docx";
  const std::string cut = sanitize_download_name(long_name);
  // Names are cut to 200 bytes while the extension is kept.
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with(".docx"));

  TempDir dir;
  EXPECT_EQ(unique_download_path(dir.path(), "muro.docx"), dir / "muro.docx");
  write_text(dir / "muro.docx", "1");
  write_text(dir / "muro (1).docx", "2");
  // Adds " (n)" before the extension with the first free n: both muro.docx and "muro (1).docx"
  // exist, so the answer is "muro (2).docx".
  EXPECT_EQ(unique_download_path(dir.path(), "muro.docx"), dir / "muro (2).docx");
}

// --- Generated context on its large-stack thread --------------------------------

std::string captured(const std::function<void()>& build, int& status) {
  // The runner's error stream goes to a temporary file so its text can be read back after the run.
  std::FILE* err = std::tmpfile();
  status = app::run_with_large_stack(build, err);
  std::rewind(err);
  std::string text;
  for (int c; (c = std::fgetc(err)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(err);
  return text;
}

TEST(GeneratedContext, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  int status = -1;
  const std::string err = captured(
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
      },
      status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  // 8u << 20 is 8388608 bytes, the minimum stack size the build thread must have.
  EXPECT_GE(stack, 8u << 20);
}

TEST(GeneratedContext, FailureIsOneLineOnStandardErrorAndStatus101) {
  int status = -1;
  const std::string err = captured([] { throw std::runtime_error("falta el icono\n/32x32.png"); }, status);
  // An exception in the build gives status 101 and a single line naming the generated context.
  EXPECT_EQ(status, 101);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_NE(err.find("contexto generado"), std::string::npos);
  // The newline inside the exception's message is turned into a space, which keeps the output on
  // one line.
  EXPECT_NE(err.find("falta el icono /32x32.png"), std::string::npos);  // the reason's own line break flattened

  // A table without the bundle icons cannot make a context.
  EXPECT_THROW(app::build_generated_context(assets::fixture_assets(), assets::fixture_assets()), std::runtime_error);
}

}  // namespace

// --- The interface's start-time configuration -------------------------------

namespace {

TEST(PageConfig, EnvironmentOverFileOverNothing) {
  vemra::test::TempDir dir;
  vemra::test::write_text(dir / "config.json",
                          R"({"backendUrl":"https://file.example","publishableKey":"file-key",)"
                          R"("helpUrl":"","unknown":"x","webUrl":7})");
  // The empty storage variable must drop out like a missing one.
  std::map<std::string, std::string> env{{"VEMRA_BACKEND_URL", "https://env.example"},
                                         {"VEMRA_STORAGE_PUBLIC_BASE", ""}};
  auto getenv = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  struct Case {
    std::filesystem::path file;
    bool with_env;
    nlohmann::json expected;
  } cases[] = {
      // The environment wins; the file fills the rest; empty, unknown and non-text values drop out.
      {dir / "config.json", true, {{"backendUrl", "https://env.example"}, {"publishableKey", "file-key"}}},
      {dir / "config.json", false, {{"backendUrl", "https://file.example"}, {"publishableKey", "file-key"}}},
      {dir / "missing.json", true, {{"backendUrl", "https://env.example"}}},
      {dir / "missing.json", false, nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    // A default-constructed Getenv stands for no environment at all.
    auto got = vemra::app::page_config(c.file, c.with_env ? vemra::app::Getenv(getenv) : vemra::app::Getenv());
    EXPECT_EQ(got, c.expected) << c.file << " env=" << c.with_env;
  }
  vemra::test::write_text(dir / "broken.json", "{not json");
  // A file that is not JSON yields an empty configuration rather than an error.
  EXPECT_EQ(vemra::app::page_config(dir / "broken.json", {}), nlohmann::json::object());
}

TEST(PageConfig, ScriptDefinesAFrozenValueEvenForAwkwardText) {
  auto script = vemra::app::page_config_script({{"publishableKey", "a'b\"</script>\u2028"}});
  // The configuration is defined on window as a frozen value, which is why the script must begin
  // with exactly this text.
  EXPECT_EQ(script.rfind("Object.defineProperty(window,'__VEMRA_CONFIG__',{value:Object.freeze({", 0), 0u);
  // The text stays inside a JSON string: quotes escaped, no raw line separator.
  EXPECT_NE(script.find(R"(a'b\")"), std::string::npos);
  // U+2028 must not appear raw in the script; the double quote is escaped, so the text cannot end
  // the JSON string early.
  EXPECT_EQ(script.find("\u2028"), std::string::npos);
}

}  // namespace
