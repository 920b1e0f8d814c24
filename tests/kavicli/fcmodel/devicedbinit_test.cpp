// Building the core device list from the driver instances: what a record
// holds after the build, how the instance walk treats each open status, and
// what a rebuild carries over. Every test ends with all handles closed,
// which the library's open count shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/ossimpl.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/fabricwwn.h"
#include "uapi/fc/fc_layer.h"
#include "zv/clock.h"
#include "zvsim/faults.h"

namespace {

using namespace fcmodeltest;
using namespace zvsim::fixtures;
using ::testing::HasSubstr;
using ::testing::Not;

// The search resumes one character past the last hit, not past its end, so overlapping occurrences
// count separately.
int count_of(const std::string& log, const std::string& what) {
  int n = 0;
  for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
  return n;
}

// True as well for a length of zero, so a caller has to pass the length it really wants checked.
bool all_zero(const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// Runs one build and returns what it printed, so a test can match the log as well as the list. The
// result is checked with EXPECT rather than ASSERT, so the log still comes back after a failed
// build.
std::string build() {
  Capture c;
  EXPECT_EQ(CoreInitializeDevices(), 0);
  return c.take();
}

class DeviceInit : public SimulatedPorts {};

// Compares each record with a fresh query through the record's own handle. The port names are
// written out in list order, so a reordered walk, a missing port or an extra one fails here too.
TEST_F(DeviceInit, EveryDemoPortBecomesARecordOfWhatTheLibraryAnswers) {
  build();
  // The demo host's instances in the driver's order, its virtual port third.
  const char* const wwpns[] = {"21:00:02:5a:1e:a1:00:00", "21:00:02:5a:1e:a1:00:01", "29:00:02:5a:1e:a1:00:02",
                               "21:00:02:5a:1e:b2:00:00", "21:00:02:5a:1e:b2:00:01", "21:00:02:5a:1e:c3:00:02",
                               "21:00:02:5a:1e:c3:00:03", "21:00:02:5a:1e:f6:00:00", "21:00:02:5a:1e:e7:00:00",
                               "21:00:02:5a:1e:e7:00:01", "21:00:02:5a:1e:c9:00:02", "21:00:02:5a:1e:c9:00:03"};
  const std::vector<SDMDevice*> list = devices();
  ASSERT_EQ(list.size(), std::size(wwpns));
  for (std::size_t i = 0; i < list.size(); ++i) {
    SDMDevice& d = *list[i];
    SCOPED_TRACE(wwpns[i]);
    // The record's handle is cast to the signed type that the library calls take.
    const auto h = static_cast<std::int32_t>(d.DeviceHandle);
    EXPECT_EQ(d.DeviceNumber, i);
    EXPECT_EQ(text(d.DevicePortProperty.WWN), wwpns[i]);
    CHIPPROPERTY chip{};
    DRIVERPROPERTY driver{};
    DEVICENODEPROPERTY node{};
    DEVICEPORTPROPERTY port{};
    ASSERT_EQ(SDGetHbaDeviceChipProperty(h, &chip), SDMGT_NONE);
    ASSERT_EQ(SDGetHbaDeviceDriverProperty(h, &driver), SDMGT_NONE);
    ASSERT_EQ(SDGetHbaDeviceNodeProperty(h, &node), SDMGT_NONE);
    ASSERT_EQ(SDGetHbaDevicePortProperty(h, 0, &port), SDMGT_NONE);
    EXPECT_EQ(std::memcmp(&d.DeviceChipProperty, &chip, sizeof chip), 0);
    EXPECT_EQ(std::memcmp(&d.DeviceDriverProperty, &driver, sizeof driver), 0);
    EXPECT_EQ(std::memcmp(&d.DeviceNodeProperty, &node, sizeof node), 0);
    // The comparison stops where Reserved begins, so whatever the record and the fresh answer hold
    // from there on does not matter. The three structures above are compared whole.
    EXPECT_EQ(std::memcmp(&d.DevicePortProperty, &port, offsetof(DEVICEPORTPROPERTY, Reserved)), 0);
    // Every demo port has a valid NVRAM: each image is what the library reads.
    for (std::uint8_t* image : {d.DeviceInitialNVRAM, d.DeviceCurrentNVRAM}) {
      std::uint8_t direct[512] = {};
      ASSERT_EQ(SDGetNVRam(h, 0, 1, direct, sizeof direct), SDMGT_NONE);
      EXPECT_EQ(std::memcmp(image, direct, sizeof direct), 0);
      EXPECT_FALSE(all_zero(image, 512));
    }
    // The whole word is compared, not one bit, so any further flag set by the build would fail
    // here.
    EXPECT_EQ(d.DeviceControlFlags, kSdmControlAenEnabled) << "events on, no failover capability";
  }
  // The first port and its virtual port are up on the described fabric.
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(text(zvfcmodel::principal_fabric_name(*list[i])), "10:00:02:5a:1e:f0:00:01");
    EXPECT_EQ(text(zvfcmodel::adjacent_fabric_name(*list[i])), "20:04:02:5a:1e:f0:00:01");
  }
  // Sixteen bytes are checked from the start of an eight-byte name, so the eight bytes that follow
  // it must be zero too.
  EXPECT_TRUE(all_zero(zvfcmodel::principal_fabric_name(*list[1]), 16)) << "a port that is down";
}

// Here the expected values come from the host description instead of a second library query, so an
// error that the build and a direct query share would still show.
TEST_F(DeviceInit, RecordsMatchTheirDescriptionFieldByField) {
  use(three_ports());
  const std::string log = build();
  using T = ThreePorts;
  const std::uint32_t ids[3] = {T::kPortId0, T::kPortId1, T::kPortId2};
  const std::vector<SDMDevice*> list = devices();
  ASSERT_EQ(list.size(), 3u) << log;
  for (int i = 0; i < 3; ++i) {
    const SDMDevice& d = *list[i];
    SCOPED_TRACE(T::kWwpn[i]);
    EXPECT_EQ(d.DeviceNumber, static_cast<std::uint32_t>(i));
    EXPECT_EQ(text(d.DeviceNodeProperty.WWN), T::kWwnn[i]);
    EXPECT_EQ(text(d.DevicePortProperty.WWN), T::kWwpn[i]);
    // The port ID is stored with its high byte first: bytes 01, 02, 03 give 0x010203.
    const std::uint32_t pid = std::uint32_t{d.DevicePortProperty.PortID[0]} << 16 |
                              std::uint32_t{d.DevicePortProperty.PortID[1]} << 8 | d.DevicePortProperty.PortID[2];
    EXPECT_EQ(pid, ids[i]);
    EXPECT_EQ(d.DeviceChipProperty.DeviceID, T::kDeviceId[i]);
    EXPECT_EQ(d.DeviceChipProperty.SubSystemID, T::kSubsystem[i]);
    EXPECT_STREQ(d.DeviceNodeProperty.Model, T::kModel[i]);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.DeviceNodeProperty.SerialNumber), T::kSerial[i]);
    EXPECT_EQ(d.DeviceDriverProperty.LunsPerTarget, 0) << "the host describes no driver limits";
    EXPECT_EQ(d.BeaconControlFlags, SDMGT_BEACON_OFF);
    // Both images are the port's own, names, subsystem and checksum included.
    const std::string image = zvtest::read_file(dir_.file("nvram" + std::to_string(i) + ".bin"));
    ASSERT_EQ(image.size(), 512u);
    EXPECT_EQ(std::memcmp(d.DeviceInitialNVRAM, image.data(), 512), 0);
    EXPECT_EQ(std::memcmp(d.DeviceCurrentNVRAM, image.data(), 512), 0);
    EXPECT_EQ(d.DeviceControlFlags & kSdmControlAenEnabled, kSdmControlAenEnabled);
    EXPECT_EQ(d.DeviceFlashSequenceNumber, 0u);
    EXPECT_EQ(d.TargetList.count, 0u);
  }
  EXPECT_EQ(text(zvfcmodel::principal_fabric_name(*list[0])), T::kSwitch[0]);
  EXPECT_EQ(text(zvfcmodel::adjacent_fabric_name(*list[0])), T::kFabricPort);
  EXPECT_TRUE(all_zero(zvfcmodel::principal_fabric_name(*list[1]), 16)) << "the loop port has no fabric";
  for (int i = 0; i < 3; ++i) EXPECT_THAT(log, HasSubstr("Found Zelvor HBA - instance (" + std::to_string(i) + ")"));
  // The library has no failover requests: no capability, and the failover
  // data of each port ends at its first request.
  EXPECT_EQ(count_of(log, "HBA has **No** failover capabilities..."), 3);
  // Three ports and three lines: a port that went on to a second request after the refusal would
  // raise the count.
  EXPECT_EQ(count_of(log, "RetrieveLunDataForTargets: Unable to get lun data (0x20000066) (Command not supported)"), 3);
  EXPECT_EQ(
      count_of(log, "RetrieveTargetDataForTargets: Unable to get target data (0x20000066) (Command not supported)"), 3);
  EXPECT_THAT(log, Not(HasSubstr("SDGetNVRam failed")));

  ::testing::internal::CaptureStdout();
  // The removal has to come before the check below, because the listed devices hold their handles
  // open until then. Its output is captured only to keep the test log short.
  RemoveAllDevicesFromDeviceList();
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(nothing_open());
}

