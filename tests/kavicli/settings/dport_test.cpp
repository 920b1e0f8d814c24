// The D-Port option in the NVRAM of the 16 and 32 Gb ports: the checks and
// their order, the walk over an adapter's ports, write failures and the
// boot-from-SAN message, and the minimum link speed queries.
#include "settings/dport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "portsettings_hosts.h"
#include "sdmapi.h"
#include "settings/updatenvram.h"
#include "zvsim/faults.h"

namespace {

using namespace portsettingstest;
using zvsim::Channel;
using zvsim::Faults;

// The NVRAM of these chips lives in flash.
constexpr std::uint64_t kReadNvram = 21, kWriteNvram = 22;

class DPort : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    build();
    Faults::reset();
  }
  std::uint32_t option(SDMDevice* d) {
    std::uint8_t image[512] = {};
    EXPECT_EQ(SDGetNVRam(static_cast<int>(d->DeviceHandle), 0, 1, image, sizeof image), 0u);
    return SDGetVariableValue(static_cast<int>(d->DeviceHandle), image, NVRAMVarEnableDPort);
  }
};

TEST_F(DPort, InvalidValueTouchesNoNvram) {
  Capture out;
  EXPECT_EQ(ConfigureAdapterDPortSettings(gen7(0), 2, 0), 60);
  EXPECT_THAT(out.take(), HasSubstr("Invalid setting (Val=2)"));
  EXPECT_EQ(Faults::calls(Channel::fc, kReadNvram), 0u);
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
}

TEST_F(DPort, ChecksComeInTheirOrder) {
  Capture out;
  // The mezzanine test comes first on configure, the firmware test first on display.
  EXPECT_EQ(ConfigureAdapterDPortSettings(mezz(), 1, 0), 49);
  EXPECT_EQ(DisplayAdapterDPortCfgInfo(mezz(), 0, 0, 0), 18);
  // A chip without D-Port whose firmware would serve it.
  EXPECT_EQ(DisplayAdapterDPortCfgInfo(edc(), 0, 0, 0), 7);
  EXPECT_EQ(ConfigureAdapterDPortSettings(nullptr, 1, 0), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("DPort diagnostics is unsupported with current adapter"));
  EXPECT_THAT(text, HasSubstr("Unsupported firmware on HBA"));
  EXPECT_THAT(text, HasSubstr("This feature is not supported on this HBA (Instance"));
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
}

