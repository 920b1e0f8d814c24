// The default NVRAM of a composed 8 Gb flash's BIOS image restored to the
// port. One test per process: the flash is composed in the state directory
// of the first host the process uses.
#include "nvram_hosts.h"

namespace {

using namespace settingstest;

class BiosDefaults : public NvramHost {
 protected:
  void SetUp() override {
    NvramHost::SetUp();
    Adapter a("SN25D0001", "ZV2562");
    a.device(0x2532).subsystem(kSubsystem).pci("0000:44:00").set("profile", "25xx").add(Function::fc("g0", kWwnn, kWwpn));
    HostDescription d;
    d.add(a).fc_port("g0", 20);
    use(d);
    properties(board_row(kSubsystem, kMaker));
    rebuild();
    port_ = listed(kWwpn);
    ASSERT_NE(port_, nullptr);
    places_ = id_places(static_cast<int>(port_->DeviceHandle));
  }
  static constexpr const char* kWwnn = "20:00:02:5a:1e:25:00:00";
  static constexpr const char* kWwpn = "21:00:02:5a:1e:25:00:00";
};

// The default NVRAM of the composed BIOS image goes back to the port with
// its names kept.
TEST_F(BiosDefaults, TheDefaultNvramComesBackWithThePortsNames) {
  ASSERT_EQ(PostVerifyHBAParameter(port_), 0);
  Bytes changed(port_->DeviceCurrentNVRAM, port_->DeviceCurrentNVRAM + 512);
  const int handle = static_cast<int>(port_->DeviceHandle);
  SDSetVariableValue(handle, changed.data(), NVRAMVarExecutionThrottle, 7);
  ASSERT_EQ(updateNVRam(port_, changed.data(), 512, 1, 1), 0);
  ASSERT_EQ(SDGetVariableValue(handle, port_->DeviceCurrentNVRAM, NVRAMVarExecutionThrottle), 7u);
  Capture out;
  const int rc = RestoreDefaultNVRAM(port_);
  const std::string printed = out.take();
  ASSERT_EQ(rc, 0) << printed;
  EXPECT_THAT(printed, HasSubstr("Restoring default settings on HBA instance  " + std::to_string(port_->DeviceNumber)));
  EXPECT_THAT(printed, HasSubstr("HBA Parameters Restore Defaults Complete. Changes have been saved to HBA instance"));
  EXPECT_NE(SDGetVariableValue(handle, port_->DeviceCurrentNVRAM, NVRAMVarExecutionThrottle), 7u);
  EXPECT_EQ(text(port_->DeviceCurrentNVRAM + 20), kWwpn);
}

}  // namespace
