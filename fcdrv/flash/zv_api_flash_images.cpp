// Image formats read for their versions: PCI expansion-ROM chains, two-segment
// RISC firmware, the converged firmware header, image-status records and the
// converged version answer. Every byte is read through bounded readers; a
// length from an image only ever moves a position that is checked again.
#include "flash/zv_api_flash_images.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "zv/bytes.h"
#include "flash/zv_api_flash_versions.h"
#include "debug/zv_dbg.h"
#include "util/zv_util.h"

namespace zv::fcdrv {
namespace {

constexpr std::size_t kPcirOffsetAt = offsetof(zv_pci_rom_header, pcir_offset);

// Also false when fewer than two bytes are left at p, so a walk ends at the end of the buffer just
// as it does at a wrong signature.
bool starts_image(std::span<const std::uint8_t> buf, std::size_t p) {
  std::uint16_t sig = 0;
  return zv::read_u16_le(buf, p, sig) && sig == SDM_PCI_ROM_HEADER_SIGNATURE;
}

// The 32-bit sum of a segment's big-endian words.
std::uint32_t segment_sum(std::span<const std::uint8_t> seg) {
  // The sum wraps at 32 bits, and a sound segment totals zero: words 1 and 0xFFFFFFFF give 0. An
  // empty segment totals zero too, so find_24xx_fw turns away zero lengths before it sums.
  std::uint32_t sum = 0;
  for (std::size_t off = 0; off + 4 <= seg.size(); off += 4) {
    std::uint32_t w = 0;
    zv::read_u32_be(seg, off, w);
    sum += w;
  }
  return sum;
}

// Both indices count 32-bit words from a segment's start, so the length is read at byte 12 and the
// version begins at byte 16.
constexpr std::size_t kSegmentLengthWord = 3;
constexpr std::size_t kVersionWord = 4;

}  // namespace

std::optional<zv_pci_data_struct> image_data_struct(std::span<const std::uint8_t> buf, std::size_t image) {
  std::uint16_t pcir = 0;
  // The second test catches an image so large that the addition wrapped to a readable offset, and
  // it keeps the subtraction below from going negative.
  if (!zv::read_u16_le(buf, image + kPcirOffsetAt, pcir) || image > buf.size()) return std::nullopt;
  // The view starts at the image because the stored pointer counts from there, not from the start
  // of buf: image 0x200 with pointer 0x1C reads at 0x21C.
  zv::Reader r(zv::sub(buf, image, buf.size() - image));
  r.seek(pcir);
  zv_pci_data_struct ds{};
  ds.signature = r.u32le();
  ds.vendor_id = r.u16le();
  ds.device_id = r.u16le();
  ds.reserved0 = r.u16le();
  ds.length = r.u16le();
  ds.revision = r.u8();
  for (std::uint8_t& b : ds.class_code) b = r.u8();
  ds.image_length = r.u16le();
  ds.code_revision = r.u16le();
  ds.code_type = r.u8();
  ds.indicator = r.u8();
  ds.reserved1 = r.u16le();
  // The reads above go unchecked one by one; this single test rejects a structure cut short by the
  // end of the buffer.
  if (!r.ok() || ds.signature != SDM_PCI_DATA_STRUCT_SIGNATURE) return std::nullopt;
  return ds;
}

// Returns the offset in buf of the first image of this code type. next_image receives the distance
// from that image to the following one, not an offset in buf, and is left untouched when the match
// is the last image or nothing matches, so callers should set it beforehand.
std::optional<std::size_t> find_image(std::span<const std::uint8_t> buf, std::uint8_t ctype,
                                      std::uint64_t* next_image) {
  static const char kFunc[] = "zvfcapi_find_image";
  std::size_t p = 0;
  while (true) {
    if (!starts_image(buf, p)) return std::nullopt;
    std::optional<zv_pci_data_struct> ds = image_data_struct(buf, p);
    if (!ds) {
      trace(ZV_DEBUG_LEVEL_3, kFunc, ": PCI data signature does not match.");
      return std::nullopt;
    }
    if (zv_debug & ZV_DEBUG_LEVEL_3) {
      zvfcapi_dbg_print(kFunc, ": code type check. got ctype=", ctype, ZV_DEC_NUM, ZV_NNL);
      zvfcapi_dbg_print(nullptr, ", code_type=", ds->code_type, ZV_DEC_NUM, ZV_NL);
    }
    const bool last = (ds->indicator & SDM_PDS_ID_LAST_IMAGE) != 0;
    const std::uint64_t length = std::uint64_t{ds->image_length} * ZV_PCI_ROM_IMAGE_UNIT;
    if (ds->code_type == ctype) {
      if (next_image != nullptr && !last) *next_image = length;
      return p;
    }
    // A zero length would find the same image for ever.
    if (last || length == 0 || length >= buf.size() - p) return std::nullopt;
    p += static_cast<std::size_t>(length);
  }
}

// Returns 0 on success and 1 on failure, the reverse of fw_version_text. On failure the caller's
// text is not touched.
std::uint32_t bootcode_version(std::span<const std::uint8_t> buf, std::uint8_t ctype, char* version,
                               std::uint32_t version_size) {
  static const char kFunc[] = "zvfcapi_get_bootcode_version";
  if (buf.data() == nullptr || version == nullptr || version_size == 0) {
    trace(ZV_DEBUG_LEVEL_2, kFunc, ": invalid parameter.");
    return 1;
  }
  std::optional<std::size_t> at = find_image(buf, ctype, nullptr);
  std::optional<zv_pci_data_struct> ds;
  if (at) ds = image_data_struct(buf, *at);
  if (!ds) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": image not found. type=", ctype, ZV_DEC_NUM);
    return 1;
  }
  // The high byte is the major number and the low byte the minor, both printed in decimal: 0x0325
  // gives " 3.37", with a leading space for a one-digit major.
  const unsigned major = ds->code_revision >> 8;
  const unsigned minor = ds->code_revision & 0xff;
  char text[16];
  std::snprintf(text, sizeof text, major <= 99 ? "%2d.%.2d" : "%.2d.%.2d", major, minor);
  const std::size_t need = std::strlen(text) + 1;
  // The size needed includes the terminator, so " 3.37" takes 6 bytes; a smaller buffer gets
  // nothing instead of a shortened text.
  if (need > version_size) return 1;
  std::memcpy(version, text, need);
  return 0;
}

