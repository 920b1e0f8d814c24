// The common NVRAM write on a simulated 32 Gb port whose NVRAM is a flash
// region: the port's names kept, the driver's reset after the write unless
// asked not to, the read-back, and the code of each failing step; the reboot
// flag. One test per process: the port's flash is composed in the state
// directory of the first host the process uses.
#include "nvram_hosts.h"

namespace {

using namespace settingstest;

class NvramWrite : public NvramHost {
 protected:
  void SetUp() override {
    NvramHost::SetUp();
    Adapter a("SN27W0001", "ZV2742");
    a.device(0x2071).subsystem(kSubsystem).pci("0000:42:00").set("profile", "27xx").add(Function::fc("w0", kWwnn, kWwpn));
    HostDescription d;
    d.add(a).fc_port("w0", 20);
    use(d);
    rebuild();
    port_ = listed(kWwpn);
    ASSERT_NE(port_, nullptr);
  }
  static constexpr const char* kWwnn = "20:00:02:5a:1e:27:00:00";
  static constexpr const char* kWwpn = "21:00:02:5a:1e:27:00:00";
};

TEST_F(NvramWrite, TheImageIsWrittenWithThePortsNamesAndReadBackOrFailsByStep) {
  for (std::uint16_t disable : {0, 1}) {
    SCOPED_TRACE(disable);
    zvsim::DriverLog::clear();
    Bytes image(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 512);
    image[0x0e] = static_cast<std::uint8_t>(0x40 + disable);
    std::memset(image.data() + 0x14, 0xAA, 8);  // a port name the port does not have
    ASSERT_EQ(updateNVRam(port_, image.data(), 512, 1, disable), 0);
    EXPECT_EQ(port_->DeviceCurrentNVRAM[0x0e], 0x40 + disable) << "read back";
    EXPECT_EQ(text(port_->DeviceCurrentNVRAM + 0x14), kWwpn) << "the port keeps its name";
    bool wrote = false;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) wrote = wrote || c.write;
    EXPECT_TRUE(wrote);
    // The driver resets the region after the write unless asked not to.
    EXPECT_EQ(zvsim::DriverLog::resets().size(), disable != 0 ? 0u : 1u);
  }

  // Each failing step has its code.
  DebugLog log(dir_.file("messages.log"));
  Bytes image(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 512);
  EXPECT_EQ(updateNVRam(port_, nullptr, 512, 1, 0), 83);
  EXPECT_THAT(log.take(), HasSubstr("updateNVRam: Unable to preserve NVRAM Data!"));

  Faults::set(Channel::fc, 22, {.status = 0x4});
  EXPECT_EQ(updateNVRam(port_, image.data(), 512, 1, 0), 82);
  EXPECT_THAT(log.take(), HasSubstr("updateNVRam: SDUpdateNVRam failed (0x2"));
  Faults::clear(Channel::fc, 22);

  // The write reads flash too: the fault waits for the read-back's reads.
  std::uint64_t before = Faults::calls(Channel::fc, 21);
  ASSERT_EQ(SDGetNVRam(static_cast<int>(port_->DeviceHandle), 0, 1, image.data(), 512), SDMGT_NONE);
  const std::uint64_t readBack = Faults::calls(Channel::fc, 21) - before;
  before = Faults::calls(Channel::fc, 21);
  ASSERT_EQ(updateNVRam(port_, image.data(), 512, 1, 0), 0);
  const std::uint64_t whole = Faults::calls(Channel::fc, 21) - before;
  ASSERT_GE(whole, readBack);
  Faults::set(Channel::fc, 21, {.status = 0x4, .after = static_cast<std::uint32_t>(whole - readBack)});
  EXPECT_EQ(updateNVRam(port_, image.data(), 512, 1, 0), 81);
  Faults::clear(Channel::fc, 21);

  // The reset that applies a changed image fails after the write: the port
  // holds the image, and the result says it was saved; with the image the
  // port held already, nothing tells a write, and it failed.
  Bytes changed = image;
  changed[0x0e] = static_cast<std::uint8_t>(changed[0x0e] ^ 0x5A);
  Faults::set(Channel::fc, 27, {.status = 0x4});
  EXPECT_EQ(updateNVRam(port_, changed.data(), 512, 1, 0), kNvramSavedNotReset);
  EXPECT_EQ(port_->DeviceCurrentNVRAM[0x0e], changed[0x0e]);
  EXPECT_EQ(updateNVRam(port_, changed.data(), 512, 1, 0), 82);
  Faults::clear(Channel::fc, 27);
  char said[160];
  EXPECT_EQ(NvramSavedMessage(kNvramSavedNotReset, 3, said, sizeof said), 1);
  EXPECT_STREQ(said, "Changes have been saved to HBA instance 3, but the reset that applies them failed!");
  EXPECT_EQ(NvramSavedMessage(82, 3, said, sizeof said), 0);

  // A 256-byte image is kept through a whole-image copy: nothing past the
  // caller's buffer is touched, and the region refuses an image of its half.
  Bytes half(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 256);
  EXPECT_EQ(updateNVRam(port_, half.data(), 256, 1, 0), 82);
  EXPECT_EQ(updateNVRam(nullptr, image.data(), 512, 1, 0), 8);
  EXPECT_EQ(PostVerifyHBAParameter(nullptr), 8);
  EXPECT_EQ(PostVerifyHBAParameter(port_), 0);
}

TEST(RebootFlag, TheFlagHoldsTheNoRebootValue) {
  EXPECT_EQ(SetRebootRequired(0), 0);
  EXPECT_EQ(IsNoRebootRequired(), 0);
  EXPECT_EQ(SetRebootRequired(1), 1);
  EXPECT_EQ(IsNoRebootRequired(), 1);
  SetRebootRequired(0);
}

}  // namespace