// Failed event registration is not a reason to drop a port. It stays in the list with the events
// bit clear, and its removal must still release the handle.
TEST_F(DeviceInit, APortWhoseRegistrationFailsStaysListedWithoutEvents) {
  HostDescription d = three_ports();
  zvsim::CallbackFault third_registration;  // the first two registrations go through
  third_registration.after = 2;
  third_registration.status = 1;
  zvsim::CallbackFault beacon;
  beacon.status = 1;
  // The registration fault lets two calls pass, which are those of ports 0 and 1, so port 2 is the
  // one hit. The beacon fault has no such allowance and meets all three ports.
  d.fault(zvsim::Channel::fc, 35, third_registration).fault(zvsim::Channel::fc, 42, beacon);
  use(d);
  const std::string log = build();
  const std::vector<SDMDevice*> list = devices();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->DeviceControlFlags & kSdmControlAenEnabled, kSdmControlAenEnabled);
  EXPECT_EQ(list[1]->DeviceControlFlags & kSdmControlAenEnabled, kSdmControlAenEnabled);
  EXPECT_EQ(list[2]->DeviceControlFlags & kSdmControlAenEnabled, 0u);
  EXPECT_EQ(count_of(log, "SDEnableAen failed (0x"), 1);
  // Every beacon query failed; only the model of the 23xx family says so.
  for (SDMDevice* dev : list) EXPECT_EQ(dev->BeaconControlFlags, 0u);
  EXPECT_EQ(count_of(log, "SDGetBeaconControl failed (0x"), 1);

  Capture c;
  RemoveAllDevicesFromDeviceList();
  const std::string removal = c.take();
  EXPECT_TRUE(nothing_open());
  // The third port has no registration to undo. A removal that tried anyway, or that failed to
  // close a handle, would leave one of these lines.
  EXPECT_THAT(removal, Not(HasSubstr("SDDisableAen: Failed")));
  EXPECT_THAT(removal, Not(HasSubstr("SDCloseDevice: Unable")));
}

