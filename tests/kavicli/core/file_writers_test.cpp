// Every way the engine writes a file on a path a user names or a well-known
// path, run against what may stand at that path: a planted symbolic link, a
// FIFO, a file of another user, and a disk that fills part-way. The link's
// target and the old file stay as they were, and the write reports failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/coreutil_flash.h"
#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/prefs.h"
#include "tempdir.h"

namespace {

struct Writer {
  const char* name;
  // Writes at least a few kilobytes to path; true when it reported success.
  std::function<bool(const std::string& dir, const std::string& path)> write;
  bool replaces;  // a whole-file replacement (else an appending log)
  bool may_hold_secret;  // then a file another user placed is replaced by a private one
};

std::string big_text() { return std::string(64 * 1024, 'n'); }

std::vector<Writer> writers() {
  return {
      {"preference value",
       [](const std::string&, const std::string& p) {
         return TCLIPrefSetProperty(p.c_str(), "some.key", big_text().c_str(), 1) == 0;
       },
       true, true},
      {"file copy",
       [](const std::string& dir, const std::string& p) {
         return CoreCopyFile((dir + "/source").c_str(), p.c_str()) == 0;
       },
       true, false},
      {"log file",
       [](const std::string&, const std::string& p) {
         char saved[sizeof g_LogFileName];
         std::memcpy(saved, g_LogFileName, sizeof saved);
         std::snprintf(g_LogFileName, sizeof g_LogFileName, "%s", p.c_str());
         const bool ok = TCLIInitializeLogFile("a+") == 0;
         TCLIUnInitializeLogFile();
         std::memcpy(g_LogFileName, saved, sizeof saved);
         return ok;
       },
       false, false},
      {"emptied log file",
       [](const std::string&, const std::string& p) {
         std::FILE* f = zvcore::open_log(p.c_str(), "w");
         if (f == nullptr) return false;
         std::fputs("fresh\n", f);
         return std::fclose(f) == 0;
       },
       false, false},
  };
}

class FileWriters : public ::testing::Test {
 protected:
  void SetUp() override { zvtest::write_file(file("source"), big_text()); }
  std::string file(const char* name) const { return dir_.file(name); }
  zvtest::TempDir dir_{"writers"};
};

TEST_F(FileWriters, APlantedLinkOrFifoIsRefusedAndItsTargetKept) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    zvtest::write_file(file("victim"), "keep me");
    unlink(file("link").c_str());
    ASSERT_EQ(symlink(file("victim").c_str(), file("link").c_str()), 0);
    EXPECT_FALSE(w.write(dir_.path(), file("link")));
    EXPECT_EQ(zvtest::read_file(file("victim")), "keep me");
    struct stat st{};
    ASSERT_EQ(lstat(file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself is not replaced either";

    unlink(file("fifo").c_str());
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(w.write(dir_.path(), file("fifo"))) << "refused without waiting for a reader";
  }
}

// A disk that fills part-way (a file size limit here) leaves the old file.
TEST_F(FileWriters, AFailedWriteKeepsTheOldFile) {
  std::signal(SIGXFSZ, SIG_IGN);
  for (const Writer& w : writers()) {
    if (!w.replaces) continue;
    SCOPED_TRACE(w.name);
    const std::string old = "some.key=old\n" + std::string(100, 'o') + "\n";
    zvtest::write_file(file("target"), old);
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = w.write(dir_.path(), file("target"));
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_EQ(zvtest::read_file(file("target")), old);
  }
}

// A file another user placed at the path is replaced by one of ours, private
// where the content may hold a secret: that user cannot read what we wrote.
TEST_F(FileWriters, AFileOfAnotherUserIsReplacedNotWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to give a file away";
  for (const Writer& w : writers()) {
    if (!w.replaces) continue;
    SCOPED_TRACE(w.name);
    zvtest::write_file(file("theirs"), "some.key=old\n");
    ASSERT_EQ(chown(file("theirs").c_str(), 4242, 4242), 0);
    ASSERT_EQ(chmod(file("theirs").c_str(), 0666), 0);
    ASSERT_TRUE(w.write(dir_.path(), file("theirs")));
    struct stat st{};
    ASSERT_EQ(stat(file("theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & (w.may_hold_secret ? 0066 : 0022), 0u);
  }
}

// The file holding the password hash is never readable by others, whatever
// mode it had; the group an administrator gave it keeps its read.
TEST_F(FileWriters, TheAgentFileIsNeverReadableByOthers) {
  char saved[sizeof g_configurationFileName];
  std::memcpy(saved, g_configurationFileName, sizeof saved);
  std::snprintf(g_configurationFileName, sizeof g_configurationFileName, "%s", file("agent.properties").c_str());
  zvtest::write_file(file("agent.properties"), "a=1\n");
  ASSERT_EQ(chmod(file("agent.properties").c_str(), 0644), 0);
  const int rc = TCLIPrefSetProperty(g_configurationFileName, "node.hash", "$6$salt$hash", 1);
  std::memcpy(g_configurationFileName, saved, sizeof saved);
  ASSERT_EQ(rc, 0);
  struct stat st{};
  ASSERT_EQ(stat(file("agent.properties").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(zvtest::read_file(file("agent.properties")), "a=1\nnode.hash=$6$salt$hash\n");
}

}  // namespace
