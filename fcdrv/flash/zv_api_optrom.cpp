// The preserving write of boot-code and firmware regions. Both the current
// region content and the caller's image are untrusted: every position comes
// from the bounded readers, and a BIOS image is edited only inside itself.
#include "flash/zv_api_optrom.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zv/bytes.h"
#include "zv/maker.h"
#include "ports/zv_api_chips.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_versions.h"
#include "nvram/zv_api_vpd.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"
#include "util/zv_util.h"
#include "nvram/zv_api_vpd_versions.h"

namespace {

using zv::fcdrv::trace_port;
using Buffer = std::unique_ptr<std::uint8_t, zv::fcdrv::FreeDeleter>;

constexpr std::uint8_t kMarker[] = {NVRAM_DEFAULTS_OFFSET_VALUE_1, NVRAM_DEFAULTS_OFFSET_VALUE_2,
                                    NVRAM_DEFAULTS_OFFSET_VALUE_3, NVRAM_DEFAULTS_OFFSET_VALUE_4,
                                    NVRAM_DEFAULTS_OFFSET_VALUE_5, NVRAM_DEFAULTS_OFFSET_VALUE_6};
constexpr std::size_t kPcirOffsetAt = offsetof(zv_pci_rom_header, pcir_offset);
constexpr std::size_t kImageBlocksAt = 2;
constexpr std::size_t kSvidTextAt = 0x1c;
constexpr std::size_t kSvidAt = 0x20;
constexpr std::uint8_t kSvidText[] = {'S', 'V', 'I', 'D'};

// The subsystem vendor ID bytes of an image that carries one.
std::span<const std::uint8_t> svid_of(std::span<const std::uint8_t> image) {
  // An image that is too short or lacks the text gives an empty span, which preserve_boot_images
  // reads as having no ID to keep or replace.
  const std::span<const std::uint8_t> text = zv::sub(image, kSvidTextAt, sizeof kSvidText);
  if (text.empty() || !std::equal(text.begin(), text.end(), kSvidText)) return {};
  return zv::sub(image, kSvidAt, 2);
}

bool first_is_bios(std::span<const std::uint8_t> current) {
  std::uint16_t pcir = 0;
  std::uint8_t type = 0;
  // The offset of the data structure comes from the image itself, so each read is checked before
  // the next one uses its result; any failure means the first image is not a BIOS.
  return zv::read_u16_le(current, kPcirOffsetAt, pcir) &&
         zv::read_u8(current, std::size_t{pcir} + offsetof(zv_pci_data_struct, code_type), type) &&
         type == SDM_PDS_CT_X86;
}

// The last byte makes all bytes of the image sum to 0 modulo 256.
void fix_image_checksum(std::span<std::uint8_t> image) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < image.size(); ++i) sum = static_cast<std::uint8_t>(sum + image[i]);
  // If the other bytes sum to 0xF3 modulo 256, the last becomes 0x0D and the total wraps to 0. The
  // image must not be empty, which the caller ensures by refusing a block count of 0.
  image.back() = static_cast<std::uint8_t>(0u - sum);
}

// The chips whose VPD carries the image versions.
bool keeps_vpd_versions(std::uint16_t id) {
  return zv::fcdrv::chip_in(id, {0x2422, 0x2432, 0x5422, 0x5432, 0x8432, 0x2532, 0x2533, 0x2031, 0x2071, 0x2271,
                                 0x2261, 0x8001});
}

}  // namespace

