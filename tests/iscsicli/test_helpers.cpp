// The helpers the iSCSI command-line tests share.
#include "peers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tcixtest {

// Puts the global trace state back to its start, collects what a callback prints on both streams,
// and runs a callback in a forked child whose returned string comes back through a pipe.
std::string itcli_path = ".";
int interactive = 0;

void reset_trace() {
  trace_init_glob_vars();
  cfg_init_trace_cfg_values();
}

Output capture(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  std::fflush(stdout);
  std::fflush(stderr);
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

std::string in_child(const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "child failed";
  // Flushed before the fork, so the child does not inherit unwritten output that it could print
  // again.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string r = fn();
    ssize_t w = write(fds[1], r.data(), r.size());
    _exit(w == static_cast<ssize_t>(r.size()) ? 0 : 1);
  }
  // The parent's write end must go, or read never sees end of file and the loop hangs.
  close(fds[1]);
  std::string r;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? r : "child failed";
}

}  // namespace tcixtest
