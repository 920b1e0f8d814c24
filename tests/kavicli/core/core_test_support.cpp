/*
 * Gives the core tests a controlled surrounding: a file tree below the ZV_SYSROOT directory, a
 * simulated host, a child process with collected output and a thread parked on a condition
 * variable. The host is switched through an environment variable, and zvsim::current_host() is
 * called after each change so that the new setting takes effect.
 */
#include "core_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tempdir.h"
#include "zvsim/host.h"

namespace coretest {

std::string under_root(const std::string& builtin) {
  const char* root = std::getenv("ZV_SYSROOT");
  return std::string(root != nullptr ? root : "") + builtin;
}

void write_root_file(const std::string& builtin, const std::string& content) {
  zvtest::write_file(under_root(builtin), content);
}

std::string read_root_file(const std::string& builtin) { return zvtest::read_file(under_root(builtin)); }

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

namespace {

std::string describe(const std::string& path, const nlohmann::json& identity) {
  zvsim::fixtures::HostDescription d;
  if (!identity.empty()) d.set("identity", identity);
  return d.write(path);
}

}  // namespace

SimulatedHost::SimulatedHost(const std::string& path, const nlohmann::json& identity) {
  env_.emplace("ZV_SIM_HOST", describe(path, identity));
  zvsim::current_host();
}

SimulatedHost::~SimulatedHost() {
  // The variable goes back first, because the call after it has to see the earlier setting.
  env_.reset();
  zvsim::current_host();
}

ChildResult run_in_child(const std::function<int()>& fn) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  // Text still buffered at the fork would be copied into the child and written a second time, into
  // the pipe.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    int code = fn();
    // _exit does not flush the stdio buffers, so the child's last output would be lost without
    // this.
    std::fflush(nullptr);
    _exit(code);
  }
  // While the parent holds a write end, read() would not report the end of the pipe. Reading comes
  // before waitpid, as a child blocked on a full pipe could not exit.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

void ConditionWaiter::start() {
  pthread_create(&thread_, nullptr, run, this);
  for (bool ready = false; !ready; sched_yield()) {
    pthread_mutex_lock(mutex_);
    ready = ready_;
    pthread_mutex_unlock(mutex_);
  }
}

bool ConditionWaiter::join() {
  pthread_join(thread_, nullptr);
  return woken_;
}

void* ConditionWaiter::run(void* self) {
  auto* w = static_cast<ConditionWaiter*>(self);
  pthread_mutex_lock(w->mutex_);
  w->ready_ = true;  // the mutex is released only once the thread waits
  pthread_cond_wait(w->cond_, w->mutex_);
  w->woken_ = true;
  pthread_mutex_unlock(w->mutex_);
  return nullptr;
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime work out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace coretest
