#pragma once
// What a save is tried against to show it harms nothing: a link to another
// file, a file from an earlier save, /dev/full, and a limit on how far a file
// may grow. A save run against each must answer a failure; the link's target
// and the old file keep their bytes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tempdir.h"

namespace zvtest {

// In folder dir: someone else's file, a link to it at linked, and the file
// an earlier save left at earlier.
struct SaveTargets {
  SaveTargets(const std::string& dir, const std::string& extension)
      : victim(dir + "/victim"), linked(dir + "/linked" + extension), earlier(dir + "/earlier" + extension) {
    write_file(victim, "someone else's file");
    write_file(earlier, "an earlier save");
    EXPECT_EQ(symlink(victim.c_str(), linked.c_str()), 0);
  }
  // Both files as they were, the link still a link.
  void expect_untouched() const {
    EXPECT_EQ(read_file(victim), "someone else's file");
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(read_file(earlier), "an earlier save");
  }
  void remove() const {
    ::unlink(linked.c_str());
    ::unlink(victim.c_str());
    ::unlink(earlier.c_str());
  }
  std::string victim, linked, earlier;
};

// Runs a call in a forked child whose writes may not take a file past limit
// bytes (the write fails as on a full disk or under a quota: SIGXFSZ is
// ignored), so the limit touches nothing of the test process itself.
// The call's result from the child; -1 when the child did not end normally.
inline int with_file_size_limit(rlim_t limit, const std::function<int()>& call) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    int rc = setrlimit(RLIMIT_FSIZE, &r) == 0 ? call() : -1;
    std::fflush(nullptr);
    const bool told = write(fds[1], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc);
    _exit(told ? 0 : 1);
  }
  close(fds[1]);
  int rc = -1;
  if (child < 0 || read(fds[0], &rc, sizeof rc) != static_cast<ssize_t>(sizeof rc)) rc = -1;
  close(fds[0]);
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? rc : -1;
}

// save(path) runs the save and answers its status. limit is the file-size
// limit in bytes: below what the save writes, above what else grows on the
// way (a test clears the simulator's driver log before, in before_limit).
inline void expect_saves_harm_nothing(const TempDir& dir, const std::function<int(const std::string&)>& save,
                                      rlim_t limit, const std::function<void()>& before_limit = {}) {
  const SaveTargets files(dir.path(), ".sav");
  {
    SCOPED_TRACE("a link planted at the name");
    EXPECT_NE(save(files.linked), 0);
  }
  if (::access("/dev/full", W_OK) == 0) {
    SCOPED_TRACE("/dev/full");
    EXPECT_NE(save("/dev/full"), 0);
  }
  {
    SCOPED_TRACE("a file-size limit");
    if (before_limit) before_limit();
    EXPECT_NE(with_file_size_limit(limit, [&] { return save(files.earlier); }), 0);
  }
  files.expect_untouched();
  files.remove();
}

}  // namespace zvtest
