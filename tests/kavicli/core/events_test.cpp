// Core event handling: event batches and port states into each adapter's
// status word and host alarms, rebuild requests, LUN path announcements, the
// failover statistics switch, the core's start and stop, the single-refresh
// flag and the polling loop. The Fibre Channel library, the device model and
// the host alarms are faked through the core's call table.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/coreutil.h"
#include "core/ossimpl.h"
#include "core_test_support.h"
#include "fcmodel/devicedb.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Compared field by field through the defaulted operator==, so a test can check a whole vector of
// alarms at once. The stream operator below lets gtest print the differing entries.
struct Alarm {
  int adapter, event, detail;
  std::string text;
  bool operator==(const Alarm&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Alarm& a) {
  return os << "{" << a.adapter << "," << a.event << ",0x" << std::hex << a.detail << std::dec << ",\"" << a.text
            << "\"}";
}

// What the faked host answers and what the core asked of it.
struct FakeHost {
  // The keys are device handles, not list positions: the fixture sets handle = index + 1, so
  // events[1] feeds devices_[0]. The status and port maps use the same keys.
  std::map<std::int32_t, std::vector<std::uint32_t>> events;  // by handle
  std::map<std::int32_t, std::uint32_t> reported_count;       // a count beyond what was filled
  std::map<std::int32_t, SDMGT_STATUS> aen_status;
  std::vector<std::uint32_t> aen_sizes;
  std::map<std::int32_t, DEVICEPORTPROPERTY> ports;
  std::map<std::int32_t, SDMGT_STATUS> port_status;
  FOPATHSINFO paths{};
  std::uint32_t paths_status = 0;
  std::vector<FOGETPATHS> path_requests;
  FOPARAMS params{};
  std::uint32_t get_params_status = 0;
  std::uint32_t set_params_status = 0;
  std::vector<std::uint32_t> written_flags;
  std::vector<Alarm> alarms;
  std::vector<std::string> calls;  // of the polling loop, with the virtual time
  SDMDevice* found_by_initialize = nullptr;
  int stop_at_beacon = 0;  // the loop stops at this beacon call (0: never)
  int beacons = 0;
};
FakeHost* g_host = nullptr;

std::string at_time(const char* what) { return std::string(what) + "@" + std::to_string(zv::wall_seconds()); }

// Size and call are recorded before the status check, so a failed query still counts as asked. The
// queue is not drained: the same events come back on every call until the test changes them.
SDMGT_STATUS fake_get_aen(std::int32_t device, ASYNCEVENT* events, std::uint32_t size, std::uint32_t* count) {
  g_host->aen_sizes.push_back(size);
  g_host->calls.push_back(at_time("aen"));
  // An entry here ends the query early and leaves both the buffer and *count untouched, as for a
  // query that delivered nothing.
  if (g_host->aen_status.count(device)) return g_host->aen_status[device];
  std::vector<std::uint32_t>& queued = g_host->events[device];
  std::uint32_t n = 0;
  // Bounded by the queue and by the buffer size in bytes, so events beyond the caller's buffer are
  // not written, even when reported_count claims more.
  for (; n < queued.size() && n < size / sizeof(ASYNCEVENT); ++n) events[n].EventCode = queued[n];
  *count = g_host->reported_count.count(device) ? g_host->reported_count[device] : n;
  return SDMGT_NONE;
}

SDMGT_STATUS fake_port_property(std::int32_t device, std::uint16_t, DEVICEPORTPROPERTY* property) {
  if (g_host->port_status.count(device)) return g_host->port_status[device];
  *property = g_host->ports[device];
  return SDMGT_NONE;
}

// The request is stored before the failure check, so tests can count and inspect queries that are
// answered with an error.
std::uint32_t fake_get_paths(std::uint32_t, FOGETPATHS* request, FOPATHSINFO* answer, std::uint16_t) {
  g_host->path_requests.push_back(*request);
  if (g_host->paths_status != 0) return g_host->paths_status;
  *answer = g_host->paths;
  return 0;
}

std::uint32_t fake_get_params(std::uint32_t, FOPARAMS* params, std::uint16_t) {
  if (g_host->get_params_status != 0) return g_host->get_params_status;
  *params = g_host->params;
  return 0;
}

// The flags are logged even when the write is refused, but the block is stored only on success. A
// later fake_get_params therefore reads back what the last successful write left.
std::uint32_t fake_set_params(std::uint32_t, FOPARAMS* params, std::uint16_t) {
  g_host->written_flags.push_back(params->Flags);
  if (g_host->set_params_status == 0) g_host->params = *params;
  return g_host->set_params_status;
}

// run_loop empties the device list before it starts the loop, so an adapter has to enter the list
// here, from inside the loop's own initialisation.
int fake_initialize() {
  g_host->calls.push_back(at_time("initialize"));
  if (g_host->found_by_initialize != nullptr) AddDeviceToDeviceList(g_host->found_by_initialize);
  return 0;
}

// A reason other than 1 is logged as "rebuild?", which makes the comparison of the call string
// fail. Stopping the loop here is what ends those runs that set no stop_at_beacon.
int fake_reinitialize(int reason) {
  g_host->calls.push_back(at_time(reason == 1 ? "rebuild" : "rebuild?"));
  OSSStopCorePollingLoop();
  return 0;
}

int fake_beacon() {
  g_host->calls.push_back(at_time("beacon"));
  // The counter is incremented before the comparison, so it starts at 1 and a stop_at_beacon of 0
  // cannot match.
  if (++g_host->beacons == g_host->stop_at_beacon) OSSStopCorePollingLoop();
  return 0;
}

int fake_notify(int adapter, int event, int detail, const char* text) {
  // A null text is stored as an empty string, since std::string must not be built from a null
  // pointer. Expected alarms without text are therefore written with "".
  g_host->alarms.push_back({adapter, event, detail, text != nullptr ? text : ""});
  return 0;
}

// Positional initialisation: the order must follow the members of CoreEventCalls.
const zvcore::CoreEventCalls kFakes = {fake_get_aen,    fake_port_property, fake_get_paths,
                                       fake_get_params, fake_set_params,    fake_initialize,
                                       fake_reinitialize, fake_beacon,      fake_notify};

DEVICEPORTPROPERTY port(std::uint8_t state, std::uint16_t ls1 = 0, std::uint16_t ls2 = 0, std::uint16_t ls3 = 0) {
  DEVICEPORTPROPERTY p{};
  p.PortState = state;
  p.LinkState1 = ls1;
  p.LinkState2 = ls2;
  p.LinkState3 = ls3;
  return p;
}

// Adapters of the fixture's own: the list is only emptied afterwards.
class CoreEventsTest : public ::testing::Test {
 protected:
  // The call table is installed before any test body runs, and g_host must point at this fixture's
  // host because the fakes are plain functions without a context argument.
  void SetUp() override {
    g_host = &host_;
    zvcore::set_core_event_calls(&kFakes);
    InitDeviceList();
    for (std::uint32_t i = 0; i < 3; ++i) {
      devices_[i].DeviceNumber = i;
      devices_[i].DeviceHandle = i + 1;
      // The last byte becomes 0, 1 or 2, so the three adapters have different WWNs.
      devices_[i].DevicePortProperty.WWN[7] = static_cast<std::uint8_t>(i);
      devices_[i].DeviceControlFlags = kSdmControlAenEnabled;
    }
  }
  // The list holds pointers to members of this fixture, so it is emptied before they go away. The
  // globals are reset as well, or the next test would start in single-user mode or with events
  // skipped.
  void TearDown() override {
    InitDeviceList();
    zvcore::set_core_event_calls(nullptr);
    g_host = nullptr;
    g_inUserMode = g_configChange = 0;
    CoreSetSkipAen(0);
  }
  // A failed ASSERT leaves only this helper, not the calling test, which then carries on with a
  // shorter list.
  void list(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(AddDeviceToDeviceList(&devices_[i]), 0);
  }
  // Runs a call with its console lines captured.
  template <typename Call>
  int logged(Call call, std::string* log) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int r = call();
    // Standard output comes first and standard error after it, so the log does not show how lines
    // of the two streams interleaved. Each call replaces the previous log.
    std::string out = ::testing::internal::GetCapturedStdout();
    *log = out + ::testing::internal::GetCapturedStderr();
    return r;
  }
  FakeHost host_;
  SDMDevice devices_[3]{};
};

