/*
 * Checks the file helpers against real files: whole replacement, append, bounded reads and the
 * wiping of secrets. The fixture makes a fresh directory under /tmp before each test and removes
 * it afterwards. A test lays out its files with put, calls into zv, then looks at the outcome
 * through slurp and entries, where a count above the expected one means a temporary file was left.
 * The wipe test touches no files and stands outside the fixture.
 */
#include "zv/safefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "zv/secret.h"

namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zv-safefile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const char* name) const { return dir_ + "/" + name; }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // ls -A leaves out . and .. but counts hidden names, so a dot-named temporary file shows too.
  // The redirection makes .count in the same directory, hence the grep that drops it; the file
  // stays there and the next call overwrites it.
  int entries() const {
    std::string out = dir_ + "/.count";
    std::system(("ls -A '" + dir_ + "' | grep -v '^.count$' | wc -l > '" + out + "'").c_str());
    return std::atoi(slurp(out).c_str());
  }

  std::string dir_;
};

// What stands at the target decides whether a write may happen at all; a
// refused write leaves whatever stood there as it was.
TEST_F(SafeFileTest, TargetsThatAreNotPlainFilesAreRefusedUntouched) {
  put(path("victim"), "keep me");
  ASSERT_EQ(symlink(path("victim").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
  struct Case {
    const char* name;
    zv::FileStatus want;
  } cases[] = {
      {"link", zv::FileStatus::link},
      {"fifo", zv::FileStatus::not_regular},
      {"dir", zv::FileStatus::not_regular},
      {"missing-dir/file", zv::FileStatus::bad_path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zv::write_file(path(c.name).c_str(), "new"), c.want);
  }
  EXPECT_EQ(zv::write_file("", "new"), zv::FileStatus::bad_path);
  EXPECT_EQ(slurp(path("victim")), "keep me");
  // victim, link, fifo and dir make the four; missing-dir must not have been made on the way to
  // the refusal.
  EXPECT_EQ(entries(), 4);  // no temporary file left behind
}

TEST_F(SafeFileTest, ReplacesWholeWithTheGivenModeNotTheOldOnes) {
  std::string p = path("chap.xml");
  put(p, "old content that is longer than the new one");
  ASSERT_EQ(chmod(p.c_str(), 0644), 0);
  ASSERT_EQ(zv::write_file(p.c_str(), "secret", 0600), zv::FileStatus::ok);
  EXPECT_EQ(slurp(p), "secret");
  struct stat st{};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(entries(), 1);
}

// A write that fails part-way (disk full, a size limit) leaves the old file.
TEST_F(SafeFileTest, FailedWriteKeepsTheOldFile) {
  std::string p = path("backup");
  std::string old(8192, 'o');
  put(p, old);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
  // write fail with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // Only the soft limit drops, so it can go back up without privileges. The old 8192 bytes were
  // written before; of the new 65536 no more than 4096 fit.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(65536, 'n');
  zv::FileStatus s = zv::write_file(p.c_str(), big);
  // The limit holds for the whole process and for the shell that entries starts, so it is lifted
  // before the checks.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(s, zv::FileStatus::write_failed);
  EXPECT_EQ(slurp(p), old);
  EXPECT_EQ(entries(), 1);

  if (access("/dev/full", W_OK) == 0) {
    // /dev/full itself is refused as a target: it is not a regular file.
    EXPECT_EQ(zv::write_file("/dev/full", "x"), zv::FileStatus::not_regular);
  }
}

TEST_F(SafeFileTest, WriterDiscardedWithoutCommitLeavesNothing) {
  std::string p = path("f");
  put(p, "before");
  {
    zv::SafeWriter w;
    ASSERT_EQ(w.open(p.c_str()), zv::FileStatus::ok);
    w.printf("%s", "after");
  }
  EXPECT_EQ(slurp(p), "before");
  EXPECT_EQ(entries(), 1);
}

TEST_F(SafeFileTest, AppendRefusesLinksAndFifosAndAppends) {
  put(path("victim"), "v");
  ASSERT_EQ(symlink(path("victim").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  zv::FileStatus why = zv::FileStatus::ok;
  EXPECT_EQ(zv::fopen_append(path("link").c_str(), 0644, &why), nullptr);
  EXPECT_EQ(why, zv::FileStatus::link);
  // An ordinary open for writing would block on a fifo without a reader, so the refusal also shows
  // that the call does not wait.
  EXPECT_EQ(zv::fopen_append(path("fifo").c_str(), 0644, &why), nullptr);
  EXPECT_EQ(why, zv::FileStatus::not_regular);
  EXPECT_EQ(slurp(path("victim")), "v");

  for (const char* row : {"a\n", "b\n"}) {
    std::FILE* f = zv::fopen_append(path("log.csv").c_str(), 0644, &why);
    ASSERT_NE(f, nullptr);
    std::fputs(row, f);
    std::fclose(f);
  }
  EXPECT_EQ(slurp(path("log.csv")), "a\nb\n");
}

TEST_F(SafeFileTest, ReadsAreBoundedAndRefuseWhatIsNotAFile) {
  put(path("small"), "0123456789");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  std::string text;
  EXPECT_EQ(zv::read_file(path("small").c_str(), 10, text), zv::FileStatus::ok);
  EXPECT_EQ(text, "0123456789");
  // The limit is inclusive: ten bytes pass at 10 and not at 9. On refusal the ten bytes text still
  // held are cleared.
  EXPECT_EQ(zv::read_file(path("small").c_str(), 9, text), zv::FileStatus::too_large);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(zv::read_file(path("fifo").c_str(), 10, text), zv::FileStatus::not_regular);
  EXPECT_EQ(zv::read_file("/dev/zero", 1 << 20, text), zv::FileStatus::not_regular);
  EXPECT_EQ(zv::read_file(path("absent").c_str(), 10, text), zv::FileStatus::open_failed);
  // A link to a file is read: only writes must not follow one.
  ASSERT_EQ(symlink(path("small").c_str(), path("link").c_str()), 0);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(zv::read_file(path("link").c_str(), 64, bytes), zv::FileStatus::ok);
  EXPECT_EQ(bytes.size(), 10u);
}

TEST(SecretWipe, ClearsEveryByteOfTheSecret) {
  char buf[] = "hunter2";
  zv::wipe_text(buf);
  for (char c : buf) EXPECT_EQ(c, '\0');

  std::string s = "a secret longer than the small-string buffer";
  // Taken before the wipe, so that the loop can look at the old storage, up to the capacity and
  // not just the size; wipe has to keep that allocation.
  const char* data = s.data();
  std::size_t cap = s.capacity();
  zv::wipe(s);
  EXPECT_TRUE(s.empty());
  for (std::size_t i = 0; i < cap; ++i) EXPECT_EQ(data[i], '\0') << i;

  zv::SecretBuffer<16> sb;
  std::snprintf(sb.text, sizeof sb.text, "pw");
  zv::wipe_free(nullptr, 8);  // null is allowed
}

}  // namespace
