#pragma once
// What may stand at the path a command writes its file to: a symbolic link,
// a device, a file the write cannot finish (a file-size limit), a file of
// another user. The command must replace a file whole or leave it as it was.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "tempdir.h"

namespace unsafe_targets {

// The command's results: `refused` when nothing could be made at the path,
// `cut` when a write failed.
struct Results {
  int refused;
  int cut;
};

// The file-size limit the command runs under: less than the whole file it
// writes, more than what else it writes meanwhile (after `prepare`, which may
// empty such files).
struct SizeLimit {
  rlim_t bytes = 4096;
  std::function<void()> prepare = [] {};
};

inline int entries(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

// Runs `write` (which writes its file at the path given and answers the
// command's result) against each of the four and checks what it left: a link
// and what it names untouched, the old file whole after a cut write, nothing
// beside them; another user's file replaced by one of ours with `mode`.
// `whole` judges a written file's content.
inline void expect_whole_or_untouched(const std::function<int(const std::string&)>& write, Results rc, unsigned mode,
                                      const std::function<bool(const std::string&)>& whole,
                                      const SizeLimit& limit = {}) {
  const std::string kOld = "an earlier file, to be kept whole\n";
  {
    SCOPED_TRACE("a symbolic link");
    zvtest::TempDir dir("unsafe");
    const std::string victim = dir.file("victim"), path = dir.file("out");
    zvtest::write_file(victim, kOld);
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    EXPECT_EQ(write(path), rc.refused);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(zvtest::read_file(victim), kOld);
    EXPECT_EQ(entries(dir.path()), 2);
  }
  if (::access("/dev/full", W_OK) == 0) {
    SCOPED_TRACE("a device");
    EXPECT_EQ(write("/dev/full"), rc.refused);
  }
  {
    SCOPED_TRACE("a file-size limit");
    zvtest::TempDir dir("unsafe");
    const std::string path = dir.file("out");
    zvtest::write_file(path, kOld);
    limit.prepare();
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = limit.bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int got = write(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(got, rc.cut);
    EXPECT_EQ(zvtest::read_file(path), kOld);
    EXPECT_EQ(entries(dir.path()), 1);
  }
  {
    SCOPED_TRACE("another user's file");
    zvtest::TempDir dir("unsafe");
    const std::string path = dir.file("out");
    zvtest::write_file(path, kOld);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Tests run as root; elsewhere the file stays ours and the mode is checked.
    if (::geteuid() == 0) ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    EXPECT_EQ(write(path), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_TRUE(whole(zvtest::read_file(path)));
    EXPECT_EQ(entries(dir.path()), 1);
  }
}

}  // namespace unsafe_targets
