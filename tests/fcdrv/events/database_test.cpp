// The shared device database: the file under the system root, what makes it
// trusted, the instance table shared by every process, and the event queues
// byte by byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "events/holding_processes.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "load/zv_api.h"
#include "events/zv_api_db.h"
#include "debug/zv_dbg.h"
#include "events/zv_event.h"
#include "sysv_sets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zv::fcdrv::SharedDb;

constexpr std::size_t kSize = ZV_SHARED_DB_SIZE;
constexpr std::size_t kQueue0 = 32;
constexpr std::size_t kQueueSize = 16404;
constexpr std::size_t kHeadAt = 16384;
constexpr std::size_t kTailAt = 16386;

std::uint32_t u32_at(const Bytes& b, std::size_t off) {
  return static_cast<std::uint32_t>(b.at(off) | b.at(off + 1) << 8 | b.at(off + 2) << 16 | b.at(off + 3) << 24);
}
std::uint16_t u16_at(const Bytes& b, std::size_t off) { return static_cast<std::uint16_t>(b.at(off) | b.at(off + 1) << 8); }
void put16(Bytes& b, std::size_t off, std::uint16_t v) {
  b.at(off) = static_cast<std::uint8_t>(v);
  b.at(off + 1) = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(off + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
std::size_t queue_at(std::uint32_t inst) { return kQueue0 + inst * kQueueSize; }
std::size_t entry_at(std::uint32_t inst, std::uint32_t e) { return queue_at(inst) + e * 16; }

std::string db_file() { return zv::sys_path("/run/zvnative_shared.dat"); }

Bytes read_all(const std::string& path) {
  std::string s = zvtest::read_file(path);
  return Bytes(s.begin(), s.end());
}
void write_all(const std::string& path, const Bytes& b, mode_t mode = 0644) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  ::fchmod(fd, mode);
  ::close(fd);
}

// An event as the driver reports it, for the port with host number owner.
std::array<std::uint8_t, 16> event(std::uint32_t code, std::uint32_t owner, std::uint8_t tag = 0) {
  std::array<std::uint8_t, 16> e{};
  for (int i = 0; i < 4; ++i) {
    e[i] = static_cast<std::uint8_t>(code >> (8 * i));
    e[8 + i] = static_cast<std::uint8_t>(owner >> (8 * i));
  }
  e[4] = tag;
  return e;
}

class Database : public testing::Test {
 protected:
  void SetUp() override {
    zvtest::make_dirs(zv::sys_path("/run"));
    ::unlink(db_file().c_str());
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    zvfcapi_close_database(0);
    zvtest::remove_semaphores({db_semkey});
    api_dbupdate_sem_id = -1;
    api_library_instance = 0xFF;
    ::unlink(db_file().c_str());
    ::umask(old_umask_);
    zv_debug = 0;
  }

  mode_t old_umask_ = 0;
};

TEST_F(Database, TheFirstOpenCreatesTheFileUnderTheSystemRootAndTakesInstanceZero) {
  int fd = -7;
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  EXPECT_TRUE(ZV_SHDB_SETUP_DONE());
  EXPECT_EQ(fd, api_shm_fildes);
  EXPECT_EQ(api_library_instance, 0);
  EXPECT_STREQ(zv_db_fname, "/run/zvnative_shared.dat") << "the built-in path stays as it is";

  struct stat st{};
  ASSERT_EQ(::lstat(db_file().c_str(), &st), 0) << "created under $ZV_SYSROOT";
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kSize));
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "no program the process runs inherits it";

  Bytes b = read_all(db_file());
  EXPECT_EQ(u32_at(b, 0), LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED) << "the mapping is shared with the file";
  for (std::size_t i = 4; i < b.size(); ++i)
    if (b[i] != 0) FAIL() << "byte " << i << " of a new database is not zero";

  int again = -7;
  pthread_t thread = zvfcapi_ev_thread_id;
  EXPECT_EQ(zvfcapi_open_database(&again), 0u) << "opening an open database";
  EXPECT_EQ(again, fd);
  EXPECT_EQ(zvfcapi_ev_thread_id, thread) << "no second thread";

  EXPECT_EQ(zvfcapi_close_database(fd), 0u);
  EXPECT_FALSE(ZV_SHDB_SETUP_DONE());
  EXPECT_EQ(api_shm_fildes, -1);
  b = read_all(db_file());
  EXPECT_EQ(b.size(), kSize) << "the file stays for the next process";
  EXPECT_EQ(u32_at(b, 0), 0u) << "the instance is given back";
}