// The second build runs on top of the first list without a removal between them. It opens the same
// three instances again, so three extra handles exist for a while and each has to be closed when
// its device is found to be listed already.
TEST_F(DeviceInit, ASecondBuildDropsEveryDuplicateAndClosesItsHandle) {
  use(three_ports());
  build();
  const std::string log = build();
  EXPECT_EQ(GetDeviceList()->count, 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_THAT(log, HasSubstr("Duplicate device found: Instance = (" + std::to_string(i) + ")"));
  Capture c;
  RemoveAllDevicesFromDeviceList();
  c.take();
  EXPECT_TRUE(nothing_open()) << "a duplicate's handle leaked";
}

// ---- the instance walk through a stand-in of the open

// Per instance the statuses it answers, in order; once they are used up
// the real open answers.
std::map<std::uint32_t, std::deque<SDMGT_STATUS>> g_script;
// One entry per open attempt, in order, so a retried instance appears several times. Tests clear
// it before a build and compare the sequence afterwards.
std::vector<std::uint32_t> g_opened;

// Stands in for the library's open. The attempt is recorded before the answer is chosen, and a
// scripted answer leaves *handle unwritten. With {0: two statuses} the first two opens of instance
// 0 get those statuses and the third reaches the library.
SDMGT_STATUS scripted_open(std::uint32_t instance, std::int32_t* handle) {
  g_opened.push_back(instance);
  auto it = g_script.find(instance);
  if (it != g_script.end() && !it->second.empty()) {
    const SDMGT_STATUS s = it->second.front();
    it->second.pop_front();
    return s;
  }
  return SDOpenDevice(instance, handle);
}

// Each pause is 5000 ms. Seven refusals of instance 0 make six pauses, 30000 ms, because the
// seventh finds no retry left and does not sleep. An instance that opens restores the six retries:
// three refusals on instance 0 and six on instance 1 make nine pauses, 45000 ms, while one budget
// for both would have run out.
TEST_F(DeviceInit, TheWalkRetriesAnUnsupportedVersionOnlyUntilItsRetriesAreSpent) {
  use(three_ports());
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  // The pauses are to count at full length on the virtual clock; the expected totals are in
  // unscaled milliseconds.
  ScopedEnv scale("ZV_SLEEP_SCALE", "1");
  constexpr SDMGT_STATUS kVersion = SDMGT_UNSUPPORTED_VERSION;
  struct Case {
    const char* what;
    std::map<std::uint32_t, std::deque<SDMGT_STATUS>> script;
    std::uint64_t slept_ms;
    // Device numbers that must be in the list afterwards. They keep the instance number, so a list
    // holding only instance 2 reads {2} and is not renumbered to 0.
    std::vector<std::uint32_t> listed;
    std::uint32_t last_tried;  // the instance that was not found
    std::vector<std::string> lines;
  } cases[] = {
      {"seven answers: six retries, then unsupported; the next with it at once",
       {{0, std::deque<SDMGT_STATUS>(7, kVersion)}, {1, {kVersion}}},
       30000,
       {2},
       3,
       {"Found *UNSUPPORTED* Zelvor HBA - instance (0) -- Please check the README file",
        "Found *UNSUPPORTED* Zelvor HBA - instance (1)",
        "SDOpenDevice(0, xx) failed (0x20000071) (Unsupported command version), Retrying after a sleep..."}},
      {"six answers: the seventh try opens",
       {{1, std::deque<SDMGT_STATUS>(6, kVersion)}},
       30000,
       {0, 1, 2},
       3,
       {}},
      {"an opened instance gives the next its retries again",
       {{0, std::deque<SDMGT_STATUS>(3, kVersion)}, {1, std::deque<SDMGT_STATUS>(6, kVersion)}},
       45000,
       {0, 1, 2},
       3,
       {}},
      {"other statuses are skipped",
       {{0, {SDMGT_UNKNOWN}}, {1, {SDMGT_INVALID_HANDLE}}},
       0,
       {2},
       3,
       {"SDOpenDevice(0, xx) failed (0x20000075) (", "SDOpenDevice(1, xx) failed (0x20000065) (Handle to HBA device is "
                                                     "invalid) skipping"}},
      {"device not found ends the walk", {{1, {SDMGT_DEV_NOT_FOUND}}}, 0, {0}, 1, {}},
  };
  zvfcmodel::set_open_device(scripted_open);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_script = c.script;
    g_opened.clear();
    // The clock runs on through all cases, so only the difference from this point belongs to the
    // current one.
    const std::uint64_t start = clock.monotonic_ms();
    const std::string log = build();
    EXPECT_EQ(clock.monotonic_ms() - start, c.slept_ms);
    std::vector<std::uint32_t> listed;
    for (SDMDevice* d : devices()) listed.push_back(d->DeviceNumber);
    EXPECT_EQ(listed, c.listed);
    for (const std::string& line : c.lines) EXPECT_THAT(log, HasSubstr(line));
    // The three-port host answers instance 3 with not found by itself; the last case scripts that
    // answer for instance 1, and instance 2 must then not be tried.
    EXPECT_EQ(g_opened.back(), c.last_tried) << "the walk ends at the first instance not found";
    Capture quiet;
    // The list must be empty before the next case. Otherwise its ports would count as duplicates
    // and the listed numbers would partly be those of an earlier case.
    RemoveAllDevicesFromDeviceList();
    quiet.take();
  }
  // The clock is a local of this test, so it has to be detached before it goes out of scope.
  zv::set_clock(nullptr);
}

