// Asynchronous events end to end against the simulated driver: registration,
// the event thread's poll into the shared queues, SDGetAen, and the thread's
// start and stop.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdmapi.h"
#include "tempdir.h"
#include "zv/clock.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "load/zv_api.h"
#include "events/zv_api_aen.h"
#include "ports/zv_api_enum.h"
#include "debug/zv_dbg.h"
#include "zvsim/events.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "events/zv_event_poll.h"
#include "sysv_sets.h"

namespace {

using namespace zvsim::fixtures;
using zvsim::Channel;
using zvsim::Events;
using zvsim::Faults;

// Number the simulated driver knows port A by. Injected events, the host_no of queued events and
// the shared queues all use it; the SD calls take handles instead.
constexpr std::uint64_t kPortA = 20;
constexpr std::uint64_t kPortB = 21;
// Filler for the entries of a caller's buffer. An entry that still holds it after a call was not
// written.
constexpr std::uint32_t kUntouched = 0xEEEE;

// One adapter with two functions, each given its own port number, so a test can show that an event
// for one port does not turn up at the other.
HostDescription two_ports() {
  Adapter a("SN-AEN", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(Function::fc("p0", "20:00:02:5a:1e:00:00:01", "21:00:02:5a:1e:00:00:01"))
      .add(Function::fc("p1", "20:00:02:5a:1e:00:00:02", "21:00:02:5a:1e:00:00:02"));
  HostDescription d;
  d.add(a).fc_port("p0", kPortA).fc_port("p1", kPortB);
  return d;
}

// Fills the code and all three reserved words, so a test can tell a written field from one that
// was skipped.
std::vector<ASYNCEVENT> untouched_events(std::size_t n) {
  std::vector<ASYNCEVENT> v(n);
  for (ASYNCEVENT& e : v) e = {kUntouched, {kUntouched, kUntouched, kUntouched}};
  return v;
}

// Takes the first n codes without a bounds check, so callers assert the returned count before they
// pass a number here.
std::vector<std::uint32_t> codes_of(const std::vector<ASYNCEVENT>& v, std::uint32_t n) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(v[i].EventCode);
  return out;
}

// Each test runs on a freshly opened library with both ports enumerated, the shared database open
// and the event thread started. Reporting is still off: a test turns it on per port with
// SDEnableAen.
class AsyncEvents : public testing::Test {
 protected:
  // The database comes last because opening it starts the event thread, and that thread ends by
  // itself when no port is listed. The counters and pending events are reset before anything talks
  // to the driver, so the call counts in a test start from a known point.
  void SetUp() override {
    zvtest::make_dirs(zv::sys_path("/run"));
    Faults::reset();
    Events::reset();
    ASSERT_EQ(zvfcapi_open_channels(), 0);
    ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
    // User instance 0 becomes a() and instance 1 becomes b(); the order of the pushes is what ties
    // the two accessors to ports A and B.
    for (std::uint32_t i = 0; i < 2; ++i) {
      std::uint32_t handle = 0;
      ASSERT_EQ(zvfcapi_open_adapter(zvfcapi_get_pdb_from_user_instance(i), i, &handle), 0u);
      handles_.push_back(static_cast<std::int32_t>(handle));
    }
    int fd = 0;
    ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  }

  // Closing the database stops the event thread, so it has to come before the port list that the
  // thread walks is freed. Some tests have closed the database already, so this may be a second
  // close.
  void TearDown() override {
    zvfcapi_close_database(0);
    zvfcapi_free_all_pdb();
    zvfcapi_free_all_hw_info();
    zvfcapi_close_channels();
    zvtest::remove_semaphores({db_semkey});
    // These globals outlive the fixture. The semaphore set was just removed, so its old id must
    // not be carried into the next test of the same process, nor the library instance this one
    // held.
    api_dbupdate_sem_id = -1;
    api_library_instance = 0xFF;
    ::unlink(zv::sys_path("/run/zvnative_shared.dat").c_str());
    zv_debug = 0;
  }

