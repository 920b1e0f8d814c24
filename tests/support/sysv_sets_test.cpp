// The Fibre Channel library's host-wide sets go with the process that asked,
// not with a child forked from it.
#include "sysv_sets.h"

#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr key_t kFlashSet = 0x3D4;

int make_set() { return semget(zv::ipc_key(kFlashSet), 1, IPC_CREAT | 0600); }
int find_set() { return semget(zv::ipc_key(kFlashSet), 0, 0); }

// A child ends through exit, as the children that run the library's entry do.
int run_child(void (*body)()) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    std::exit(0);
  }
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return status;
}

TEST(FcSemaphoresAtExit, GoWithTheProcessThatAskedAndOutliveItsChildren) {
  // A process that asks and ends normally leaves no set behind.
  ASSERT_EQ(run_child([] {
              zvtest::remove_fc_semaphores_at_exit();
              if (make_set() < 0) _exit(3);
            }),
            0);
  EXPECT_LT(find_set(), 0) << "the set outlived the process that asked";

  // A child forked after its parent asked leaves the parent's set alone:
  // the library in the parent still holds its id.
  zvtest::remove_fc_semaphores_at_exit();
  const int id = make_set();
  ASSERT_GE(id, 0);
  ASSERT_EQ(run_child([] { zvtest::remove_fc_semaphores_at_exit(); }), 0);
  EXPECT_EQ(find_set(), id) << "a child's exit removed its parent's set";
  ASSERT_EQ(run_child([] {}), 0);
  EXPECT_EQ(find_set(), id) << "a child's exit removed its parent's set";
}

}  // namespace
