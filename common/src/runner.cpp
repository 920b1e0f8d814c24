#include "zv/runner.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace zv {
namespace {

// The program $ZV_SIM_COMMANDS holds under the command's base name, if any.
// Absolute names are looked up too, so a test sees "/sbin/depmod" as well.
std::string simulated_program(const std::string& program) {
  const char* dir = std::getenv("ZV_SIM_COMMANDS");
  if (dir == nullptr || *dir == '\0') return {};
  std::string base = program.substr(program.find_last_of('/') + 1);
  if (base.empty() || base == "." || base == "..") return {};
  std::string path = std::string(dir) + "/" + base;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return {};
  return path;
}

int exec_runner(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Chosen before the fork: the child only execs.
  const std::string simulated = simulated_program(argv[0]);

  int fds[2] = {-1, -1};
  if (output != nullptr && pipe2(fds, O_CLOEXEC) != 0) return -1;

  pid_t pid = fork();
  if (pid < 0) {
    if (fds[0] >= 0) {
      close(fds[0]);
      close(fds[1]);
    }
    return -1;
  }
  if (pid == 0) {
    if (output != nullptr) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
    }
    if (!simulated.empty())
      execv(simulated.c_str(), args.data());
    else if (argv[0].find('/') != std::string::npos)
      execv(args[0], args.data());
    else
      execvp(args[0], args.data());
    _exit(127);
  }
  if (output != nullptr) {
    close(fds[1]);
    char buf[4096];
    for (;;) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) {
        output->append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close(fds[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::atomic<CommandRunner> g_runner{&exec_runner};

}  // namespace

int run_command(const std::vector<std::string>& argv, std::string* output) {
  return g_runner.load()(argv, output);
}

CommandRunner set_command_runner(CommandRunner runner) {
  return g_runner.exchange(runner != nullptr ? runner : &exec_runner);
}

}  // namespace zv
