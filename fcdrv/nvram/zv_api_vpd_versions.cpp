// The version fields of VPD and FRU after an image was written to flash:
// the VPD of both ports is read, its "V" keywords refreshed from the image,
// its "RV" checksum recomputed and written back; on the ZMI2592 board the
// FRU EEPROM gets the same versions over I2C.
#include "nvram/zv_api_vpd_versions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "channel/zv_api_busy.h"
#include "ports/zv_api_chips.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_reset.h"
#include "flash/zv_api_flash_versions.h"
#include "nvram/zv_api_vpd.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::chip_in;
using zv::fcdrv::trace_port;

constexpr std::size_t kBootText = 16;

// Where a chip's VPD is rewritten: a flash region or the driver's VPD.
bool flash_vpd(std::uint16_t id) { return chip_in(id, {0x2031, 0x2071, 0x2271, 0x2261, 0x8001}); }
// The two lists have no id in common, so callers may test them in either order. An id in neither
// list gets no VPD update.
bool driver_vpd(std::uint16_t id) { return chip_in(id, {0x2422, 0x2432, 0x5422, 0x5432, 0x8432, 0x2532, 0x2533}); }

// The version texts an image holds; an empty text is a version not found.
struct ImageVersions {
  char fw[ZV_FW_VERSION_TEXT_SIZE] = {};
  char bios[kBootText] = {};
  char fcode[kBootText] = {};
  char efi[kBootText] = {};

  // A lookup that fails has its text emptied again, so nothing it may have left in the buffer is
  // taken for a version. The other lookups still run: an image with nothing but a BIOS version
  // gives that text and three empty ones.
  ImageVersions(std::span<const std::uint8_t> image, std::uint32_t region) {
    if (zv::fcdrv::fw_version_text(image, region, fw, sizeof fw, nullptr) != 1) fw[0] = '\0';
    const struct {
      std::uint8_t type;
      char* text;
    } boot[] = {{SDM_PDS_CT_X86, bios}, {SDM_PDS_CT_PCI_OPEN_FW, fcode}, {SDM_PDS_CT_EFI, efi}};
    for (const auto& b : boot)
      if (zv::fcdrv::bootcode_version(image, b.type, b.text, kBootText) != 0) b.text[0] = '\0';
  }
};

// One keyword's data: at most its length, at most what the VPD still holds.
std::span<std::uint8_t> keyword_data(std::span<std::uint8_t> vpd, std::size_t at, std::size_t len) {
  // Past the end, vpd.size() - at would wrap around. Inside, the data is clipped: at 510 in a VPD
  // of 512 bytes, a length of 5 gives a span of 2 bytes.
  if (at >= vpd.size()) return {};
  return vpd.subspan(at, std::min(len, vpd.size() - at));
}

// "V1", "V4", "V5" take the text and zeros after it; "V3" takes the text
// with its zero as far as the field goes and keeps the bytes after that.
void put_version(std::span<std::uint8_t> field, const char* text, bool keep_tail) {
  // For "2.10" and a field of 8 bytes, keep_tail writes 5 bytes and leaves the last 3 alone;
  // otherwise 4 characters and 4 zeros are written. A text that fills the field or is too long for
  // it ends there without a zero.
  const std::size_t len = std::strlen(text);
  if (keep_tail) {
    const std::size_t n = std::min(field.size(), len + 1);
    std::memcpy(field.data(), text, n);
    return;
  }
  for (std::size_t k = 0; k < field.size(); ++k) field[k] = k < len ? static_cast<std::uint8_t>(text[k]) : 0;
}

// Sum of the bytes [at, at + n) that the VPD holds.
std::uint8_t sum_of(std::span<const std::uint8_t> vpd, std::size_t at, std::size_t n) {
  std::uint8_t sum = 0;
  for (std::size_t k = at; k < vpd.size() && k - at < n; ++k) sum = static_cast<std::uint8_t>(sum + vpd[k]);
  return sum;
}

