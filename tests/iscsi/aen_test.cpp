// Asynchronous events against the simulated iSCSI driver: the shared AEN map
// between processes, the ring's read positions, the user slots, and the poll
// thread. Events are injected through the simulator's state directory.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "iscsi_host.h"
#include "sdaen.h"
#include "zv/clock.h"
#include "zv/ipc.h"
#include "zvsim/iscsi_events.h"

namespace {

using iscsitest::IscsiHost;
using zvsim::IscsiEvents;

constexpr SDMGT_HANDLE kPort = 0;
constexpr SDMGT_HANDLE kSamePort = 5;  // a second user of the same port in this process
constexpr const char* kFunction = "ZVGEN2/0";
// The key of the shared map is derived from this address, so table entries that carry it meet in
// the same map, across handles and processes.
constexpr std::uint8_t kMac[6] = {0x02, 0x5a, 0x1e, 0x00, 0x82, 0x00};

// Gives the 32-bit word at index i of an event, copied with memcpy so that no alignment is
// assumed. Word 0 holds the code that the tests compare.
std::uint32_t word(const SDMGT_AEN_RECORD& r, int i) {
  std::uint32_t w = 0;
  std::memcpy(&w, r.Event + 4 * i, 4);
  return w;
}

// One-byte signals between parent and child: hear() blocks until a byte arrives, which fixes the
// order of steps in the two processes. It returns a zero character on end of file or error.
struct Pipe {
  int fd[2];
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void say(char c) { EXPECT_EQ(write(fd[1], &c, 1), 1); }
  char hear() {
    char c = 0;
    return read(fd[0], &c, 1) == 1 ? c : '\0';
  }
};

// Waits for the child to end, so whatever it did before exiting has happened once this returns. A
// child that did not exit normally gives -1.
int exit_code(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class Aens : public IscsiHost {
 protected:
  void SetUp() override {
    IscsiHost::SetUp();
    setenv("ZV_SLEEP_SCALE", "0.01", 1);
    take_access_set();
    IscsiEvents::reset();
    g_DisableAENSupport = 0;
    use(kPort);
  }
  // Polls are stopped before events are disabled, so no thread still uses a map that is being
  // left. The segment is then looked up with size 0 and no create flag, which only finds an
  // existing one, and removed so that the next test does not attach to its contents.
  void TearDown() override {
    for (SDMGT_HANDLE d : {kPort, kSamePort}) {
      SDStopAENPoll(d);
      if (globalDevice[d].aenMap != nullptr) SDDisableAeniSCSI(d, 1);
    }
    int id = shmget(key(), 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    g_DisableAENSupport = 0;
    drop_access_set();
    IscsiHost::TearDown();
  }

  // A table entry for the first Gen2 port, as opening it leaves it.
  void use(SDMGT_HANDLE d) {
    open(d, "zva4xxx", 0, isdm::kModel8242);
    SDMGT_DEVICE_ENTRY& e = globalDevice[d];
    // The address must be in place before events are enabled, as it decides which map is used. The
    // -1 below means that this handle holds no user slot yet.
    std::memcpy(e.mac_addr, kMac, 6);
    e.localInstanceID = -1;
  }

  static key_t key() { return zv::ipc_key(static_cast<key_t>(isdm::aen_map_key(kMac))); }
  // Valid only while kPort has events enabled; the entry's pointer is null before that and after
  // disabling.
  static SDMGT_AEN_MAP* map() { return static_cast<SDMGT_AEN_MAP*>(globalDevice[kPort].aenMap); }

  // Injects n events with rising codes from first on: inject(4, 1) gives one event with code 4 and
  // second value 8.
  static void inject(std::uint32_t first, std::uint32_t n) {
    std::vector<zvsim::IscsiAen> events;
    for (std::uint32_t c = first; c < first + n; ++c) events.push_back(zvsim::iscsi_aen(c, c * 2));
    IscsiEvents::inject(kFunction, events);
  }

  // The codes a read gives, with its status and overrun flag.
  struct Read {
    SDMGT_STATUS rc;
    std::vector<std::uint32_t> codes;
    std::int32_t more;
  };
  static Read read_aens(SDMGT_HANDLE d, std::uint32_t capacity) {
    // At least one record is allocated, so a capacity of 0 still passes a usable pointer.
    std::vector<SDMGT_AEN_RECORD> buf(capacity == 0 ? 1 : capacity);
    std::uint32_t count = 0;
    Read r{};
    r.rc = SDGetAeniSCSI(d, buf.data(), capacity, &count, &r.more);
    // The loop is bounded by the buffer as well as by the count, so a count larger than the
    // capacity cannot lead it past the end.
    for (std::uint32_t i = 0; i < count && i < buf.size(); ++i) r.codes.push_back(word(buf[i], 0));
    return r;
  }
  // The expected list of n codes from first on: codes(45, 256) runs from 45 to 300.
  static std::vector<std::uint32_t> codes(std::uint32_t first, std::uint32_t n) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t c = first; c < first + n; ++c) v.push_back(c);
    return v;
  }
};

TEST_F(Aens, TwoProcessesShareOnePortMapAndEachReadsEveryEventOnce) {
  Pipe to_child, to_parent;
  // The fork comes before any enable call, so each process attaches to the map by itself and gets
  // its own slot.
  pid_t pid = fork();
  if (pid == 0) {
    // The second user: attaches once the first made the map.
    int fails = 0;
    to_child.hear();
    if (SDEnableAeniSCSI(kPort, 1000) != SDMGT_NONE) ++fails;
    to_parent.say('e');
    to_child.hear();
    Read r = read_aens(kPort, 16);
    if (r.rc != SDMGT_NONE || r.codes != codes(1, 3)) ++fails;
    // A second read finds nothing, although the parent has read the same events from the same map:
    // each user has its own read position.
    if (read_aens(kPort, 16).codes.size() != 0) ++fails;
    to_parent.say('r');
    to_child.hear();
    r = read_aens(kPort, 16);  // after the first user left
    if (r.rc != SDMGT_NONE || r.codes != codes(4, 1)) ++fails;
    if (SDDisableAeniSCSI(kPort, 0) != SDMGT_NONE) ++fails;
    // The child reports its failures as an exit code and leaves with _exit, so it does not run the
    // fixture's TearDown or the rest of the test program.
    _exit(fails);
  }
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  EXPECT_TRUE(IscsiEvents::delivering(kFunction));
  to_child.say('1');
  ASSERT_EQ(to_parent.hear(), 'e');
  // The child has answered 'e' by now, so both users are in the map before the first event is
  // injected and neither can miss one.
  EXPECT_EQ(map()->UserCount, 2u);

  inject(1, 3);
  Read r = read_aens(kPort, 16);
  EXPECT_EQ(r.rc, SDMGT_NONE);
  EXPECT_EQ(r.codes, codes(1, 3));
  EXPECT_EQ(r.more, 0);
  EXPECT_TRUE(read_aens(kPort, 16).codes.empty()) << "read twice";
  to_child.say('2');
  ASSERT_EQ(to_parent.hear(), 'r');

  // The first user leaves without force: the second still gets events.
  const std::uint64_t offs = IscsiEvents::turned_off(kFunction);
  // Event 4 is injected before the first user leaves and read by the child only after that, so it
  // must survive the leaving.
  inject(4, 1);
  EXPECT_EQ(SDDisableAeniSCSI(kPort, 0), SDMGT_NONE);
  EXPECT_TRUE(IscsiEvents::delivering(kFunction));
  EXPECT_EQ(IscsiEvents::turned_off(kFunction), offs);
  EXPECT_EQ(globalDevice[kPort].aenMap, nullptr);
  EXPECT_EQ(globalDevice[kPort].localInstanceID, -1);
  to_child.say('3');
  // Waiting for the child also makes the next check meaningful, since its disable call has then
  // finished.
  EXPECT_EQ(exit_code(pid), 0);
  // The last user's leaving turned delivery off.
  EXPECT_FALSE(IscsiEvents::delivering(kFunction));
}

TEST_F(Aens, ARingOverrunHandsOutTheWholeRingOldestFirst) {
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  inject(1, 300);
  Read r = read_aens(kPort, 256);
  EXPECT_EQ(r.rc, SDMGT_NONE);
  EXPECT_EQ(r.more, 1);
  // No event is lost here: the first read gives 1 to 256 with the flag set, and the second gives
  // the remaining 300 - 256 = 44 with the flag clear.
  EXPECT_EQ(r.codes, codes(1, 256));
  r = read_aens(kPort, 256);
  EXPECT_EQ(r.rc, SDMGT_NONE);
  EXPECT_EQ(r.more, 0);
  EXPECT_EQ(r.codes, codes(257, 44));
}

TEST_F(Aens, AnOverrunReachesAUserThatDidNotFetch) {
  // The first user fetches 300 events in two reads; the second reads only
  // then: 44 of its events were written over, and the last 256 come whole.
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  // A second table entry with the same address joins the same map as a separate user. It is
  // enabled before the injections, so all 300 events count as unread for it.
  use(kSamePort);
  ASSERT_EQ(SDEnableAeniSCSI(kSamePort, 1000), SDMGT_NONE);
  // A step with injected 0 only reads. The first reader takes 200 and then 100 events, both below
  // the ring's 256, so it never sees the flag; the last step shows that the overrun is reported
  // once.
  struct Step {
    SDMGT_HANDLE reader;
    std::uint32_t injected_first, injected;
    std::int32_t more;
    std::vector<std::uint32_t> codes;
  } steps[] = {
      {kPort, 1, 200, 0, codes(1, 200)},
      {kPort, 201, 100, 0, codes(201, 100)},
      {kSamePort, 0, 0, 1, codes(45, 256)},
      {kSamePort, 0, 0, 0, {}},
  };
  for (const Step& s : steps) {
    if (s.injected != 0) inject(s.injected_first, s.injected);
    Read r = read_aens(s.reader, 256);
    EXPECT_EQ(r.rc, SDMGT_NONE) << s.reader << " " << s.injected_first;
    EXPECT_EQ(r.more, s.more) << s.reader << " " << s.injected_first;
    EXPECT_EQ(r.codes, s.codes) << s.reader << " " << s.injected_first;
  }
}

TEST_F(Aens, ABufferTooSmallKeepsTheReadPosition) {
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  inject(1, 5);
  // With five events waiting, a capacity of 2 returns the two oldest and an error, and the same
  // two again on the next try. Only the read that has room for everything moves the position.
  struct Step {
    std::uint32_t capacity;
    SDMGT_STATUS rc;
    std::vector<std::uint32_t> codes;
  } steps[] = {
      {2, SDMGT_BUFFER_TOO_SMALL, codes(1, 2)},
      {2, SDMGT_BUFFER_TOO_SMALL, codes(1, 2)},  // the same place again
      {5, SDMGT_NONE, codes(1, 5)},              // exactly what waits: read
      {5, SDMGT_NONE, {}},
  };
  for (const Step& s : steps) {
    Read r = read_aens(kPort, s.capacity);
    EXPECT_EQ(r.rc, s.rc) << s.capacity;
    EXPECT_EQ(r.codes, s.codes) << s.capacity;
  }
}

TEST_F(Aens, EventsBeforeTheValidTimeAreNotReturned) {
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  SDMGT_TIMESTAMP later = isdm::aen_now();
  // The limit lies a minute ahead, so the events injected next are stamped earlier than it and are
  // held back.
  later.time += 60;
  ASSERT_EQ(SDSetAENValidTime(kPort, &later), SDMGT_NONE);
  inject(1, 2);
  EXPECT_TRUE(read_aens(kPort, 8).codes.empty());
  ASSERT_EQ(SDSetAENValidTime(kPort, nullptr), SDMGT_NONE);
  inject(3, 1);
  // Only event 3 arrives: resetting the valid time does not bring back the two that were hidden.
  EXPECT_EQ(read_aens(kPort, 8).codes, codes(3, 1));
}

// The precise clock a few milliseconds into a second while its seconds
// (time(), the coarse clock) still show the last one.
class LaggingSeconds final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return static_cast<std::uint64_t>(ms); }
  // Seconds lag by 4 ms: at 1700000001002 ms this still gives 1700000000, while wall_ms() is
  // already in the next second.
  std::int64_t wall_seconds() override { return (ms - 4) / 1000; }
  std::int64_t wall_ms() override { return ms; }
  // Sleeping moves the clock forward and returns at once, so waits take no real time.
  void sleep_ms(std::uint64_t d) override { ms += static_cast<std::int64_t>(d); }
  std::int64_t ms = 1700000000998;
};

