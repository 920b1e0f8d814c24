// The flash save and the region saves on the simulated host: a save whose
// first layout read fails reads nothing into its small fallback buffer; a
// planted link, /dev/full and a file-size limit leave the files that were
// there as they were and fail the save; the save of every adapter's region
// reports a failure that came before a success.
#include <sys/stat.h>

#include <atomic>

#include "optrom/bootimage.h"
#include "optrom/mfg.h"
#include "save_targets.h"
#include "update_hosts.h"
#include "zvsim/log.h"

namespace {

using namespace updatetest;
using ::testing::HasSubstr;

// A driver whose second layout call answers busy, as during an adapter's
// reset: the save's own layout read fails, the reader's next one does not.
std::atomic<int> g_layout_calls{0};
SDMGT_STATUS busy_once(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  if (++g_layout_calls == 2) return SDMGT_DEVICE_BUSY;
  return SDGetOptionRomLayout(device, port, layout);
}
constexpr zv::optrom::SdFlashCalls kBusyOnce{busy_once, SDGetOptionRomEx, SDUpdateOptionRomEx, SDUpdateOptionRomEx2};

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class OptromSaves : public UpdateHost {};

TEST_F(OptromSaves, FallbackLinksFullDisksAndEveryAdapter) {
  SDMDevice* d = listed(k25);
  ASSERT_NE(d, nullptr);
  {
    SCOPED_TRACE("the layout read fails: the 2 MiB flash is not read into 128 KiB");
    const std::string path = dir_.file("fallback.bin");
    g_layout_calls = 0;
    zv::optrom::set_sd_flash_calls(&kBusyOnce);
    Capture c;
    EXPECT_EQ(SaveFlashToFile(d, path.c_str()), 36);
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_THAT(c.take(), HasSubstr("Unable to read current flash of this HBA (Instance "));
    EXPECT_GE(g_layout_calls, 3) << "the reader read the layout again";
    EXPECT_FALSE(exists(path));
  }
  const auto clear_log = [] { zvsim::DriverLog::clear(); };
  {
    SCOPED_TRACE("the flash save");
    zvtest::expect_saves_harm_nothing(
        dir_,
        [&](const std::string& path) {
          Capture quiet;
          return SaveFlashToFile(d, path.c_str());
        },
        0x40000, clear_log);
  }
  {
    SCOPED_TRACE("the region save");
    zvtest::expect_saves_harm_nothing(
        dir_,
        [&](const std::string& path) {
          Capture quiet;
          return ZMFGSaveAdapterFlashRegionToFile(d, 0x07, path.c_str());
        },
        0x10000, clear_log);
  }
  {
    SCOPED_TRACE("every adapter's region, the first one's file a link");
    const std::string out = dir_.file("regions");
    zvtest::make_dirs(out);
    const std::string victim = dir_.file("victim");
    zvtest::write_file(victim, "kept");
    ASSERT_EQ(::symlink(victim.c_str(), (out + "/ZV2562-S_ZVU72A0001_boot.bin").c_str()), 0);
    Capture c;
    EXPECT_EQ(ZMFGSaveAllAdaptersFlashRegionToFile(0x07, (out + "/boot.bin").c_str()), 1);
    const std::string said = c.take();
    EXPECT_THAT(said, HasSubstr("Unable to complete request!"));
    // The walk's outcome is its last line, not the last adapter's success.
    EXPECT_THAT(said, ::testing::EndsWith("Unable to save flash region 0x7 of every adapter (4 of 5 saved)!\n"));
    EXPECT_EQ(zvtest::read_file(victim), "kept");
    EXPECT_TRUE(exists(out + "/ZV2562D_ZVU75A0001_boot.bin")) << "the adapters after it are saved";
  }
}

}  // namespace