  // Waits until the event thread has fetched from the driver n times in
  // all; false when it does not within a generous real-time bound.
  static bool wait_for_fetches(std::uint64_t n) {
    // The steady clock keeps the bound right even if the system time is changed while waiting.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The count covers the whole fc channel and not one port: with reporting on for both ports, a
    // single poll can add more than one fetch.
    while (Faults::calls(Channel::fc, ZV_AEN_GET) < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      zv::sleep_ms(10);
    }
    return true;
  }

  // Puts an event into this process's queue as a poll would.
  static void queue(std::uint32_t code, std::uint64_t host_no) {
    // Zeroed first, so every payload byte besides the port number has a known value. The port
    // numbers 20 and 21 fit the 32-bit field.
    EXT_ASYNC_EVENT e{};
    e.AsyncEventCode = code;
    e.Payload.RSCN.host_no = static_cast<std::uint32_t>(host_no);
    // The queues are shared with the event thread and other processes, so adding needs the lock. A
    // failed assertion here returns only from this helper; the test itself goes on.
    ASSERT_EQ(APIDB_LOCK(), 0);
    zvfcapi_add_portev_to_shared_mem(&e);
    APIDB_UNLOCK();
  }

  std::int32_t a() const { return handles_[0]; }
  std::int32_t b() const { return handles_[1]; }

  // Declared before state_ and host_ because both are built from its paths. Members are destroyed
  // in reverse order, so those two go while the directory object still exists.
  zvtest::TempDir dir_{"aen"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedHost host_{two_ports(), dir_.file("host.json")};
  std::vector<std::int32_t> handles_;
};

// Port A gets four events. The first SDGetAen has room for two and takes link down and link up;
// the second takes the other two, of which only the RSCN has an API code; the third finds the
// queue empty.
TEST_F(AsyncEvents, InjectedEventsArriveAfterOnePollInOrderAndWhatDoesNotFitWaits) {
  // The events go into the simulator's state directory, where a separate
  // program's injections would land too. The polling thread is stopped
  // meanwhile, so all of them wait for one poll. (Injecting from a forked
  // child hung now and then under the 32-bit emulator.)
  zvfcapi_stop_event_thread();
  // The order of these calls is the order the test expects back.
  Events::inject(kPortA, {zvsim::kEventLinkDown, 0, 0});
  Events::inject(kPortA, {zvsim::kEventLinkUp, 0, 0});
  Events::inject(kPortA, {zvsim::kEventRscn, 0x010203, 0});
  Events::inject(kPortA, {zvsim::kEventEls, 0, 0});
  Events::inject(kPortB, {zvsim::kEventLipOccurred, 0, 0});
  zvfcapi_clear_ev_terminate();
  ASSERT_EQ(zvfcapi_start_event_thread(), 0u);

  // Another process of the host has an instance too: it gets every event.
  ASSERT_EQ(APIDB_LOCK(), 0);
  // Slot 5 stands in for the other process. It is marked before SDEnableAen because ports without
  // reporting are not fetched: no event can be handed out before the slot is there to receive its
  // copy.
  zv::fcdrv::SharedDb db(std::span<std::uint8_t>(api_shared_data, ZV_SHARED_DB_SIZE));
  db.set_flags(5, LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED);
  APIDB_UNLOCK();

  ASSERT_EQ(SDEnableAen(a()), SDMGT_NONE);
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_AEN_REG), 1u) << "the driver was told";
  ASSERT_TRUE(wait_for_fetches(1));

  std::vector<ASYNCEVENT> two = untouched_events(2);
  std::uint32_t count = 99;
  ASSERT_EQ(SDGetAen(a(), two.data(), 2 * sizeof(ASYNCEVENT), &count), SDMGT_NONE);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(codes_of(two, 2), (std::vector<std::uint32_t>{AEVENT_CODE_LINK_DOWN, AEVENT_CODE_LINK_UP}));
  EXPECT_EQ(two[0].Reserved[0], kUntouched) << "only EventCode is written";