// Returns the byte offset of the first segment in buf, once both segments have plausible lengths,
// fit together and sum to zero. For the all-regions case the firmware is looked for at its place
// in the whole flash, otherwise at the start of buf.
std::optional<std::size_t> find_24xx_fw(std::span<const std::uint8_t> buf, std::uint32_t region) {
  static const char kFunc[] = "zvfcapi_find_24xx_fw";
  const std::size_t start = region == SDM_OPT_ROM_REGION_ALL ? ZV_FW_OFFSET_IN_FLASH : 0;
  if (start > buf.size()) return std::nullopt;
  // Lengths are words and are checked against the words left from start.
  const std::span<const std::uint8_t> fw = buf.subspan(start);
  const std::uint64_t words_left = fw.size() / 4;
  std::uint32_t first = 0;
  if (!zv::read_u32_be(fw, kSegmentLengthWord * 4, first) || first == 0 || first > words_left) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": Invalid length=", first, ZV_DEC_NUM);
    return std::nullopt;
  }
  std::uint32_t second = 0;
  // The second segment follows the first directly, so its length word is found through the first
  // one's length: first = 1000 puts it at word 1003, byte 4012.
  if (!zv::read_u32_be(fw, (std::size_t{first} + kSegmentLengthWord) * 4, second) || second == 0 ||
      second > words_left) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": Invalid length=", second, ZV_DEC_NUM);
    return std::nullopt;
  }
  // Each length can fit alone while the pair does not: with 100 words left, 60 and 50 make 110.
  // The addition is done in 64 bits so it cannot wrap, and passing it keeps both subspans below in
  // range.
  if (std::uint64_t{first} + second > words_left) {
    if (zv_debug & ZV_DEBUG_LEVEL_3) {
      zvfcapi_dbg_print(kFunc, ": Invalid total length=", std::uint64_t{first} + second, ZV_DEC_NUM, ZV_NNL);
      zvfcapi_dbg_print(nullptr, ", image not found.", 0, 0, ZV_NL);
    }
    return std::nullopt;
  }
  if (segment_sum(fw.subspan(0, std::size_t{first} * 4)) != 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": first array chksum err.");
    return std::nullopt;
  }
  if (segment_sum(fw.subspan(std::size_t{first} * 4, std::size_t{second} * 4)) != 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": second array chksum err.");
    return std::nullopt;
  }
  return start;
}

