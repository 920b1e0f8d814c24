#pragma once
// Runs a piece of a test in a child process inside a private network
// namespace with its loopback up, where it may bind privileged ports (FTP's
// 21) and meets no other test. As root the child makes the network
// namespace alone; otherwise it first makes a user namespace of its own.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace zvtest {

struct NamespaceRun {
  bool skipped = false;
  std::string message;  // why it was skipped, or what failed; empty on success
};

namespace detail {

inline bool write_text(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Returns the reason it could not, or empty.
inline std::string enter_private_network() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    write_text("/proc/self/setgroups", "deny");
    if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map the user into its namespace";
    }
  } else if (::unshare(CLONE_NEWNET) != 0) {
    return std::string("unshare: ") + std::strerror(errno);
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  if (fd >= 0) ::close(fd);
  return up ? "" : std::string("cannot bring the loopback up: ") + std::strerror(errno);
}

}  // namespace detail

// body returns empty on success, else what failed.
inline NamespaceRun in_private_network(const std::function<std::string()>& body) {
  int pipe_fd[2];
  if (::pipe(pipe_fd) != 0) return {false, "pipe failed"};
  const pid_t child = ::fork();
  if (child < 0) return {false, "fork failed"};
  if (child == 0) {
    ::close(pipe_fd[0]);
    std::string why = detail::enter_private_network();
    std::string out = why.empty() ? "R" + body() : "S" + why;
    [[maybe_unused]] ssize_t n = ::write(pipe_fd[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fd[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipe_fd[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.empty()) {
    return {false, "the namespace child ended abnormally (status " + std::to_string(status) + ")"};
  }
  return {got[0] == 'S', got.substr(1)};
}

}  // namespace zvtest
