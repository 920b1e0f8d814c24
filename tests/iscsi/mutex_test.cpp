// The access mutex across threads and processes: creation, nesting by the
// holding thread, waiting by everyone else, release of a dead holder's lock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "osd.h"
#include "sdmgt.h"
#include "zv/clock.h"
#include "zv/ipc.h"

namespace {

// Semaphore 0 is the lock: 1 when free, 0 when held. Semaphore 1 starts at 99 and drops by one for
// each level the holder has taken, so 98 means locked once and 97 locked twice.
int value(int id, int sem) { return semctl(id, sem, GETVAL); }

// A pipe for a child to say where it is, and to be told when to go on.
struct Pipe {
  int fd[2] = {-1, -1};
  // A Pipe has to be built before the fork, so that parent and child share the same two
  // descriptors.
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void say(char c) { EXPECT_EQ(write(fd[1], &c, 1), 1); }
  char hear() {
    char c = 0;
    EXPECT_EQ(read(fd[0], &c, 1), 1);
    return c;
  }
};

// Returns 200 for a child ended by a signal, which can't be mistaken for the 0 or 1 the children
// here exit with.
int exit_code(pid_t pid) {
  int st = 0;
  EXPECT_EQ(waitpid(pid, &st, 0), pid);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 200;
}

class AccessMutex : public testing::Test {
 protected:
  void SetUp() override {
    id_ = CreateiSDMAccessMutex(g_AccessMutexKey);
    ASSERT_GE(id_, 0);
    g_AccessMutexHandle = id_;
  }
  void TearDown() override {
    // The library never removes the set; the test removes what it made.
    semctl(id_, 0, IPC_RMID);
    g_AccessMutexHandle = -1;
    systemLockFlag = 0;
    // A test's VirtualClock is a local that is gone by now, so the pointer to it must be dropped
    // before the next test.
    zv::set_clock(nullptr);
    setenv("ZV_SLEEP_SCALE", "0.001", 1);
  }
  int id_ = -1;
};

TEST_F(AccessMutex, CreatedFreeAndOpenedUnchangedByAnotherProcess) {
  // With no count and no flags, semget only looks up an existing set, so this shows the set was
  // made under the derived key.
  EXPECT_EQ(semget(zv::ipc_key(g_AccessMutexKey), 0, 0), id_);
  EXPECT_EQ(value(id_, 0), 1);
  EXPECT_EQ(value(id_, 1), 99);
  semid_ds ds{};
  ASSERT_EQ(semctl(id_, 0, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0644u);
  EXPECT_EQ(ds.sem_nsems, 2u);

  // Held across the fork so that the child can tell opening from setting up: a second creation
  // that reset the set would show 1 and 99, not 0 and 98.
  ASSERT_EQ(LockiSDMAccessMutex(id_, 100), SDMGT_NONE);
  pid_t pid = fork();
  if (pid == 0) {
    int again = CreateiSDMAccessMutex(g_AccessMutexKey);
    // Leaving by _exit keeps the child out of TearDown, which would remove the set while the
    // parent still uses it.
    _exit(again == id_ && value(again, 0) == 0 && value(again, 1) == 98 ? 0 : 1);
  }
  EXPECT_EQ(exit_code(pid), 0);
  EXPECT_EQ(UnlockiSDMAccessMutex(id_), SDMGT_NONE);
}

// A set whose maker was stopped between making it and setting it free (0/0,
// never used) is made anew and free, not waited on by every later caller.
TEST(AccessMutexStart, ASetNeverSetUpIsMadeAnewAndFree) {
  const key_t k = zv::ipc_key(g_AccessMutexKey);
  const int old = semget(k, 0, 0);
  if (old >= 0) semctl(old, 0, IPC_RMID);
  // IPC_EXCL makes sure this is a new set. No operation is ever done on it, and its 0/0 differs
  // from a lock really held once, which reads 0/98.
  const int stale = semget(k, 2, IPC_CREAT | IPC_EXCL | 0644);
  ASSERT_GE(stale, 0);
  const int id = CreateiSDMAccessMutex(g_AccessMutexKey);
  ASSERT_GE(id, 0);
  // A new id shows the stale set was replaced, not given fresh values in place.
  EXPECT_NE(id, stale);
  EXPECT_EQ(value(id, 0), 1);
  EXPECT_EQ(value(id, 1), 99);
  EXPECT_EQ(LockiSDMAccessMutex(id, 10), SDMGT_NONE);
  EXPECT_EQ(UnlockiSDMAccessMutex(id), SDMGT_NONE);
  semctl(id, 0, IPC_RMID);
}

TEST_F(AccessMutex, NestingByTheHolderCountsDownAndBack) {
  struct Step {
    bool lock;
    int lock_value;
    int depth_value;
  } steps[] = {{true, 0, 98}, {true, 0, 97}, {false, 0, 98}, {false, 1, 99}};
  EXPECT_EQ(value(id_, 1), 99);
  for (const Step& s : steps) {
    EXPECT_EQ(s.lock ? LockiSDMAccessMutex(id_, 100) : UnlockiSDMAccessMutex(id_), SDMGT_NONE);
    EXPECT_EQ(value(id_, 0), s.lock_value);
    EXPECT_EQ(value(id_, 1), s.depth_value);
  }
  // Released at the last level only: the lock is free for anyone now.
  EXPECT_EQ(systemLockFlag, 0);
}

TEST_F(AccessMutex, AnotherThreadOfTheHolderWaitsAndCannotRelease) {
  ASSERT_EQ(LockiSDMAccessMutex(id_, 100), SDMGT_NONE);
  SDMGT_STATUS other_lock = 0, other_unlock = 0;
  std::thread t([&] {
    // The same process but another thread, so holding must go by thread. The values 0 and 98
    // checked after the join show that neither failed call changed the set.
    other_lock = LockiSDMAccessMutex(id_, 30);
    other_unlock = UnlockiSDMAccessMutex(id_);
  });
  t.join();
  EXPECT_EQ(other_lock, SDMGT_CANNOT_RESERVE_MUTEX);
  EXPECT_EQ(other_unlock, SDMGT_CANNOT_RESERVE_MUTEX);
  EXPECT_EQ(value(id_, 0), 0);
  EXPECT_EQ(value(id_, 1), 98);
  EXPECT_EQ(UnlockiSDMAccessMutex(id_), SDMGT_NONE);
  EXPECT_EQ(value(id_, 0), 1);
}

TEST_F(AccessMutex, AnotherProcessWaitsUntilTheHolderReleases) {
  Pipe go, done;
  pid_t pid = fork();  // before the parent locks: the child holds nothing
  if (pid == 0) {
    // The first byte comes once the parent holds the lock, so the first try must fail; the second
    // comes after the release, so the next must succeed.
    go.hear();
    char first = LockiSDMAccessMutex(id_, 30) == SDMGT_CANNOT_RESERVE_MUTEX ? 'w' : 'x';
    done.say(first);
    go.hear();
    SDMGT_STATUS second = LockiSDMAccessMutex(id_, 30);
    SDMGT_STATUS release = UnlockiSDMAccessMutex(id_);
    _exit(second == SDMGT_NONE && release == SDMGT_NONE ? 0 : 1);
  }
  ASSERT_EQ(LockiSDMAccessMutex(id_, 100), SDMGT_NONE);
  go.say('1');
  EXPECT_EQ(done.hear(), 'w');
  EXPECT_EQ(UnlockiSDMAccessMutex(id_), SDMGT_NONE);
  go.say('2');
  EXPECT_EQ(exit_code(pid), 0);
  EXPECT_EQ(value(id_, 0), 1);
}

TEST_F(AccessMutex, AKilledHoldersLockIsFreeAtOnce) {
  Pipe held;
  pid_t pid = fork();
  if (pid == 0) {
    // Locked twice, so that the kill has two levels to undo, not just the lock itself.
    if (LockiSDMAccessMutex(id_, 100) != SDMGT_NONE || LockiSDMAccessMutex(id_, 100) != SDMGT_NONE) _exit(1);
    held.say('h');
    pause();
    _exit(0);
  }
  ASSERT_EQ(held.hear(), 'h');
  EXPECT_EQ(value(id_, 0), 0);
  kill(pid, SIGKILL);
  int st = 0;
  // Reaping the child first makes sure its exit is complete before the lock is tried.
  waitpid(pid, &st, 0);
  zv::VirtualClock vc;
  zv::set_clock(&vc);
  EXPECT_EQ(LockiSDMAccessMutex(id_, 100), SDMGT_NONE);
  EXPECT_EQ(vc.monotonic_ms(), 0u) << "the first try should have had it";
  // 99 less this one level. Had the dead holder's two levels stayed counted, it would be 96.
  EXPECT_EQ(value(id_, 1), 98);
  EXPECT_EQ(UnlockiSDMAccessMutex(id_), SDMGT_NONE);
}

TEST_F(AccessMutex, TriesAreTheTimeoutOverTenEachAHundredMillisecondsApart) {
  Pipe held, finish;
  pid_t pid = fork();
  if (pid == 0) {
    if (LockiSDMAccessMutex(id_, 100) != SDMGT_NONE) _exit(1);
    held.say('h');
    finish.hear();
    _exit(UnlockiSDMAccessMutex(id_) == SDMGT_NONE ? 0 : 1);
  }
  ASSERT_EQ(held.hear(), 'h');
  // A timeout of 50 gives 50 / 10 = 5 tries with 4 sleeps between them, 400 ms; 180000 gives 18000
  // tries and 17999 sleeps, 1799900 ms. Timeouts of 10 and below never sleep.
  struct Case {
    int timeout;
    std::uint64_t waited_ms;  // tries - 1 sleeps
  } cases[] = {{50, 400}, {10, 0}, {5, 0}, {0, 0}, {180000, 1799900}};
  // Sleeps only advance this clock, so the last case's half hour passes at once.
  zv::VirtualClock vc;
  zv::set_clock(&vc);
  for (const Case& c : cases) {
    std::uint64_t before = vc.monotonic_ms();
    EXPECT_EQ(LockiSDMAccessMutex(id_, c.timeout), SDMGT_CANNOT_RESERVE_MUTEX) << c.timeout;
    EXPECT_EQ(vc.monotonic_ms() - before, c.waited_ms) << c.timeout;
  }
  finish.say('f');
  EXPECT_EQ(exit_code(pid), 0);
}

TEST_F(AccessMutex, AMissingSetFailsWithoutWaiting) {
  zv::VirtualClock vc;
  zv::set_clock(&vc);
  // With this timeout a lock that was merely busy would be retried for 1799900 ms; a bad id must
  // end the call at the first try.
  EXPECT_EQ(LockiSDMAccessMutex(-1, 180000), SDMGT_CANNOT_RESERVE_MUTEX);
  EXPECT_EQ(vc.monotonic_ms(), 0u);
  EXPECT_EQ(systemLockFlag, 0);
}

// The API frame against a lock held by another process: the call gives up
// with the mutex status and its work never runs.
TEST_F(AccessMutex, TheFrameRefusesWhileAnotherProcessHoldsTheLock) {
  Pipe held, finish;
  pid_t pid = fork();
  if (pid == 0) {
    if (LockiSDMAccessMutex(id_, 100) != SDMGT_NONE) _exit(1);
    held.say('h');
    finish.hear();
    _exit(UnlockiSDMAccessMutex(id_) == SDMGT_NONE ? 0 : 1);
  }
  ASSERT_EQ(held.hear(), 'h');
  // The frame takes no timeout from its caller, so its sleeps are scaled to nothing instead.
  setenv("ZV_SLEEP_SCALE", "0", 1);
  bool ran = false;
  EXPECT_EQ(isdm::api_call("SDTestCall", 3, [&] {
              ran = true;
              return SDMGT_NONE;
            }),
            SDMGT_CANNOT_RESERVE_MUTEX);
  EXPECT_FALSE(ran);
  finish.say('f');
  EXPECT_EQ(exit_code(pid), 0);
}

TEST_F(AccessMutex, TheFrameNestsAndReleasesAndRefusesIndicesPastTheTable) {
  int depth_inside = 0;
  SDMGT_STATUS rc = isdm::api_call("SDOuter", 1, [&] {
    return isdm::api_call("SDInner", 2, [&] {
      // Two frames deep, 99 - 2 = 97: the handles differ, but both calls nest on the one lock.
      depth_inside = value(id_, 1);
      return SDMGT_DEV_NOT_FOUND;
    });
  });
  EXPECT_EQ(rc, SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(depth_inside, 97);
  EXPECT_EQ(value(id_, 0), 1);
  EXPECT_EQ(value(id_, 1), 99);

  bool ran = false;
  // The last value would be -1 in a signed comparison and slip under an upper limit.
  for (SDMGT_HANDLE bad : {34u, 35u, 0xFFFFFFFFu}) {
    EXPECT_EQ(isdm::api_call("SDTestCall", bad, [&] {
                ran = true;
                return SDMGT_NONE;
              }),
              SDMGT_INVALID_HANDLE);
  }
  EXPECT_FALSE(ran);
  // A work that throws still releases the lock.
  EXPECT_EQ(isdm::api_call("SDThrows", 0, []() -> SDMGT_STATUS { throw 1; }), SDMGT_UNKNOWN);
  EXPECT_EQ(value(id_, 0), 1);
}

}  // namespace