namespace zv::fcdrv {

std::optional<std::size_t> nvram_defaults_at(std::span<const std::uint8_t> bytes) {
  // The end is stretched by the marker size less one, so a marker may still start at the last
  // position before ZV_NVRAM_DEFAULTS_SEARCH_END and be matched whole.
  const std::size_t end = std::min(bytes.size(), ZV_NVRAM_DEFAULTS_SEARCH_END + sizeof kMarker - 1);
  if (end < sizeof kMarker) return std::nullopt;
  const auto hit = std::search(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end), std::begin(kMarker),
                                std::end(kMarker));
  if (hit == bytes.begin() + static_cast<std::ptrdiff_t>(end)) return std::nullopt;
  // The block begins at the third marker byte: a hit at 0x100 gives a block at 0x102. The first
  // two bytes only help to find it and are not copied with the block.
  const std::size_t block = static_cast<std::size_t>(hit - bytes.begin()) + 2;
  // A block that would run past the end is no block.
  if (!zv::in_bounds(bytes.size(), block, ZV_NVRAM_DEFAULTS_SIZE)) return std::nullopt;
  return block;
}

// Carries the subsystem vendor ID and the NVRAM defaults of the current flash content over into
// the x86 images of the new one, editing it in place. The answer is false only for an x86 image
// whose stated length is 0 or exceeds what is left; images before it may have been edited by then.
// A chain that merely stops making sense ends the walk with true.
bool preserve_boot_images(std::span<const std::uint8_t> current, std::span<std::uint8_t> image) {
  if (!first_is_bios(current)) return true;
  const std::span<const std::uint8_t> current_svid = svid_of(current);
  const std::optional<std::size_t> current_defaults = nvram_defaults_at(current);

  std::size_t p = 0;
  for (std::size_t n = 0; n < ZV_ROM_CHAIN_MAX_IMAGES && p < image.size(); ++n) {
    const std::span<const std::uint8_t> rest = image.subspan(p);
    std::uint16_t signature = 0;
    if (!zv::read_u16_le(rest, 0, signature) || signature != SDM_PCI_ROM_HEADER_SIGNATURE) break;
    const std::optional<zv_pci_data_struct> ds = image_data_struct(rest, 0);
    if (!ds) break;
    if (ds->code_type == SDM_PDS_CT_X86) {
      std::uint8_t blocks = 0;
      zv::read_u8(rest, kImageBlocksAt, blocks);
      const std::size_t length = std::size_t{blocks} * ZV_PCI_ROM_IMAGE_UNIT;
      // A zero length would leave fix_image_checksum without a last byte, and an excessive one
      // would put the edits outside the buffer.
      if (blocks == 0 || length > rest.size()) return false;
      const std::span<std::uint8_t> bios = image.subspan(p, length);
      bool changed = false;
      const std::span<const std::uint8_t> svid = svid_of(bios);
      if (!current_svid.empty() && !svid.empty() && !std::equal(svid.begin(), svid.end(), current_svid.begin())) {
        std::copy(current_svid.begin(), current_svid.end(), bios.begin() + kSvidAt);
        changed = true;
      }
      // Both sides need a block. nvram_defaults_at has already checked that the full block size
      // fits at either position, so the copy needs no further test.
      if (current_defaults) {
        if (const std::optional<std::size_t> at = nvram_defaults_at(bios)) {
          std::copy_n(current.begin() + static_cast<std::ptrdiff_t>(*current_defaults), ZV_NVRAM_DEFAULTS_SIZE,
                      bios.begin() + static_cast<std::ptrdiff_t>(*at));
          changed = true;
        }
      }
      // Done once, after both edits, because each of them alters the sum. An image that was not
      // edited keeps its own last byte.
      if (changed) fix_image_checksum(bios);
    }
    // A length of 0 would leave p where it is, so it ends the chain just as the last-image flag
    // does.
    if ((ds->indicator & SDM_PDS_ID_LAST_IMAGE) != 0 || ds->image_length == 0) break;
    const std::size_t next = std::size_t{ds->image_length} * ZV_PCI_ROM_IMAGE_UNIT;
    if (next >= rest.size()) break;
    p += next;
  }
  return true;
}

bool is_zmi2592(const zv_hw_info& hw) {
  return hw.sub_vendor_id == zv::kMakerPciVendorId && hw.sub_system_id == ZV_ZMI2592_SUBSYSTEM_ID;
}

}  // namespace zv::fcdrv

