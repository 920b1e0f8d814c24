#pragma once
// Processes started one after another that each take something of the host
// (a library instance of the shared database) and hold it until released, so
// a test sees what the ninth gets while eight hold theirs.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

class HoldingProcesses {
 public:
  HoldingProcesses() {
    if (pipe(release_) != 0) ADD_FAILURE() << "no release pipe";
  }
  ~HoldingProcesses() { release(); }
  HoldingProcesses(const HoldingProcesses&) = delete;
  HoldingProcesses& operator=(const HoldingProcesses&) = delete;

  // Forks a child that runs take, reports the byte it answers and holds on
  // until release; then runs give_back, whose result is its exit status.
  // Returns the child's byte, 0xEF when none came.
  std::uint8_t start(const std::function<std::uint8_t()>& take, const std::function<int()>& give_back) {
    int report[2];
    if (pipe(report) != 0) {
      ADD_FAILURE() << "no report pipe";
      return 0xEF;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(release_[1]);
      close(report[0]);
      const std::uint8_t got = take();
      if (write(report[1], &got, 1) != 1) _exit(3);
      char c;
      while (read(release_[0], &c, 1) > 0) {
      }
      _exit(give_back());
    }
    close(report[1]);
    std::uint8_t got = 0xEF;
    if (pid < 0) {
      ADD_FAILURE() << "fork failed";
    } else {
      children_.push_back(pid);
      EXPECT_EQ(read(report[0], &got, 1), 1);
    }
    close(report[0]);
    return got;
  }

  // Lets every child go; their exit statuses in start order (-1: did not
  // exit normally).
  std::vector<int> release() {
    if (release_[1] >= 0) close(release_[1]);
    release_[1] = -1;
    std::vector<int> statuses;
    for (pid_t pid : children_) {
      int status = 0;
      statuses.push_back(waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    children_.clear();
    if (release_[0] >= 0) close(release_[0]);
    release_[0] = -1;
    return statuses;
  }

 private:
  int release_[2] = {-1, -1};
  std::vector<pid_t> children_;
};