// Returns 1 on success and 0 on failure. ret_len is optional, counts the terminator, and is
// written only on success.
std::uint32_t fw_version_text(std::span<const std::uint8_t> buf, std::uint32_t region, char* version,
                              std::size_t version_size, std::uint32_t* ret_len) {
  std::optional<std::size_t> at = find_24xx_fw(buf, region);
  std::uint32_t words[3] = {};
  bool ok = at.has_value();
  // Words 4, 5 and 6 of the first segment hold the three parts; the loop stops at the first read
  // that fails.
  for (std::size_t i = 0; ok && i < 3; ++i) ok = zv::read_u32_be(buf, *at + (kVersionWord + i) * 4, words[i]);
  if (!ok) {
    trace(ZV_DEBUG_LEVEL_3, "zvfcapi_get_24xx_fw_version", ": Firmware Image does not exist");
    return 0;
  }
  // The words print as the signed numbers they always printed as.
  const int major = static_cast<int>(words[0]);
  const int minor = static_cast<int>(words[1]);
  const int sub = static_cast<int>(words[2]);
  char text[ZV_FW_VERSION_TEXT_SIZE];
  // Versions 8, 7, 0 print as " 8.07.00", which needs 9 bytes. The test uses the unsigned word, so
  // a value that prints as negative takes the second format.
  std::snprintf(text, sizeof text, words[0] <= 99 ? "%2d.%.2d.%.2d" : "%.2d.%.2d.%.2d", major, minor, sub);
  const std::size_t need = std::strlen(text) + 1;
  if (version == nullptr || need > version_size) return 0;
  std::memcpy(version, text, need);
  if (ret_len != nullptr) *ret_len = static_cast<std::uint32_t>(need);
  return 1;
}

bool firmware_header_version(std::span<const std::uint8_t> header, std::uint8_t (&version)[3]) {
  zv::Reader r(header);
  const std::uint32_t signature = r.u32le();
  const std::uint8_t major = r.u8();
  const std::uint8_t minor = r.u8();
  const std::uint16_t subminor = r.u16le();
  if (!r.ok() || signature != ZV_FW_HEADER_SIGNATURE) return false;
  version[0] = major;
  version[1] = minor;
  // Only the low byte of the 16-bit field is kept: 0x0102 becomes 2.
  version[2] = static_cast<std::uint8_t>(subminor);
  return true;
}

ImageStatusCheck check_image_status(std::span<const std::uint8_t> record) {
  ImageStatusCheck c;
  std::uint32_t words[4] = {};
  for (std::size_t i = 0; i < 4; ++i)
    if (!zv::read_u32_le(record, 4 * i, words[i])) return c;
  c.signature_ok = words[3] == ZV_IMAGE_STATUS_SIGNATURE;
  // The four words, signature included, must wrap to zero. A record of all 0xFF bytes has its
  // active bit set but sums to 0xFFFFFFFC, so it is not taken as active.
  c.checksum_ok = words[0] + words[1] + words[2] + words[3] == 0;
  zv::read_u16_le(record, offsetof(zv_image_status, gen_num), c.gen_num);
  c.active = c.signature_ok && c.checksum_ok && (record[0] & 0x01) != 0;
  return c;
}

// Returns 0 for the primary and 1 for the secondary; with neither active, current is handed back.
// Generations matter only when both are active: 5 against 4 picks the primary, 5 against 5 the
// secondary.
std::uint8_t choose_active_image(const ImageStatusCheck& primary, const ImageStatusCheck& secondary,
                                 std::uint8_t current) {
  std::uint8_t active = current;
  if (primary.active) active = 0;
  if (secondary.active) {
    active = 1;
    // Equal generations leave the secondary in use.
    if (primary.active && primary.gen_num > secondary.gen_num) active = 0;
  }
  return active;
}

// Entries are matched by position: the first must be the MPI region and the second the EDC one, so
// swapped entries are both skipped. The result has a bit for each version taken.
std::uint32_t take_running_versions(std::span<const std::uint8_t> cna_versions, std::uint8_t (&mpi)[8],
                                    std::uint8_t (&edc)[8]) {
  const struct {
    std::uint16_t region;
    std::uint8_t (&out)[8];
    std::uint32_t bit;
  } wanted[] = {{SDM_OPT_ROM_REGION_MPI_RISC_FW, mpi, ZV_FCOE_MPI_RUNNING},
                {SDM_OPT_ROM_REGION_EDC_PHY_FW, edc, ZV_FCOE_EDC_RUNNING}};
  std::uint32_t valid = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = offsetof(zv_cna_adapter_versions, region_version) + i * sizeof(zv_cna_region_version);
    zv::Reader r(zv::sub(cna_versions, at, sizeof(zv_cna_region_version)));
    const std::uint16_t region = r.u16le();
    // Read only to step over the field, so that the next read lands on the location.
    r.u16le();
    const std::uint16_t location = r.u16le();
    const std::uint16_t length = r.u16le();
    std::span<const std::uint8_t> version = r.bytes(sizeof wanted[i].out);
    if (!r.ok() || region != wanted[i].region || location != 1) continue;
    // At most 8 bytes are copied: length 12 copies 8, length 4 copies 4 and leaves the rest of the
    // output as the caller had it.
    const std::size_t n = length < sizeof wanted[i].out ? length : sizeof wanted[i].out;
    bool nonzero = false;
    for (std::size_t k = 0; k < n; ++k) {
      wanted[i].out[k] = version[k];
      nonzero = nonzero || version[k] != 0;
    }
    // An all-zero version is still copied out, but its bit stays clear.
    if (nonzero) valid |= wanted[i].bit;
  }
  return valid;
}

}  // namespace zv::fcdrv

