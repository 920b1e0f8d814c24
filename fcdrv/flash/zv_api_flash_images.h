#pragma once
// Image formats read for their versions: PCI expansion-ROM chains, two-segment
// RISC firmware, the converged firmware header, image-status records and the
// converged version answer. The exported routines keep their historical
// signatures; whatever holds a length uses the bounded forms in zv::fcdrv.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zv/export.h"
#include "channel/zv_api_channel.h"

inline constexpr std::uint16_t SDM_PCI_ROM_HEADER_SIGNATURE = 0xAA55;
inline constexpr std::uint32_t SDM_PCI_DATA_STRUCT_SIGNATURE = 0x52494350;  // "PCIR"
inline constexpr std::uint8_t SDM_PDS_CT_X86 = 0;
inline constexpr std::uint8_t SDM_PDS_CT_PCI_OPEN_FW = 1;
inline constexpr std::uint8_t SDM_PDS_CT_HP_PA_RISC = 2;
inline constexpr std::uint8_t SDM_PDS_CT_EFI = 3;
inline constexpr std::uint8_t SDM_PDS_ID_LAST_IMAGE = 0x80;
inline constexpr std::size_t ZV_PCI_ROM_IMAGE_UNIT = 512;  // image lengths count these

inline constexpr std::uint32_t ZV_FW_HEADER_SIGNATURE = 0x40400003;
inline constexpr std::uint64_t ZV_FW_HEADER_ADDR = 0x100000;
inline constexpr std::uint32_t ZV_IMAGE_STATUS_SIGNATURE = 0xFACEFADE;
inline constexpr std::uint32_t ZV_EDC_FW_COOKIE = 0x5555BBBB;
// The firmware image of a whole-flash buffer (region 0xff) starts here.
inline constexpr std::size_t ZV_FW_OFFSET_IN_FLASH = 0x80000;

#pragma pack(push, 1)
struct zv_pci_rom_header {
  std::uint16_t signature;
  std::uint8_t reserved[22];
  std::uint16_t pcir_offset;
};

struct zv_pci_data_struct {
  std::uint32_t signature;
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint16_t reserved0;
  std::uint16_t length;
  std::uint8_t revision;
  std::uint8_t class_code[3];
  std::uint16_t image_length;   // 512-byte units
  std::uint16_t code_revision;  // major in the high byte
  std::uint8_t code_type;
  std::uint8_t indicator;
  std::uint16_t reserved1;
};

struct zv_firmware_header {
  std::uint32_t signature;
  std::uint8_t major;
  std::uint8_t minor;
  std::uint16_t subminor;
  std::uint32_t attributes;
  std::uint32_t length;
  std::uint8_t reserved[12];
  std::uint32_t checksum;
};

struct zv_image_status {
  std::uint8_t mask;  // bit 0: the set may be active
  std::uint16_t gen_num;
  std::uint8_t reserved[3];
  std::uint8_t ver_minor;
  std::uint8_t ver_major;
  std::uint32_t checksum;
  std::uint32_t signature;
};

// Converged callback 17: the running versions of the MPI and EDC firmware.
struct zv_cna_region_version {
  std::uint16_t region;
  std::uint16_t sub_region;
  std::uint16_t location;  // 1: running copy
  std::uint16_t version_length;
  std::uint8_t version[8];
  std::uint8_t reserved[8];
};

struct zv_cna_adapter_versions {
  std::uint32_t length;
  std::uint32_t reserved;
  zv_cna_region_version region_version[3];
};

struct zv_cna_adapter_versions_cb {
  static constexpr zv_callback_key callback{zv_channel::cna, ZV_QUERY_ADAPTER_VERSIONS};
  std::uint64_t host_no;
  zv_cna_adapter_versions cna_versions;
  std::uint32_t status;
};
#pragma pack(pop)

static_assert(sizeof(zv_pci_rom_header) == 26 && offsetof(zv_pci_rom_header, pcir_offset) == 24);
static_assert(sizeof(zv_pci_data_struct) == 24);
static_assert(offsetof(zv_pci_data_struct, length) == 10 && offsetof(zv_pci_data_struct, class_code) == 13);
static_assert(offsetof(zv_pci_data_struct, image_length) == 16 && offsetof(zv_pci_data_struct, code_revision) == 18);
static_assert(offsetof(zv_pci_data_struct, code_type) == 20 && offsetof(zv_pci_data_struct, indicator) == 21);
static_assert(sizeof(zv_firmware_header) == 32 && offsetof(zv_firmware_header, checksum) == 28);
static_assert(offsetof(zv_firmware_header, subminor) == 6 && offsetof(zv_firmware_header, length) == 12);
static_assert(sizeof(zv_image_status) == 16 && offsetof(zv_image_status, gen_num) == 1);
static_assert(offsetof(zv_image_status, ver_minor) == 6 && offsetof(zv_image_status, checksum) == 8);
static_assert(offsetof(zv_image_status, signature) == 12);
static_assert(sizeof(zv_cna_region_version) == 24 && offsetof(zv_cna_region_version, version) == 8);
static_assert(sizeof(zv_cna_adapter_versions) == 80 && offsetof(zv_cna_adapter_versions, region_version) == 8);
static_assert(sizeof(zv_cna_adapter_versions_cb) == 92 && offsetof(zv_cna_adapter_versions_cb, status) == 88);