TEST_F(Aens, AnEventRightAfterASecondTurnsIsStampedInThatSecond) {
  LaggingSeconds clock;
  // Declared after the clock and so destroyed before it: the library never keeps a pointer to a
  // clock that is gone, even if an ASSERT leaves the test early.
  struct Installed {
    explicit Installed(zv::Clock& c) { zv::set_clock(&c); }
    ~Installed() { zv::set_clock(nullptr); }
  } installed(clock);
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  ASSERT_EQ(SDSetAENValidTime(kPort, nullptr), SDMGT_NONE);  // at .998
  clock.ms += 4;
  const SDMGT_TIMESTAMP now = isdm::aen_now();
  EXPECT_EQ(now.time, 1700000001);
  EXPECT_EQ(now.millitm, 2);
  // Mixing the two sources would stamp this event 1700000000.002, before the valid time
  // 1700000000.998, and the read would drop it.
  inject(1, 1);
  EXPECT_EQ(read_aens(kPort, 8).codes, codes(1, 1)) << "not hidden behind the valid time";
}

TEST_F(Aens, AnOversizedDriverAnswerIsCutToTheBuffer) {
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  // The driver now claims an answer of 65536 bytes. The read must still give exactly the 256
  // injected events.
  zvsim::IscsiDriver::set_fault(0x02, 0, {.response_len = 0x10000});
  inject(1, 256);
  Read r = read_aens(kPort, 256);
  EXPECT_EQ(r.rc, SDMGT_NONE);
  EXPECT_EQ(r.codes, codes(1, 256));
}