// Every process maps the same table: nine processes that open in turn and
// keep the database open get 0 to 7, and the ninth starts the numbers over.
TEST_F(Database, NineProcessesInTurnGetZeroToSevenAndTheNinthZeroAgain) {
  HoldingProcesses processes;
  std::vector<int> instances;
  int fd = 0;  // each child's own copy
  for (int i = 0; i < 9; ++i)
    instances.push_back(
        processes.start([&fd] { return zvfcapi_open_database(&fd) == 0 ? api_library_instance : std::uint8_t{0xEE}; },
                        [&fd] {
                          zvfcapi_close_database(fd);
                          return 0;
                        }));
  EXPECT_EQ(instances, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));

  Bytes b = read_all(db_file());
  EXPECT_EQ(u32_at(b, 0), LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED);
  for (std::uint32_t i = 1; i < 8; ++i)
    EXPECT_EQ(u32_at(b, 4 * i), LIBINST_INSTANCE_EXIST) << "instance " << i << " is still in use, no longer taken";

  EXPECT_EQ(processes.release(), std::vector<int>(9, 0));
  b = read_all(db_file());
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(u32_at(b, 4 * i), 0u) << "instance " << i;
}

TEST_F(Database, AnExistingFileIsUsedAsItIsOrUpgradedWhenShort) {
  // An older, shorter layout: instance 0 taken by someone, a queue entry of
  // instance 0 that must survive the upgrade.
  Bytes old(1000, 0);
  put32(old, 0, LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED);
  for (std::size_t i = kQueue0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7 + 1);
  write_all(db_file(), old);
  int fd = 0;
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  EXPECT_EQ(api_library_instance, 1);
  Bytes b = read_all(db_file());
  ASSERT_EQ(b.size(), kSize);
  EXPECT_TRUE(std::equal(old.begin() + kQueue0, old.end(), b.begin() + kQueue0)) << "the old content comes first";
  EXPECT_TRUE(std::all_of(b.begin() + 1000 + kQueueSize, b.end(), [](std::uint8_t v) { return v == 0; }));
  zvfcapi_close_database(fd);

  // A longer one: its tail is never touched.
  Bytes longer(300000, 0);
  std::fill(longer.begin() + kSize, longer.end(), 0xEE);
  write_all(db_file(), longer);
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  zvfcapi_close_database(fd);
  b = read_all(db_file());
  ASSERT_EQ(b.size(), 300000u);
  EXPECT_TRUE(std::all_of(b.begin() + kSize, b.end(), [](std::uint8_t v) { return v == 0xEE; }));
}