// ---- asynchronous events

TEST_F(CoreEventsTest, AnEventBatchBecomesTheStatusWordAndOneAlarm) {
  struct Case {
    const char* what;
    std::uint32_t before;
    std::vector<std::uint32_t> events;
    int result;
    std::uint32_t after;
    std::vector<int> alarms;  // detail of each alarm
  };
  // Known events set bits in a fresh word: 1 gives 0x4, 2 gives 0x8, 3 gives 0x1001, 5 and 6 give
  // 0x10, 8 gives 0x200, 9 gives 0x10000. A later link up removes 0x1001 again. Events 4, 7 and 42
  // add nothing, and a batch of just those keeps the old word. The alarm carries the word, with
  // 0x8000 added unless the link is down: 0x1021C becomes 0x1821C. An unchanged word raises no
  // alarm, except for link down. Events 2, 3, 5 and 6 give -2.
  const Case cases[] = {
      {"link down, then up", 0, {3, 2}, -2, 0x8, {0x8008}},
      {"link up, then down", 0, {2, 3}, -2, 0x1009, {0x1009}},
      {"loop reset only", 0x20, {4}, 0, 0x20, {}},
      {"firmware restart only", 0x4, {7}, 0, 0x4, {}},
      {"unknown event", 0x4, {42}, 0, 0x4, {}},
      {"the same event again", 0x4, {1}, 0, 0x4, {}},
      {"link down again", 0x1001, {3}, -2, 0x1001, {0x1001}},
      {"loop initialisation", 0, {1}, 0, 0x4, {0x8004}},
      {"fabric update", 0x4, {5}, -2, 0x10, {0x8010}},
      {"device update", 0, {6}, -2, 0x10, {0x8010}},
      {"D-Port diagnosis", 0, {8}, 0, 0x200, {0x8200}},
      {"FEC active", 0, {9}, 0, 0x10000, {0x18000}},
      {"all of them while up", 0, {1, 2, 4, 5, 7, 8, 9}, -2, 0x1021C, {0x1821C}},
      {"no events", 0x8, {}, 0, 0x8, {}},
  };
  for (const Case& c : cases) {
    // A new host per case drops the alarms and sizes of the case before, so the checks below see
    // one call's effects. The list is emptied too, because list(1) adds the same adapter again.
    host_ = FakeHost{};
    InitDeviceList();
    list(1);
    devices_[0].DeviceStatus = c.before;
    host_.events[1] = c.events;
    std::string log;
    EXPECT_EQ(logged(CoreHandleAEN, &log), c.result) << c.what;
    EXPECT_EQ(devices_[0].DeviceStatus, c.after) << c.what;
    std::vector<Alarm> alarms;
    for (int detail : c.alarms) alarms.push_back({0, 0, detail, ""});
    EXPECT_EQ(host_.alarms, alarms) << c.what;
    // Comparing the whole vector also proves that the adapter was queried exactly once, with a
    // 1024-byte buffer.
    EXPECT_EQ(host_.aen_sizes, std::vector<std::uint32_t>{1024}) << c.what;
    if (c.result == -2) {
      EXPECT_THAT(log, HasSubstr("Info: CoreHandleAEN: Flagging rebuilding of CoreDB...\n")) << c.what;
    }
  }
}