// ---- a stop during start-up

// Clears the polling flag once this much virtual time has been slept.
class StopAfterClock final : public zv::Clock {
 public:
  explicit StopAfterClock(std::uint64_t stop_at_ms) : stop_at_ms_(stop_at_ms) {}
  std::uint64_t monotonic_ms() override { return ms_; }
  std::int64_t wall_seconds() override { return 1700000000 + static_cast<std::int64_t>(ms_ / 1000); }
  // Moves virtual time forward without waiting and clears the flag in the same call that reaches
  // the limit. A walk that sleeps in short slices therefore sees the stop at the next slice, while
  // one long sleep would overshoot the limit.
  void sleep_ms(std::uint64_t ms) override {
    ms_ += ms;
    if (ms_ >= stop_at_ms_) g_bContinuePolling = 0;
  }

 private:
  std::uint64_t ms_ = 0;
  std::uint64_t stop_at_ms_;
};

// The initial value matches no instance the tests open, which means no stop.
std::uint32_t g_stop_when_opened = 0xFFFFFFFF;
SDMGT_STATUS open_then_stop(std::uint32_t instance, std::int32_t* handle) {
  const SDMGT_STATUS s = scripted_open(instance, handle);
  // The flag falls after the open has finished, so this instance is complete and can still be
  // listed; the stop takes effect at the next one.
  if (instance == g_stop_when_opened) g_bContinuePolling = 0;
  return s;
}