TEST_F(Aens, AForeignMapVersionIsRefusedAndNoticed) {
  // With IPC_EXCL the call fails if the segment already exists, so the test knows that it works on
  // a map it made itself.
  int id = shmget(key(), isdm::kAenSegmentSize, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(id, 0);
  auto* foreign = static_cast<SDMGT_AEN_MAP*>(shmat(id, nullptr, 0));
  std::memset(foreign, 0, sizeof *foreign);
  foreign->Version = 2;
  foreign->UserCount = 3;
  EXPECT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_INCOMPATIBLE_AEN_VERSION);
  EXPECT_EQ(globalDevice[kPort].aenMap, nullptr);
  EXPECT_EQ(globalDevice[kPort].aenOutOfSync, 1);
  // The notice count comes out equal to the three users entered above.
  EXPECT_EQ(foreign->NoticeCount, 3);
  EXPECT_EQ(word(foreign->Notice, 0), 0x7001u);
  EXPECT_EQ(word(foreign->Notice, 1), 1u);
  EXPECT_EQ(word(foreign->Notice, 2), 0x0006031Eu);
  EXPECT_EQ(foreign->Version, 2) << "the other version's map is left as it is";
  // This only detaches the segment; TearDown removes it by its key.
  shmdt(foreign);
}

TEST_F(Aens, AnEleventhUserIsRefused) {
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  // Nine other users that read just now.
  for (std::int32_t s = 1; s < 10; ++s) {
    map()->Users[s].UserId = s;
    // A fresh read time keeps these slots from being cleaned up as stale, which would make room
    // for the new user. UserCount is then set by hand to match the ten filled slots.
    map()->Users[s].LastRead = isdm::aen_now();
    map()->Users[s].PollInterval = 1000;
  }
  map()->UserCount = 10;
  use(kSamePort);
  EXPECT_EQ(SDEnableAeniSCSI(kSamePort, 1000), SDMGT_MAX_INSTANCES_EXCEEDED);
}