SDMGT_STATUS zvfcapi_preserve_update_flash(zv_priv_db* pdb, std::uint8_t* pBuffer, std::uint32_t BufferSize,
                                           std::uint32_t region, std::uint32_t start_addr, std::uint32_t region_size) {
  static const char kFunc[] = "zvfcapi_preserve_update_flash";
  if (pBuffer == nullptr || pdb == nullptr || pdb->hw_info == nullptr) return SDMGT_INVALID_PARAMETER;
  const zv_hw_info& hw = *pdb->hw_info;
  {
    // At least one byte is requested, so a null result means a failed allocation and not an empty
    // region. The enclosing block frees this copy before the larger buffer below is needed.
    Buffer current(static_cast<std::uint8_t*>(std::calloc(region_size == 0 ? 1 : region_size, 1)));
    if (!current) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): mem alloc failed.");
      return SDMGT_OUT_OF_MEMORY;
    }
    if (const std::uint64_t status = zvfcapi_read_flash(pdb, current.get(), region_size, start_addr);
        status != EXT_STATUS_OK)
      return zv::fcdrv::sdm_status(status);
    // This runs before anything is written, so a refused image leaves the flash as it was.
    if (!zv::fcdrv::preserve_boot_images({current.get(), region_size}, {pBuffer, BufferSize})) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): invalid BIOS image.");
      return SDMGT_INVALID_PARAMETER;
    }
  }

  std::uint8_t* out = pBuffer;
  std::uint32_t out_size = BufferSize;
  Buffer doubled;
  if (zv::fcdrv::is_25xx(hw.device_id) &&
      (region == SDM_OPT_ROM_REGION_ALL || region == SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI)) {
    // The second copy is the first 0x40000 bytes; a shorter image has none.
    if (BufferSize < ZV_25XX_BOOT_COPY) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): boot image too short to double, size=", BufferSize, ZV_HEX_NUM);
      return SDMGT_INVALID_PARAMETER;
    }
    // A shorter image moves to a larger buffer; one already long enough is doubled in place, which
    // changes the caller's buffer.
    if (BufferSize < ZV_25XX_BOOT_DOUBLED) {
      doubled.reset(static_cast<std::uint8_t*>(std::malloc(ZV_25XX_BOOT_DOUBLED)));
      if (!doubled) {
        trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): mem alloc failed.");
        return SDMGT_OUT_OF_MEMORY;
      }
      std::memcpy(doubled.get(), pBuffer, BufferSize);
      out = doubled.get();
      out_size = ZV_25XX_BOOT_DOUBLED;
    }
    // The source is the caller's image after the edits above, so both copies carry the preserved
    // values. Anything a short image held past the first copy is overwritten.
    std::memcpy(out + ZV_25XX_BOOT_COPY, pBuffer, ZV_25XX_BOOT_COPY);
  }

  if (const std::uint64_t status = zvfcapi_write_flash(pdb, out, out_size, start_addr); status != EXT_STATUS_OK)
    return zv::fcdrv::sdm_status(status);
  // The versions are updated only after the flash write succeeded, so an error from here on means
  // that the new image is already in flash.
  if (keeps_vpd_versions(hw.device_id) && zvfcapi_update_vpd_versions(pdb, out, out_size, region) != EXT_STATUS_OK)
    return SDMGT_VPD_UPDATE_FAILED;
  if (zv::fcdrv::is_zmi2592(hw)) {
    std::uint32_t status = zvfcapi_fill_and_update_fru_versions(pdb, pBuffer, BufferSize, region);
    // The pulse follows only a firmware write whose version update succeeded, and its own status
    // then decides the result.
    if (status == EXT_STATUS_OK && region == SDM_OPT_ROM_REGION_FW) status = zvfcapi_pulse_fru_status(pdb);
    if (status != EXT_STATUS_OK) return zv::fcdrv::sdm_status(status);
  }
  return SDMGT_NONE;
}