// Puts the real open, the real clock and a running polling loop back.
struct StopGuard {
  // Works from the destructor so that a test left early by a failed ASSERT also restores the
  // globals. It does not reset g_opened or g_stop_when_opened, so a test that uses open_then_stop
  // sets both itself.
  ~StopGuard() {
    zvfcmodel::set_open_device(nullptr);
    zv::set_clock(nullptr);
    g_bContinuePolling = 1;
    g_script.clear();
  }
};

TEST_F(DeviceInit, AStopBetweenInstancesEndsTheWalkAtTheNextOne) {
  StopGuard guard;
  use(three_ports());
  g_opened.clear();
  g_stop_when_opened = 1;
  zvfcmodel::set_open_device(open_then_stop);
  // The flag must be running when the walk begins. A walk that starts with it cleared does not
  // treat it as a stop, as AWalkThatBeginsStoppedRunsToItsEnd shows.
  g_bContinuePolling = 1;
  build();
  EXPECT_EQ(g_opened, (std::vector<std::uint32_t>{0, 1})) << "instance 2 was still opened";
  EXPECT_EQ(GetDeviceList()->count, 2u) << "what was found before the stop stays listed";
}

TEST_F(DeviceInit, AStopDuringARetryPauseIsHeardWithinASecond) {
  StopGuard guard;
  use(three_ports());
  ScopedEnv scale("ZV_SLEEP_SCALE", "1");
  // Instance 0 speaks another command version every time: without the stop
  // the walk would sleep 30 s on it before going on to the others.
  StopAfterClock clock(7000);
  // The first open is at 0 ms and the second at 5000 ms, after a full pause. The stop at 7000 ms
  // falls two seconds into the second pause, so there must be two opens and the clock must stand
  // at exactly 7000, not 10000.
  zv::set_clock(&clock);
  // Fifty answers are more than the seven tries an instance gets, so the script cannot run out and
  // let the real open succeed.
  g_script = {{0, std::deque<SDMGT_STATUS>(50, SDMGT_UNSUPPORTED_VERSION)}};
  g_opened.clear();
  g_stop_when_opened = 0xFFFFFFFF;
  zvfcmodel::set_open_device(open_then_stop);
  g_bContinuePolling = 1;
  build();
  EXPECT_EQ(clock.monotonic_ms(), 7000u) << "the pause went on after the stop";
  EXPECT_EQ(g_opened, (std::vector<std::uint32_t>{0, 0})) << "opened again after the stop";
  EXPECT_EQ(GetDeviceList()->count, 0u);
}

