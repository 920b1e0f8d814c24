// The global NVRAM written into its region of a composed 8 Gb flash: only
// the region's first 512 bytes change. One test per process: the flash is
// composed in the state directory of the first host the process uses.
#include "nvram_hosts.h"
#include "optrom/regionio.h"

namespace {

using namespace settingstest;

// Builds a host with one 8 Gb adapter and looks up its port by WWPN, then checks a global NVRAM
// update from end to end. The test reads region 0x18, applies a template file through the updater,
// and reads the region again to compare it with the first copy.
class GlobalNvram : public NvramHost {
 protected:
  void SetUp() override {
    NvramHost::SetUp();
    Adapter a("SN25G0001", "ZV2562");
    a.device(0x2532).subsystem(kSubsystem).pci("0000:43:00").set("profile", "25xx").add(Function::fc("g0", kWwnn, kWwpn));
    HostDescription d;
    d.add(a).fc_port("g0", 20);
    use(d);
    properties(board_row(kSubsystem, kMaker));
    rebuild();
    port_ = listed(kWwpn);
    // A fatal failure here keeps the next line from dereferencing null, and gtest then skips the
    // test body.
    ASSERT_NE(port_, nullptr);
    places_ = id_places(static_cast<int>(port_->DeviceHandle));
  }
  static constexpr const char* kWwnn = "20:00:02:5a:1e:25:00:00";
  static constexpr const char* kWwpn = "21:00:02:5a:1e:25:00:00";
};

TEST_F(GlobalNvram, OnlyTheFirst512BytesOfTheRegionChange) {
  std::uint32_t size = 0;
  // With no buffer, the call is used only to learn the size that both later reads allocate.
  GetOptionROMRegionData(port_, nullptr, 0x18, &size);
  ASSERT_GE(size, 512u);
  Bytes before(size);
  ASSERT_EQ(GetOptionROMRegionData(port_, before.data(), 0x18, &size), 0);
  EXPECT_EQ(std::string(before.begin(), before.begin() + 4), "KXC ");

  std::uint8_t values[512];
  // The cast wraps at 256: byte 100 is 703 mod 256, or 191.
  for (int i = 0; i < 512; ++i) values[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Puts back the signature the region was just seen to start with, which the pattern overwrote.
  values[0] = 'K', values[1] = 'X', values[2] = 'C', values[3] = ' ';
  const std::string file = write_template("user/global.dat", nvram_rows(layout(), values));
  {
    Capture out;
    const int rc = UpdateAdapterGlobalNVRAMFromFile(port_, file.c_str());
    const std::string printed = out.take();
    ASSERT_EQ(rc, 0) << printed;
    EXPECT_THAT(printed, HasSubstr("Global NVRAM update complete. Changes have been saved to HBA instance " +
                                   std::to_string(port_->DeviceNumber) + " and a reboot is required."));
  }
  EXPECT_EQ(IsNoRebootRequired(), 0);
  Bytes after(size);
  ASSERT_EQ(GetOptionROMRegionData(port_, after.data(), 0x18, &size), 0);
  EXPECT_EQ(after[100], values[100]);
  // The block on flash must sum to zero as words, whatever the template's values add up to.
  EXPECT_EQ(word_sum(after.data(), 512), 0u);
  EXPECT_EQ(Bytes(after.begin() + 512, after.end()), Bytes(before.begin() + 512, before.end()));
}

}  // namespace
