// Versions read from the flash of simulated adapters, the running converged
// versions, the active image set and the converged version list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flash/flash_hosts.h"
#include "channel/zv_api_channel.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_versions.h"
#include "ports/zv_api_records.h"
#include "debug/zv_err.h"
#include "zvsim/log.h"

namespace {

using namespace flashtest;
using namespace zvsim::fixtures;

// Lays out flash images in memory, gives them to simulated adapters and checks what the version
// readers bring back. Results land in a node record, in the port's hw_info or in arrays of the
// caller, depending on the reader. The converged list is built from hw_info, so the flash, NIC and
// running versions have to be gathered there before the copy is made. The log of flash reads also
// shows how the boot chain is walked. Image builders chain place(), which works on its own copy
// and needs the part to fit at the given address.
Bytes place(Bytes image, std::uint64_t at, const Bytes& part) {
  std::copy(part.begin(), part.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  return image;
}

// A converged flash: boot code, the firmware header, MPI, EDC and NIC boot
// code where regions_82xx() puts them.
Bytes converged_image(const std::vector<RomImage>& boot) {
  // Erased flash reads as 0xFF, so whatever is not placed below looks unwritten to the readers.
  Bytes image(0x400000, 0xFF);
  image = place(image, INT_OPT_ROM_FLT_ADDR_H3F1T, Flt{1, regions_82xx(), {}, {}}.bytes());
  image = place(image, kBootAt, rom_chain(boot));
  image = place(image, ZV_FW_HEADER_ADDR, FirmwareHeader::of(5, 4, 0x0203).bytes());
  image = place(image, 0x200000, mpi_region(2, 1, 9));
  image = place(image, 0x210000, edc_region(3, 0, 7));
  // A revision holds the major number in its high byte and the minor in its low one, so 0x0310 is
  // read back as 3 and 0x10. This chain has no FCode, which shows in the valid mask and in the
  // version list.
  image = place(image, 0x220000, rom_chain({RomImage::of(kCodeBios, 0x0310), RomImage::of(kCodeEfi, 0x0702)}));
  return image;
}

class FlashVersions : public FlashHost {};

TEST_F(FlashVersions, BootCodeAndFirmwareVersionsOfTheNodeRecord) {
  use(cna_8021(image_file(converged_image(
      {RomImage::of(kCodeBios, 0x0105, 2), RomImage::of(kCodeFcode, 0x0403), RomImage::of(kCodeEfi, 0x6405)}))));
  zv_hba_node node{};
  zvfcapi_read_flash_versions(port(0), &node);
  EXPECT_EQ(node.flash_bios_version[0], 1);
  EXPECT_EQ(node.flash_bios_version[1], 5);
  EXPECT_STREQ(node.running_bootcode_version, "1.05");
  EXPECT_EQ(node.flash_fcode_version[0], 4);
  // The high byte of 0x6405 is 0x64, which is 100.
  EXPECT_EQ(node.flash_efi_version[0], 100);
  EXPECT_EQ(node.flash_efi_version[1], 5);
  EXPECT_EQ(node.flash_fw_version[0], 5);
  EXPECT_EQ(node.flash_fw_version[1], 4);
  // The header's third part is 0x0203, and the record keeps its low byte.
  EXPECT_EQ(node.flash_fw_version[2], 3);
  EXPECT_EQ(node.flash_versions_valid, 0x7u);
  // One 256-byte read per image type, each where the previous image ended.
  auto log = zvsim::DriverLog::flash();
  // The BIOS is two 512-byte blocks, so the next read is at 1024; the FCode is one block, which
  // puts the EFI image at 1536. The last read is the firmware header at its fixed address.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].start, 0u);
  EXPECT_EQ(log[1].start, 1024u);
  EXPECT_EQ(log[2].start, 1536u);
  EXPECT_EQ(log[3].start, ZV_FW_HEADER_ADDR);
}

TEST_F(FlashVersions, WithoutFCodeTheEfiImageIsReadWhereFCodeWasLookedFor) {
  Bytes image = converged_image({RomImage::of(kCodeBios, 0x0302), RomImage::of(kCodeEfi, 0x0601)});
  image = place(image, ZV_FW_HEADER_ADDR, Bytes(32, 0));  // no firmware header
  use(cna_8021(image_file(image)));
  zv_hba_node node{};
  zvfcapi_read_flash_versions(port(0), &node);
  // A BIOS is present here too, yet the mask is just 0x2, so finding a BIOS sets no bit of its
  // own.
  EXPECT_EQ(node.flash_versions_valid, 0x2u) << "EFI only";
  EXPECT_EQ(node.flash_efi_version[0], 6);
  EXPECT_EQ(node.flash_fcode_version[0], 0);
  auto log = zvsim::DriverLog::flash();
  // The reads are the BIOS at 0, the search for FCode at 512, the EFI image and the firmware
  // header. A type that is not found does not advance the address.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].start, 512u);
  EXPECT_EQ(log[2].start, 512u) << "the same address again";
}

TEST_F(FlashVersions, ConvergedVersionsInFlashRunningAndAsAList) {
  use(cna_8021(image_file(converged_image({RomImage::of(kCodeBios, 0x0105)}))));
  zv_priv_db* p = port(0);
  zvfcapi_get_flash_mpi_edc_versions(p);
  zvfcapi_get_nic_bootcode_version(p);
  ASSERT_EQ(zvfcapi_query_adapter_versions(p), 0u);
  // A reference, because the last check looks at the same record after a further read.
  const zv_hw_info& hw = *p->hw_info;
  // 0x5F has six bits set, as many as the list below has entries; 0x20 is the gap.
  EXPECT_EQ(hw.fcoe_valid, 0x5Fu) << "no NIC FCode";
  EXPECT_EQ(std::vector<int>(hw.mpi_flash_ver, hw.mpi_flash_ver + 3), (std::vector<int>{2, 1, 9}));
  EXPECT_EQ(std::vector<int>(hw.edc_flash_ver, hw.edc_flash_ver + 3), (std::vector<int>{3, 0, 7}));
  EXPECT_EQ(std::vector<int>(hw.mpi_running_ver, hw.mpi_running_ver + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::vector<int>(hw.edc_running_ver, hw.edc_running_ver + 3), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(hw.nic_bios_ver[0], 3);
  EXPECT_EQ(hw.nic_bios_ver[1], 0x10);
  EXPECT_EQ(hw.nic_efi_ver[0], 7);

  // The buffer has room for exactly six entries, and the 0xEE fill shows which bytes the copy
  // leaves alone.
  std::vector<std::uint8_t> mem(sizeof(ADAPTERREGIONVERSION) + 6 * sizeof(REGIONVERSION), 0xEE);
  auto* list = reinterpret_cast<ADAPTERREGIONVERSION*>(mem.data());
  list->Length = 0;
  zvfcapi_copy_fcoe_versions(p->hw_info, list);
  ASSERT_EQ(list->Length, 6u);
  std::vector<REGIONVERSION> v(6);
  // The entries begin 8 bytes into the buffer and are copied out to be read as aligned objects.
  std::memcpy(v.data(), mem.data() + 8, 6 * sizeof(REGIONVERSION));
  // The leading version byte tells the rows apart: region 0x40 with 1 is the running 1.2.3, and
  // with 2 it is the 2.1.9 from flash. Location is therefore 1 for running versions and 0 for
  // those in flash.
  const struct {
    std::uint16_t region, sub, location, length;
    std::uint8_t first;
  } want[] = {{0x40, 0, 1, 3, 1}, {0x45, 0, 1, 3, 4}, {0x40, 0, 0, 3, 2},
              {0x45, 0, 0, 3, 3}, {0x2e, 0, 0, 2, 3}, {0x2e, 3, 0, 2, 7}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].Region, want[i].region) << i;
    EXPECT_EQ(v[i].SubRegion, want[i].sub) << i;
    EXPECT_EQ(v[i].Location, want[i].location) << i;
    EXPECT_EQ(v[i].VersionLength, want[i].length) << i;
    EXPECT_EQ(v[i].Version[0], want[i].first) << i;
    EXPECT_EQ(v[i].Reserved[0], 0xEE) << "not written";
  }

  // A bad EDC cookie keeps the EDC flash version from a later read.
  write_flash(0x210000, edc_region(9, 9, 9, 256, 0x12345678));
  // This is the 3 of 3.0.7; had the region with the bad cookie been accepted, it would turn into
  // 9.
  std::uint8_t old = hw.edc_flash_ver[0];
  zvfcapi_get_flash_mpi_edc_versions(p);
  EXPECT_EQ(hw.edc_flash_ver[0], old);
}

TEST_F(FlashVersions, MpiAndPepVersionsOfThe27xxFamily) {
  Bytes image(0x400000, 0xFF);
  image = place(image, INT_OPT_ROM_FLT_ADDR_H3F1T, Flt{1, regions_27xx(), {}, {}}.bytes());
  image = place(image, 0x200000, mpi_fw_region({1, 2, 3, 4}));
  image = place(image, 0x210000, pep_fw_region({5, 6, 7, 8}));
  use(quad_2071(image_file(image)));
  std::uint8_t mpi[4] = {}, pep[4] = {};
  // Unlike the MPI and EDC reader above, this one hands its results to the caller's arrays, four
  // bytes each.
  zvfcapi_get_flash_mpi_pep_versions(port(0), mpi, pep);
  EXPECT_EQ(std::vector<int>(mpi, mpi + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int>(pep, pep + 4), (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(FlashVersions, TheActiveImageSetGoesByTheStatusRecords) {
  Bytes image(0x400000, 0xFF);
  image = place(image, INT_OPT_ROM_FLT_ADDR_H3F1T, Flt{1, regions_27xx(), {}, {}}.bytes());
  use(quad_2071(image_file(image)));
  // Its 9 would beat the primary's 5, so the signature is what rules this record out.
  ImageStatus bad_signature = ImageStatus::of(1, 9);
  bad_signature.signature = 0;
  struct Case {
    const char* what;
    Bytes primary, secondary;
    std::uint8_t before, after;
  } cases[] = {
      {"primary newer", ImageStatus::of(1, 5).bytes(), ImageStatus::of(1, 4).bytes(), 1, 0},
      {"secondary newer", ImageStatus::of(1, 4).bytes(), ImageStatus::of(1, 5).bytes(), 0, 1},
      {"equal", ImageStatus::of(1, 5).bytes(), ImageStatus::of(1, 5).bytes(), 0, 1},
      {"secondary signature bad", ImageStatus::of(1, 5).bytes(), bad_signature.bytes(), 1, 0},
      {"erased records keep the set", Bytes(16, 0xFF), Bytes(16, 0xFF), 1, 1},
  };
  for (const Case& c : cases) {
    write_flash(0x220000, c.primary);
    write_flash(0x221000, c.secondary);
    // Except in the erased case, the starting value is the opposite of the expected one, so a call
    // that changed nothing would fail. A tie goes to the secondary set.
    port(0)->hw_info->active_image = c.before;
    zvfcapi_get_active_image_set(port(0));
    EXPECT_EQ(port(0)->hw_info->active_image, c.after) << c.what;
  }
}

}  // namespace