// The unknown code 42 gets a line of its own but no status bit. The word is 0x1001 for link down
// plus 0x10000 for FEC, printed in hex without a prefix as 11001.
TEST_F(CoreEventsTest, EventLinesNameEachEventOfTheBatch) {
  list(1);
  host_.events[1] = {3, 42, 9};
  std::string log;
  logged(CoreHandleAEN, &log);
  EXPECT_THAT(log, HasSubstr("Debug: CoreHandleAEN: Device [0] has (3) events\n"));
  EXPECT_THAT(log, HasSubstr("Info: CoreHandleAEN: Device[0].Event[0]: (Link Down)\n"));
  EXPECT_THAT(log, HasSubstr("Info: CoreHandleAEN: Device[0].Event[1]: (**Unknown**)\n"));
  EXPECT_THAT(log, HasSubstr("Info: CoreHandleAEN: Device[0].Event[2]: (FEC Active)\n"));
  EXPECT_THAT(log, HasSubstr("Debug: CoreHandleAEN: Notification status Device[0] = [11001]\n"));
}

// Three adapters, three outcomes: the first lacks the AEN flag and is not queried although an
// event waits for it, the second's query fails, and the third reports link down. Its -2 is still
// returned, so an earlier failure does not end the walk through the list.
TEST_F(CoreEventsTest, AdaptersWithoutEventsOrWithAFailedQueryAreSkipped) {
  list(3);
  devices_[0].DeviceControlFlags = 0;
  host_.aen_status[2] = 0x20000073;
  host_.events[1] = {1};
  host_.events[3] = {3};
  std::string log;
  EXPECT_EQ(logged(CoreHandleAEN, &log), -2);
  EXPECT_EQ(host_.aen_sizes.size(), 2u);  // devices 1 and 2 only
  EXPECT_EQ(devices_[0].DeviceStatus, 0u);
  EXPECT_EQ(devices_[1].DeviceStatus, 0u);
  EXPECT_EQ(devices_[2].DeviceStatus, 0x1001u);
  EXPECT_EQ(host_.alarms, (std::vector<Alarm>{{2, 0, 0x1001, ""}}));
  EXPECT_THAT(log, HasSubstr("CoreHandleAEN: Skipping Device [0] (AEN Unsupported)"));
  EXPECT_THAT(log, HasSubstr("Info: SDGetAen: Unable to complete query on device[1]: (0x20000073) (Invalid request)"));
}

TEST_F(CoreEventsTest, ACountBeyondTheBufferIsCutTo64) {
  list(1);
  host_.events[1] = std::vector<std::uint32_t>(64, 4);
  // The last record the buffer can hold is the one event that sets a bit. A final status of 0x200
  // shows that the cut to 64 still reads record 63; the 63 loop resets before it contribute
  // nothing.
  host_.events[1][63] = 8;
  host_.reported_count[1] = 70;  // reading past the 64 records would leave the buffer
  std::string log;
  EXPECT_EQ(logged(CoreHandleAEN, &log), 0);
  EXPECT_THAT(log, HasSubstr("CoreHandleAEN: Device [0] ajusted count to 64\n"));
  EXPECT_THAT(log, HasSubstr("CoreHandleAEN: Device [0] has (64) events\n"));
  EXPECT_EQ(devices_[0].DeviceStatus, 0x200u);
}

// Both handlers turn what would be a -2 into a 0 and set g_configChange instead.
TEST_F(CoreEventsTest, InSingleUserModeARebuildIsOnlyNoted) {
  list(1);
  host_.events[1] = {3};
  host_.ports[1] = port(3);
  g_inUserMode = 1;
  std::string log;
  EXPECT_EQ(logged(CoreHandleAEN, &log), 0);
  EXPECT_EQ(g_configChange, 1);
  // Cleared between the calls so that the second check proves the port handler sets the flag
  // itself.
  g_configChange = 0;
  // The event handler left the link-down bits in the status. Without this reset the port handler
  // would see a port that was already down, hence no transition and no rebuild to note.
  devices_[0].DeviceStatus = 0;
  EXPECT_EQ(logged(CoreHandlePortStateChange, &log), 0);
  EXPECT_EQ(g_configChange, 1);
  EXPECT_THAT(log, Not(HasSubstr("Rebuilding")));
}