  std::vector<ASYNCEVENT> more = untouched_events(64);
  ASSERT_EQ(SDGetAen(a(), more.data(), 64 * sizeof(ASYNCEVENT), &count), SDMGT_NONE);
  ASSERT_EQ(count, 2u) << "the rest waited for this call";
  EXPECT_EQ(codes_of(more, 2), (std::vector<std::uint32_t>{AEVENT_CODE_SCR_UPDATE, kUntouched}))
      << "an event without an API code is counted and its entry left alone";
  ASSERT_EQ(SDGetAen(a(), more.data(), 64 * sizeof(ASYNCEVENT), &count), SDMGT_NONE);
  EXPECT_EQ(count, 0u);

  // Reporting was never enabled for port B, so the call is refused and its one event still waits
  // in the driver.
  EXPECT_EQ(SDGetAen(b(), more.data(), 64 * sizeof(ASYNCEVENT), &count), SDMGT_INVALID_REQUEST);
  EXPECT_EQ(Events::pending(kPortB).size(), 1u) << "a port without reporting is not fetched";

  ASSERT_EQ(APIDB_LOCK(), 0);
  // Taking events through a() emptied only this instance's queue. Slot 5 still holds all four,
  // including the one without an API code.
  std::vector<std::uint8_t> other(ZV_AEN_BUF_SIZE);
  EXPECT_EQ(db.drain(5, kPortA, other, 64), 4u) << "the other instance's queue got them all";
  APIDB_UNLOCK();
}