// The longest firmware version text with its zero: three 32-bit numbers of
// at most 11 characters each and two dots.
inline constexpr std::uint32_t ZV_FW_VERSION_TEXT_SIZE = 36;

extern "C" {

// Reverses the size bytes at buf in place.
ZV_EXPORT void zvfcapi_chg_endian(std::uint8_t* buf, std::uint32_t size);

// The first image of code type ctype in the chain at pbuffer, or null. With
// next_image given, an image found that is not the last gets the distance to
// the next one. The caller's buffer must hold the chain: this form has no
// length, so it trusts it; the walk still ends at an image of length 0.
ZV_EXPORT zv_pci_rom_header* zvfcapi_find_image(std::uint8_t* pbuffer, std::uint8_t ctype, std::uint64_t* next_image);

// 0 and the "%2d.%.2d" text of the image of type ctype, or 1 (no image, or a
// text that with its zero does not fit version_size). Trusts the chain as
// zvfcapi_find_image does.
ZV_EXPORT std::uint32_t zvfcapi_get_bootcode_version(std::uint8_t* pbuf, std::uint8_t ctype, char* version,
                                                     std::uint32_t version_size);

// The two-segment firmware image in a buffer of buffer_sz 32-bit words
// (starting 0x80000 bytes in for region 255), or null.
ZV_EXPORT std::uint32_t* zvfcapi_find_24xx_fw(std::uint32_t* popt_rom, std::uint32_t buffer_sz, std::uint32_t region);

// 1 and the firmware's version text, or 0 when no valid image is found.
// pvstr must hold ZV_FW_VERSION_TEXT_SIZE bytes, the longest text there is;
// pret_len, when given, gets the text's length plus 1.
ZV_EXPORT std::uint32_t zvfcapi_get_24xx_fw_version(std::uint32_t* pbuffer, std::uint32_t buffer_sz, char* pvstr,
                                                    std::uint32_t* pret_len, std::uint32_t region);

}  // extern "C"

namespace zv::fcdrv {

// Offset of the image's header in buf, or nullopt; never reads outside buf.
std::optional<std::size_t> find_image(std::span<const std::uint8_t> buf, std::uint8_t ctype,
                                      std::uint64_t* next_image);
// The image's PCI data structure (its signature already checked).
std::optional<zv_pci_data_struct> image_data_struct(std::span<const std::uint8_t> buf, std::size_t image);
std::uint32_t bootcode_version(std::span<const std::uint8_t> buf, std::uint8_t ctype, char* version,
                               std::uint32_t version_size);

// Byte offset of the firmware image in buf, or nullopt.
std::optional<std::size_t> find_24xx_fw(std::span<const std::uint8_t> buf, std::uint32_t region);
// 1 and the text (bounded by version_size; a text that does not fit is not
// written and gives 0), or 0.
std::uint32_t fw_version_text(std::span<const std::uint8_t> buf, std::uint32_t region, char* version,
                              std::size_t version_size, std::uint32_t* ret_len);

// Major, minor and the low byte of the sub-minor when the header's
// signature is right.
bool firmware_header_version(std::span<const std::uint8_t> header, std::uint8_t (&version)[3]);

// One image-status record as read from flash.
struct ImageStatusCheck {
  bool signature_ok = false;
  bool checksum_ok = false;
  bool active = false;  // valid and its mask allows it
  std::uint16_t gen_num = 0;
};
ImageStatusCheck check_image_status(std::span<const std::uint8_t> record);
// The set to use: the valid active one, the primary when both are and its
// generation number is greater, else the current one.
std::uint8_t choose_active_image(const ImageStatusCheck& primary, const ImageStatusCheck& secondary,
                                 std::uint8_t current);

// Copies the running versions of a converged answer (80 bytes) into mpi and
// edc and returns the fcoe_valid bits they earn.
std::uint32_t take_running_versions(std::span<const std::uint8_t> cna_versions, std::uint8_t (&mpi)[8],
                                    std::uint8_t (&edc)[8]);

}  // namespace zv::fcdrv
