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

// Starts argv with standard output on out and standard error on err where
// they are not -1; the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, int out, int err) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Chosen before the fork: the child only execs.
  const std::string simulated = simulated_program(argv[0]);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (out >= 0) dup2(out, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  if (!simulated.empty())
    execv(simulated.c_str(), args.data());
  else if (argv[0].find('/') != std::string::npos)
    execv(args[0], args.data());
  else
    execvp(args[0], args.data());
  _exit(127);
}

// Hands what fd holds to sink until its end; false once sink refuses a piece.
bool drain(int fd, const OutputSink& sink) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      if (!sink(buf, static_cast<std::size_t>(n))) return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return true;
    }
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Without a sink the program writes where this process does; with one its
// standard output goes to sink, and standard error along with it when
// keep_errors, else nowhere.
int run_piped(const std::vector<std::string>& argv, const OutputSink* sink, bool keep_errors) {
  if (argv.empty() || argv[0].empty()) return -1;
  int fds[2] = {-1, -1};
  if (sink != nullptr && pipe2(fds, O_CLOEXEC) != 0) return -1;
  const int null = sink != nullptr && !keep_errors ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  const pid_t pid = spawn(argv, fds[1], keep_errors ? fds[1] : null);
  if (null >= 0) close(null);
  if (fds[1] >= 0) close(fds[1]);
  if (pid < 0) {
    if (fds[0] >= 0) close(fds[0]);
    return -1;
  }
  bool taken = true;
  if (sink != nullptr) {
    taken = drain(fds[0], *sink);
    // A refused piece ends the reading: the program ends on its closed pipe.
    close(fds[0]);
  }
  const int status = wait_for(pid);
  return taken ? status : -2;
}

int exec_runner(const std::vector<std::string>& argv, std::string* output) {
  if (output == nullptr) return run_piped(argv, nullptr, true);
  const OutputSink append = [output](const char* data, std::size_t size) {
    output->append(data, size);
    return true;
  };
  return run_piped(argv, &append, true);
}

std::atomic<CommandRunner> g_runner{&exec_runner};

}  // namespace

int run_command(const std::vector<std::string>& argv, std::string* output) {
  return g_runner.load()(argv, output);
}

int run_command_each(const std::vector<std::string>& argv, const OutputSink& sink) {
  return run_piped(argv, &sink, false);
}

CommandRunner set_command_runner(CommandRunner runner) {
  return g_runner.exchange(runner != nullptr ? runner : &exec_runner);
}

}  // namespace zv