TEST_F(Aens, ASlotIsStaleAfterThreeMissedReadsOfAtLeastASecond) {
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 500), SDMGT_NONE);
  use(kSamePort);
  ASSERT_EQ(SDEnableAeniSCSI(kSamePort, 1000), SDMGT_NONE);
  const std::int32_t mine = globalDevice[kPort].localInstanceID;
  // The limit is three times the interval: 500 ms is treated as one second, so 2900 ms is kept and
  // 3200 ms is not, while 5000 ms gives 15000, between 14000 and 15500.
  struct Case {
    std::int32_t interval;
    std::int64_t age_ms;
    bool kept;
  } cases[] = {
      {500, 1500, true},   // a fast poller keeps its slot beyond one second
      {500, 2900, true},
      {500, 3200, false},
      {5000, 14000, true},
      {5000, 15500, false},
  };
  // The clock stands still from here: a pause of this process between
  // dating the read and the clean-up would age the slot past its case.
  zv::VirtualClock clock;
  struct Installed {
    explicit Installed(zv::Clock& c) { zv::set_clock(&c); }
    ~Installed() { zv::set_clock(nullptr); }
  } installed(clock);
  const SDMGT_TIMESTAMP now = isdm::aen_now();
  for (const Case& c : cases) {
    SDMGT_AEN_USER& u = map()->Users[mine];
    // The slot is filled again in each case, because the case before may have freed it. UserCount
    // is not restored, so the 2 expected after a freed slot shows that the clean-up counts the
    // users anew.
    u.UserId = mine;
    u.PollInterval = c.interval;
    // The age is taken off in whole milliseconds and then split, so borrowing across a second
    // works: 10.500 s less 2900 ms is 7600 ms, stored as 7 and 600.
    const std::int64_t then = static_cast<std::int64_t>(now.time) * 1000 + now.millitm - c.age_ms;
    u.LastRead.time = static_cast<std::int32_t>(then / 1000);
    u.LastRead.millitm = static_cast<std::uint16_t>(then % 1000);
    // The clean-up is run by the other user, so the slot under test is not the caller's own.
    ASSERT_EQ(zvutil_CleanUpQueue(kSamePort, 0), SDMGT_NONE);
    EXPECT_EQ(u.UserId == mine, c.kept) << c.interval << " " << c.age_ms;
    EXPECT_EQ(map()->UserCount, c.kept ? 2u : 1u);
  }
}