// Whoever can plant or change the file must not reach the processes that
// map it: only a root-owned regular file closed to others is used.
TEST_F(Database, AFileSomeoneElseCouldHavePlantedIsNotUsed) {
  zvtest::TempDir elsewhere("elsewhere");
  const std::string target = elsewhere.file("target.dat");
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* left;  // what must still be at the path, if anything
  } cases[] = {
      {"a link to another file",
       [&] {
         write_all(target, Bytes(kSize, 0));
         ASSERT_EQ(::symlink(target.c_str(), db_file().c_str()), 0);
       },
       "link"},
      {"a link to nowhere", [&] { ASSERT_EQ(::symlink(elsewhere.file("none").c_str(), db_file().c_str()), 0); }, "link"},
      {"writable by others", [&] { write_all(db_file(), Bytes(kSize, 0), 0646); }, "file"},
      {"writable by the group", [&] { write_all(db_file(), Bytes(kSize, 0), 0664); }, "file"},
      {"owned by another user",
       [&] {
         write_all(db_file(), Bytes(kSize, 0));
         ASSERT_EQ(::chown(db_file().c_str(), 1, 1), 0);
       },
       "file"},
      {"a directory", [&] { ASSERT_EQ(::mkdir(db_file().c_str(), 0755), 0); }, "dir"},
  };
  for (const Case& c : cases) {
    c.plant();
    Bytes before = std::string(c.left) == "file" ? read_all(db_file()) : Bytes{};
    int fd = -7;
    EXPECT_EQ(zvfcapi_open_database(&fd), 1u) << c.what;
    EXPECT_EQ(fd, 0) << c.what;
    EXPECT_FALSE(ZV_SHDB_SETUP_DONE()) << c.what;
    zvfcapi_close_database(fd);
    struct stat st{};
    ASSERT_EQ(::lstat(db_file().c_str(), &st), 0) << c.what << ": left where it was";
    if (std::string(c.left) == "link") {
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what;
    }
    if (std::string(c.left) == "file") {
      EXPECT_EQ(read_all(db_file()), before) << c.what << ": not written";
    }
    if (::access(target.c_str(), F_OK) == 0) {
      EXPECT_EQ(read_all(target), Bytes(kSize, 0)) << c.what << ": the link's target is not written";
    }
    ::rmdir(db_file().c_str());
    ::unlink(db_file().c_str());
    ::unlink(target.c_str());
  }
}