// The header of the item at i: its data length, or false when the header
// is not whole inside the VPD.
bool item_length(std::span<const std::uint8_t> vpd, std::size_t i, std::size_t& len) {
  // Both kinds of header take 3 bytes, the ID tag with a two-byte length or two keyword letters
  // with a one-byte length, which is why the walks step by 3 + len. The caller must have i inside
  // the VPD; after success i + 1 and i + 2 are inside too.
  if (vpd[i] == ZV_VPD_TAG_ID) {
    std::uint16_t l = 0;
    if (!zv::read_u16_le(vpd, i + 1, l)) return false;
    len = l;
    return true;
  }
  std::uint8_t l = 0;
  if (!zv::read_u8(vpd, i + 2, l)) return false;
  len = l;
  return true;
}

// An area's own length is not used: the walks step over its 3 header bytes and go on with the
// keywords inside it, instead of jumping past its body.
bool is_area(std::uint8_t tag) { return tag == ZV_VPD_TAG_READ_ONLY || tag == ZV_VPD_TAG_READ_WRITE; }

// Overwrites version data in place and keeps the item lengths, so nothing moves. The result is
// true just when the walk lands on an end tag; a cut-off header or a length that leads past the
// end gives false, with the versions before that point already changed.
bool version_pass(std::span<std::uint8_t> vpd, const ImageVersions& v) {
  std::size_t i = 0;
  while (i < vpd.size()) {
    const std::uint8_t t = vpd[i];
    if (t == ZV_VPD_TAG_END) return true;
    if (is_area(t)) {
      i += 3;
      continue;
    }
    std::size_t len = 0;
    if (!item_length(vpd, i, len)) return false;
    if (t == 'V') {
      const char* text = nullptr;
      switch (vpd[i + 1]) {
        case '1': text = v.efi; break;
        case '3': text = v.fw; break;
        case '4': text = v.bios; break;
        case '5': text = v.fcode; break;
        default: break;
      }
      if (text != nullptr && text[0] != '\0') put_version(keyword_data(vpd, i + 3, len), text, vpd[i + 1] == '3');
    }
    // A keyword at 20 with 8 data bytes puts the next item at 31. The step is at least 3, so the
    // walk ends even when lengths are zero.
    i += 3 + len;
  }
  return false;
}

// Has to run after version_pass, because the new version texts are part of the sum. Summing starts
// at the first byte of the VPD and includes area headers and the 3 header bytes of "RV"; what
// follows the checksum byte is left out.
bool checksum_pass(std::span<std::uint8_t> vpd) {
  std::uint8_t sum = 0;
  std::size_t i = 0;
  while (i < vpd.size()) {
    const std::uint8_t t = vpd[i];
    if (t == ZV_VPD_TAG_END) return true;  // no "RV": the checksum stays
    if (is_area(t)) {
      sum = static_cast<std::uint8_t>(sum + sum_of(vpd, i, 3));
      i += 3;
      continue;
    }
    std::size_t len = 0;
    if (!item_length(vpd, i, len)) return false;
    if (t == 'R' && vpd[i + 1] == 'V') {
      // An "RV" without a data byte has no checksum: the byte after it is
      // the next item's.
      if (len == 0 || i + 3 >= vpd.size()) return false;
      sum = static_cast<std::uint8_t>(sum + sum_of(vpd, i, 3));
      // Brings the sum up to and including this byte to 0 modulo 256: a sum of 0x5c stores 0xa4.
      // Further data bytes of "RV" stay as they are.
      vpd[i + 3] = static_cast<std::uint8_t>(0u - sum);
      return true;
    }
    sum = static_cast<std::uint8_t>(sum + sum_of(vpd, i, 3 + len));
    i += 3 + len;
  }
  return false;
}

// Writes the 512 bytes to a port's VPD: its flash region, or the driver's
// VPD. 0, or a non-zero status.
std::uint32_t write_port_vpd(zv_priv_db* pdb, std::span<const std::uint8_t> vpd, std::uint32_t region) {
  static const char kFunc[] = "zvfcapi_update_vpd_versions";
  const std::uint16_t id = pdb->hw_info->device_id;
  if (flash_vpd(id)) {
    std::uint64_t start = 0, size = 0;
    if (zvfcapi_map_region(pdb, region, &start, &size) != ZVFCAPI_SUCCESS || size < vpd.size()) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): No such Region=", region, ZV_HEX_NUM);
      return EXT_STATUS_ERR;
    }
    return static_cast<std::uint32_t>(
        zv::fcdrv::retry_while_busy([&] { return zvfcapi_write_flash(pdb, vpd.data(), vpd.size(), start); }));
  }
  if (driver_vpd(id)) {
    return zv::fcdrv::retry_while_busy(
        [&] { return zvfcapi_set_vpd(pdb, vpd.data(), static_cast<std::uint32_t>(vpd.size())); });
  }
  // The sibling port can get here: zvfcapi_update_vpd_versions tests the id of the first port
  // before it starts, not the sibling's.
  trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): vpd update not allowed.");
  return EXT_STATUS_ERR;
}

}  // namespace

