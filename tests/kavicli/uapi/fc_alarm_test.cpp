// The host's alarm callbacks: one slot per callback, 32 at most, changes
// during an alarm, and a port event that the staleness poll turns into an
// alarm and a stale inventory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/coreutil.h"
#include "fc_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/zuapi.h"

namespace {

using fcmodeltest::Capture;

struct AlarmCall {
  int who;
  std::uint32_t number, code, value;
  bool operator==(const AlarmCall&) const = default;
};
std::vector<AlarmCall> g_alarms;
template <int N>
void callback(std::uint32_t number, std::uint32_t code, std::uint32_t value, const char*) {
  g_alarms.push_back({N, number, code, value});
}
void leaves(std::uint32_t number, std::uint32_t code, std::uint32_t value, const char*) {
  g_alarms.push_back({99, number, code, value});
  ZUAPI_UnRegisterAlarmNotificationCallback(leaves);
}

class Alarms : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(gAlarmCallbacks, 0, sizeof gAlarmCallbacks), g_alarms.clear(); }
  void TearDown() override { std::memset(gAlarmCallbacks, 0, sizeof gAlarmCallbacks); }
  static int used() {
    int n = 0;
    for (ZUAPI_ALARM_CALLBACK s : gAlarmCallbacks) n += s != nullptr;
    return n;
  }
};

TEST_F(Alarms, RegisterKeepsOneSlotPerCallbackAndThirtyTwoAtMost) {
  EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(callback<0>), 0);
  EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(callback<0>), 0);
  EXPECT_EQ(used(), 1);
  EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(nullptr), 2);
  EXPECT_EQ(ZUAPI_UnRegisterAlarmNotificationCallback(nullptr), 2);
  EXPECT_EQ(ZUAPI_UnRegisterAlarmNotificationCallback(callback<1>), 2);

  // B in slot 1 behind an emptied slot 0: registering B again keeps one slot,
  // so an alarm calls it once.
  EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(callback<1>), 0);
  EXPECT_EQ(ZUAPI_UnRegisterAlarmNotificationCallback(callback<0>), 0);
  EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(callback<1>), 0);
  EXPECT_EQ(used(), 1);
  EXPECT_EQ(CoreGenerateHostNotificationAlarm(3, 13, 7, "file"), 0);
  EXPECT_EQ(g_alarms, (std::vector<AlarmCall>{{1, 3, 13, 7}}));
  EXPECT_EQ(ZUAPI_UnRegisterAlarmNotificationCallback(callback<1>), 0);

  std::memset(gAlarmCallbacks, 0, sizeof gAlarmCallbacks);
  const ZUAPI_ALARM_CALLBACK many[] = {
      callback<0>,  callback<1>,  callback<2>,  callback<3>,  callback<4>,  callback<5>,  callback<6>,
      callback<7>,  callback<8>,  callback<9>,  callback<10>, callback<11>, callback<12>, callback<13>,
      callback<14>, callback<15>, callback<16>, callback<17>, callback<18>, callback<19>, callback<20>,
      callback<21>, callback<22>, callback<23>, callback<24>, callback<25>, callback<26>, callback<27>,
      callback<28>, callback<29>, callback<30>, callback<31>, callback<32>};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(many[i]), 0) << i;
  EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(many[32]), -1);
  EXPECT_EQ(ZUAPI_RegisterAlarmNotificationCallback(many[31]), 0) << "already there";
}

TEST_F(Alarms, ACallbackMayUnregisterItselfDuringAnAlarm) {
  ASSERT_EQ(ZUAPI_RegisterAlarmNotificationCallback(leaves), 0);
  ASSERT_EQ(ZUAPI_RegisterAlarmNotificationCallback(callback<2>), 0);
  EXPECT_EQ(FC_GenerateHostNotificationAlarm(1, 0, 0x1001, nullptr), 0);
  EXPECT_EQ(FC_GenerateHostNotificationAlarm(1, 0, 0, nullptr), 0);
  EXPECT_EQ(g_alarms, (std::vector<AlarmCall>{{99, 1, 0, 0x1001}, {2, 1, 0, 0x1001}, {2, 1, 0, 0}}));
  EXPECT_EQ(used(), 1);
}

// A link-down event the driver holds reaches the host's callback through the
// staleness poll, with the port's number and its status bits, and flags the
// inventory as stale.
class AlarmPoll : public fcmodeltest::SimulatedPorts {
 protected:
  void TearDown() override {
    std::memset(gAlarmCallbacks, 0, sizeof gAlarmCallbacks);
    guConfigChanged = 0;
    {
      Capture quiet;
      FreeMyDeviceList(0);
    }
    SimulatedPorts::TearDown();
  }
};

TEST_F(AlarmPoll, APortGoingDownIsAnAlarmAndAStaleInventory) {
  constexpr std::uint32_t kLinkDown = 0x8012;  // the driver's code
  zvsim::fixtures::HostDescription host = three_ports();
  host.port_event(1, kLinkDown);
  use(host);
  use_install_dir();
  {
    Capture quiet;
    ASSERT_EQ(TCLIReinitializeDevices(), 0);
  }
  std::memset(gAlarmCallbacks, 0, sizeof gAlarmCallbacks);
  g_alarms.clear();
  ASSERT_EQ(ZUAPI_RegisterAlarmNotificationCallback(callback<5>), 0);
  guConfigChanged = 0;
  // The library's event thread files the driver's event into its database
  // on its own time: poll until it is there, as a host does.
  const SDMDevice* down = fcmodeltest::devices().at(1);
  bool seen_down = false;
  int changed = 0;
  std::string polled;
  // Bounded by time, not by rounds: how soon the thread's pass comes does
  // not follow how fast this loop turns.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!seen_down && std::chrono::steady_clock::now() < until) {
    Capture quiet;
    changed = ZUAPI_DidConfigChange();
    polled = quiet.take();
    for (const AlarmCall& a : g_alarms)
      if (a.who == 5 && a.number == down->DeviceNumber && (a.value & 0x1) != 0) seen_down = true;
    if (!seen_down) std::this_thread::yield();
  }
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(guConfigChanged.load(), 1u);
  std::string all;
  for (const AlarmCall& a : g_alarms)
    all += std::to_string(a.who) + ":" + std::to_string(a.number) + "/" + std::to_string(a.code) + "/" +
           std::to_string(a.value) + " ";
  EXPECT_TRUE(seen_down) << "port " << down->DeviceNumber << "; alarms: " << all << "\n" << polled;
}

}  // namespace
