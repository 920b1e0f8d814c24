// The access mutex: nesting on one thread, waiting threads and processes, the
// kernel's release of a dead holder, and the key it is found by.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/zuapiAccessMutex.h"
#include "core_test_support.h"
#include "zv/ipc.h"

namespace {

// Semaphore 0 is the lock itself, 1 when free and 0 when held. Semaphore 1 starts at 1000 and goes
// down by one for each hold, so 998 means held twice.
int value(int id, int sem) { return semctl(id, sem, GETVAL); }

class AccessMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key text includes the test's name, so each test of the fixture works on a set of its
    // own.
    key_text_ = std::string("CoreTestMutex.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    id_ = zuapi_CreateAccessMutex(key_text_.c_str(), static_cast<int>(key_text_.size()));
    ASSERT_GT(id_, 0);
  }
  // A semaphore set belongs to the kernel and outlives the process, so it must be removed
  // explicitly. The second call then drops the lock table kept in this process.
  void TearDown() override {
    EXPECT_EQ(zuapi_DestroyAccessMutex(id_), 0);
    zuapi_freeAccessMutexMemory();
  }
  // The same text leads to the same key, so this opens the set that SetUp made.
  int create_again() const { return zuapi_CreateAccessMutex(key_text_.c_str(), static_cast<int>(key_text_.size())); }

  std::string key_text_;
  int id_ = 0;
};

TEST(CrcTest, StandardCheckValueAndRunningForm) {
  const unsigned char digits[] = "123456789";
  EXPECT_EQ(zuapi_crc(digits, 9), 0xCBF43926u);
  EXPECT_EQ(zuapi_crc(digits, 0), 0u);
  // The running form leaves the inversions to its caller: start with all ones, feed the pieces in
  // order, and invert at the end. Splitting the nine digits into 4 and 5 gives the same value as
  // one call.
  std::uint32_t running = zuapi_update_crc(0xFFFFFFFFu, digits, 4);
  running = zuapi_update_crc(running, digits + 4, 5);
  EXPECT_EQ(running ^ 0xFFFFFFFFu, 0xCBF43926u);
  EXPECT_EQ(zuapi_crc_table_computed, 1);
  EXPECT_EQ(zuapi_crc_table[1], 0x77073096u);
}

TEST_F(AccessMutexTest, NewSetIsFreeOwnerOnlyAndFoundByTheCrcOfItsKeyText) {
  EXPECT_EQ(value(id_, 0), 1);
  EXPECT_EQ(value(id_, 1), 1000);
  semid_ds ds{};
  // On Linux the caller has to define this union for semctl's fourth argument; the system headers
  // don't.
  union {
    int val;
    semid_ds* buf;
  } arg;
  arg.buf = &ds;
  ASSERT_EQ(semctl(id_, 0, IPC_STAT, arg), 0);
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0600);
  EXPECT_EQ(ds.sem_nsems, 2u);
  std::uint32_t crc = zuapi_crc(reinterpret_cast<const unsigned char*>(key_text_.data()), static_cast<int>(key_text_.size()));
  // With no creation flag semget can only look up, so getting id_ back shows that the key comes
  // from the checksum of the text, passed through ipc_key.
  EXPECT_EQ(semget(zv::ipc_key(static_cast<key_t>(crc)), 0, 0), id_);
  EXPECT_NE(zuapi_getLockInfo(id_), nullptr);
  EXPECT_EQ(zuapi_getLockInfo(id_ + 12345), nullptr);
}

TEST_F(AccessMutexTest, NestsOnTheHoldingThread) {
  struct Step {
    bool lock;
    int counter;
    int free;
  };
  // Each lock takes one from the counter and each unlock gives it back. The lock turns free again
  // at the last unlock, when the counter is back at 1000, not at the first.
  const Step steps[] = {{true, 999, 0}, {true, 998, 0}, {false, 999, 0}, {false, 1000, 1}};
  for (const Step& s : steps) {
    EXPECT_EQ(s.lock ? zuapi_LockAccessMutex(id_, 0xFFFFFFFFu) : zuapi_UnlockAccessMutex(id_), 0);
    EXPECT_EQ(value(id_, 1), s.counter);
    EXPECT_EQ(value(id_, 0), s.free);
  }
  // The record stays in the table after the last unlock; just its flag is cleared.
  LOCK_INFO* rec = zuapi_getLockInfo(id_);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->systemLockFlag, 0);
}

TEST_F(AccessMutexTest, UnlockWithoutAHolderNeverRaisesTheLockAboveOne) {
  // A refused unlock must change neither value. If it raised the lock to 2, two holders could get
  // in at once.
  EXPECT_EQ(zuapi_UnlockAccessMutex(id_), 1);
  EXPECT_EQ(value(id_, 0), 1);
  EXPECT_EQ(value(id_, 1), 1000);
}