namespace zv::fcdrv {

// On false the buffer may already hold new versions beside the old checksum, so the caller has to
// drop it instead of writing it.
bool rewrite_vpd_versions(std::span<std::uint8_t> vpd, std::span<const std::uint8_t> image, std::uint32_t region) {
  const ImageVersions versions(image, region);
  return version_pass(vpd, versions) && checksum_pass(vpd);
}

// "02.10" with type 'B' becomes "V:2.10,D:00000000,A:Y,T:B", 25 characters and 11 zeros. The fixed
// parts and the type take 21 of the 35 usable characters, so up to 14 characters of version fit; a
// longer one pushes the end of the text out, the type letter first.
std::array<std::uint8_t, MAX_FRU_SIZE> fru_field(const char* version, char type) {
  const char* v = version;
  // Drops one character at most: "002" becomes "02".
  if (v[0] == '0' || v[0] == ' ') ++v;
  char text[MAX_FRU_SIZE] = {};
  std::snprintf(text, sizeof text, "V:%s,D:00000000,A:Y,T:%c", v, type);
  std::array<std::uint8_t, MAX_FRU_SIZE> out{};
  std::memcpy(out.data(), text, std::strlen(text));
  return out;
}

}  // namespace zv::fcdrv

// Reads the VPD of pdb's own port and writes that one buffer, once refreshed, to both ports; the
// sibling's VPD is not read. A failed read returns its own status, while later failures come back
// as EXT_STATUS_ERR.
std::uint32_t zvfcapi_update_vpd_versions(zv_priv_db* pdb, const std::uint8_t* image, std::uint32_t size,
                                          std::uint32_t region) {
  static const char kFunc[] = "zvfcapi_update_vpd_versions";
  if (pdb == nullptr || pdb->hw_info == nullptr) return EXT_STATUS_ERR;
  const std::uint16_t id = pdb->hw_info->device_id;
  if (!flash_vpd(id) && !driver_vpd(id)) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): vpd update not allowed.");
    return EXT_STATUS_ERR;
  }
  std::array<std::uint8_t, SDM_VPD_SIZE> vpd{};
  std::uint32_t status;
  if (flash_vpd(id)) {
    std::uint64_t start = 0, region_size = 0;
    if (zvfcapi_map_region(pdb, SDM_OPT_ROM_REGION_VPD_0, &start, &region_size) != ZVFCAPI_SUCCESS ||
        region_size < vpd.size()) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): No such Region=", SDM_OPT_ROM_REGION_VPD_0, ZV_HEX_NUM);
      return EXT_STATUS_ERR;
    }
    status = static_cast<std::uint32_t>(zvfcapi_read_flash(pdb, vpd.data(), vpd.size(), start));
  } else {
    std::uint32_t read = vpd.size();
    status = zvfcapi_get_vpd(pdb, vpd.data(), &read);
  }
  if (status != EXT_STATUS_OK) return status;

  const std::span<const std::uint8_t> written = image != nullptr ? std::span(image, size) : std::span<const std::uint8_t>{};
  // Comes before the first write, so a VPD without an end tag leaves both ports as they were.
  if (!zv::fcdrv::rewrite_vpd_versions(vpd, written, region)) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): vpd has no end within its size.");
    return EXT_STATUS_ERR;
  }
  if (write_port_vpd(pdb, vpd, SDM_OPT_ROM_REGION_VPD_0) != EXT_STATUS_OK) return EXT_STATUS_ERR;
  zv_priv_db* other = zvfcapi_get_other_port_pdb_from_pdb(pdb);
  if (other == nullptr) return EXT_STATUS_OK;
  // When this second write fails, the first port already has its new VPD and keeps it.
  return write_port_vpd(other, vpd, SDM_OPT_ROM_REGION_VPD_1) == EXT_STATUS_OK ? EXT_STATUS_OK : EXT_STATUS_ERR;
}

