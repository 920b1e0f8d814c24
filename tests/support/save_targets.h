#pragma once
// The places a save must leave as they were: a symbolic link planted at the
// file's name, /dev/full, and a file-size limit below what the save writes
// (SIGXFSZ ignored, as a shell may leave it). A save run against each must
// answer a failure; the link's target and the old file keep their bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "tempdir.h"

namespace zvtest {

// save(path) runs the save and answers its status. limit is the file-size
// limit in bytes: below what the save writes, above what else grows on the
// way (a test clears the simulator's driver log before, in before_limit).
inline void expect_saves_harm_nothing(const TempDir& dir, const std::function<int(const std::string&)>& save,
                                      rlim_t limit, const std::function<void()>& before_limit = {}) {
  {
    SCOPED_TRACE("a link planted at the name");
    const std::string victim = dir.file("victim"), link = dir.file("link");
    write_file(victim, "not to be overwritten");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_NE(save(link), 0);
    EXPECT_EQ(read_file(victim), "not to be overwritten");
    struct stat st {};
    EXPECT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ::unlink(link.c_str());
    ::unlink(victim.c_str());
  }
  if (::access("/dev/full", W_OK) == 0) {
    SCOPED_TRACE("/dev/full");
    EXPECT_NE(save("/dev/full"), 0);
  }
  {
    SCOPED_TRACE("a file-size limit");
    const std::string old = dir.file("old");
    const std::string before(32768, 'o');
    write_file(old, before);
    if (before_limit) before_limit();
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = save(old);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_NE(status, 0);
    EXPECT_EQ(read_file(old), before) << "the old file intact";
    ::unlink(old.c_str());
  }
}

}  // namespace zvtest
