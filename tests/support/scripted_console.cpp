/*
 * Points descriptors 0 and 1 of the test process itself at scratch files, so code that reads stdin
 * and prints to stdout runs unchanged, and puts the saved descriptors back on destruction. The
 * pseudo-terminal runs fork instead: the parent plays the user on the master side, times its keys
 * by the terminal's line mode, and collects output while it waits, so that a child printing a lot
 * is not left blocked. One deadline covers both the typing and the wait for the child's end.
 */
#include "scripted_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tempdir.h"

namespace zvtest {

namespace {

std::string scratch_file(const char* tag) {
  const char* root = std::getenv("ZV_SYSROOT");
  std::string pattern = std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/" + tag + "XXXXXX";
  make_dirs(pattern.substr(0, pattern.rfind('/')));
  // mkstemp writes the chosen name over the X's in place, so pattern is the real path afterwards.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("no scratch file for the console");
  close(fd);
  return pattern;
}

void put_on_stdin(const std::string& input) {
  const std::string path = scratch_file("console_in");
  write_file(path, input);
  const int fd = open(path.c_str(), O_RDONLY);
  // The open descriptor keeps the unlinked file's bytes readable, so no input file is left to
  // delete later.
  unlink(path.c_str());
  dup2(fd, 0);
  close(fd);
  // stdio may still hold bytes or an end-of-file mark from the previous input; either would hide
  // the new script.
  __fpurge(stdin);
  clearerr(stdin);
}

}  // namespace

ScriptedConsole::ScriptedConsole(const std::string& input) {
  // Text printed earlier must reach the real output before descriptor 1 changes.
  std::fflush(stdout);
  saved_in_ = dup(0);
  saved_out_ = dup(1);
  out_path_ = scratch_file("console_out");
  const int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
  dup2(out, 1);
  close(out);
  put_on_stdin(input);
}

ScriptedConsole::~ScriptedConsole() {
  std::fflush(stdout);
  // A failure reported while output was captured is in the captured text.
  if (::testing::Test::HasFailure()) {
    const std::string shown = read_file(out_path_);
    std::fprintf(stderr, "captured output:\n%s\n", shown.c_str());
  }
  dup2(saved_out_, 1);
  close(saved_out_);
  dup2(saved_in_, 0);
  close(saved_in_);
  __fpurge(stdin);
  clearerr(stdin);
  unlink(out_path_.c_str());
}

void ScriptedConsole::feed(const std::string& input) { put_on_stdin(input); }

std::string ScriptedConsole::output() {
  std::fflush(stdout);
  return read_file(out_path_);
}

namespace {

int pty_child(const std::function<int()>& body, const std::string& keys, bool pasted, std::string* output,
              int timeout_ms) {
  int master = -1;
  // Unflushed text would be copied into the child and printed a second time.
  std::fflush(stdout);
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return -1;
  if (child == 0) {
    const int rc = body();
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors the child inherited from the test.
    _exit(rc);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto expired = [&] { return std::chrono::steady_clock::now() > deadline; };
  std::string seen;
  // Waits up to wait_ms for the first chunk only, then takes whatever else is ready.
  auto drain = [&](int wait_ms) {
    pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN) != 0) {
      char chunk[256];
      const ssize_t n = read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      seen.append(chunk, static_cast<std::size_t>(n));
      wait_ms = 0;
    }
  };
  // Waits for the child's terminal to leave (or enter) line mode.
  auto wait_line_mode = [&](bool on) {
    while (!expired()) {
      termios t{};
      if (tcgetattr(master, &t) == 0 && ((t.c_lflag & ICANON) != 0) == on) return true;
      drain(1);
    }
    return false;
  };
  if (pasted && !keys.empty() && wait_line_mode(false)) {
    // All at once, as a terminal hands on a paste.
    for (std::size_t at = 0; at < keys.size();) {
      const ssize_t n = write(master, keys.data() + at, keys.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
  }
  for (const char key : pasted ? std::string() : keys) {
    if (!wait_line_mode(false)) break;
    if (write(master, &key, 1) != 1) break;
    // The reader puts line mode back after each key; a reader that stays in
    // key mode (raw, cbreak) takes the next key as it is.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Keeps the next key from going out on the key mode left over from this one; after 200 ms it
    // goes anyway.
    while (std::chrono::steady_clock::now() < settle) {
      termios t{};
      if (tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) != 0) break;
      drain(1);
    }
  }
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && !expired()) drain(5);
  // Output written just before the child ended can still be waiting in the terminal.
  drain(0);
  // Zero means the deadline passed with the child still running; the second waitpid reaps it after
  // the kill.
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(master);
    if (output != nullptr) *output = seen;
    return -1;
  }
  close(master);
  if (output != nullptr) *output = seen;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_in_pty(const std::function<int()>& body, const std::string& keys, std::string* output, int timeout_ms) {
  return pty_child(body, keys, false, output, timeout_ms);
}

int paste_in_pty(const std::function<int()>& body, const std::string& text, std::string* output, int timeout_ms) {
  return pty_child(body, text, true, output, timeout_ms);
}

}  // namespace zvtest