std::uint32_t zvfcapi_fill_and_update_fru_versions(zv_priv_db* pdb, const std::uint8_t* image, std::uint32_t size,
                                                   std::uint32_t region) {
  static const char kFunc[] = "zvfcapi_fill_and_update_fru_versions";
  const std::span<const std::uint8_t> img = image != nullptr ? std::span(image, size) : std::span<const std::uint8_t>{};
  // Writes the full 36 bytes, so nothing of a longer earlier text remains. The four field offsets
  // lie 36 bytes apart (0x406, 0x42a, 0x44e, 0x472), so a different MAX_FRU_SIZE would make the
  // fields overlap or leave gaps.
  auto write = [&](std::uint16_t offset, const char* version, char type) {
    const std::array<std::uint8_t, MAX_FRU_SIZE> field = zv::fcdrv::fru_field(version, type);
    return zvfcapi_set_i2c_buffer(pdb, DEV_ADDR_FRU, offset, UPDATE_ZMI2592_FRU_VPD, MAX_FRU_SIZE, field.data());
  };
  if (region == SDM_OPT_ROM_REGION_FW) {
    char fw[ZV_FW_VERSION_TEXT_SIZE] = {};
    if (zv::fcdrv::fw_version_text(img, SDM_OPT_ROM_REGION_FW, fw, sizeof fw, nullptr) != 1) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): FW version not found.");
      return EXT_STATUS_ERR;
    }
    return write(OFFSET_ZVFCFW, fw, 'G');
  }
  if (region != SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI) return EXT_STATUS_OK;
  const struct {
    std::uint8_t type;
    std::uint16_t offset;
    char field_type;
    const char* missing;
  } boot[] = {{SDM_PDS_CT_X86, OFFSET_ZVFCBIOS, 'B', "): BIOS version not found."},
              {SDM_PDS_CT_PCI_OPEN_FW, OFFSET_ZVFCFCODE, 'F', "): FCODE version not found."},
              {SDM_PDS_CT_EFI, OFFSET_ZVFCEFI, 'E', "): EFI version not found."}};
  for (const auto& b : boot) {
    char version[kBootText] = {};
    // A boot image type that is absent is traced and skipped; its field keeps the old version and
    // the result can still be EXT_STATUS_OK.
    if (zv::fcdrv::bootcode_version(img, b.type, version, sizeof version) != 0 || version[0] == '\0') {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, b.missing);
      continue;
    }
    if (std::uint32_t status = write(b.offset, version, b.field_type); status != EXT_STATUS_OK) return status;
  }
  return EXT_STATUS_OK;
}

std::uint32_t zvfcapi_pulse_fru_status(zv_priv_db* pdb) {
  static const char kFunc[] = "zvfcapi_pulse_fru_status";
  std::uint8_t reg = 0;
  std::uint32_t status =
      zvfcapi_get_i2c_buffer(pdb, ZV_FRU_STATUS_DEV, ZV_FRU_STATUS_READ_ADDR, UPDATE_ZMI2592_FRU_VPD, 1, &reg);
  if (status != EXT_STATUS_OK) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): get status reg failed. status=", status, ZV_DEC_NUM);
    return status;
  }
  // Both values come from the one read above, and the array order is the write order: 0x35 is
  // written as 0x25 and then 0x35, 0x05 as 0x05 and then 0x15. The other bits keep the value read.
  // If the second write fails, the bit stays cleared.
  const struct {
    std::uint8_t value;
    const char* failed;
  } steps[] = {{static_cast<std::uint8_t>(reg & ~ZV_FRU_STATUS_BIT), "): reset status reg failed. status="},
               {static_cast<std::uint8_t>(reg | ZV_FRU_STATUS_BIT), "): set status reg failed. status="}};
  for (const auto& s : steps) {
    status = zvfcapi_set_i2c_buffer(pdb, ZV_FRU_STATUS_DEV, ZV_FRU_STATUS_WRITE_ADDR, UPDATE_ZMI2592_FRU_VPD, 1,
                                    &s.value);
    if (status != EXT_STATUS_OK) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, s.failed, status, ZV_DEC_NUM);
      return status;
    }
  }
  return EXT_STATUS_OK;
}
