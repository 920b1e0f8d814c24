#pragma once
// Runs a call in a forked child whose writes may not take a file past limit
// bytes (the write fails as on a full disk or under a quota: SIGXFSZ is
// ignored), so the limit touches nothing of the test process itself.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace zvtest {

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

}  // namespace zvtest
