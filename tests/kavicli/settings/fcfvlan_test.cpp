// The primary FCF VLAN of a converged port: the request the shipped builder
// makes of the NVRAM and the option table, the selection bit's neighbours
// kept, a bad selection value or VLAN id refused, and the adapters it does
// not serve.
#include "settings/fcfvlan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/frontend.h"
#include "portsettings_hosts.h"
#include "sdmapi.h"
#include "settings/updatenvram.h"
#include "zvsim/faults.h"

namespace {

using namespace portsettingstest;
using zvsim::Channel;
using zvsim::Faults;
using ::testing::Not;

constexpr std::uint64_t kWriteNvram = 22;

class FcfVlan : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    build();
    // The shipped request builder, whatever an earlier test left.
    previous_ = zvportset::set_fcf_request_fill(nullptr);
    port_ = birch();
    ASSERT_NE(port_, nullptr);
  }
  void TearDown() override {
    zvportset::set_fcf_request_fill(previous_);
    InitUserFcFParamConfig();
    PortSettingsHost::TearDown();
  }
  std::uint8_t byte(int at) {
    std::uint8_t image[512] = {};
    EXPECT_EQ(SDGetNVRam(static_cast<int>(port_->DeviceHandle), 0, 1, image, sizeof image), 0u);
    return image[at];
  }
  int set(int enable, int vlan) {
    UserFCFParamEntry[0].Value = enable;
    UserFCFParamEntry[1].Value = vlan;
    Capture quiet;
    const int rc = SetFCFPrimaryVLanIdSettings(port_);
    said_ = quiet.take();
    return rc;
  }
  zvportset::FcfRequestFill previous_ = nullptr;
  SDMDevice* port_ = nullptr;
  std::string said_;
};

TEST_F(FcfVlan, SelectionBitKeepsItsNeighbours) {
  ASSERT_EQ(setFCoEVLANID(port_, 0), 0);
  // Bits 1-7 set, the selection bit clear, written straight into the image.
  std::uint8_t image[512] = {};
  ASSERT_EQ(SDGetNVRam(static_cast<int>(port_->DeviceHandle), 0, 1, image, sizeof image), 0u);
  image[0x82] = 0xFE;
  ASSERT_EQ(updateNVRam(port_, image, 512, 1, 1), 0);
  EXPECT_EQ(set(1, -1), 0);
  EXPECT_EQ(byte(0x82), 0xFF);
  EXPECT_EQ(isVLANIDSelectableEnabled(port_), 1);
  EXPECT_EQ(set(0, -1), 0);
  EXPECT_EQ(byte(0x82), 0xFE);
  EXPECT_EQ(isVLANIDSelectableEnabled(port_), 0);
  // Converged ports boot from the SAN: the change waits for a reboot.
  EXPECT_THAT(said_, HasSubstr("and a reboot is required."));
  // The table is spent.
  EXPECT_EQ(UserFCFParamEntry[0].Value, -1);
  EXPECT_EQ(UserFCFParamEntry[1].Value, -1);
}