// The two exported queue operations work on the mapping under the lock and
// do nothing without a database.
TEST_F(Database, TheExportedQueueOperationsCompactAndClearTheMappedQueue) {
  zvfcapi_clear_evqs(0);
  zvfcapi_remove_aen_holes_from_shared_mem(0);
  int fd = 0;
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  SharedDb db(std::span<std::uint8_t>(api_shared_data, kSize));
  for (std::uint32_t i = 0; i < 4; ++i) db.deliver(0, event(0x8011 + i, i % 2));
  Bytes out(1024);
  EXPECT_EQ(db.drain(0, 0, out, 64), 2u);
  zvfcapi_remove_aen_holes_from_shared_mem(0);
  Bytes b = read_all(db_file());
  EXPECT_EQ(u32_at(b, entry_at(0, 0)), 0x8012u);
  EXPECT_EQ(u32_at(b, entry_at(0, 1)), 0x8014u);
  EXPECT_EQ(u16_at(b, queue_at(0) + kTailAt), 2);
  zvfcapi_clear_evqs(0);
  b = read_all(db_file());
  EXPECT_TRUE(std::all_of(b.begin() + queue_at(0), b.begin() + queue_at(1), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(Database, WithoutItsDirectoryTheDatabaseIsNotSetUpAndClosingIsHarmless) {
  ASSERT_EQ(::rmdir(zv::sys_path("/run").c_str()), 0);
  int fd = -7;
  EXPECT_EQ(zvfcapi_open_database(&fd), 1u);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fd, 0);
  EXPECT_FALSE(ZV_SHDB_SETUP_DONE());
  EXPECT_EQ(api_shared_data, nullptr);
  EXPECT_EQ(zvfcapi_close_database(fd), 0u);
  EXPECT_EQ(zvfcapi_ev_thread_id, pthread_t{}) << "no event thread without a database";
}

// A process that ends with the database still open stops its event thread
// before its libraries are torn down; a child forked from it, which has no
// such thread, ends without waiting for one.
int g_exit_report = -1;
void report_thread_at_exit() {
  const char state = zvfcapi_ev_thread_id == pthread_t{} ? 'S' : 'R';
  (void)::write(g_exit_report, &state, 1);
}

// Runs body in a child that ends through exit; what report_thread_at_exit
// said there, or '?' when it said nothing.
char thread_at_exit(const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    g_exit_report = fds[1];
    body();
    std::exit(0);
  }
  ::close(fds[1]);
  char said = '?';
  if (::read(fds[0], &said, 1) != 1) said = '?';
  ::close(fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return said;
}

TEST_F(Database, AProcessEndingWithTheDatabaseOpenStopsItsEventThreadFirst) {
  // Registered before the thread starts, the report runs after the stop.
  EXPECT_EQ(thread_at_exit([] {
              std::atexit(report_thread_at_exit);
              int fd = -7;
              if (zvfcapi_open_database(&fd) != 0 || zvfcapi_ev_thread_id == pthread_t{}) std::_Exit(2);
            }),
            'S');
  int fd = -7;
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  ASSERT_NE(zvfcapi_ev_thread_id, pthread_t{});
  EXPECT_EQ(thread_at_exit([] { std::atexit(report_thread_at_exit); }), 'R')
      << "the child has no thread of its own to stop, and does not wait for its parent's";
  EXPECT_EQ(zvfcapi_close_database(fd), 0u);
}

// How a process that opened the database ends decides whether its instance
// is free for the next one: an ordinary end gives it back, a process that
// dies keeps it taken (until all eight are and the numbers start over).
TEST_F(Database, AProcessEndingNormallyGivesItsInstanceBack) {
  struct Case {
    const char* what;
    void (*end)();
    std::uint32_t flags;  // of the child's instance afterwards
  } cases[] = {
      {"exit", [] { std::exit(0); }, 0},
      {"dies", [] { std::_Exit(0); }, LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED},
  };
  for (const Case& c : cases) {
    ::unlink(db_file().c_str());
    const pid_t child = ::fork();
    if (child == 0) {
      int fd = -7;
      if (zvfcapi_open_database(&fd) != 0 || api_library_instance != 0) std::_Exit(2);
      c.end();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child) << c.what;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << c.what;
    Bytes b = read_all(db_file());
    EXPECT_EQ(u32_at(b, 0), c.flags) << c.what;
  }
  // A child forked from a holder ends without giving the holder's back.
  int fd = -7;
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  const pid_t child = ::fork();
  if (child == 0) std::exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(u32_at(read_all(db_file()), 0), LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED);
}

// ---- The image, byte by byte -------------------------------------------------

class Image : public testing::Test {
 protected:
  Bytes bytes_ = Bytes(kSize, 0);
  SharedDb db_{bytes_};

  std::vector<std::uint32_t> drain_codes(std::uint32_t inst, std::uint64_t host_no, std::uint32_t max = 64) {
    Bytes out(64 * 16, 0);
    std::uint32_t n = db_.drain(inst, host_no, out, max);
    std::vector<std::uint32_t> codes;
    for (std::uint32_t i = 0; i < n; ++i) codes.push_back(u32_at(out, i * 16));
    return codes;
  }
};

TEST_F(Image, AllEightTakenStartsTheNumbersOverAtZero) {
  for (std::uint32_t i = 0; i < 8; ++i) put32(bytes_, 4 * i, LIBINST_ASSIGNED | 0x08);
  put16(bytes_, queue_at(0) + kTailAt, 3);
  bytes_[entry_at(0, 0)] = 0x11;
  bool recycled = false;
  EXPECT_EQ(db_.assign_instance(recycled), 0);
  EXPECT_TRUE(recycled);
  EXPECT_EQ(u32_at(bytes_, 0), LIBINST_ASSIGNED | 0x08 | LIBINST_INSTANCE_EXIST);
  for (std::uint32_t i = 1; i < 8; ++i) EXPECT_EQ(u32_at(bytes_, 4 * i), 0x08u) << "only the taken bit goes";
  EXPECT_EQ(bytes_[entry_at(0, 0)], 0) << "the queue of the new owner starts empty";
  EXPECT_EQ(u16_at(bytes_, queue_at(0) + kTailAt), 0);
}

TEST_F(Image, APortsEventsComeOutInOrderUpToTheLimitAndTheRestWait) {
  for (std::uint32_t i = 0; i < 5; ++i) db_.deliver(2, event(0x8010 + i, 7));
  db_.deliver(2, event(0x8200, 9));
  EXPECT_EQ(drain_codes(2, 7, 2), (std::vector<std::uint32_t>{0x8010, 0x8011}));
  EXPECT_EQ(drain_codes(2, 7), (std::vector<std::uint32_t>{0x8012, 0x8013, 0x8014}));
  EXPECT_EQ(drain_codes(2, 7), (std::vector<std::uint32_t>{}));
  EXPECT_EQ(drain_codes(2, 9), (std::vector<std::uint32_t>{0x8200})) << "another port's events stay";
  EXPECT_EQ(drain_codes(1, 9), (std::vector<std::uint32_t>{})) << "each instance has its own queue";
  EXPECT_EQ(drain_codes(2, 7ULL | 1ULL << 32), (std::vector<std::uint32_t>{}))
      << "events carry 32 bits of the host number";
}

TEST_F(Image, AFullQueueIsCompactedAndWithoutHolesOverwrittenFromItsStart) {
  for (std::uint32_t i = 0; i < 1024; ++i) db_.deliver(0, event(0x8011, i % 2 == 0 ? 4 : 5));
  EXPECT_EQ(u16_at(bytes_, queue_at(0) + kTailAt), 1024);
  db_.deliver(0, event(0x8060, 4));
  EXPECT_EQ(u32_at(bytes_, entry_at(0, 0)), 0x8060u) << "the 1025th replaces entry 0";
  EXPECT_EQ(u16_at(bytes_, queue_at(0) + kTailAt), 1);

  // Port 5's 512 events drained: the next delivery at the end squeezes the
  // holes out first.
  Bytes all(64 * 16);
  for (int i = 0; i < 8; ++i) db_.drain(0, 5, all, 64);
  put16(bytes_, queue_at(0) + kTailAt, 1024);
  db_.deliver(0, event(0x8012, 4));
  EXPECT_EQ(u16_at(bytes_, queue_at(0) + kTailAt), 513);
  EXPECT_EQ(u32_at(bytes_, entry_at(0, 512)), 0x8012u);
  EXPECT_EQ(u32_at(bytes_, entry_at(0, 513)), 0u);
  EXPECT_EQ(u32_at(bytes_, entry_at(0, 1023)), 0u);
}

// Queue indexes come from a file anyone with the semaphore could have
// written: out of range, the queue is reset before any walk uses them.
TEST_F(Image, QueueIndexesOutOfRangeResetTheQueue) {
  struct Case {
    const char* what;
    std::uint16_t head, tail;
    bool reset;
  } cases[] = {
      {"head at the end", 1024, 3, true},  {"head far out", 0xFFFF, 3, true}, {"tail past full", 0, 1025, true},
      {"tail far out", 0, 0xFFFF, true},   {"full", 1023, 1024, false},      {"in range", 2, 3, false},
  };
  for (const Case& c : cases) {
    std::fill(bytes_.begin(), bytes_.end(), 0);
    db_.deliver(3, event(0x8011, 6));
    db_.deliver(3, event(0x8012, 6));
    put16(bytes_, queue_at(3) + kHeadAt, c.head);
    put16(bytes_, queue_at(3) + kTailAt, c.tail);
    std::vector<std::uint32_t> got = drain_codes(3, 6);
    if (c.reset) {
      EXPECT_TRUE(got.empty()) << c.what;
    }
    EXPECT_EQ(u16_at(bytes_, queue_at(3) + kHeadAt), 0) << c.what;
    // A delivery meeting the same indexes starts the queue afresh.
    put16(bytes_, queue_at(3) + kHeadAt, c.head);
    put16(bytes_, queue_at(3) + kTailAt, c.tail);
    db_.deliver(3, event(0x8013, 6));
    if (c.reset) {
      EXPECT_EQ(u16_at(bytes_, queue_at(3) + kTailAt), 1) << c.what;
      EXPECT_EQ(u32_at(bytes_, entry_at(3, 0)), 0x8013u) << c.what;
      EXPECT_EQ(u16_at(bytes_, queue_at(3) + kHeadAt), 0) << c.what;
    }
  }
  Bytes out(1024);
  EXPECT_EQ(db_.drain(8, 6, out, 64), 0u) << "no ninth queue";
}

}  // namespace