TEST_F(DeviceInit, AWalkThatBeginsStoppedRunsToItsEnd) {
  StopGuard guard;
  // The engine's rebuild stops the polling loop before it builds the list
  // again; that build must still find every port.
  use(three_ports());
  // A stop counts only when the flag changes from running to cleared during the walk, so a build
  // that finds it already cleared goes through all three instances.
  g_bContinuePolling = 0;
  build();
  EXPECT_EQ(GetDeviceList()->count, 3u);
}

// ---- the failover capability of each port

std::uint32_t g_capability = 0;
std::uint32_t g_capability_status = 0;
int g_path_passes = 0;
std::uint32_t answer_capability(std::uint32_t, std::uint32_t* capability) {
  *capability = g_capability;
  // The word is written even when the status reports a failure. That is what gives the last case
  // its point: 0x30000004 comes with an error and must not be taken as LUN-level.
  return g_capability_status;
}
int count_path_pass(SDMDevice*) {
  ++g_path_passes;
  return 0;
}

// Both the capability query and the path pass are replaced, so a build shows exactly how a word is
// turned into a control bit, a log text and a follow-up call. A word outside the three known
// values, or a failed query, sets no bit and reads as unknown.
TEST_F(DeviceInit, EachCapabilityWordSetsItsBitTextAndPathPass) {
  use(three_ports());
  constexpr std::uint32_t kBit27 = 0x08000000;  // target-level
  constexpr std::uint32_t kBit26 = 0x04000000;  // LUN-level
  struct Case {
    std::uint32_t word;
    std::uint32_t status;
    std::uint32_t bits;
    const char* text;
    bool path_pass;
  };
  const Case cases[] = {
      {0x30000002, 0, 0, "**No**", false},
      {0x30000003, 0, kBit27, "Target-Level", false},
      {0x30000004, 0, kBit26, "Lun-Level", true},
      {0x30000005, 0, 0, "**Unknown**", false},
      {0, 0, 0, "**Unknown**", false},
      {0x30000004, SDMGT_INVALID_HANDLE, 0, "**Unknown**", false},
  };
  // The call returns the previous pair, which is put back at the end of the test.
  const zvfcmodel::FailoverCalls before = zvfcmodel::set_failover_calls({answer_capability, count_path_pass});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word << " status 0x" << c.status);
    g_capability = c.word;
    g_capability_status = c.status;
    g_path_passes = 0;
    const std::string log = build();
    const std::vector<SDMDevice*> list = devices();
    ASSERT_EQ(list.size(), 3u);
    // Masked with both bits together, so a port that got the right bit and the other one as well
    // would fail.
    for (SDMDevice* d : list) EXPECT_EQ(d->DeviceControlFlags & (kBit27 | kBit26), c.bits);
    EXPECT_EQ(count_of(log, std::string("HBA has ") + c.text + " failover capabilities..."), 3) << log;
    EXPECT_EQ(count_of(log, "ISDFoGetFoCapability failed (0x"), c.status != 0 ? 3 : 0);
    EXPECT_EQ(g_path_passes, c.path_pass ? 3 : 0) << "path information is read for LUN-level ports only";
    Capture quiet;
    RemoveAllDevicesFromDeviceList();
    quiet.take();
  }
  zvfcmodel::set_failover_calls(before);
}

