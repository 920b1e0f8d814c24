// Signals as requests, the temporary files a signal's end must not leave, and
// the semaphore sets whose making no interrupt may leave half done.
#include "zv/interrupt.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zv/ipc.h"
#include "zv/safefile.h"

namespace {

// Runs body in a child and answers how it ended: the signal that ended it,
// or 1000 + its exit status.
template <typename Body>
int in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zv-interrupt-XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const char* name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int g_hook_calls = 0;

// The handler only records: the process goes on, the first signal is the one
// kept, and only the end it asks for ends it, by that signal.
TEST(Interrupt, ASignalIsARequestTheProgramEndsByLater) {
  const int ended = in_child([] {
    zv::interrupt_install({SIGINT, SIGTERM}, [](int) { ++g_hook_calls; });
    if (zv::interrupt_pending() != 0) _exit(1);
    raise(SIGINT);
    raise(SIGTERM);
    if (zv::interrupt_pending() != SIGINT) _exit(2);
    if (g_hook_calls != 2) _exit(3);
    zv::end_by_signal(zv::interrupt_pending());
  });
  EXPECT_EQ(ended, SIGINT);
}

TEST(Interrupt, ASignalTheParentIgnoredStaysIgnored) {
  const int ended = in_child([] {
    signal(SIGHUP, SIG_IGN);
    zv::interrupt_install({SIGHUP});
    raise(SIGHUP);
    if (zv::interrupt_pending() != 0) _exit(1);
  });
  EXPECT_EQ(ended, 1000);
}

// The end by a signal removes the temporary files of every writer still
// open, and nothing else: the targets, old or just replaced, stay whole.
TEST(Interrupt, TheEndBySignalRemovesOpenTemporaryFilesOnly) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_EQ(zv::write_file(dir.file("kept").c_str(), "old"), zv::FileStatus::ok);
  const std::string kept = dir.file("kept"), done = dir.file("done"), open = dir.file("open");
  const int ended = in_child([&] {
    zv::SafeWriter finished;
    if (finished.open(done.c_str()) != zv::FileStatus::ok || !finished.write("whole") ||
        finished.commit() != zv::FileStatus::ok)
      _exit(1);
    zv::SafeWriter a, b;
    if (a.open(kept.c_str()) != zv::FileStatus::ok || b.open(open.c_str()) != zv::FileStatus::ok) _exit(2);
    a.write("half");
    b.write("half");
    zv::end_by_signal(SIGTERM);
  });
  EXPECT_EQ(ended, SIGTERM);
  std::vector<std::string> left = names_in(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"done", "kept"}));
  std::string text;
  ASSERT_EQ(zv::read_file(kept.c_str(), 100, text), zv::FileStatus::ok);
  EXPECT_EQ(text, "old");
}

// A slot handed back by a committed or discarded writer is used again: many
// writers one after another never run out of slots.
TEST(Interrupt, WritersOneAfterAnotherAreAllCleanedUp) {
  TempDir dir;
  const std::string base = dir.path();
  const int ended = in_child([&] {
    for (int i = 0; i < 200; ++i) {
      zv::SafeWriter w;
      if (w.open((base + "/f" + std::to_string(i % 3)).c_str()) != zv::FileStatus::ok) _exit(1);
      if (i % 2 == 0 && w.commit() != zv::FileStatus::ok) _exit(2);
    }
    zv::SafeWriter last;
    if (last.open((base + "/last").c_str()) != zv::FileStatus::ok) _exit(3);
    zv::end_by_signal(SIGINT);
  });
  EXPECT_EQ(ended, SIGINT);
  for (const std::string& name : names_in(base)) EXPECT_EQ(name.size(), 2u) << name;
}

class SemaphoreSet : public ::testing::Test {
 protected:
  void TearDown() override {
    const int id = semget(key_, 0, 0);
    if (id >= 0) semctl(id, 0, IPC_RMID);
  }
  static int value(int id, int n) { return semctl(id, n, GETVAL); }
  const key_t key_ = zv::ipc_key(0x5A7E0001);
};

TEST_F(SemaphoreSet, MadeOnceWithItsValuesAndFoundAsItStands) {
  const unsigned short values[2] = {1, 5};
  const int id = zv::sem_open_initialised(key_, 2, 0600, values);
  ASSERT_GE(id, 0) << std::strerror(errno);
  EXPECT_EQ(value(id, 0), 1);
  EXPECT_EQ(value(id, 1), 5);
  sembuf take{0, -1, 0};
  ASSERT_EQ(semop(id, &take, 1), 0);
  // A later process finds the set as it stands, never set up again.
  EXPECT_EQ(zv::sem_open_initialised(key_, 2, 0600, values), id);
  EXPECT_EQ(value(id, 0), 0);
}

// A maker killed between making and setting up left a set at 0/0: it is
// made again, not waited on for ever.
TEST_F(SemaphoreSet, ASetNeverSetUpIsMadeAgain) {
  const int stale = semget(key_, 2, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(stale, 0);
  const unsigned short values[2] = {1, 5};
  const int id = zv::sem_open_initialised(key_, 2, 0600, values);
  ASSERT_GE(id, 0);
  EXPECT_EQ(value(id, 0), 1);
  EXPECT_EQ(value(id, 1), 5);
}

// Many processes starting at once all meet one set, set up once.
TEST_F(SemaphoreSet, MakersRacingMeetOneSet) {
  const unsigned short values[1] = {1};
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int id = zv::sem_open_initialised(key_, 1, 0600, values);
      if (id < 0) _exit(1);
      sembuf take{0, -1, 0}, give{0, 1, 0};
      _exit(semop(id, &take, 1) == 0 && semop(id, &give, 1) == 0 ? 0 : 2);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const int id = semget(key_, 0, 0);
  ASSERT_GE(id, 0);
  EXPECT_EQ(value(id, 0), 1);
}

}  // namespace
