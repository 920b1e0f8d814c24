#pragma once
// A pipe for a forked child to say where it is, one character at a time.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace zvtest {

struct ChildPipe {
  int fd[2] = {-1, -1};
  ChildPipe() { EXPECT_EQ(pipe(fd), 0); }
  ~ChildPipe() {
    close(fd[0]);
    close(fd[1]);
  }
  ChildPipe(const ChildPipe&) = delete;
  ChildPipe& operator=(const ChildPipe&) = delete;
  void say(char c) { EXPECT_EQ(write(fd[1], &c, 1), 1); }
  char hear() {
    char c = 0;
    EXPECT_EQ(read(fd[0], &c, 1), 1);
    return c;
  }
  // Nothing said yet that was not heard.
  bool quiet() {
    pollfd p{fd[0], POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }
};

}  // namespace zvtest