// ---- rebuilding

struct Alarm {
  int adapter, event, detail;
  bool text;
};
std::vector<Alarm> g_alarms;
// Notes only whether a text was passed, so nothing depends on how long the caller's string lives.
void record_alarm(std::uint32_t adapter, std::uint32_t event, std::uint32_t detail, const char* text) {
  g_alarms.push_back({static_cast<int>(adapter), static_cast<int>(event), static_cast<int>(detail), text != nullptr});
}

// A rebuild carries DeviceStatus over by instance, reduced to the bits of 0x1001. It also sends
// one alarm for the whole rebuild, not one per port, and none when no port is found.
TEST_F(DeviceInit, ARebuildKeepsOnlyTheNotificationBitsOfThePortsItFindsAgain) {
  use(three_ports());
  build();
  // Port 0 starts with all bits and must come back with 0x1001. Port 1 has bits, but none of those
  // two, so 0x0F0E becomes 0. Port 2 holds exactly the kept bits, but its port is gone.
  const std::uint32_t before[3] = {0xFFFFFFFF, 0x00000F0E, 0x00001001};
  std::vector<SDMDevice*> list = devices();
  ASSERT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i) list[i]->DeviceStatus = before[i];
  ASSERT_EQ(FC_RegisterAlarmNotificationCallback(record_alarm), 0);
  g_alarms.clear();

  // The third port has gone by the rebuild.
  HostDescription fewer = three_ports();
  Json j = fewer.json();
  j["fc_ports"].erase(2);
  fewer.set("fc_ports", j["fc_ports"]);
  // Switches the simulated host while the old list still exists, so the rebuild has to let go of
  // handles opened under the earlier description.
  use(fewer);
  Capture c;
  EXPECT_EQ(CoreReinitializeDevices(1), 0);
  const std::string log = c.take();
  list = devices();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->DeviceStatus, 0x1001u);
  EXPECT_EQ(list[1]->DeviceStatus, 0u);
  EXPECT_EQ(list[0]->DeviceControlFlags & kSdmControlAenEnabled, kSdmControlAenEnabled);
  EXPECT_THAT(log, HasSubstr("DeviceStatePersist: Cannot find HBA - instance (2) to maintain"));
  // Two ports came back but one alarm is expected, reported on adapter 0.
  ASSERT_EQ(g_alarms.size(), 1u);
  EXPECT_EQ(g_alarms[0].adapter, 0);
  EXPECT_EQ(g_alarms[0].event, 1);
  EXPECT_EQ(g_alarms[0].detail, 0);
  EXPECT_FALSE(g_alarms[0].text);

  // Nothing left to find: no alarm, every old handle closed.
  HostDescription none;
  use(none);
  g_alarms.clear();
  Capture quiet;
  EXPECT_EQ(CoreReinitializeDevices(1), 0);
  quiet.take();
  EXPECT_EQ(GetDeviceList()->count, 0u);
  EXPECT_TRUE(g_alarms.empty());
  EXPECT_TRUE(nothing_open());
  // The callback is held globally, so it has to be taken out again or later tests would still
  // report into g_alarms.
  EXPECT_EQ(FC_UnRegisterAlarmNotificationCallback(record_alarm), 0);
}

}  // namespace