// ---- port states

TEST_F(CoreEventsTest, PortStatesAcrossPolls) {
  // The steps build on each other: the adapter's status word carries over from one to the next, so
  // their order matters and a step cannot be moved or removed alone.
  struct Step {
    const char* what;
    DEVICEPORTPROPERTY port;
    int skip;
    int result;  // a skipped rebuild is logged instead
    bool rebuild_skipped;
    std::uint32_t after;
    std::vector<int> alarms;
  };
  // State 1 is up, 2 and 3 are down. Down gives 0x1001 plus a bit for the second link state: 1
  // adds 0x20, 4 adds 0x40, 5 adds 0x80, 6 adds 0x100, 9 nothing. Coming up, the alarm reports the
  // old word without 0x1001: 0x1281 gives 0x280. A change between up and down asks for a rebuild;
  // a new code while down raises an alarm but returns 0.
  const Step steps[] = {
      {"down, SFP code 4", port(3, 0, 4), 0, -2, false, 0x1041, {0x1041}},
      {"down again, code 5 and D-Port", port(3, 2, 5), 0, 0, false, 0x1281, {0x1281}},
      {"up", port(1), 0, -2, false, 0, {0x280}},
      {"up with FEC", port(1, 3, 0, 0x8000), 0, 0, false, 0x10000, {0x10000}},
      {"up with FEC again", port(1, 3, 0, 0x8001), 0, 0, false, 0x10000, {}},
      {"up without FEC", port(1, 3), 0, 0, false, 0, {0}},
      {"up and nothing changes", port(1), 0, 0, false, 0, {}},
      {"a state of no meaning here", port(4, 2, 1), 0, 0, false, 0, {}},
      {"suspended, code 1, events skipped", port(2, 0, 1), 1, 0, true, 0x1021, {0x1021}},
      {"down with another code", port(2, 0, 9), 1, 0, false, 0x1001, {0x1001}},
      {"down, code 6", port(2, 0, 6), 0, 0, false, 0x1101, {0x1101}},
      {"up, events skipped", port(1), 1, 0, true, 0, {0x100}},
  };
  list(1);
  for (const Step& s : steps) {
    // Only the alarms are cleared here; a new FakeHost or a new list entry is not wanted, because
    // the transitions depend on the kept state.
    host_.alarms.clear();
    host_.ports[1] = s.port;
    CoreSetSkipAen(s.skip);
    std::string log;
    EXPECT_EQ(logged(CoreHandlePortStateChange, &log), s.result) << s.what;
    EXPECT_EQ(devices_[0].DeviceStatus, s.after) << s.what;
    std::vector<Alarm> alarms;
    for (int detail : s.alarms) alarms.push_back({0, 0, detail, ""});
    EXPECT_EQ(host_.alarms, alarms) << s.what;
    if (s.result == -2) {
      EXPECT_THAT(log, HasSubstr("Info: CoreHandlePortStateChange: Rebuilding CoreDB...\n")) << s.what;
    }
    // Compares presence with the flag, so the line must also be absent from steps that skip no
    // rebuild, such as a new code while already down.
    EXPECT_EQ(log.find("CoreHandlePortStateChange: Skipping Rebuild due to disabled AEN") != std::string::npos,
              s.rebuild_skipped)
        << s.what;
  }
}

// The first adapter's error is logged and leaves its status alone, while the second is still
// handled: down with code 1 gives 0x1001 + 0x20 = 0x1021.
TEST_F(CoreEventsTest, APortThatCannotBeReadIsSkipped) {
  list(2);
  host_.port_status[1] = 0x20000065;
  host_.ports[2] = port(3, 0, 1);
  std::string log;
  EXPECT_EQ(logged(CoreHandlePortStateChange, &log), -2);
  EXPECT_THAT(log, HasSubstr("Error: CoreHandlePortStateChange: Cannot retrieve port status for device (0)\n"));
  EXPECT_THAT(log, HasSubstr("CoreHandlePortStateChange: Device (1) - Link State [0001]"));
  EXPECT_EQ(devices_[0].DeviceStatus, 0u);
  EXPECT_EQ(devices_[1].DeviceStatus, 0x1021u);
}

// ---- LUN paths