TEST_F(Aens, AnswersWithoutEnableWithEventsOffAndInLibraryMode) {
  std::uint32_t count = 77;
  std::int32_t more = 5;
  SDMGT_AEN_RECORD buf[2];
  EXPECT_EQ(SDGetAeniSCSI(kPort, buf, 2, &count, &more), SDMGT_AEN_RETRIEVAL_NOT_ENABLED);
  EXPECT_EQ(SDSetAENValidTime(kPort, nullptr), SDMGT_AEN_RETRIEVAL_NOT_ENABLED);
  EXPECT_EQ(SDDisableAeniSCSI(kPort, 0), SDMGT_AENS_NOT_ENABLED);

  g_DisableAENSupport = 1;
  // With events switched off the read reports success but must leave both outputs alone, which the
  // values 77 and 5 make visible.
  count = 77;
  more = 5;
  EXPECT_EQ(SDGetAeniSCSI(kPort, buf, 2, &count, &more), SDMGT_NONE);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(more, 5);
  EXPECT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  EXPECT_EQ(globalDevice[kPort].aenMap, nullptr);
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
  g_DisableAENSupport = 0;

  globalDevice[kPort].isDRVAPIMode = 1;
  auto cb = [](std::uint32_t, SDMGT_AEN_RECORD*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {};
  // The calls run while the array is being filled, in the order written. The request list is
  // checked after them, so it covers all six.
  const SDMGT_STATUS library[] = {
      SDEnableAeniSCSI(kPort, 1000),      SDDisableAeniSCSI(kPort, 1),     SDGetAeniSCSI(kPort, buf, 2, &count, &more),
      SDSetAENValidTime(kPort, nullptr),  SDStartAENPoll(kPort, 100, cb),  SDStopAENPoll(kPort),
  };
  for (SDMGT_STATUS rc : library) EXPECT_EQ(rc, SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
}

// What the poll thread handed over.
struct Seen {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::uint32_t> codes;
  std::uint32_t device = 99;
};
// The callback has no parameter for user data, so its results go into a global. The poll thread
// writes it and the test reads it, both under the mutex.
Seen g_seen;

void on_events(std::uint32_t device, SDMGT_AEN_RECORD* records, std::uint32_t count, std::int32_t, std::int32_t,
               std::int32_t) {
  std::lock_guard<std::mutex> lock(g_seen.m);
  g_seen.device = device;
  for (std::uint32_t i = 0; i < count; ++i) g_seen.codes.push_back(word(records[i], 0));
  g_seen.cv.notify_all();
}

TEST_F(Aens, APollThreadHandsEventsToTheCallbackAndStops) {
  {
    std::lock_guard<std::mutex> lock(g_seen.m);
    g_seen.codes.clear();
  }
  ASSERT_EQ(SDStartAENPoll(kPort, 50, on_events), SDMGT_NONE);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[kPort];
  EXPECT_EQ(e.aenPollInterval, 100);
  // The requested 50 ms is raised to 100, and the slot in the shared map must hold the same value,
  // since other users judge from it whether the slot is stale.
  EXPECT_EQ(map()->Users[e.localInstanceID].PollInterval, 100);
  EXPECT_EQ(SDStartAENPoll(kPort, 100, on_events), SDMGT_POLL_THREAD_ALREADY_ACTIVE);
  // The delivery is watched with a long interval: a slot unread for three
  // intervals of real time counts as stale and is freed, and an emulated
  // process under load can stall for more than three times 100 ms.
  ASSERT_EQ(SDStopAENPoll(kPort), SDMGT_NONE);
  ASSERT_EQ(SDStartAENPoll(kPort, 20000, on_events), SDMGT_NONE);
  inject(1, 3);
  {
    std::unique_lock<std::mutex> lock(g_seen.m);
    // Events may arrive over several callbacks, so the wait is for the total. The predicate is
    // also checked first, which covers a callback that ran before the wait began.
    EXPECT_TRUE(g_seen.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_seen.codes.size() >= 3; }));
    EXPECT_EQ(g_seen.codes, codes(1, 3));
    EXPECT_EQ(g_seen.device, kPort);
  }
  // A stop that never ended would meet the test's own time-out.
  EXPECT_EQ(SDStopAENPoll(kPort), SDMGT_NONE);
  EXPECT_EQ(e.aenPollState, 2) << "joined after the thread ended";
  EXPECT_EQ(e.aenCallback, nullptr);
  EXPECT_NE(e.aenMap, nullptr) << "events stay enabled";
  // A second stop has no thread to wait for.
  EXPECT_EQ(SDStopAENPoll(kPort), SDMGT_NONE);
}

