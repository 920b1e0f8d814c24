#pragma once
// What an outside command-line program does after loading the main library,
// in a child forked from the test with the library loaded once: the words as
// writable copies after the program's name, standard output and error
// collected, the library's result as the exit status (the child ends through
// exit, as the program's main returns). So each command line still starts
// from a fresh process without paying for a program start (under the 32-bit
// emulator most of a run's time).
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zvtest {

// Runs one command line through library's entry as program does; appends
// what it prints to out and answers its exit status (-1 when it could not
// run). With result, the entry's result as it returned it (an exit status
// keeps its low byte only), or -1 when the child said none. The library is
// loaded once per test program.
// With meanwhile, that is called with the child's id once it runs, before
// its output is read (a test sends it a signal at a moment it waits for).
// With quick, the child ends through _exit once its output is flushed: no
// leak check and no destructors of the loaded library, which cost a checker
// running hundreds of lines most of each run.
inline int run_library_entry(const std::string& library, const std::string& program,
                             const std::vector<std::string>& words, std::string* out, int* result = nullptr,
                             const std::function<void(pid_t)>& meanwhile = nullptr, bool quick = false) {
  using RunCommandLine = int (*)(int, char**);
  static void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  static auto run = handle != nullptr ? reinterpret_cast<RunCommandLine>(dlsym(handle, "RunFCCommandLine")) : nullptr;
  if (result != nullptr) *result = -1;
  if (run == nullptr) {
    ADD_FAILURE() << "the main library or its entry did not load: " << dlerror();
    return -1;
  }
  int fds[2], said[2];
  if (pipe(fds) != 0) return -1;
  if (pipe(said) != 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  // Nothing buffered here may come out a second time through the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    close(said[0]);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    std::vector<std::string> copies{program};
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> vector;
    for (std::string& w : copies) vector.push_back(w.data());
    vector.push_back(nullptr);
    const int rc = run(static_cast<int>(copies.size()), vector.data());
    std::fflush(stdout);
    std::fflush(stderr);
    if (write(said[1], &rc, sizeof rc) != static_cast<ssize_t>(sizeof rc)) {
      // The parent's result stays -1; the exit status still tells.
    }
    if (quick) _exit(rc & 0xFF);
    std::exit(rc);
  }
  close(fds[1]);
  close(said[1]);
  if (meanwhile) meanwhile(child);
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n > 0) {
      out->append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int rc = -1;
  if (read(said[0], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc) && result != nullptr) *result = rc;
  close(said[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace zvtest