namespace {

// An exported routine that gets no length trusts its caller's buffer; its
// walk may reach as far as the address space allows.
std::span<const std::uint8_t> trusted(const std::uint8_t* p) {
  if (p == nullptr) return {};
  // The span must not run past the top of the address space, nor be longer than a pointer
  // difference can express; the smaller limit wins.
  const std::uintptr_t room = std::numeric_limits<std::uintptr_t>::max() - reinterpret_cast<std::uintptr_t>(p);
  const std::size_t cap = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  return {p, room < cap ? static_cast<std::size_t>(room) : cap};
}

// A length in 32-bit words as bytes, cut to what the address space holds.
std::size_t word_bytes(std::uint32_t words) {
  // Widened before multiplying, since 0x40000000 words would come to 0 bytes in 32 bits.
  const std::uint64_t bytes = std::uint64_t{words} * 4;
  return bytes > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                         : static_cast<std::size_t>(bytes);
}

}  // namespace

extern "C" {

ZV_EXPORT void zvfcapi_chg_endian(std::uint8_t* buf, std::uint32_t size) {
  if (buf == nullptr) return;
  // Reverses the whole buffer, not each word in it: 01 02 03 04 becomes 04 03 02 01. j is one past
  // the last byte still to swap, so sizes 0 and 1 do nothing and an odd middle byte stays.
  for (std::uint32_t i = 0, j = size; i + 1 < j; ++i, --j) {
    const std::uint8_t t = buf[i];
    buf[i] = buf[j - 1];
    buf[j - 1] = t;
  }
}

ZV_EXPORT zv_pci_rom_header* zvfcapi_find_image(std::uint8_t* pbuffer, std::uint8_t ctype, std::uint64_t* next_image) {
  std::optional<std::size_t> at = zv::fcdrv::find_image(trusted(pbuffer), ctype, next_image);
  return at ? reinterpret_cast<zv_pci_rom_header*>(pbuffer + *at) : nullptr;
}

ZV_EXPORT std::uint32_t zvfcapi_get_bootcode_version(std::uint8_t* pbuf, std::uint8_t ctype, char* version,
                                                     std::uint32_t version_size) {
  return zv::fcdrv::bootcode_version(trusted(pbuf), ctype, version, version_size);
}

// buffer_sz counts 32-bit words, not bytes.
ZV_EXPORT std::uint32_t* zvfcapi_find_24xx_fw(std::uint32_t* popt_rom, std::uint32_t buffer_sz, std::uint32_t region) {
  if (popt_rom == nullptr) return nullptr;
  std::span<const std::uint8_t> buf(reinterpret_cast<const std::uint8_t*>(popt_rom), word_bytes(buffer_sz));
  std::optional<std::size_t> at = zv::fcdrv::find_24xx_fw(buf, region);
  // The offset is in bytes while popt_rom steps by words, hence the division. The result points
  // into the caller's buffer.
  return at ? popt_rom + *at / 4 : nullptr;
}

ZV_EXPORT std::uint32_t zvfcapi_get_24xx_fw_version(std::uint32_t* pbuffer, std::uint32_t buffer_sz, char* pvstr,
                                                    std::uint32_t* pret_len, std::uint32_t region) {
  if (pbuffer == nullptr) return 0;
  std::span<const std::uint8_t> buf(reinterpret_cast<const std::uint8_t*>(pbuffer), word_bytes(buffer_sz));
  // No size is passed for pvstr, so the caller must provide ZV_FW_VERSION_TEXT_SIZE bytes.
  return zv::fcdrv::fw_version_text(buf, region, pvstr, ZV_FW_VERSION_TEXT_SIZE, pret_len);
}

}  // extern "C"
