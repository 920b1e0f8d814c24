// Version-driven updates, the flash save and the region commands on the
// simulated host: the wizard's decisions, a 25xx flash saved, region files of
// every adapter named by model and serial number, and a binary file written
// into a region.
#include <dirent.h>

#include <set>

#include "core/prefs.h"
#include "optrom/bootimage.h"
#include "optrom/mfg.h"
#include "optrom/policy.h"
#include "update_hosts.h"

namespace {

using namespace updatetest;
using ::testing::HasSubstr;

// The Ex2 writer answers "written, not activated" for the region commands.
SDMGT_STATUS not_activated(int, std::uint16_t, std::uint8_t*, std::uint32_t, std::uint32_t) {
  return SDMGT_UPDATED_NOT_ACTIVATED;
}
// Only the last entry is replaced, so layout and reads still come from the simulated flash. The
// table has static storage because it is installed by address.
constexpr zv::optrom::SdFlashCalls kNotActivated{SDGetOptionRomLayout, SDGetOptionRomEx, SDUpdateOptionRomEx,
                                                 not_activated};

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

class OptromUpdateWizard : public UpdateHost {};

// The blocks run in order on one host and the wizard changes the flash, so later blocks compare
// with whole(d) read at that point, not with fixed bytes.
TEST_F(OptromUpdateWizard, VersionsSavesAndRegionFiles) {
  SDMDevice* d = listed(k25);
  ASSERT_NE(d, nullptr);
  {
    SCOPED_TRACE("the wizard");
    const std::string image = file("boot.bin", fx::bios_file(fx::BootImage::bios("2432", 0x2F), 0x40000));
    // The board's composed flash holds BIOS 3.28 and firmware 8.7.0.
    auto version_file = [&](const std::string& ssdid, const std::string& bios) {
      // The firmware column equals what the board holds, which leaves the BIOS column to decide
      // whether an upgrade is due.
      fx::VersionRow row{ssdid, "0x1e5a", "ZV2562", bios, "0.00", "0.00", "8.07.00", image, ""};
      const std::string path = dir_.file("versions.cfg");
      zvtest::write_file(path, fx::version_file({row}));
      std::snprintf(g_FlashVersionCfgFileName, sizeof g_FlashVersionCfgFileName, "%s", path.c_str());
    };
    g_iFlashMode = 0;
    // No board of the host has subsystem 0x9999, so the file is found but holds no row for this
    // one: 334, not the 330 of a missing file.
    version_file("0x9999", "3.28");
    {
      Capture c;
      EXPECT_EQ(updateFlashWizardSingleHBA(d), 334);
      EXPECT_THAT(c.take(), HasSubstr("Unable to find matching entry in config file for this HBA (Instance "));
    }
    version_file("0x0141", "3.28");
    {
      Capture c;
      EXPECT_EQ(updateFlashWizardSingleHBA(d), 331);
      EXPECT_THAT(c.take(), HasSubstr(") does not need to be upgraded."));
    }
    {
      Capture c;
      // Only the 0x0141 board has a row. A single adapter without one gets 334, but in the run
      // over all adapters that does not count as a failure.
      EXPECT_EQ(updateFlashWizardAllHBAs(), 331) << "nothing on any adapter needs it";
      EXPECT_THAT(c.take(), HasSubstr("Flash update not required."));
    }
    // 10.00 is above 3.28 as a number but sorts before it as text, so a plain string comparison
    // would miss this upgrade.
    version_file("0x0141", "10.00");
    ASSERT_EQ(addUserOptionROMRequest("boot", image.c_str()), 0);
    {
      Capture c;
      EXPECT_EQ(updateFlashWizardSingleHBA(d), 0) << c.take();
    }
    EXPECT_EQ(g_VersionCtrEntryList, nullptr) << "the list is deleted after the run";
    // No file is made under this name. With the list deleted, no rows of the earlier run are left
    // to fall back on.
    std::snprintf(g_FlashVersionCfgFileName, sizeof g_FlashVersionCfgFileName, "%s", dir_.file("none").c_str());
    Capture c;
    EXPECT_EQ(updateFlashWizardSingleHBA(d), 330);
  }
  {
    SCOPED_TRACE("the flash save");
    const std::string saved = dir_.file("flash.bin");
    {
      Capture c;
      ASSERT_EQ(SaveFlashToFile(d, saved.c_str()), 0) << c.take();
    }
    const std::string bytes = zvtest::read_file(saved);
    EXPECT_EQ(bytes.size(), 0x100000u) << "half of the 25xx region";
    const Bytes flash = whole(d);
    // whole(d) returns the full 0x200000 bytes, so the save is compared with the first half of
    // them.
    EXPECT_EQ(bytes, std::string(flash.begin(), flash.begin() + 0x100000));
  }
  {
    SCOPED_TRACE("region files of every adapter");
    const std::string out = dir_.file("regions");
    zvtest::make_dirs(out);
    {
      Capture c;
      // The path serves as a pattern: its directory is kept, and model and serial number go in
      // front of boot.bin.
      EXPECT_EQ(ZMFGSaveAllAdaptersFlashRegionToFile(0x07, (out + "/boot.bin").c_str()), 0) << c.take();
    }
    const std::set<std::string> names = files_in(out);
    EXPECT_EQ(names.count("ZV2562D_ZVU75A0001_boot.bin"), 1u);
    EXPECT_EQ(names.count("ZV_2562Q_ZVU77A0001_boot.bin"), 1u) << ::testing::PrintToString(names);
    // Two of the five boards saved have two ports, so one file per port would make seven.
    EXPECT_EQ(names.size(), 5u) << "one file per adapter, taken through its first port";
    const std::string boot = zvtest::read_file(out + "/ZV2562D_ZVU75A0001_boot.bin");
    EXPECT_EQ(boot.size(), 0x40000u);
  }
  {
    SCOPED_TRACE("a binary file into a region");
    const std::string bin = file("sixteen.bin", Bytes(16, 0xA5));
    const Bytes before = whole(d);
    {
      Capture c;
      EXPECT_EQ(ZMFGUpdateAdapterFlashRegionFromBinFile(d, 0x13, bin.c_str()), 0);
      EXPECT_THAT(c.take(), HasSubstr("Success."));
    }
    Bytes expected = before;
    // The region starts at 0x100000 of the whole image. Only 0x100000 to 0x10000F may change;
    // padding or erasing its other 65,520 bytes would fail the comparison.
    std::fill_n(expected.begin() + 0x100000, 16, 0xA5);
    EXPECT_EQ(whole(d), expected) << "the region's 64 KiB but 16 bytes keep what they held";

    // One byte more than the 0x10000 the region holds.
    const std::string big = file("big.bin", Bytes(0x10001, 1));
    {
      Capture c;
      EXPECT_EQ(ZMFGUpdateAdapterFlashRegionFromBinFile(d, 0x13, big.c_str()), 13);
      EXPECT_THAT(c.take(), HasSubstr("appears to be corrupted!"));
    }
    zv::optrom::set_sd_flash_calls(&kNotActivated);
    Capture c;
    EXPECT_EQ(ZMFGUpdateAdapterFlashRegionFromBinFile(d, 0x13, bin.c_str()), 201);
    // The installed table is shared state, so the default calls are put back here. The check above
    // is an EXPECT, which does not leave the test on failure and skip this.
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_THAT(c.take(), HasSubstr("Success (Reboot required)."));
  }
}

}  // namespace
