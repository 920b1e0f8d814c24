// The beacon menu on a simulated host: the states the driver reports for
// each port, the state handed back for the chosen one, and a beacon read
// that fails.
#include <gtest/gtest.h>

#include <string>

#include "../fcmodel/engine_hosts.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"
#include "sdmapi.h"
#include "zvsim/faults.h"

namespace {

using namespace enginetest;
using zvsim::Channel;
using zvsim::Faults;

// Simulates two dual-port adapters, runs the beacon menu on them with typed input, and compares
// the chosen device and its state with what the driver was told. SetUp describes the host,
// rebuilds the adapter list from it and looks up the four ports by these names, so index 0 is row
// 1 of the menu. An injected driver fault replaces the state with a failed read, and TearDown
// removes it again.
const char* const kWwpn[4] = {"21:00:02:5a:1e:61:00:00", "21:00:02:5a:1e:61:00:01", "21:00:02:5a:1e:62:00:00",
                              "21:00:02:5a:1e:62:00:01"};
// Indexes match kWwpn: 0 and 1 belong to the first adapter, 2 and 3 to the second.
const char* const kWwnn[4] = {"20:00:02:5a:1e:61:00:00", "20:00:02:5a:1e:61:00:01", "20:00:02:5a:1e:62:00:00",
                              "20:00:02:5a:1e:62:00:01"};

class BeaconHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    Adapter a("SN-BCN-A", "ZV2562");
    a.device(0x2532).pci("0000:61:00").add(Function::fc("a0", kWwnn[0], kWwpn[0])).add(
        Function::fc("a1", kWwnn[1], kWwpn[1]));
    Adapter b("SN-BCN-B", "ZV2562");
    b.device(0x2532).pci("0000:62:00").add(Function::fc("b0", kWwnn[2], kWwpn[2])).add(
        Function::fc("b1", kWwnn[3], kWwpn[3]));
    HostDescription host;
    host.add(a).add(b).fc_port("a0", 30).fc_port("a1", 31).fc_port("b0", 32).fc_port("b1", 33);
    // The description must be in use before the rebuild, and the list rebuilt before listed() can
    // find a port in it.
    use(host);
    rebuild();
    for (int i = 0; i < 4; ++i) port_[i] = listed(kWwpn[i]);
  }
  void TearDown() override {
    // Faults are not part of the fixture, so one left behind would also fail the reads of the next
    // test.
    Faults::clear(zvsim::Request::of(Channel::fc, 42));
    EngineHosts::TearDown();
  }
  int menu(const std::string& typed, SDMDevice** out, std::uint32_t* state, std::string* screen) {
    zvtest::ScriptedConsole console(typed);
    const int rc = MENU_Display_Select_Beacon_HBA(out, state, 1);
    *screen = console.output();
    return rc;
  }
  SDMDevice* port_[4] = {};
};

TEST_F(BeaconHost, EachPortShowsItsStateAndTheChosenOneHandsItBack) {
  // A port that was not found would be dereferenced in the lines that follow.
  for (SDMDevice* d : port_) ASSERT_NE(d, nullptr);
  ASSERT_EQ(SDUpdateBeaconControl(static_cast<std::int32_t>(port_[2]->DeviceHandle), SDMGT_BEACON_ON), 0u);
  ASSERT_EQ(SDUpdateBeaconControl(static_cast<std::int32_t>(port_[0]->DeviceHandle), SDMGT_BEACON_OFF), 0u);
  SDMDevice* out = nullptr;
  std::uint32_t state = 0;
  std::string screen;
  // The return value is 4 whichever row is typed. The choice comes back through out and state: row
  // 3 is index 2, the port switched on above.
  EXPECT_EQ(menu("3\n", &out, &state, &screen), 4);
  EXPECT_EQ(out, port_[2]);
  EXPECT_EQ(state, static_cast<std::uint32_t>(SDMGT_BEACON_ON));
  EXPECT_NE(screen.find(" ON\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" OFF\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("     5: Return to Previous Menu\n"), std::string::npos) << screen;
  EXPECT_EQ(menu("1\n", &out, &state, &screen), 4);
  EXPECT_EQ(state, static_cast<std::uint32_t>(SDMGT_BEACON_OFF));
}

TEST_F(BeaconHost, AFailedReadOfTheChosenPortGivesMinusOne) {
  // The fault names a request and no port, so it is not tied to the row typed below.
  Faults::set(zvsim::Request::of(Channel::fc, 42), {.status = 0x4});
  SDMDevice* out = nullptr;
  std::uint32_t state = 0;
  std::string screen;
  EXPECT_EQ(menu("2\n", &out, &state, &screen), 4);
  EXPECT_EQ(out, port_[1]);
  // Minus one as an unsigned 32-bit value. The state began as 0, so the menu must have written it.
  EXPECT_EQ(state, 0xFFFFFFFFu);
  EXPECT_NE(screen.find(" Unknown"), std::string::npos) << screen;
}

}  // namespace
