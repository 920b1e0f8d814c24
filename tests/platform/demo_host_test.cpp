// The demo host as the Fibre Channel library sees it: every port's NVRAM,
// VPD, flash layout, flash versions and image-status records are valid and
// agree with each other and with what the driver reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "load_hosts.h"
#include "sdmapi.h"
#include "zv_api_enum.h"
#include "zv_api_flash.h"
#include "zv_api_flash_versions.h"
#include "zv_api_records.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/state.h"

namespace {

using namespace zvsim::fixtures;

// Adds nothing to the shared fixture, which supplies `open_all`; it gives these tests their own
// suite name.
class DemoHost : public loadtest::LoadedHost {};

// Copies n bytes starting at `at`. The caller must make sure that at + n does not pass the end of
// the buffer.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
  return {b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

std::vector<std::uint32_t> layout_codes(std::int32_t h) {
  // An 8-byte header followed by room for 64 regions of 8 bytes each, 520 bytes in all.
  std::vector<std::uint8_t> buf(8 + 8 * 64, 0);
  auto* layout = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(buf.data());
  // Tells the call how many regions fit; afterwards the same field is read as the number of
  // regions returned.
  layout->NoOfRegions = 64;
  EXPECT_EQ(SDGetOptionRomLayout(h, 0, layout), SDMGT_NONE);
  std::vector<std::uint32_t> codes;
  // The second limit keeps the loop inside the buffer even if the returned count is above 64.
  for (std::uint32_t i = 0; i < layout->NoOfRegions && i < 64; ++i) {
    SDM_OPT_ROM_REGION r{};
    // Copied out rather than read through a cast pointer, so the entry's alignment in the byte
    // buffer does not matter.
    std::memcpy(&r, buf.data() + 8 + 8 * i, sizeof r);
    EXPECT_GT(r.Size, 0u) << "region " << std::hex << r.Region;
    codes.push_back(r.Region);
  }
  return codes;
}

bool has(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST_F(DemoHost, EveryFibreChannelPortHasValidConsistentMemories) {
  const auto host = zvsim::current_host();
  const std::vector<std::int32_t> handles = open_all();
  // The loop pairs handle i with port i of the description, so the counts must match before
  // anything is indexed.
  ASSERT_EQ(handles.size(), host->fc_ports.size());
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const zvsim::FcPort& fp = host->fc_ports[i];
    const zvsim::Adapter& a = host->adapter_of(fp);
    const zvsim::PciFunction& f = host->function_of(fp);
    SCOPED_TRACE(f.id + (fp.is_virtual ? " (virtual)" : ""));
    ASSERT_TRUE(a.profile.has_value());
    // The board's raw flash, built from the description, against which the library's answers are
    // checked further down.
    const Bytes flash = zvsim::flash_image(a);

    // NVRAM: a valid image of the port's own function.
    Bytes nvram(512, 0xEE);
    // The buffer starts as 0xEE, so bytes the call leaves unwritten do not pass for zeros.
    ASSERT_EQ(SDGetNVRam(handles[i], 0, 0, nvram.data(), 512), SDMGT_NONE);
    const std::optional<NvramImage> n = NvramImage::parse(nvram);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(std::string(n->id.begin(), n->id.end()), "KXC ");
    // The parsed image holds a checksum only when it is wrong, so an empty optional is the good
    // result.
    EXPECT_FALSE(n->checksum.has_value()) << "a wrong checksum";
    EXPECT_EQ(n->port_name, f.fc->port.wwpn);

    // VPD: the board's, with a right RV checksum.
    Bytes vpd(1024, 0xEE);
    // Passed in as the buffer's capacity and read back as the VPD's real length. The buffer is
    // then cut to that length, which keeps the 0xEE filler out of the checksum.
    std::uint32_t size = static_cast<std::uint32_t>(vpd.size());
    ASSERT_EQ(SDGetVpd(handles[i], 0, vpd.data(), &size), SDMGT_NONE);
    vpd.resize(size);
    EXPECT_TRUE(VpdImage::checksum_ok(vpd));
    EXPECT_EQ(VpdImage::keyword(vpd, "SN"), Bytes(a.serial.begin(), a.serial.end()));
    EXPECT_TRUE(VpdImage::keyword(vpd, "PN").has_value());

    // The layout lists boot code and firmware.
    const std::vector<std::uint32_t> codes = layout_codes(handles[i]);
    EXPECT_TRUE(has(codes, SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI));
    EXPECT_TRUE(has(codes, SDM_OPT_ROM_REGION_FW));

    // The versions the node reports are the flash's.
    DEVICENODEPROPERTY node{};
    ASSERT_EQ(SDGetHbaDeviceNodeProperty(handles[i], &node), SDMGT_NONE);
    const zvsim::FlashVersions& v = a.profile->versions;
    EXPECT_EQ(node.BIFwVersion[0], v.firmware[0]);
    EXPECT_EQ(node.BIFwVersion[1], v.firmware[1]);
    EXPECT_EQ(node.BIFCodeVersion[0], v.fcode[0]);
    EXPECT_EQ(node.BIEfiVersion[1], v.efi[1]);
    char bios[16];
    // The minor number is padded to two digits: 3 and 5 give "3.05".
    std::snprintf(bios, sizeof bios, "%u.%02u", v.bios[0], v.bios[1]);
    EXPECT_STREQ(reinterpret_cast<const char*>(node.OptionRomVersion), bios);
    // Used as they stand for a board without a flash layout: firmware at 512 KiB, 512 KiB long.
    // With a layout, the region lookup below overwrites both.
    std::uint64_t fw_at = 0x80000, fw_size = 0x80000;
    // Takes the port's index, not its handle, so this relies on the handles being in the driver's
    // instance order.
    zv_priv_db* pdb = zvfcapi_get_pdb_from_user_instance(static_cast<std::uint32_t>(i));
    ASSERT_NE(pdb, nullptr);
    if (a.flash_layout) {
      ASSERT_EQ(zvfcapi_map_region(pdb, SDM_OPT_ROM_REGION_FW, &fw_at, &fw_size), 0u);
    }
    const auto fw = RiscFirmware::parse(slice(flash, fw_at, fw_size));
    ASSERT_TRUE(fw.has_value());
    // Read from the firmware image itself. With the node checks above, the image, the profile and
    // the library's report must all agree.
    EXPECT_EQ(fw->major, v.firmware[0]);
    EXPECT_EQ(fw->minor, v.firmware[1]);

    // Chips with two image sets have an active one.
    if (a.profile->family == zvsim::Family::fc27xx) {
      for (std::uint32_t code : {SDM_OPT_ROM_REGION_IMAGE_STATUS_0, SDM_OPT_ROM_REGION_IMAGE_STATUS_1}) {
        std::uint64_t at = 0, n_bytes = 0;
        ASSERT_EQ(zvfcapi_map_region(pdb, code, &at, &n_bytes), 0u);
        // Only the first 16 bytes of the region are checked as the status record.
        const zv::fcdrv::ImageStatusCheck c = zv::fcdrv::check_image_status(slice(flash, at, 16));
        EXPECT_TRUE(c.signature_ok && c.checksum_ok && c.active) << std::hex << code;
      }
      ASSERT_NE(pdb->hw_info, nullptr);
      // Both sets passed as active in the loop above, so being active does not decide between
      // them; 0 stands for the primary set.
      EXPECT_EQ(pdb->hw_info->active_image, 0) << "the primary set, of the newer generation";
    }
  }
}

}  // namespace