TEST_F(Aens, AFailedStartLeavesNoCallbackAndABadHandleStartsNothing) {
  // The fault makes enabling events fail inside the start call. The callback must not stay
  // registered then, and the later start without the fault must work.
  zvsim::IscsiDriver::set_fault(0x01, 0, {.status = 6});
  EXPECT_NE(SDStartAENPoll(kPort, 100, on_events), SDMGT_NONE);
  EXPECT_EQ(globalDevice[kPort].aenCallback, nullptr);
  zvsim::IscsiDriver::reset_faults();
  EXPECT_EQ(SDStartAENPoll(kPort, 100, on_events), SDMGT_NONE);
  EXPECT_EQ(SDStopAENPoll(kPort), SDMGT_NONE);

  EXPECT_EQ(SDStartAENPoll(40, 100, on_events), SDMGT_INVALID_HANDLE);
  EXPECT_EQ(SDStartAENPoll(-1, 100, on_events), SDMGT_INVALID_HANDLE);
  EXPECT_EQ(SDStartAENPoll(kSamePort, 100, nullptr), SDMGT_INVALID_PARAMETER);
}

}  // namespace

namespace {

// Result of a stop made from inside the callback, guarded by the mutex. The status starts at 1 so
// that an unset value does not pass for success.
struct Stopped {
  std::mutex m;
  std::condition_variable cv;
  bool returned = false;
  SDMGT_STATUS rc = 1;
};
Stopped g_stopped;

void stop_from_callback(std::uint32_t device, SDMGT_AEN_RECORD*, std::uint32_t, std::int32_t, std::int32_t,
                        std::int32_t) {
  // The stop is called before the mutex is taken, so nothing is locked while it runs; the lock
  // only covers handing over the result.
  const SDMGT_STATUS rc = SDStopAENPoll(device);
  std::lock_guard<std::mutex> lock(g_stopped.m);
  g_stopped.rc = rc;
  g_stopped.returned = true;
  g_stopped.cv.notify_all();
}

TEST_F(Aens, ACallbackMayStopItsOwnPoll) {
  // A long interval, so no stall of an emulated process makes the slot stale.
  ASSERT_EQ(SDStartAENPoll(kPort, 20000, stop_from_callback), SDMGT_NONE);
  inject(1, 1);
  std::unique_lock<std::mutex> lock(g_stopped.m);
  // A stop that waited for its own thread would never return.
  EXPECT_TRUE(g_stopped.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_stopped.returned; }));
  EXPECT_EQ(g_stopped.rc, SDMGT_NONE);
  EXPECT_EQ(globalDevice[kPort].aenCallback, nullptr);
  // The wait returns with the mutex held. It is released before waiting for the thread's end, so
  // the thread cannot be stuck on it.
  lock.unlock();
  // The detached thread ends on its own before the port's entry is reset.
  std::atomic_ref<std::uint8_t> state(globalDevice[kPort].aenPollState);
  // Nothing joins a detached thread, so its end is watched through the poll state, for 20 seconds
  // at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state.load() != 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(state.load(), 2);
}

}  // namespace