TEST_F(AccessMutexTest, SecondThreadWaitsItsTriesAndGivesUp) {
  ASSERT_EQ(zuapi_LockAccessMutex(id_, 0xFFFFFFFFu), 0);
  // The clock is simulated before the thread starts, so the waiter's pauses advance it and can be
  // counted exactly.
  coretest::ClockAt clock(1700000000);
  struct Args {
    int id;
    // The preset -1 is no result of the lock call, so a thread that never ran would show up.
    int result;
  } args{id_, -1};
  pthread_t t;
  pthread_create(
      &t, nullptr,
      [](void* p) -> void* {
        auto* a = static_cast<Args*>(p);
        a->result = zuapi_LockAccessMutex(a->id, 30);
        return nullptr;
      },
      &args);
  pthread_join(t, nullptr);
  EXPECT_EQ(args.result, 1);
  // Three tries, each followed by a 100 ms pause.
  EXPECT_EQ(clock.clock().monotonic_ms(), 300u);
  // Giving up must leave the owner's state alone: still held, and held once.
  EXPECT_EQ(value(id_, 0), 0);
  EXPECT_EQ(value(id_, 1), 999);
  EXPECT_EQ(zuapi_UnlockAccessMutex(id_), 0);
}

TEST_F(AccessMutexTest, TimeoutBelowTenMakesNoTry) {
  // Every full 10 of the timeout buys one try, so 30 gives three and 9 gives none. Even a free
  // mutex is then refused, and stays free.
  EXPECT_EQ(zuapi_LockAccessMutex(id_, 9), 1);
  EXPECT_EQ(value(id_, 0), 1);
}

TEST_F(AccessMutexTest, OpeningAnExistingSetKeepsItsState) {
  ASSERT_EQ(zuapi_LockAccessMutex(id_, 0xFFFFFFFFu), 0);
  ASSERT_EQ(zuapi_LockAccessMutex(id_, 0xFFFFFFFFu), 0);
  // Setting the values anew here would put the lock back to 1 while it is held and let another
  // thread or process in.
  EXPECT_EQ(create_again(), id_);
  EXPECT_EQ(value(id_, 0), 0);
  EXPECT_EQ(value(id_, 1), 998);
  EXPECT_EQ(gLockCount, 2);
  zuapi_UnlockAccessMutex(id_);
  zuapi_UnlockAccessMutex(id_);
}

// The child is forked before the parent takes the lock: a child of the holder
// would inherit its lock table and take itself for the holder.
TEST_F(AccessMutexTest, SecondProcessWaitsUntilTheHolderReleases) {
  // The pipes fix the order of events: a byte on go lets the child take its next step, and a digit
  // on back reports the result of its lock call.
  int go[2];
  int back[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(back), 0);
  pid_t pid = fork();
  if (pid == 0) {
    char c;
    int id = create_again();
    // The child leaves through _exit on every path, so it never returns into the test runner it
    // was forked from.
    if (read(go[0], &c, 1) != 1) _exit(2);
    // This try runs while the parent holds the mutex, so it must run out of tries and send '1'.
    char r = static_cast<char>('0' + zuapi_LockAccessMutex(id, 50));
    if (write(back[1], &r, 1) != 1) _exit(2);
    if (read(go[0], &c, 1) != 1) _exit(2);
    // The parent has released by now, so this must send '0'. The child then holds the mutex until
    // the third byte arrives.
    r = static_cast<char>('0' + zuapi_LockAccessMutex(id, 0xFFFFFFFFu));
    if (write(back[1], &r, 1) != 1) _exit(2);
    if (read(go[0], &c, 1) != 1) _exit(2);
    _exit(zuapi_UnlockAccessMutex(id));
  }
  ASSERT_GT(pid, 0);
  ASSERT_EQ(zuapi_LockAccessMutex(id_, 0xFFFFFFFFu), 0);
  char c = 'g';
  ASSERT_EQ(write(go[1], &c, 1), 1);
  ASSERT_EQ(read(back[0], &c, 1), 1);
  EXPECT_EQ(c, '1') << "the second process took a held mutex";
  ASSERT_EQ(zuapi_UnlockAccessMutex(id_), 0);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  ASSERT_EQ(read(back[0], &c, 1), 1);
  EXPECT_EQ(c, '0');
  EXPECT_EQ(value(id_, 0), 0);
  // The roles are now reversed: the child is the holder, and the parent must be refused.
  EXPECT_EQ(zuapi_LockAccessMutex(id_, 30), 1);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(value(id_, 0), 1);
  EXPECT_EQ(value(id_, 1), 1000);
  for (int fd : {go[0], go[1], back[0], back[1]}) close(fd);
}