TEST_F(FcfVlan, EachValueAloneKeepsTheOther) {
  ASSERT_EQ(set(1, 1002), 0);
  ASSERT_EQ(set(-1, 4095), 0);
  std::uint32_t vlan = 0;
  std::uint8_t enable = 9;
  ASSERT_EQ(getFCFPrimVLANConfig(port_, &vlan, &enable), 0);
  EXPECT_EQ(vlan, 4095u);
  EXPECT_EQ(enable, 1);
  ASSERT_EQ(set(0, -1), 0);
  ASSERT_EQ(getFCFPrimVLANConfig(port_, &vlan, &enable), 0);
  EXPECT_EQ(vlan, 4095u);
  EXPECT_EQ(enable, 0);
  Capture out;
  EXPECT_EQ(DisplayFCFPrimaryVLanIdSettings(port_, 1, 1), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Primary FCF VLAN ID                 : 4095"));
  EXPECT_THAT(text, HasSubstr("Primary FCF VLAN ID Selection Enable: 0"));
}

// A VLAN id is 12 bits: a larger one is refused as the value it is, not cut
// to another VLAN, and nothing is written.
TEST_F(FcfVlan, VlanIdPastTwelveBitsIsRefused) {
  ASSERT_EQ(set(1, 5), 0);
  for (const int vlan : {4096, 70000}) {
    SCOPED_TRACE(vlan);
    Faults::reset();
    EXPECT_EQ(set(-1, vlan), 60);
    EXPECT_THAT(said_, HasSubstr("Invalid VLAN id (Val=" + std::to_string(vlan) + ")"));
    EXPECT_THAT(said_, Not(HasSubstr("Unable to apply new settings")));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
    std::uint32_t stored = 0;
    std::uint8_t enable = 0;
    ASSERT_EQ(getFCFPrimVLANConfig(port_, &stored, &enable), 0);
    EXPECT_EQ(stored, 5u);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(UserFCFParamEntry[1].Value, -1);
  }
}

TEST_F(FcfVlan, BadSelectionValueWritesNothing) {
  ASSERT_EQ(set(1, 5), 0);
  Faults::reset();
  EXPECT_EQ(set(2, 6), 60);
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
  std::uint32_t vlan = 0;
  std::uint8_t enable = 0;
  ASSERT_EQ(getFCFPrimVLANConfig(port_, &vlan, &enable), 0);
  EXPECT_EQ(vlan, 5u);
  EXPECT_EQ(enable, 1);
  // The library call refuses any other value and writes nothing.
  Faults::reset();
  EXPECT_EQ(setVLANIDSelectableEnable(port_, 7), 60);
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
  EXPECT_EQ(isVLANIDSelectableEnabled(port_), 1);
}

// The library's own VLAN setter takes a 32-bit number for a 12-bit id: one
// past 4095 is refused like the builder refuses it, never stored as its low
// 16 bits (70000 would become VLAN 4464), and nothing is written.
TEST_F(FcfVlan, LibraryVlanSetterRefusesAnIdPastTwelveBits) {
  ASSERT_EQ(setFCoEVLANID(port_, 5), 0);
  for (const std::uint32_t vlan : {0xFFFFFFFFu, 4096u, 70000u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(vlan);
    Faults::reset();
    EXPECT_EQ(setFCoEVLANID(port_, vlan), 60);
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
    std::uint32_t stored = 0;
    std::uint8_t enable = 0;
    ASSERT_EQ(getFCFPrimVLANConfig(port_, &stored, &enable), 0);
    EXPECT_EQ(stored, 5u);
  }
  EXPECT_EQ(setFCoEVLANID(port_, 4095), 0);
}

TEST_F(FcfVlan, OtherAdaptersAreRefused) {
  SDMDevice* fc = gen7(0);
  Capture out;
  EXPECT_EQ(DisplayFCFPrimaryVLanIdSettings(fc, 1, 1), 7);
  EXPECT_EQ(SetFCFPrimaryVLanIdSettings(fc), 7);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Selected adapter is not a Converged Network adapter (Instance"));
  EXPECT_THAT(text, HasSubstr("Unsupport HBA instance"));
  std::uint32_t vlan = 0;
  std::uint8_t enable = 0;
  EXPECT_EQ(getFCFPrimVLANConfig(fc, &vlan, &enable), 61);
  EXPECT_EQ(setFCoEVLANID(fc, 3), 8);
  EXPECT_EQ(setVLANIDSelectableEnable(nullptr, 1), 8);
  EXPECT_EQ(isVLANIDSelectableEnabled(fc), 0);
  EXPECT_EQ(SetFCFPrimaryVLanIdSettings(nullptr), 8);
}

// The command line's own request builder is the built-in one.
TEST_F(FcfVlan, TheCommandLinesBuilderDrivesTheWrite) {
  zvportset::set_fcf_request_fill(nullptr);
  ASSERT_EQ(set(1, 9), 0);
  std::uint32_t vlan = 0;
  std::uint8_t enable = 0;
  ASSERT_EQ(getFCFPrimVLANConfig(port_, &vlan, &enable), 0);
  EXPECT_EQ(vlan, 9u);
  EXPECT_EQ(enable, 1);
}

}  // namespace