class LunPathTest : public CoreEventsTest {
 protected:
  void SetUp() override {
    CoreEventsTest::SetUp();
    SDMDevice& d = devices_[0];
    // The number differs from the list position 0, so the alarm and the path request can be seen
    // to carry DeviceNumber. It also matches the entries with HbaInstance 3 below.
    d.DeviceNumber = 3;
    d.DeviceControlFlags = kSdmControlLunFailover;
    list(1);
    const std::uint8_t node[8] = {0x50, 0, 0, 0, 0, 0, 0, 0x11};
    const std::uint8_t port[8] = {0x51, 0, 0, 0, 0, 0, 0, 0x22};
    std::memcpy(target_.DiscTargetProperty.NodeWWN, node, 8);
    std::memcpy(target_.DiscTargetProperty.PortWWN, port, 8);
    // These two flag values, together with the failover flag on the adapter, are what lets the
    // target be queried; a later test takes away one at a time.
    target_.TargetAgentFlags = 0x2;
    target_.TargetFlags = 0x1;
    ASSERT_EQ(AddTargetToTargetList(&d, &target_), 0);
    // The first five numbers have entries in the path index below. The last two lie beyond that
    // table, and their current-path flags must come out as they went in.
    const std::uint16_t ids[] = {0, 1, 2, 3, 4, 4096, 0xFFFF};
    for (int i = 0; i < 7; ++i) {
      luns_[i].LunID = ids[i];
      ASSERT_EQ(AddLunToLunList(&target_, &luns_[i]), 0);
    }
    // LUN 0 has no path; 1 goes through adapter 7 to this target port; 2
    // through this adapter to it; 3 through this adapter to another port; 4
    // through adapter 7 to another port.
    FOPATHSINFO& p = host_.paths;
    // 255 means no path, the other values index PathEntry. LUN 3, for example, has index 2 and so
    // uses the third entry.
    p.CurrentPathIndex[0] = 255;
    p.CurrentPathIndex[1] = 0;
    p.CurrentPathIndex[2] = 1;
    p.CurrentPathIndex[3] = 2;
    p.CurrentPathIndex[4] = 3;
    const std::uint8_t adapters[] = {7, 3, 3, 7};
    for (int i = 0; i < 4; ++i) {
      p.PathEntry[i].HbaInstance = adapters[i];
      std::memcpy(p.PathEntry[i].PortName, port, 8);
    }
    // Changing the last byte from 0x22 to 0x99 makes these two entries name a port other than the
    // target's.
    p.PathEntry[2].PortName[7] = 0x99;
    p.PathEntry[3].PortName[7] = 0x99;
    // The byte after the table reads as "no path": a LUN number beyond the
    // table must not be looked up there.
    p.PathEntry[0].Reserved1 = 255;
  }
  // Taken apart from the inside out: the LUNs leave the target, then the target leaves the
  // adapter, before the base class empties the device list. All of these objects belong to the
  // fixture.
  void TearDown() override {
    target_.LunList = SDMLunList{};
    devices_[0].TargetList = SDMTargetList{};
    CoreEventsTest::TearDown();
  }
  // The flags come in the order of luns_, so position 5 is LUN 4096 and position 6 is LUN 0xFFFF.
  std::vector<int> current() {
    std::vector<int> out;
    for (const SDMLun& l : luns_) out.push_back(l.LunIsCurrentPath);
    return out;
  }
  SDMTarget target_{};
  SDMLun luns_[7]{};
};

TEST_F(LunPathTest, TargetNamedByNodeName) {
  for (SDMLun& l : luns_) l.LunIsCurrentPath = 1;
  // LUNs 0 to 4 start with the opposite of the expected flag, so each must really be written. The
  // two numbers beyond the table start with 0 and 1 and must keep those values.
  luns_[0].LunIsCurrentPath = luns_[2].LunIsCurrentPath = luns_[5].LunIsCurrentPath = 0;
  std::string log;
  EXPECT_EQ(logged(CoreHandleLunPathChange, &log), 0);
  EXPECT_EQ(current(), (std::vector<int>{1, 0, 1, 0, 0, 0, 1}));
  const std::string text = "50-00-00-00-00-00-00-11,51-00-00-00-00-00-00-22,2,1";
  // LUNs 0 and 2 both go from 0 to 1, but only LUN 2, which has a path through this adapter, is
  // announced. The text is node name, port name, LUN and the new flag. Losing a path, as LUN 1
  // does, raises no alarm.
  EXPECT_EQ(host_.alarms, (std::vector<Alarm>{{3, 5, 0, text}}));
  EXPECT_THAT(log, HasSubstr("Debug: CoreHandleLunPathChange: Updating path " + text + " to clients...\n"));
  ASSERT_EQ(host_.path_requests.size(), 1u);
  const FOGETPATHS& r = host_.path_requests[0];
  EXPECT_EQ(r.HbaInstance, 3);
  EXPECT_EQ(r.HbaAddr.AddressType, 1);
  EXPECT_EQ(std::memcmp(r.HbaAddr.AddressUsing.NodeWWN, target_.DiscTargetProperty.NodeWWN, 8), 0);

  // The path already announced is not announced again.
  host_.alarms.clear();
  logged(CoreHandleLunPathChange, &log);
  EXPECT_TRUE(host_.alarms.empty());
}