// Walks one port through its states: reporting not yet on, on, off and on again. One event is
// queued on the way and must survive every refused or empty call, which the last count of 1
// proves.
TEST_F(AsyncEvents, TheEntryPointsRefuseWhatTheyCannotServe) {
  std::vector<ASYNCEVENT> ev = untouched_events(4);
  std::uint32_t count = 99;
  for (std::int32_t bad : {0, 3, -1}) {
    EXPECT_EQ(SDEnableAen(bad), SDMGT_INVALID_HANDLE) << bad;
    EXPECT_EQ(SDDisableAen(bad), SDMGT_INVALID_HANDLE) << bad;
    EXPECT_EQ(SDGetAen(bad, ev.data(), 64, &count), SDMGT_INVALID_HANDLE) << bad;
  }
  EXPECT_EQ(SDGetAen(a(), ev.data(), 64, &count), SDMGT_INVALID_REQUEST) << "before SDEnableAen";
  // A refused request leaves the caller's count alone.
  EXPECT_EQ(count, 99u);

  ASSERT_EQ(SDEnableAen(a()), SDMGT_NONE);
  queue(EXT_DEF_LINK_UP, kPortA);
  // The null checks run with an event waiting, so a call that took it before checking its
  // arguments would show up at the end of the test.
  EXPECT_EQ(SDGetAen(a(), ev.data(), 64, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetAen(a(), nullptr, 64, &count), SDMGT_INVALID_PARAMETER);
  // An entry is 16 bytes, one code and three reserved words, so 15 bytes hold none. That is a
  // success with a count of 0 and not an error.
  EXPECT_EQ(SDGetAen(a(), ev.data(), 15, &count), SDMGT_NONE);
  EXPECT_EQ(count, 0u) << "no room for one event: nothing taken";

  EXPECT_EQ(SDDisableAen(a()), SDMGT_NONE);
  EXPECT_EQ(SDGetAen(a(), ev.data(), 64, &count), SDMGT_INVALID_REQUEST);
  ASSERT_EQ(SDEnableAen(a()), SDMGT_NONE);
  ASSERT_EQ(SDGetAen(a(), ev.data(), 64, &count), SDMGT_NONE);
  EXPECT_EQ(count, 1u) << "the queued event stayed while reporting was off";
  EXPECT_EQ(ev[0].EventCode, static_cast<std::uint32_t>(AEVENT_CODE_LINK_UP));
}

// One call returns at most 64 events even when the buffer has room for more: with 70 queued and
// space for 100, the calls give 64 and then 6. Port B's single event is in neither.
TEST_F(AsyncEvents, SeventyEventsComeSixtyFourThenSixAndEachPortTakesOnlyItsOwn) {
  ASSERT_EQ(SDEnableAen(a()), SDMGT_NONE);
  ASSERT_EQ(SDEnableAen(b()), SDMGT_NONE);
  for (int i = 0; i < 70; ++i) queue(EXT_DEF_LINK_DOWN, kPortA);
  queue(EXT_DEF_DEVICE_UPDATE, kPortB);
  std::vector<ASYNCEVENT> ev = untouched_events(100);
  std::uint32_t count = 0;
  ASSERT_EQ(SDGetAen(a(), ev.data(), 100 * sizeof(ASYNCEVENT), &count), SDMGT_NONE);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(ev[64].EventCode, kUntouched);
  ASSERT_EQ(SDGetAen(a(), ev.data(), 100 * sizeof(ASYNCEVENT), &count), SDMGT_NONE);
  EXPECT_EQ(count, 6u);
  ASSERT_EQ(SDGetAen(b(), ev.data(), 100 * sizeof(ASYNCEVENT), &count), SDMGT_NONE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(ev[0].EventCode, static_cast<std::uint32_t>(AEVENT_CODE_DEVICE_UPDATE));
}

// In each fault the second value is a driver status and the third replaces it when the second is
// empty. The expected result is the translated status: 6, 2, and 1 for the layout mismatch.
TEST_F(AsyncEvents, ARegistrationTheDriverRefusesLeavesReportingOff) {
  struct Case {
    const char* what;
    zvsim::CallbackFault fault;
    SDMGT_STATUS expect;
  } cases[] = {
      {"invalid parameter", {0, 6, {}}, SDXlateSDMErr(6, 0)},
      {"busy", {0, 2, {}}, SDXlateSDMErr(2, 0)},
      {"record layouts disagree", {0, {}, 0x0BAD0013}, SDXlateSDMErr(1, 0)},
  };
  for (const Case& c : cases) {
    Faults::set(Channel::fc, ZV_AEN_REG, c.fault);
    EXPECT_EQ(SDEnableAen(a()), c.expect) << c.what;
    std::uint32_t count = 0;
    ASYNCEVENT ev{};
    // The refusal gives the same answer as a port that was never enabled, so a failed registration
    // leaves no half-enabled state behind.
    EXPECT_EQ(SDGetAen(a(), &ev, sizeof ev, &count), SDMGT_INVALID_REQUEST) << c.what;
  }
  Faults::clear(Channel::fc, ZV_AEN_REG);
  std::uint32_t needed = 0;
  // With the fault cleared, the registration is called directly because SDEnableAen does not hand
  // out the length.
  EXPECT_EQ(zvfcapi_async_event_reg(zvfcapi_get_pdb_from_user_handle(a()), 1, &needed), 0);
  EXPECT_EQ(needed, 1024u) << "the buffer length the driver asks for";
}

// A fetch that fails skips the port for that poll; its events wait in the
// driver for the next one.
TEST_F(AsyncEvents, AFailedFetchDeliversNothingAndTheNextOneCatchesUp) {
  // With the thread running, it could fetch the event between two steps and the counts of 0 below
  // would depend on timing.
  zvfcapi_stop_event_thread();  // polls by hand below
  ASSERT_EQ(SDEnableAen(a()), SDMGT_NONE);
  Events::inject(kPortA, {zvsim::kEventFirmwareRestartDone, 0, 0});
  zv_priv_db* pdb = zvfcapi_get_pdb_from_user_handle(a());
  std::vector<ASYNCEVENT> ev = untouched_events(4);
  std::uint32_t count = 0;
  // The first fault fails by status, the second by the other value with no status set. Either way
  // SDGetAen succeeds with no events, so the caller does not see the failed fetch.
  for (zvsim::CallbackFault f : {zvsim::CallbackFault{0, 2, {}}, zvsim::CallbackFault{0, {}, 0x0BAD0013}}) {
    Faults::set(Channel::fc, ZV_AEN_GET, f);
    // The single-port poll is called with the lock already held, unlike poll_all_ports further
    // down.
    ASSERT_EQ(APIDB_LOCK(), 0);
    zvfcapi_poll_for_events(pdb);
    APIDB_UNLOCK();
    ASSERT_EQ(SDGetAen(a(), ev.data(), 64, &count), SDMGT_NONE);
    EXPECT_EQ(count, 0u);
  }
  Faults::clear(Channel::fc, ZV_AEN_GET);
  // The event was injected once, before both failed polls, so finding it now shows that neither of
  // them consumed it.
  zv::fcdrv::poll_all_ports();
  ASSERT_EQ(SDGetAen(a(), ev.data(), 64, &count), SDMGT_NONE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(ev[0].EventCode, static_cast<std::uint32_t>(AEVENT_CODE_FIRMWARE_RESTART_DONE));
}

// Reporting is enabled first so that the refusal can only come from the closed database. Unlike
// the other refusals, this one sets the count to 0.
TEST_F(AsyncEvents, WithoutADatabaseSDGetAenAnswersNotSupportedWithNoEvents) {
  ASSERT_EQ(SDEnableAen(a()), SDMGT_NONE);
  zvfcapi_close_database(0);
  ASSERT_FALSE(ZV_SHDB_SETUP_DONE());
  std::vector<ASYNCEVENT> ev = untouched_events(4);
  std::uint32_t count = 99;
  EXPECT_EQ(SDGetAen(a(), ev.data(), 64, &count), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ev[0].EventCode, kUntouched);
}

// With a tick of 1000 seconds, a stop that waited out the tick would meet
// the test's own time-out first; starting again polls as before.
TEST_F(AsyncEvents, StoppingThePollingThreadIsPromptAndStartingAgainWorks) {
  zvfcapi_close_database(0);
  {
    // Set before the database is opened, so the new thread runs with the long tick from its start.
    // The scope ends before the second open, which then polls at the normal pace.
    ScopedEnv slow("ZV_SLEEP_SCALE", "1000");
    int fd = 0;
    ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
    // Without this check, the empty id after the close would also pass if no thread had ever been
    // started.
    ASSERT_NE(zvfcapi_ev_thread_id, pthread_t{});
    zvfcapi_close_database(fd);
    EXPECT_EQ(zvfcapi_ev_thread_id, pthread_t{});
  }
  Events::inject(kPortA, {zvsim::kEventLinkUp, 0, 0});
  int fd = 0;
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  // The handles from SetUp stay valid across closing and reopening the database; only the
  // reporting has to be turned on.
  ASSERT_EQ(SDEnableAen(a()), SDMGT_NONE);
  ASSERT_TRUE(wait_for_fetches(1));
  std::vector<ASYNCEVENT> ev = untouched_events(4);
  std::uint32_t count = 0;
  ASSERT_EQ(SDGetAen(a(), ev.data(), 64, &count), SDMGT_NONE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(ev[0].EventCode, static_cast<std::uint32_t>(AEVENT_CODE_LINK_UP));
}

TEST_F(AsyncEvents, TheThreadEndsByItselfWhenNoPortIsListed) {
  zvfcapi_close_database(0);
  zvfcapi_free_all_pdb();
  int fd = 0;
  ASSERT_EQ(zvfcapi_open_database(&fd), 0u);
  pthread_t id = zvfcapi_ev_thread_id;
  ASSERT_NE(id, pthread_t{});
  // The join blocks until the thread has ended, so a thread that kept running would hang here.
  EXPECT_EQ(pthread_join(id, nullptr), 0) << "it ended without being asked";
  // A thread may be joined only once, so the id is cleared before TearDown closes the database and
  // stops the thread.
  zvfcapi_ev_thread_id = 0;
}

}  // namespace
