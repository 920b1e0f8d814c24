// Option-ROM updates that write the simulated host's flash: a whole-flash
// file's parts land in their regions, a common BIOS with a wrong checksum is
// patched, the EDC firmware rule of the 25xx board. The flash is compared
// whole. One host per process: the simulator keeps its first flash.
#include <cstring>
#include <set>
#include <string>

#include "held_adapters.h"
#include "optrom/bootimage.h"
#include "optrom/flowsupport.h"
#include "optrom/multiboot.h"
#include "update_hosts.h"
#include "zvsim/faults.h"

namespace {

using namespace updatetest;
using ::testing::HasSubstr;

// What the validation makes of a file for this port: its common images
// carry the port's identity.
Bytes patched(SDMDevice* d, Bytes file) {
  const std::string model = zv::optrom::model_of(d);
  EXPECT_EQ(validateUpdateMultibootOptionROM(d->DeviceChipProperty.SubSystemID, zv::kMakerPciVendorId, file.data(),
                                             static_cast<std::uint32_t>(file.size()), model.c_str(), 0x2532, 0),
            0);
  return file;
}
// A layout that lists the firmware first and the boot-and-firmware region
// the 25xx layout lacks; the writes are recorded, nothing reaches the flash.
struct SplitLayout {
  struct Write {
    std::uint32_t region;
    Bytes bytes;
  };
  static inline std::vector<Write> writes;
  static SDMGT_STATUS layout(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* l) {
    static constexpr std::uint32_t kRows[][2] = {{0x01, 0x40000}, {0x07, 0x40000}, {0x05, 0x40000}, {0xFF, 0x100000}};
    const std::uint32_t room = l->NoOfRegions;
    l->NoOfRegions = 4;
    if (room < 4) return SDMGT_BUFFER_TOO_SMALL;
    l->Size = 64;
    for (std::uint32_t i = 0; i < 4; ++i) l->Region[i] = {kRows[i][0], kRows[i][1]};
    return SDMGT_NONE;
  }
  static SDMGT_STATUS read(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size, std::uint32_t) {
    std::memset(buffer, 0xEE, size);
    return SDMGT_NONE;
  }
  static SDMGT_STATUS write(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size, std::uint32_t region) {
    writes.push_back({region, Bytes(buffer, buffer + size)});
    return SDMGT_NONE;
  }
};
constexpr zv::optrom::SdFlashCalls kSplitLayout{SplitLayout::layout, SplitLayout::read, SplitLayout::write,
                                                SplitLayout::write};

class OptromUpdateWrites : public UpdateHost {};

TEST_F(OptromUpdateWrites, FlashWrittenFromMultibootFiles) {
  {
    SCOPED_TRACE("each region from its own part, whatever the layout's order");
    SDMDevice* d = listed(k25);
    ASSERT_NE(d, nullptr);
    const Bytes file_bytes = fx::whole_flash_file(chain25(), firmware_part(), false);
    const std::string path = file("split.bin", file_bytes);
    ASSERT_EQ(addUserOptionROMRequest("all", path.c_str()), 0);
    SplitLayout::writes.clear();
    zv::optrom::set_sd_flash_calls(&kSplitLayout);
    Capture c;
    const unsigned rc = OptionROMRegionUpdate(d, path.c_str());
    zv::optrom::set_sd_flash_calls(nullptr);
    ASSERT_EQ(rc, 0u) << c.take();
    const Bytes patched_file = patched(d, file_bytes);
    ASSERT_EQ(SplitLayout::writes.size(), 3u);
    EXPECT_EQ(SplitLayout::writes[0].region, 0x01u);
    EXPECT_EQ(SplitLayout::writes[0].bytes, Bytes(patched_file.begin() + 0x80000, patched_file.begin() + 0xC0000));
    EXPECT_EQ(SplitLayout::writes[1].region, 0x07u);
    EXPECT_EQ(SplitLayout::writes[1].bytes, Bytes(patched_file.begin(), patched_file.begin() + 0x40000));
    EXPECT_EQ(SplitLayout::writes[2].region, 0x05u);
    EXPECT_EQ(SplitLayout::writes[2].bytes, SplitLayout::writes[1].bytes);
    freeUserOptionROMReq();
  }
  {
    SCOPED_TRACE("WholeFlashFileWritesEachRegionFromItsOwnPart");
    SDMDevice* d = listed(k25);
    ASSERT_NE(d, nullptr);
    const Bytes file_bytes = fx::whole_flash_file(chain25(), firmware_part(), false);
    const std::string path = file("whole.bin", file_bytes);
    ASSERT_EQ(addUserOptionROMRequest("all", path.c_str()), 0);
    ASSERT_EQ(getUserOptionROMReq()->Region, 0xFF);
    const Bytes before = whole(d);
    ASSERT_EQ(before.size(), 0x200000u);

    std::uint16_t count = 0;
    Capture c;
    ASSERT_EQ(updateOptionROMSingleHBA(d, path.c_str(), &count, 0, 0), 0) << c.take();
    // Its virtual port shares the adapter's serial number.
    EXPECT_THAT(c.take(), HasSubstr("Flash update complete. Changes have been saved to the HBA port(s)."));
    EXPECT_EQ(count, 1);

    const Bytes expected_file = patched(d, file_bytes);
    Bytes expected = before;
    // The boot code from the file's start (the library keeps a second copy
    // after it), the firmware from 0x80000; the library also records the new
    // versions in the port's VPD. Nothing else changes.
    std::copy_n(expected_file.begin(), 0x40000, expected.begin());
    std::copy_n(expected_file.begin(), 0x40000, expected.begin() + 0x40000);
    std::copy_n(expected_file.begin() + 0x80000, 0x40000, expected.begin() + 0x80000);
    Bytes after = whole(d);
    ASSERT_EQ(after.size(), expected.size());
    std::copy_n(before.begin() + 0x120000, 0x200, after.begin() + 0x120000);
    for (std::size_t i = 0; i < after.size(); ++i)
      if (after[i] != expected[i]) FAIL() << "flash differs at 0x" << std::hex << i;
    // The common BIOS now names this adapter, with a right checksum.
    EXPECT_EQ(after[0x14], 0x2F);
    EXPECT_EQ(after[0x2A] | (after[0x2B] << 8), 0x2532);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data()) + 0x44, 9), "ZV2562-S ");
    EXPECT_EQ(after[2048 - 1], fx::bios_checksum(after, 0));
  }
  {
    // The part of the region a shorter file leaves is kept from the
    // adapter: read under its lock, held to the last write. With another
    // process holding it, the update waits before it reads the region, then
    // runs whole.
    SCOPED_TRACE("WhatTheUpdateKeepsIsReadUnderTheAdaptersLock");
    SDMDevice* d = listed(k25);
    ASSERT_NE(d, nullptr);
    const std::string path = file("locked.bin", fx::whole_flash_file(chain25(), firmware_part(), false));
    ASSERT_EQ(addUserOptionROMRequest("all", path.c_str()), 0);
    int rc = -1;
    std::string out;
    const HeldRun run = run_with_adapters_held(d, {0x07, 0x01}, [&] {
      Capture c;
      rc = updateOptionROMSingleHBA(d, path.c_str(), nullptr, 0, 0);
      out = c.take();
    });
    EXPECT_TRUE(run.waited) << "updated without the adapter's lock";
    EXPECT_EQ(run.read_first, std::set<std::uint32_t>{}) << "read before the lock";
    EXPECT_EQ(rc, 0) << out;
    freeUserOptionROMReq();
  }
  {
    SCOPED_TRACE("AWrongCommonBiosChecksumIsPatchedAndAccepted");
    SDMDevice* d = listed(k25);
    ASSERT_NE(d, nullptr);
    const std::string path = file("bad.bin", fx::whole_flash_file(chain25(true), firmware_part(), false));
    ASSERT_EQ(addUserOptionROMRequest("all", path.c_str()), 0);
    Capture c;
    ASSERT_EQ(updateOptionROMSingleHBA(d, path.c_str(), nullptr, 0, 0), 0) << c.take();
    const Bytes after = whole(d);
    EXPECT_EQ(after[2048 - 1], fx::bios_checksum(after, 0));
  }
  {
    SCOPED_TRACE("TheEdcMarkRuleHoldsForThe25xxBoardOnly");
    const Bytes firmware = firmware_part();
    const std::string without = file("noedc.bin", fx::whole_flash_file(chain25(), firmware, false));
    const std::string without24 = file("noedc24.bin", fx::whole_flash_file(chain25(false, 0x2432), firmware, false));
    Bytes with_mark = fx::whole_flash_file(chain25(), firmware, true);
    for (std::size_t i = 4; i < 0x20000; ++i) with_mark[0xC0000 + i] = static_cast<std::uint8_t>(i * 3);
    const std::string with = file("edc.bin", with_mark);

    SDMDevice* e25 = listed(kEdc25);
    SDMDevice* e24 = listed(kEdc24);
    ASSERT_TRUE(e25 != nullptr && e24 != nullptr);
    const Bytes before = whole(e25);
    ASSERT_EQ(addUserOptionROMRequest("all", without.c_str()), 0);
    {
      Capture c;
      EXPECT_EQ(updateOptionROMSingleHBA(e25, without.c_str(), nullptr, 0, 0), 32);
      EXPECT_THAT(c.take(), HasSubstr("wrong size and wrong file for this specific adapter!!"));
    }
    EXPECT_EQ(whole(e25), before);
    {
      Capture c;
      EXPECT_EQ(updateOptionROMSingleHBA(e24, without24.c_str(), nullptr, 0, 0), 0) << c.take();
    }

    ASSERT_EQ(addUserOptionROMRequest("all", with.c_str()), 0);
    {
      Capture c;
      ASSERT_EQ(updateOptionROMSingleHBA(e25, with.c_str(), nullptr, 0, 0), 0) << c.take();
    }
    const Bytes after = whole(e25);
    // The EDC firmware goes over the start of its region, which keeps the rest.
    EXPECT_TRUE(std::equal(with_mark.begin() + 0xC0000, with_mark.begin() + 0xE0000, after.begin() + 0xC0000));
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), after.begin() + 0x80000));
    // Past it only the VPD, where the library records the new versions,
    // changes.
    EXPECT_TRUE(std::equal(before.begin() + 0xE0000, before.begin() + 0x120000, after.begin() + 0xE0000));
    EXPECT_TRUE(std::equal(before.begin() + 0x120200, before.end(), after.begin() + 0x120200));
  }
}

}  // namespace