TEST_F(LunPathTest, TargetNamedByPortNameKeepsPathsToOtherPorts) {
  // This bit switches the request from the node name, address type 1, to the port name, type 2.
  target_.TargetMultipathControl = 0x10;
  for (SDMLun& l : luns_) l.LunIsCurrentPath = 1;
  std::string log;
  EXPECT_EQ(logged(CoreHandleLunPathChange, &log), 0);
  // Only LUN 1 loses its flag, as its path reaches this very port through adapter 7. LUNs 3 and 4
  // use another port, about which a query by port name decides nothing. No flag rises from 0 to 1,
  // so there is nothing to announce.
  EXPECT_EQ(current(), (std::vector<int>{1, 0, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(host_.alarms.empty());
  ASSERT_EQ(host_.path_requests.size(), 1u);
  EXPECT_EQ(host_.path_requests[0].HbaAddr.AddressType, 2);
  EXPECT_EQ(std::memcmp(host_.path_requests[0].HbaAddr.AddressUsing.PortWWN, target_.DiscTargetProperty.PortWWN, 8),
            0);
}

TEST_F(LunPathTest, OnlyConfiguredReadyTargetsOfFailoverAdaptersAreAsked) {
  struct Case {
    const char* what;
    std::uint32_t control;
    std::uint16_t agent;
    std::uint32_t flags;
    std::size_t requests;
  };
  // After the first case, each one breaks a single condition, so a wrong count points at the check
  // concerned.
  const Case cases[] = {
      {"all set", kSdmControlLunFailover, 0x2, 0x1, 1},
      {"target-level failover only", kSdmControlTargetFailover, 0x2, 0x1, 0},
      {"target from the port summary", kSdmControlLunFailover, 0x1, 0x1, 0},
      {"target not ready", kSdmControlLunFailover, 0x2, 0x0, 0},
  };
  for (const Case& c : cases) {
    host_.path_requests.clear();
    devices_[0].DeviceControlFlags = c.control;
    target_.TargetAgentFlags = c.agent;
    target_.TargetFlags = c.flags;
    std::string log;
    logged(CoreHandleLunPathChange, &log);
    EXPECT_EQ(host_.path_requests.size(), c.requests) << c.what;
  }
}

TEST_F(LunPathTest, AFailedPathQueryIsLoggedAndChangesNothing) {
  host_.paths_status = 0x20000066;
  // With all flags at 0, using the answer would show at once: LUNs 0 and 2 would turn to 1. The
  // call still returns 0, so a failed query does not count as a failure of the whole pass.
  for (SDMLun& l : luns_) l.LunIsCurrentPath = 0;
  std::string log;
  EXPECT_EQ(logged(CoreHandleLunPathChange, &log), 0);
  EXPECT_EQ(current(), std::vector<int>(7, 0));
  EXPECT_THAT(log, HasSubstr("Info: Unable to query target (50-00-00-00-00-00-00-11) for path information "
                             "(0x20000066) (Command not supported)\n"));
}

// ---- failover statistics

TEST_F(CoreEventsTest, StatisticsSwitchWritesOnlyAChange) {
  struct Case {
    const char* what;
    std::uint32_t control;
    int mode;
    std::uint32_t held;
    std::uint32_t get_status, set_status;
    int result;
    std::vector<std::uint32_t> written;
    const char* line;
  };
  // Mode 1 wants flag value 0 and any other mode wants 2; a write happens only if the held value
  // differs. Either failover flag is enough to qualify the adapter. A failed query returns -1
  // before any write, while a failed write is still recorded as attempted.
  const Case cases[] = {
      {"stop when stopped", kSdmControlLunFailover, 1, 0, 0, 0, 0, {}, nullptr},
      {"stop when collecting", kSdmControlTargetFailover, 1, 2, 0, 0, 0, {0}, nullptr},
      {"start", kSdmControlLunFailover, 0, 0, 0, 0, 0, {2}, nullptr},
      {"any other mode starts", kSdmControlLunFailover, 7, 2, 0, 0, 0, {}, nullptr},
      {"no failover", kSdmControlAenEnabled, 1, 2, 0, 0, -1, {}, nullptr},
      {"query fails", kSdmControlLunFailover, 1, 2, 0x20000066, 0, -1, {},
       "Info: ISDFoGetSysParams: Unable to query system paramters (0x20000066) (Command not supported)\n"},
      {"write fails", kSdmControlLunFailover, 1, 2, 0, 0x20000067, -1, {0},
       "Error: ISDFoSetSysParams: Unable to update system paramters (0x20000067) (Device is busy)\n"},
  };
  list(1);
  for (const Case& c : cases) {
    host_.written_flags.clear();
    devices_[0].DeviceControlFlags = c.control;
    host_.params = FOPARAMS{};
    host_.params.Flags = c.held;
    // A marker outside the flags. The fake stores the whole block it is sent, so a block built
    // anew instead of read and modified would lose the 77.
    host_.params.InspectionInterval = 77;
    host_.get_params_status = c.get_status;
    host_.set_params_status = c.set_status;
    std::string log;
    EXPECT_EQ(logged([&] { return CoreFOSetParameters(c.mode); }, &log), c.result) << c.what;
    EXPECT_EQ(host_.written_flags, c.written) << c.what;
    EXPECT_EQ(host_.params.InspectionInterval, 77u) << c.what;  // the rest of the block goes back as read
    if (c.line != nullptr) {
      EXPECT_THAT(log, HasSubstr(c.line)) << c.what;
    }
  }
  host_.params.Flags = 2;
  // The last case left the write failing; without this the two calls below could not succeed.
  host_.set_params_status = 0;
  EXPECT_EQ(CoreFOStopStatistics(), 0);
  EXPECT_EQ(host_.params.Flags, 0u);
  EXPECT_EQ(CoreFOStartStatistics(), 0);
  EXPECT_EQ(host_.params.Flags, 2u);
  // With an empty list there is no adapter to switch, which gives -1 just like an adapter without
  // failover.
  InitDeviceList();
  EXPECT_EQ(CoreFOStopStatistics(), -1);
}

// ---- start, stop and the single-refresh flag

TEST(CoreStartTest, TheAgentFileNameAndItsPollingInterval) {
  // The path is a global array, so sizeof covers all of it and the exact bytes can be put back at
  // the end.
  char saved[sizeof g_configurationPath];
  std::memcpy(saved, g_configurationPath, sizeof saved);
  std::snprintf(g_configurationPath, sizeof g_configurationPath, "%s", "/etc/");
  coretest::write_root_file("/etc/agent.properties", "node.agent.polling.interval=45\n");
  // Set beforehand so that the check after CorePreInitialize proves the flag is cleared there.
  g_ForceSingleRefresh = 1;
  EXPECT_EQ(CorePreInitialize(), 0);
  EXPECT_STREQ(CoreGetConfigFileName(), "/etc/agent.properties");
  EXPECT_EQ(g_ForceSingleRefresh, 0);
  EXPECT_EQ(CoreGetPollingInterval(), 45);

  // Initialising empties the device list; uninitialising frees it.
  SDMDevice* d = CreateNewDevice();
  ASSERT_EQ(AddDeviceToDeviceList(d), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CoreInitialize(), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              HasSubstr("CoreInitialize: g_configurationFileName is '/etc/agent.properties' \n"));
  EXPECT_EQ(GetDeviceList()->firstDevice, nullptr);
  // The same device can be added again because CoreInitialize dropped it from the list without
  // freeing it. CoreUninitialize below does free it, so d must not be used after that call.
  ASSERT_EQ(AddDeviceToDeviceList(d), 0);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CoreUninitialize(), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Debug: Deallocating Core resources...\n"));
  EXPECT_EQ(GetDeviceList()->count, 0u);
  std::remove(coretest::under_root("/etc/agent.properties").c_str());
  std::memcpy(g_configurationPath, saved, sizeof saved);
}

TEST(SingleRefreshTest, SetOnceUntilCleared) {
  ASSERT_EQ(OSSInitCriticalSection(), 0);
  InitDeviceList();
  // Starts from a known state, since the flag is global and may be left over from an earlier test.
  CoreClearSingleRefresh();
  EXPECT_EQ(CoreForceSingleRefresh(), 0);
  // A second request is refused with -1, but the first stays in force, as the next line shows.
  EXPECT_EQ(CoreForceSingleRefresh(), -1);
  EXPECT_EQ(CoreDoSingleRefresh(), 1);
  EXPECT_EQ(CoreClearSingleRefresh(), 0);
  EXPECT_EQ(CoreDoSingleRefresh(), 0);
  // Without an adapter a refresh is needed.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CoreRequiresSingleRefresh(), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("No Fibre Channel Adapters found need refresh.\n"));
  // The question itself has a side effect: finding no adapter also sets the flag. It is cleared
  // next so that the check with an adapter can show it staying at 0.
  EXPECT_EQ(CoreDoSingleRefresh(), 1);
  CoreClearSingleRefresh();
  SDMDevice d{};
  ASSERT_EQ(AddDeviceToDeviceList(&d), 0);
  EXPECT_EQ(CoreRequiresSingleRefresh(), 0);
  EXPECT_EQ(CoreDoSingleRefresh(), 0);
  // The list points at the local d and must let go of it before the test returns.
  InitDeviceList();
  EXPECT_EQ(CoreSetSkipAen(1), 1);
  EXPECT_EQ(CoreGetSkipAen(), 1);
  CoreSetSkipAen(0);
  EXPECT_EQ(OSSDeleteCriticalSection(), 0);
}

// ---- the polling loop, in a process of its own

// Runs the loop in a child on the virtual clock, with the fakes; the child
// started the operating-system layer, so the loop's "terminate" goes to it,
// where the loop's own signal mask keeps it pending. Reports the calls made,
// the alarms, the console and whether SIGTERM is pending.
struct LoopRun {
  coretest::ChildResult child;
  // The calls with their times, cut from the child's output. It stays empty if the child ended
  // before printing them, and the comparison in the test then fails.
  std::string calls;
};
// A child process keeps the loop's signals, signal mask and globals away from the other tests. It
// shares no memory with the parent, so results come back only as printed text and an exit code.
LoopRun run_loop(const std::function<void(FakeHost&)>& setup) {
  LoopRun run;
  run.child = coretest::run_in_child([&setup] {
    FakeHost host;
    // Set before setup runs, and the globals are reset before it too, so that a test can override
    // them: setup may switch on single-user mode, skipped events or a forced refresh.
    g_host = &host;
    g_inUserMode = g_configChange = 0;
    CoreSetSkipAen(0);
    CoreClearSingleRefresh();
    firstTimeThroughLoop = 1;
    setup(host);
    zvcore::set_core_event_calls(&kFakes);
    coretest::ClockAt clock(1000);
    OSSInitCriticalSection();
    // The loop sends its termination signal to this process id, which is thereby the child itself
    // and not the test runner.
    g_parentPid = getpid();
    g_corePollingInterval = 30;
    // Anything setup had put in the list is dropped here; an adapter has to be passed through
    // found_by_initialize.
    InitDeviceList();
    CorePollingLoop();
    sigset_t pending;
    sigpending(&pending);
    // The leading newline puts each marker at the start of a line, even if the loop's last output
    // did not end with one.
    std::printf("\n@sigterm=%d\n@calls=", sigismember(&pending, SIGTERM));
    for (const std::string& c : host.calls) std::printf("%s ", c.c_str());
    std::printf("\n@configchange=%d\n", g_configChange);
    return 0;
  });
  const std::string& out = run.child.out;
  std::size_t at = out.find("\n@calls=");
  // The marker is 8 characters long, counting its newline; the calls run from there to the end of
  // that line.
  if (at != std::string::npos) run.calls = out.substr(at + 8, out.find('\n', at + 8) - at - 8);
  return run;
}

TEST(PollingLoopTest, WithoutAdaptersTheSecondPassRebuilds) {
  LoopRun run = run_loop([](FakeHost&) {});
  ASSERT_TRUE(run.child.exited && run.child.code == 0) << run.child.out;
  // The first pass polls (nothing to poll) and never asks whether a refresh
  // is needed; the second asks, and rebuilds in the same pass.
  EXPECT_EQ(run.calls, "initialize@1000 beacon@1000 rebuild@1001 ");
  const std::string& out = run.child.out;
  EXPECT_THAT(out, HasSubstr("Debug: CorePollingLoop() starting...\n"));
  EXPECT_THAT(out, HasSubstr("Error: **NO** compatible HBAs found during scan - Terminating...\n"));
  EXPECT_THAT(out, HasSubstr("\n@sigterm=1\n"));
  EXPECT_THAT(out, HasSubstr("Debug: No Fibre Channel Adapters found need refresh.\n"));
  EXPECT_THAT(out, HasSubstr("Info: CorePollingLoop: Forcing rebuild of CoreDB - Notifying clients of change\n"));
  EXPECT_THAT(out, HasSubstr("Debug: CorePollingLoop() ending...\n"));
}

TEST(PollingLoopTest, InSingleUserModeAForcedRefreshIsOnlyNoted) {
  // Static, so the captureless lambda can name it and the child finds it at the same address after
  // the fork.
  static SDMDevice adapter{};
  LoopRun run = run_loop([](FakeHost& host) {
    host.found_by_initialize = &adapter;
    host.stop_at_beacon = 2;
    CoreForceSingleRefresh();
    g_inUserMode = 1;
  });
  ASSERT_TRUE(run.child.exited && run.child.code == 0) << run.child.out;
  // With an adapter present the second pass comes 6 seconds after the first. The forced refresh
  // produces no rebuild entry and only sets the flag checked below.
  EXPECT_EQ(run.calls, "initialize@1000 beacon@1000 beacon@1006 ");
  EXPECT_THAT(run.child.out, HasSubstr("\n@configchange=1\n"));
}

TEST(PollingLoopTest, ARebuildAskedForInTheFirstPassWaitsForTheNextPoll) {
  static SDMDevice adapter{};
  LoopRun run = run_loop([](FakeHost& host) {
    adapter.DeviceHandle = 1;
    adapter.DeviceControlFlags = kSdmControlAenEnabled;
    host.found_by_initialize = &adapter;
    host.events[1] = {3};  // every poll drains a link down
    host.ports[1] = port(1);
  });
  ASSERT_TRUE(run.child.exited && run.child.code == 0) << run.child.out;
  // The poll at 1000 already sees the link down, yet no rebuild follows it. From 1006 on there is
  // a beacon every second, and at 1030 that is still all: the next poll comes at 1031, once more
  // than the 30-second interval has passed, and this time the rebuild follows at once.
  std::string expected = "initialize@1000 beacon@1000 aen@1000 ";
  for (int t = 1006; t <= 1031; ++t) expected += "beacon@" + std::to_string(t) + " ";
  expected += "aen@1031 rebuild@1031 ";
  EXPECT_EQ(run.calls, expected);
  // An adapter was found, so the loop has no reason to send the termination signal.
  EXPECT_THAT(run.child.out, HasSubstr("\n@sigterm=0\n"));
  EXPECT_THAT(run.child.out,
              HasSubstr("Info: CorePollingLoop:  Rebuilding CoreDB - Notifying clients of change\n"));
}

TEST(PollingLoopTest, SkippedEventsAreNotRead) {
  static SDMDevice adapter{};
  LoopRun run = run_loop([](FakeHost& host) {
    // The adapter does support events, so the missing "aen" entry in the first pass is due to the
    // skip flag alone.
    adapter.DeviceControlFlags = kSdmControlAenEnabled;
    host.found_by_initialize = &adapter;
    host.stop_at_beacon = 2;
    CoreSetSkipAen(1);
  });
  ASSERT_TRUE(run.child.exited && run.child.code == 0) << run.child.out;
  EXPECT_EQ(run.calls, "initialize@1000 beacon@1000 beacon@1006 ");
  EXPECT_THAT(run.child.out, HasSubstr("Debug: CorePollingLoop: Skipping AEN\n"));
}

}  // namespace