TEST_F(DPort, AllPortsAreWrittenAndShown) {
  {
    Capture out;
    EXPECT_EQ(ConfigureAdapterDPortSettings(gen7(1), 1, 1), 0);
    EXPECT_THAT(out.take(), HasSubstr("Changes have been saved to HBA instance"));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(option(gen7(i)), 1u) << i;
  Capture out;
  EXPECT_EQ(DisplayAdapterDPortCfgInfo(gen7(0), 1, 0, 0), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("ZV2774 (SN SN-G7-1) \n---------------------------\n=======\nPort 1: \n=======\nDPort  : Enable"));
  std::size_t sections = 0;
  for (auto at = text.find("DPort  : Enable"); at != std::string::npos; at = text.find("DPort  : Enable", at + 1))
    ++sections;
  EXPECT_EQ(sections, 4u);
  // One port only.
  {
    Capture quiet;
    EXPECT_EQ(ConfigureAdapterDPortSettings(gen7(2), 0, 0), 0);
  }
  EXPECT_EQ(option(gen7(2)), 0u);
  EXPECT_EQ(option(gen7(3)), 1u);
}

TEST_F(DPort, AnEarlyWriteFailureIsNotHiddenByLaterPorts) {
  // The first port's write meets a busy adapter; the other three go through.
  Faults::set(Channel::fc, kWriteNvram, {.busy = 1});
  Capture out;
  const int rc = ConfigureAdapterDPortSettings(gen7(0), 1, 1);
  const std::string text = out.take();
  EXPECT_EQ(rc, 82);
  EXPECT_GE(Faults::calls(Channel::fc, kWriteNvram), 4u);
  EXPECT_THAT(text, HasSubstr("Failed to update HBA parameters of selected HBA (Instance"));
  EXPECT_THAT(text, HasSubstr("HBA Parameters update complete."));
}

TEST_F(DPort, UnreadableNvramStopsTheWalk) {
  Faults::set(Channel::fc, kReadNvram, {.status = 0x4});
  Capture out;
  EXPECT_EQ(ConfigureAdapterDPortSettings(gen7(0), 1, 1), 66);
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
  // The display goes on over the ports and ends with the failure, as one
  // port does.
  EXPECT_EQ(DisplayAdapterDPortCfgInfo(gen7(0), 1, 0, 0), 66);
  EXPECT_EQ(DisplayAdapterDPortCfgInfo(gen7(0), 0, 0, 0), 66);
  EXPECT_THAT(out.take(), HasSubstr("Unable to read current NVRAM of adapter"));
}

TEST_F(DPort, AWriteWhoseReadBackFailsSaysItWasSaved) {
  // A good write's reads: the last is the read-back.
  std::uint64_t reads = 0;
  {
    Capture quiet;
    const std::uint64_t before = Faults::calls(Channel::fc, kReadNvram);
    ASSERT_EQ(ConfigureAdapterDPortSettings(gen7(0), 0, 0), 0);
    reads = Faults::calls(Channel::fc, kReadNvram) - before;
  }
  ASSERT_GE(reads, 2u);
  Faults::set(Channel::fc, kReadNvram, {.status = 0x4, .after = static_cast<std::uint32_t>(reads - 1)});
  Capture out;
  EXPECT_EQ(ConfigureAdapterDPortSettings(gen7(0), 1, 0), 82);
  const std::string text = out.take();
  Faults::reset();
  EXPECT_THAT(text, HasSubstr("Changes have been saved to HBA instance "));
  EXPECT_THAT(text, HasSubstr("but reading them back failed!"));
  EXPECT_EQ(option(gen7(0)), 1u);
}

TEST_F(DPort, BootFromSanPortIsWrittenForTheNextReboot) {
  SDMDevice* d = gen7(0);
  // A boot port name in the port's NVRAM: the adapter boots from the SAN.
  std::uint8_t image[512] = {};
  ASSERT_EQ(SDGetNVRam(static_cast<int>(d->DeviceHandle), 0, 1, image, sizeof image), 0u);
  for (int i = 0; i < 8; ++i)
    SDSetVariableValue(static_cast<int>(d->DeviceHandle), image, static_cast<EnumNVRAMVar>(NVRAMVarBootNodeName0 + i),
                       0x21u + static_cast<std::uint32_t>(i));
  ASSERT_EQ(updateNVRam(d, image, 512, 1, 1), 0);
  Capture out;
  EXPECT_EQ(ConfigureAdapterDPortSettings(d, 1, 0), 0);
  EXPECT_THAT(out.take(), HasSubstr("Changes have been saved to HBA instance " + std::to_string(d->DeviceNumber) +
                                    " and a reboot is required."));
  EXPECT_EQ(option(d), 1u);
}

// In XML the reboot element says what the text says: 1 for a port that boots
// from the SAN and takes the change at its next start, 0 for one that takes
// it at once.
TEST_F(DPort, TheXmlRebootElementSaysWhatTheMessageSays) {
  SDMDevice* d = gen7(0);
  const std::string instance = std::to_string(d->DeviceNumber);
  const struct {
    bool boots;  // a boot port name in the port's NVRAM: the adapter boots from the SAN
    std::string message;
    const char* reboot;
  } cases[] = {
      {false, "Changes have been saved to HBA instance " + instance + ".\n", "<Reboot> 0 </Reboot>"},
      {true, "Changes have been saved to HBA instance " + instance + " and a reboot is required.\n",
       "<Reboot> 1 </Reboot>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reboot);
    if (c.boots) {
      std::uint8_t image[512] = {};
      ASSERT_EQ(SDGetNVRam(static_cast<int>(d->DeviceHandle), 0, 1, image, sizeof image), 0u);
      for (int i = 0; i < 8; ++i)
        SDSetVariableValue(static_cast<int>(d->DeviceHandle), image,
                           static_cast<EnumNVRAMVar>(NVRAMVarBootNodeName0 + i), 0x21u + static_cast<std::uint32_t>(i));
      ASSERT_EQ(updateNVRam(d, image, 512, 1, 1), 0);
    }
    {
      Capture out;
      EXPECT_EQ(ConfigureAdapterDPortSettings(d, 1, 0), 0);
      EXPECT_THAT(out.take(), HasSubstr(c.message));
    }
    bXmlOutPut = 1;
    Capture out;
    EXPECT_EQ(ConfigureAdapterDPortSettings(d, 0, 0), 0);
    bXmlOutPut = 0;
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("<Status> 0 </Status>\n    " + std::string(c.reboot))) << text;
  }
}

TEST_F(DPort, MinimumLinkSpeedOnlyOnTheThirtyTwoGigabitChip) {
  SDMDevice* g = gen7(0);
  SDMDevice* m = mezz();
  g->DeviceCurrentNVRAM[0x38] = 4;
  m->DeviceCurrentNVRAM[0x38] = 4;
  std::uint32_t speed = 99;
  EXPECT_EQ(GetAdapterNvramMinLinkSpeed(g, &speed), 0);
  EXPECT_EQ(speed, 4u);
  EXPECT_EQ(IsFixedDataRate(g), 1);
  EXPECT_EQ(GetAdapterNvramMinLinkSpeed(m, &speed), 0);
  EXPECT_EQ(speed, 0u);
  EXPECT_EQ(IsFixedDataRate(m), 0);
  speed = 99;
  EXPECT_EQ(GetAdapterNvramMinLinkSpeed(nullptr, &speed), -1);
  EXPECT_EQ(speed, 99u);
  EXPECT_EQ(IsFixedDataRate(nullptr), 0);
}

}  // namespace
