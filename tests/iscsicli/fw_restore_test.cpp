// The legacy default restore of a first-generation port on the simulator:
// the firmware's defaults replace the operating settings, the addresses and
// names stay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "fwblocks.h"
#include "scripted_console.h"
#include "sim_port.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace {

class FwRestore : public simport::SimPort {
 protected:
  // The key the firmware defaults are stored under: with hosts_ at 3 it is ZVSIM3/0.
  std::string fn() const { return "ZVSIM" + std::to_string(hosts_) + "/0"; }
};

TEST_F(FwRestore, DefaultsReplaceSettingsAndKeepAddresses) {
  hbaEntry_t& e = use(0x4010, 0x4010);
  zvsim::IscsiSessions::set_fw_defaults(
      fn(), zvsim::fixtures::FwDefaults().version(3).address("10.0.0.5").alias("dflt").name("iqn.d").port(3261).bytes());
  INITFWISCSI defaults{};
  // The defaults are read back through the library, so the later comparisons use what it delivers.
  // They must not start with 0x77, the filler put into the image below, or an address left
  // uncopied could pass for a restored one.
  ASSERT_EQ(SDSetFWDefaults(e.device, &defaults), 0u);
  ASSERT_EQ(defaults.Version, 3);
  ASSERT_NE(defaults.DeviceInfo.targetAddr[0], 0x77);

  hbaIFW_t ifw{};
  INITFWISCSI& img = ifw.IFW_image;
  const std::uint8_t ip[4] = {192, 168, 7, 9};
  std::memcpy(img.IPAddr.IPAddress, ip, sizeof ip);
  std::memcpy(img.Alias, "mine", 4);
  // Version 9 and port number 1 differ from the defaults' 3 and 3261, so a value left alone would
  // show.
  img.Version = 9;
  img.DeviceInfo.portNumber = 1;
  std::memset(img.DeviceInfo.targetAddr, 0x77, sizeof img.DeviceInfo.targetAddr);
  e.IFW = &ifw;

  zvtest::ScriptedConsole console("");
  testing::internal::CaptureStderr();
  EXPECT_EQ(HBAFW_SetDefIFW(), 0);
  const std::string warned = testing::internal::GetCapturedStderr();
  // The warning may go to the console or to stderr, so both are searched.
  EXPECT_NE((console.output() + warned).find("become permanent until the HBA settings are saved.\n"), std::string::npos);

  EXPECT_EQ(ifw.modified, 1);
  EXPECT_EQ(img.Version, defaults.Version);
  EXPECT_EQ(img.DeviceInfo.portNumber, defaults.DeviceInfo.portNumber);
  EXPECT_EQ(std::memcmp(img.DeviceInfo.targetAddr, defaults.DeviceInfo.targetAddr, sizeof defaults.DeviceInfo.targetAddr),
            0);
  EXPECT_EQ(std::memcmp(img.IPAddr.IPAddress, ip, sizeof ip), 0);
  EXPECT_EQ(std::memcmp(img.Alias, "mine", 4), 0);
  // The image is a local of this test, and the entry must not keep a pointer to it.
  e.IFW = nullptr;
}

}  // namespace
