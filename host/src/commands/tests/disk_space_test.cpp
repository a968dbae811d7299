// get_disk_space against a fake `df` placed first on the search path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands.hpp"

namespace vemra::commands {
namespace {

namespace fs = std::filesystem;

// The values get_disk_space reports for any field it cannot parse. Expecting them shows that a
// fallback happened.
constexpr std::uint64_t kTotal = kDefaultTotalBytes, kFree = kDefaultFreeBytes;

// A temporary folder holding a `df` that prints a given text, set as PATH.
class FakeDf {
 public:
  // The process id in the folder name keeps separate test processes from sharing one fake df.
  FakeDf() : dir_(fs::temp_directory_path() / ("vemra-df-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    // PATH is replaced, not prepended, so only the fake df can be found. The destructor restores
    // the old value, or an empty PATH if none was set.
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    ::setenv("PATH", dir_.c_str(), 1);
  }
  ~FakeDf() {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  void prints(const std::string& output, int status = 0) {
    std::ofstream(dir_ / "out", std::ios::binary) << output;
    // The script records its arguments one per line in args, prints the canned output, writes to
    // stderr, and exits with status.
    std::ofstream(dir_ / "df") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string() << "'\n"
                               << "/bin/cat '" << (dir_ / "out").string() << "'\necho oops >&2\nexit " << status << "\n";
    // owner_all includes the execute bit the shell needs to run the script.
    fs::permissions(dir_ / "df", fs::perms::owner_all);
  }
  // Deletes only the script, so a later call finds no df anywhere on PATH.
  void remove() { fs::remove(dir_ / "df"); }
  std::string args() const {
    std::ifstream in(dir_ / "args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path dir_;
  std::string old_path_;
};

const std::string kHead = "Filesystem     1K-blocks     Used Available Use% Mounted on\n";

TEST(DiskSpace, ParsesTheSecondLineWithFallbacksPerField) {
  struct Case {
    const char* name;
    std::string output;
    std::uint64_t total, free;
  };
  // Only the second line is parsed. It is split on whitespace, including tabs, CR and Unicode
  // spaces. Field 2 is the total and field 4 the free space, in 1K blocks, and each falls back on
  // its own. A field may have at most one leading plus. 18014398509481984 × 1024 is 2^64, which
  // overflows 64 bits, while one less gives 2^64 - 1024, which fits.
  const Case cases[] = {
      {"GNU df", kHead + "/dev/sda1      102400000 51200000  46080000  53% /\n", 102400000ull * 1024, 46080000ull * 1024},
      {"heading only", kHead, kTotal, kFree},
      {"heading without a line feed", kHead.substr(0, kHead.size() - 1), kTotal, kFree},
      {"nothing at all", "", kTotal, kFree},
      {"fewer than four fields", kHead + "/dev/sda1 1000 500\n", kTotal, kFree},
      {"fourth field not a number", kHead + "/dev/sda1 1000 500 n/a 50% /\n", 1000 * 1024, kFree},
      {"second field not a number", kHead + "/dev/sda1 - 500 300 50% /\n", kTotal, 300 * 1024},
      {"one leading plus allowed", kHead + "x +1000 0 +2000\n", 1000 * 1024, 2000 * 1024},
      {"two pluses, a lone plus", kHead + "x ++1000 0 +\n", kTotal, kFree},
      {"signs and exponents refused", kHead + "x -5 0 1e3\n", kTotal, kFree},
      {"too large once multiplied", kHead + "x 18014398509481984 0 18014398509481983\n", kTotal,
       18014398509481983ull * 1024},
      {"tabs and CRLF", "h\r\nx\t7\t\t0\t9\r\n", 7 * 1024, 9 * 1024},
      {"Unicode spaces separate fields", kHead + "x\u00a05\u20030\u30006\n", 5 * 1024, 6 * 1024},
      {"only the second line counts", kHead + "x 1 2 3\ny 4 5 6\n", 1024, 3 * 1024},
      {"empty second line", kHead + "\nx 1 2 3\n", kTotal, kFree},
  };
  // One fake is shared by all cases. prints rewrites the output before each call.
  FakeDf df;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    df.prints(c.output);
    const auto r = get_disk_space();
    // ASSERT stops on an error, so the std::get<DiskSpace> below cannot throw.
    ASSERT_TRUE(std::holds_alternative<DiskSpace>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<DiskSpace>(r).total, c.total);
    EXPECT_EQ(std::get<DiskSpace>(r).free, c.free);
  }
}

TEST(DiskSpace, RunsDfWithKilobytesForTheRootAndIgnoresItsStatus) {
  FakeDf df;
  // Exit status 1, plus the script's stderr text, must still yield the parsed values.
  df.prints(kHead + "/dev/root 2048 1 1024 50% /\n", 1);
  const auto r = get_disk_space();
  ASSERT_TRUE(std::holds_alternative<DiskSpace>(r));
  EXPECT_EQ(std::get<DiskSpace>(r).total, 2048u * 1024);
  EXPECT_EQ(std::get<DiskSpace>(r).free, 1024u * 1024);
  // df must be run as "df -k /".
  EXPECT_EQ(df.args(), "-k\n/\n");
}

TEST(DiskSpace, FailuresAreErrorTexts) {
  FakeDf df;
  df.prints(kHead + "/dev/sda1 \xff\xfe 1 2\n");
  // Output that is not valid UTF-8 fails the whole call with an error that mentions utf-8.
  const auto bad_utf8 = get_disk_space();
  ASSERT_TRUE(std::holds_alternative<std::string>(bad_utf8));
  EXPECT_NE(std::get<std::string>(bad_utf8).find("utf-8"), std::string::npos);

  for (const char* invalid : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
    // Calls the parser directly. Each malformed byte sequence after valid fields must be rejected,
    // while well-formed multi-byte characters must be accepted.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_df_output(kHead + "x 1 2 3 " + invalid))) << invalid;
  }
  EXPECT_TRUE(std::holds_alternative<DiskSpace>(parse_df_output(kHead + "x 1 2 3 \xe2\x82\xac \xf0\x9f\x98\x80")));

  df.remove();
  const auto missing = get_disk_space();
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  // With no df on PATH, the error must be exactly the system's missing-file text.
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");
}

TEST(DiskSpace, RealDfReportsTheRootVolume) {
  // Runs the system df, not the fake. The last check catches a silent fallback to the default
  // total.
  const auto r = get_disk_space();
  ASSERT_TRUE(std::holds_alternative<DiskSpace>(r)) << std::get<std::string>(r);
  const auto d = std::get<DiskSpace>(r);
  EXPECT_GT(d.total, 0u);
  EXPECT_LE(d.free, d.total);
  EXPECT_NE(d.total, kTotal) << "fell back to the default";
}

}  // namespace
}  // namespace vemra::commands
