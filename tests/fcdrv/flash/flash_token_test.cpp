// Token files of the flash-update window: their two lines, their names, the
// window's edges in time, and the directory and files they are believed in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tempdir.h"
#include "zv/paths.h"
#include "flash/zv_api_flash_token.h"

namespace {

namespace fc = zv::fcdrv;
namespace fs = std::filesystem;

// The two lines are judged separately: a bad expiry still leaves the token readable, and a bad
// token keeps the expiry. 99999999999 does not fit in 32 bits and counts as no token instead of
// being cut down.
TEST(TokenFile, TwoDecimalLines) {
  EXPECT_EQ(fc::format_token_file(1700000900, 4242), "1700000900\n4242\n");
  struct Case {
    const char* text;
    std::uint64_t expiry;
    std::optional<std::int32_t> token;
  } cases[] = {
      {"1700000900\n4242\n", 1700000900, 4242},
      {"  17\n-5\n", 17, -5},
      {"soon\n12\n", 0, 12},  // an unreadable expiry closes the window
      {"17\nme\n", 17, std::nullopt},
      {"17\n99999999999\n", 17, std::nullopt},
      {"17", 17, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    fc::TokenFile f = fc::parse_token_file(c.text);
    EXPECT_EQ(f.expiry, c.expiry) << c.text;
    EXPECT_EQ(f.token, c.token) << c.text;
  }
  // A first line longer than the line buffer: its tail is read as line 2.
  std::string long_line = std::string(255, '1') + "77\n";
  // The first read takes the 255 ones, and the 77 left over is what the second read finds. The
  // expected value thus pins the length of the line buffer.
  EXPECT_EQ(fc::parse_token_file(long_line).token, 77);
}

// Slashes are dropped and dots kept, so the serial number stays a single file name and cannot lead
// out of the directory. If no character is left the name is "unknown", which serial numbers like
// "/ /" and an empty one then share.
TEST(TokenFile, NamedAfterTheSerialNumberReducedToSafeCharacters) {
  struct Case {
    std::string serial;
    std::string path;
  } cases[] = {
      {"ZV25A10001", "/var/lib/zvfu/zvfu_ZV25A10001"},
      {"../../etc/passwd", "/var/lib/zvfu/zvfu_....etcpasswd"},
      {"a b;$(x)", "/var/lib/zvfu/zvfu_abx"},
      {"/ /", "/var/lib/zvfu/zvfu_unknown"},
      {"", "/var/lib/zvfu/zvfu_unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(fc::token_file_path(c.serial.c_str(), 128), c.path) << c.serial;
  std::string serial(200, 'S');
  // The second argument bounds the serial number, not the path. The fixed part has 19 characters,
  // and with 128 more it would reach 147, which is cut to 127 and a zero.
  EXPECT_EQ(fc::token_file_path(serial.c_str(), 128).size(), 127u) << "cut to the path buffer";
  char unterminated[4] = {'A', 'B', 'C', 'D'};
  // The array has no terminating zero, so the bound of 4 is what stops the read.
  EXPECT_EQ(fc::token_file_path(unterminated, sizeof unterminated), "/var/lib/zvfu/zvfu_ABCD");
}

class TokenWindow : public testing::Test {
 protected:
  // Removes the whole directory, because the tests count on starting without it: the first checks
  // expect no window, and fut_create has to make the directory itself.
  void TearDown() override { fs::remove_all(zv::sys_path("/var/lib/zvfu")); }
  std::string path_ = fc::token_file_path("SN1", 4);
  std::string mapped() const { return zv::sys_path(path_); }
};

TEST_F(TokenWindow, OpensForNineHundredSecondsAndClosesWithItsToken) {
  const std::int64_t t0 = 1700000000;
  std::int32_t token = 0;
  EXPECT_EQ(fc::fut_exist(path_, t0), 1u) << "no file, no window";
  EXPECT_EQ(fc::fut_unexpired(path_, t0), 0u);
  EXPECT_EQ(fc::fut_clear(path_, 1), 0u) << "nothing to clear";
  ASSERT_EQ(fc::fut_create(path_, t0, 4242, token), 0u);
  EXPECT_EQ(token, 4242);
  EXPECT_EQ(zvtest::read_file(mapped()), "1700000900\n4242\n");

  // The two functions have opposite senses: fut_exist returns 0 for an open window, fut_unexpired
  // returns 1. They also differ at the edge. At exactly 900 seconds fut_exist already calls the
  // window closed while fut_unexpired still says 1, and one second later both agree. A time of -1
  // counts as closed in both.
  struct Case {
    std::int64_t at;
    std::uint32_t exist, unexpired;
  } cases[] = {{t0, 0, 1}, {t0 + 899, 0, 1}, {t0 + 900, 1, 1}, {t0 + 901, 1, 0}, {-1, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(fc::fut_exist(path_, c.at), c.exist) << c.at - t0;
    EXPECT_EQ(fc::fut_unexpired(path_, c.at), c.unexpired) << c.at - t0;
  }

  // The window can be closed only with the token it was opened with; a wrong one gives 1 and
  // leaves the file where it is.
  EXPECT_EQ(fc::fut_clear(path_, 4243), 1u) << "another token";
  EXPECT_TRUE(fs::exists(mapped()));
  EXPECT_EQ(fc::fut_clear(path_, 4242), 0u);
  EXPECT_FALSE(fs::exists(mapped()));

  // The directory made by fut_create is still there after the token file is gone. It must be open
  // to its owner alone, since the cases of the next test show other modes being refused.
  struct stat st{};
  ASSERT_EQ(lstat(zv::sys_path("/var/lib/zvfu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Has to run as root, because it gives files and directories to user 1000.
TEST_F(TokenWindow, OnlyRootsOwnDirectoryAndFilesAreBelieved) {
  const std::int64_t t0 = 1700000000;
  std::int32_t token = 0;
  const std::string dir = zv::sys_path("/var/lib/zvfu");
  const std::string elsewhere = zv::sys_path("/var/lib/elsewhere");

  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"a directory others may enter", [&] { fs::create_directories(dir); chmod(dir.c_str(), 0755); }},
      {"a directory of another user", [&] { fs::create_directories(dir); chmod(dir.c_str(), 0700); ASSERT_EQ(chown(dir.c_str(), 1000, 1000), 0); }},
      {"a link to a directory", [&] { fs::create_directories(elsewhere); chmod(elsewhere.c_str(), 0700); fs::create_directory_symlink(elsewhere, dir); }},
      {"a plain file in its place", [&] { fs::create_directories(fs::path(dir).parent_path()); zvtest::write_file(dir, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On a symbolic link remove_all takes away the link and not what it points to, so the target
    // directory needs a removal of its own.
    fs::remove_all(dir);
    fs::remove_all(elsewhere);
    c.arrange();
    EXPECT_EQ(fc::fut_create(path_, t0, 7, token), 1u);
    EXPECT_EQ(fc::fut_exist(path_, t0), 1u);
  }
  fs::remove_all(dir);
  fs::remove_all(elsewhere);

  // Files: one owned by another user, and a link planted in the directory.
  ASSERT_EQ(fc::fut_create(path_, t0, 7, token), 0u);
  ASSERT_EQ(chown(mapped().c_str(), 1000, 1000), 0);
  EXPECT_EQ(fc::fut_exist(path_, t0), 1u) << "a file root does not own";
  // The result 0 does not mean that the file is gone; it is still there and is removed by hand
  // below.
  EXPECT_EQ(fc::fut_clear(path_, 7), 0u) << "is not read, so nothing matches";
  fs::remove(mapped());
  // The target has a distant expiry and the matching token, so following the link would show an
  // open window. The refusal can therefore come only from the link itself.
  zvtest::write_file(dir + "/target", "9999999999\n7\n");
  fs::create_symlink(dir + "/target", mapped());
  EXPECT_EQ(fc::fut_exist(path_, t0), 1u) << "a link is not followed";
  EXPECT_EQ(fc::fut_create(path_, t0, 7, token), 1u);
  EXPECT_EQ(zvtest::read_file(dir + "/target"), "9999999999\n7\n") << "the link's target is not written";
}

}  // namespace