TEST_F(AccessMutexTest, KernelReleasesAHolderThatDies) {
  pid_t pid = fork();
  if (pid == 0) {
    int id = create_again();
    if (zuapi_LockAccessMutex(id, 0xFFFFFFFFu) != 0 || zuapi_LockAccessMutex(id, 0xFFFFFFFFu) != 0) _exit(1);
    // The child checks that both holds were counted, then ends without any unlock.
    _exit(value(id, 1) == 998 ? 0 : 1);  // dies holding it twice
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // No process has unlocked, yet the lock is back up by 1 and the counter by 2, so the kernel must
  // undo the operations on both semaphores. Undoing just one would leave the pair contradictory.
  EXPECT_EQ(value(id_, 0), 1);
  EXPECT_EQ(value(id_, 1), 1000);
  EXPECT_EQ(zuapi_LockAccessMutex(id_, 30), 0);
  EXPECT_EQ(zuapi_UnlockAccessMutex(id_), 0);
}

TEST_F(AccessMutexTest, ProfiledFormsDoTheSame) {
  EXPECT_EQ(zuapi_cnaLockAccessMutex(id_, 0xFFFFFFFFu), 0);
  EXPECT_EQ(value(id_, 0), 0);
  EXPECT_EQ(zuapi_cnaUnlockAccessMutex(id_), 0);
  EXPECT_EQ(value(id_, 0), 1);
}

TEST(AccessMutexCreateTest, DestroyedSetIsGoneAndAFailedRemoveIsReported) {
  const char text[] = "CoreTestMutex.destroy";
  // The terminator is left out of the length because the checksum covers exactly the bytes given.
  int id = zuapi_CreateAccessMutex(text, sizeof text - 1);
  ASSERT_GT(id, 0);
  EXPECT_EQ(zuapi_DestroyAccessMutex(id), 0);
  // The kernel no longer knows the id, so removing or unlocking it answers 1 and not 0.
  EXPECT_EQ(zuapi_DestroyAccessMutex(id), 1);
  EXPECT_EQ(zuapi_UnlockAccessMutex(id), 1);
  zuapi_freeAccessMutexMemory();
  EXPECT_EQ(gLockCount, 0);
  EXPECT_EQ(gLockInfo, nullptr);
  // A null text gives 0, the "not created" answer, which is why the tests ask for an id above 0.
  EXPECT_EQ(zuapi_CreateAccessMutex(nullptr, 3), 0);
}

// A set whose maker was stopped between making it and setting it free
// (both values 0, never operated on) is made again, free, rather than taken
// as it stands and never obtained.
TEST(AccessMutexCreateTest, ASetItsMakerNeverSetFreeIsMadeAgain) {
  const char text[] = "CoreTestMutex.stale";
  const key_t key = zv::ipc_key(static_cast<key_t>(zuapi_crc(reinterpret_cast<const unsigned char*>(text),
                                                            static_cast<int>(sizeof text - 1))));
  // IPC_EXCL makes the call fail if a set with this key already exists, so a success is a new set
  // that nobody has operated on.
  const int stale = semget(key, 2, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(stale, 0);
  const int id = zuapi_CreateAccessMutex(text, sizeof text - 1);
  ASSERT_GT(id, 0);
  EXPECT_EQ(value(id, 0), 1);
  EXPECT_EQ(value(id, 1), 1000);
  EXPECT_EQ(zuapi_LockAccessMutex(id, 30), 0);
  EXPECT_EQ(zuapi_UnlockAccessMutex(id), 0);
  // The result is ignored, because the stale set may already have been removed when the new one
  // was made.
  semctl(stale, 0, IPC_RMID);
  zuapi_DestroyAccessMutex(id);
  zuapi_freeAccessMutexMemory();
}

// The first set of an IPC namespace is numbered 0, which callers take for
// "not created"; in a fresh namespace the call must answer a usable id.
TEST(AccessMutexCreateTest, FirstSetOfAFreshIpcNamespaceIsNeverIdZero) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child does this so that the test process keeps its own namespace. Exit code 77 tells the
    // parent to skip, since making a namespace needs privileges.
    if (unshare(CLONE_NEWIPC) != 0) _exit(77);
    const char text[] = "CoreTestMutex.first";
    int id = zuapi_CreateAccessMutex(text, sizeof text - 1);
    // Besides a positive id, no set 0 may be left behind, and a second call must find the same set
    // by its key. Nothing is destroyed here, as the namespace and its sets vanish with the child.
    bool ok = id > 0 && semctl(id, 0, GETVAL) == 1 && semctl(0, 0, GETVAL) < 0 &&
              zuapi_CreateAccessMutex(text, sizeof text - 1) == id;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no IPC namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
