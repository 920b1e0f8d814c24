#pragma once
// Binary images for tests (flash contents and the formats inside them),
// built by naming what goes where. Each format has a builder that writes its
// bytes and a reader that gives the parts back, so a test can check that
// writing, reading and writing again gives the same bytes. The byte offsets
// are the simulator's own: nothing here uses the library's declarations.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zvsim::fixtures {

using Bytes = std::vector<std::uint8_t>;

class ImageBuilder {
 public:
  explicit ImageBuilder(std::size_t size, std::uint8_t fill = 0xFF) : bytes_(size, fill) {}

  // Each write must fit the image; a fixture that does not is a broken test.
  ImageBuilder& u8(std::size_t off, std::uint8_t v) { return le(off, v, 1); }
  ImageBuilder& u16le(std::size_t off, std::uint16_t v) { return le(off, v, 2); }
  ImageBuilder& u32le(std::size_t off, std::uint32_t v) { return le(off, v, 4); }
  ImageBuilder& u64le(std::size_t off, std::uint64_t v) { return le(off, v, 8); }
  ImageBuilder& bytes(std::size_t off, std::span<const std::uint8_t> b);
  ImageBuilder& text(std::size_t off, const std::string& s);

  const std::vector<std::uint8_t>& data() const { return bytes_; }
  void write(const std::string& path) const;

 private:
  ImageBuilder& le(std::size_t off, std::uint64_t v, std::size_t width);
  std::vector<std::uint8_t> bytes_;
};

// ---- Flash layout table ---------------------------------------------------

// Attribute bits of a region (byte 2 of its code word).
inline constexpr std::uint8_t kFltReadOnly = 0x01;
inline constexpr std::uint8_t kFltResetAfterWrite = 0x02;
inline constexpr std::uint8_t kFltResetAfterWriteAlt = 0x04;

struct FltRegion {
  std::uint8_t code = 0;
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // last byte; region() sets start + size - 1
  static FltRegion region(std::uint8_t code, std::uint32_t start, std::uint32_t size, std::uint8_t attributes = 0);
  bool operator==(const FltRegion&) const = default;
};

// An 8-byte header (version, length of the entries, checksum, reserved) and
// 16 bytes per region; the checksum makes the 16-bit words of header and
// entries sum to 0.
struct Flt {
  std::uint16_t version = 1;
  std::vector<FltRegion> regions;
  std::optional<std::uint16_t> length;    // written instead of 16 per region
  std::optional<std::uint16_t> checksum;  // written instead of the right one
  Bytes bytes() const;
  // The table at the start of block; nullopt when the header's length does
  // not fit the block or is not a multiple of 16. The checksum is kept only
  // when it is not the right one.
  static std::optional<Flt> parse(std::span<const std::uint8_t> block);
};

// ---- PCI expansion-ROM chain (boot code) -----------------------------------

inline constexpr std::uint8_t kCodeBios = 0;
inline constexpr std::uint8_t kCodeFcode = 1;
inline constexpr std::uint8_t kCodeEfi = 3;

// One image: 0x55 0xAA, its length in 512-byte blocks at 2, an optional
// "SVID" at 0x1c with the ID at 0x20, the offset of the "PCIR" structure at
// 0x18, and a last byte that makes the image's bytes sum to 0.
struct RomImage {
  std::uint8_t code_type = kCodeBios;
  std::uint16_t revision = 0;  // major in the high byte
  std::uint16_t blocks = 1;    // image length in 512-byte units
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::optional<std::uint16_t> svid;
  std::optional<bool> last;  // default: only the chain's last image
  std::uint16_t pcir_offset = 0x40;
  bool pcir = true;  // false: the data structure's signature is not "PCIR"
  static RomImage of(std::uint8_t code_type, std::uint16_t revision, std::uint16_t blocks = 1) {
    RomImage im;
    im.code_type = code_type;
    im.revision = revision;
    im.blocks = blocks;
    return im;
  }
  bool operator==(const RomImage&) const = default;
};

Bytes rom_chain(const std::vector<RomImage>& images);
// The images from the start of chain up to the last-image bit; nullopt when
// an image is malformed or runs past the end.
std::optional<std::vector<RomImage>> parse_rom_chain(std::span<const std::uint8_t> chain);

// ---- RISC firmware -----------------------------------------------------------

// Two segments of big-endian 32-bit words: word 3 is the segment's length in
// words, words 4 to 6 of the first are the version, and each segment's last
// word makes its words sum to 0.
struct RiscFirmware {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t subminor = 0;
  std::uint32_t first_words = 64;
  std::uint32_t second_words = 32;
  static RiscFirmware of(std::uint32_t major, std::uint32_t minor, std::uint32_t subminor,
                         std::uint32_t first_words = 64, std::uint32_t second_words = 32) {
    return {major, minor, subminor, first_words, second_words};
  }
  bool operator==(const RiscFirmware&) const = default;
  Bytes bytes() const;
  static std::optional<RiscFirmware> parse(std::span<const std::uint8_t> image);
};

// ---- Firmware header of the converged chips (flash 0x100000) ---------------

inline constexpr std::uint32_t kFirmwareHeaderSignature = 0x40400003;

struct FirmwareHeader {
  std::uint32_t signature = kFirmwareHeaderSignature;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint16_t subminor = 0;
  std::uint32_t attributes = 0;
  std::uint32_t length = 0;
  std::uint32_t checksum = 0;
  static FirmwareHeader of(std::uint8_t major, std::uint8_t minor, std::uint16_t subminor) {
    FirmwareHeader h;
    h.major = major;
    h.minor = minor;
    h.subminor = subminor;
    return h;
  }
  bool operator==(const FirmwareHeader&) const = default;
  Bytes bytes() const;  // 32 bytes
  static std::optional<FirmwareHeader> parse(std::span<const std::uint8_t> b);
};

// ---- Image status record (regions 0x95 and 0x96) ----------------------------

inline constexpr std::uint32_t kImageStatusSignature = 0xFACEFADE;

struct ImageStatus {
  std::uint8_t mask = 1;  // bit 0: the set may be active
  std::uint16_t gen_num = 0;
  std::uint8_t ver_minor = 0;
  std::uint8_t ver_major = 0;
  std::uint32_t signature = kImageStatusSignature;
  std::optional<std::uint32_t> checksum;  // written instead of the right one
  static ImageStatus of(std::uint8_t mask, std::uint16_t gen_num) {
    ImageStatus s;
    s.mask = mask;
    s.gen_num = gen_num;
    return s;
  }
  bool operator==(const ImageStatus&) const = default;
  Bytes bytes() const;  // 16 bytes; the right checksum makes the words sum to 0
  static std::optional<ImageStatus> parse(std::span<const std::uint8_t> b);
};

// ---- Version bytes inside regions -------------------------------------------

// MPI firmware region (0x40): version at bytes 17 to 19.
Bytes mpi_region(std::uint8_t major, std::uint8_t minor, std::uint8_t sub, std::size_t size = 256);
// EDC firmware region (0x45): the cookie 0x5555BBBB, version at bytes 17 to 19.
Bytes edc_region(std::uint8_t major, std::uint8_t minor, std::uint8_t sub, std::size_t size = 256,
                 std::uint32_t cookie = 0x5555BBBB);
// MPI firmware of the 27xx family (0xD3): big-endian words at 16, 20, 24, 28.
Bytes mpi_fw_region(const std::uint8_t (&version)[4], std::size_t size = 256);
// PEP firmware (0xD1): version at bytes 79, 78, 77, 76.
Bytes pep_fw_region(const std::uint8_t (&version)[4], std::size_t size = 256);

// ---- Firmware-area regions ------------------------------------------------

// Which firmware-area layout a board's regions follow.
enum class FwAreaLayout { fc25xx, ebbard, birch, birch_fc, dorrit };

// The firmware preload table (region 0x13), size bytes: the layout's
// signature at 0, its version bytes (0x18-0x1A on the 25xx, 0x30-0x32 on the
// Ebbard chip, 5-7 on the others), the subsystem IDs where the layout keeps
// them (0x29F8 Birch, 0x10 Dorrit) and the checksum word (4 on the 25xx and
// Ebbard chips, 8 on the others) that makes the region's words sum to 0.
Bytes preload_table(FwAreaLayout layout, const std::array<std::uint8_t, 3>& version, std::uint16_t vendor,
                    std::uint16_t device, std::size_t size);
// The serdes table (region 0x2B) of the 25xx and Ebbard chips: "ZFCS",
// minor at 4, major at 5, the entry count at 8, the sealing checksum at 12.
Bytes serdes_table(const std::array<std::uint8_t, 2>& version, std::uint16_t entries, std::size_t size);
// The FC board configuration with its serdes part (region 0xBA): header
// 0x42434647, serdes version at 5-7, board checksum at 8, subsystem IDs at
// 12 and 14; the serdes part at 0x800 ("ZFCS", count at 0x80A, checksum at
// 0x80C) or, on Dorrit, at 0x1200 (0x27534C55, count at 0x1216, checksum at
// 0x1218); each part's words sum to 0.
Bytes fc_board_config(bool dorrit, const std::array<std::uint8_t, 3>& serdes, std::uint16_t entries,
                      std::uint16_t vendor, std::uint16_t device, std::size_t size);
// The PEP board configuration of the chip-25 boards (region 0xCF), size
// bytes: signature 0x5F4C545F at 0, the version at 7 (major), 6, 5 and 4,
// the subsystem IDs at 12 and 14, and the checksum word at 8 that makes the
// image's words sum to 0.
inline constexpr std::uint32_t kPepBoardCfgSignature = 0x5F4C545F;
Bytes pep_board_config(const std::array<std::uint8_t, 4>& version, std::uint16_t vendor, std::uint16_t device,
                       std::size_t size = 0x20000);

// The flash jump table of the Birch (0x464A5400) and Dorrit (0x504B474E)
// boards: the signature at 0, major, minor and sub-minor at 4 to 6, the
// subsystem IDs at 8 and 10, and the checksum word at 12 that makes the
// image's words sum to 0.
Bytes flash_jump_table(std::uint32_t signature, const std::array<std::uint8_t, 3>& version, std::uint16_t vendor,
                       std::uint16_t device, std::size_t size);

// The FC board configuration of the Dorrit chips in its BB-credit layout
// (region 0xBA, at least 0xEE00 bytes): signature 0x27464243 at 0, the
// serdes version at 5-7, the board part's checksum at 8 (words 0-0x11FF),
// the subsystem IDs at 12 and 14; the serdes part at 0x1200 (0x27534C55,
// the entry count at 0x1216) with its checksum at 0x1208 (words from
// 0x1200 to the end); each part sums to 0. Port n (1-4) keeps its
// BB-credit byte at 818 + 960 (n - 1) (bit 3 recovery enabled, bits 4-7
// BB_SC_N) and its host FEC option as bit 0 of that byte and bit 1 of the
// byte four on.
struct BoardPortSettings {
  bool fec = false;
  bool bbcr_enable = false;
  std::uint8_t bb_scn = 0;
};
inline constexpr std::uint32_t kBbcrBoardSignature = 0x27464243;
Bytes bbcr_board_config(const std::array<BoardPortSettings, 4>& ports, const std::array<std::uint8_t, 3>& serdes,
                        std::uint16_t entries, std::uint16_t vendor, std::uint16_t device, std::size_t size);
// The Dorrit boards' FC board configuration as a firmware-area template
// (".dat", lines ending in CR LF, a comment line with the title): header,
// checksums, subsystem IDs, each port's BB-credit and host FEC bytes and the
// serdes part where the Dorrit builder above lays them, every other byte a
// reserved numeric field.
std::string dorrit_board_template(const std::string& title);

// ---- MPI configuration table (region 0x41) and E-port DCB sections --------

inline constexpr std::uint32_t kMpiTableSignature = 0x5555AAAA;
inline constexpr std::uint32_t kDcbxSignature = 0x58424344;  // "DCBX" as stored

// The bytes of one port's DCB settings, where the installation's MPI
// templates (install/nvramdefs) place them.
struct MpiPortDcb {
  std::uint8_t port_number = 0;  // 4 bytes at the section's start
  // At +8: bit 0 DCBX enable, bits 1-2 pause type, bits 3-7 reserved.
  std::uint8_t dcbx_pause = 0;
  std::uint8_t cos_mask = 0;       // +9: CoS tags in the FCoE FIFO
  std::uint8_t strict_cos = 0;     // +10
  std::uint8_t mode_refresh = 0;   // +11: bit 0 strict mode, bit 1 FCoE refresh, bit 2 NIC refresh
  std::uint8_t bw_percent = 0;     // +12: 7 bits
  bool operator==(const MpiPortDcb&) const = default;
};

// The table: a 32-byte header (signature, header checksum, sizes, port
// offsets, subsystem IDs, version), the byte after it, and sections at
// 0x000, 0x500 and 0xB00 whose words each sum to 0. Bytes past 0x1100 are
// `tail`.
struct MpiTable {
  std::uint32_t signature = kMpiTableSignature;
  std::array<std::uint8_t, 3> version{};  // major, minor, sub-minor
  std::uint16_t subsystem_vendor = 0;
  std::uint16_t subsystem_device = 0;
  std::uint8_t data_byte = 0;  // offset 32
  std::array<MpiPortDcb, 2> ports{MpiPortDcb{0}, MpiPortDcb{1}};
  std::size_t size = 0x2000;
  std::uint8_t tail = 0;
  bool sums = true;  // false: the checksum words read as they were read back
  bool operator==(const MpiTable&) const = default;
  Bytes bytes() const;
  // nullopt when the block is shorter than the three sections; sums is
  // whether every section sums to 0.
  static std::optional<MpiTable> parse(std::span<const std::uint8_t> block);
};

// An E-port region's DCB section (its first 1024 bytes), in the test
// templates' K7X and Birch layouts: the MPI table's header with the DCBX
// signature, then from 32: port number; flags (bit 0 willing, bit 1 DCBX
// enable, bits 2-3 pause type, bit 4 strict mode); the FCoE CoS byte; the
// iSCSI CoS byte (Birch); bit 0 allow FCoE, bit 1 allow NIC to exceed the ETS
// bandwidth; the group 1 bandwidth (K7X); at 38 the eight group bandwidths
// (Birch). Its checksum word at 4 makes the section's words sum to 0.
struct EPortDcb {
  std::uint32_t signature = kDcbxSignature;
  std::array<std::uint8_t, 3> version{};
  std::uint16_t subsystem_vendor = 0;
  std::uint16_t subsystem_device = 0;
  std::uint8_t port_number = 0;
  std::uint8_t flags = 0;
  std::uint8_t fcoe_cos = 0;
  std::uint8_t iscsi_cos = 0;
  std::uint8_t allow = 0;
  std::uint8_t group1_bw = 0;
  std::array<std::uint8_t, 8> groups{};
  std::size_t size = 0x1000;  // the region; bytes past the section are 0
  bool operator==(const EPortDcb&) const = default;
  Bytes bytes() const;
  static std::optional<EPortDcb> parse(std::span<const std::uint8_t> block);
};

// ---- Board configuration (region 0x71) of the K7X, Birch and Cedar boards --

// The K7X image (4096 bytes): magic 0x12345678 at 0x128, identity words at
// 0x17C and 0x194-0x1AC (the subsystem vendor and device IDs in 0x1A0-0x1A3),
// memory type at 0x1F0, MAC table at 0x800, checksum at 0xFFC making the
// image's dwords sum to 0. The Birch/Cedar image (20480 bytes): checksum at
// 0x1C over the image, exclusivity mask at 0x40, MAC table at 0x400, identity
// words at 0x1800-0x181C (the IDs in 0x1810-0x1813). A MAC slot is 8 bytes
// holding the address last octet first.
struct BoardConfig {
  bool k7x = false;
  std::array<std::uint32_t, 8> identity{};
  std::uint32_t memory_type = 1;  // K7X: nonzero DDR3
  bool magic = true;              // K7X
  std::uint8_t exclusivity = 0;   // Birch/Cedar
  std::array<std::array<std::uint8_t, 6>, 16> macs{};  // in ordinary octet order
  std::size_t size = 0;  // the region; 0: the image's size; bytes past the image are 0
  bool operator==(const BoardConfig&) const = default;
  std::size_t image_size() const { return k7x ? 0x1000 : 0x5000; }
  // The identity word that carries the subsystem IDs (0x1A0, 0x1810).
  void ids(std::uint16_t vendor, std::uint16_t device) {
    identity[4] = vendor | static_cast<std::uint32_t>(device) << 16;
  }
  Bytes bytes() const;
  // nullopt when the block is shorter than the image.
  static std::optional<BoardConfig> parse(std::span<const std::uint8_t> block, bool k7x);
  // Whether the block's image carries a valid checksum.
  static bool sealed(std::span<const std::uint8_t> block, bool k7x);
};

// ---- Feature and NIC-partition configuration areas of the converged boards --

// The feature mask (region 0x82): the 2-bit mask in bits 22-23 of the dword
// at 12 (2: both personalities).
struct FeatureMask {
  std::uint8_t mask = 2;
  std::size_t size = 0x1000;
  bool operator==(const FeatureMask&) const = default;
  Bytes bytes() const;
  static std::optional<FeatureMask> parse(std::span<const std::uint8_t> block);
};

inline constexpr std::uint32_t kFeatureCfgSignature = 0x47434647;

// The feature-configuration area (region 0xA6): signature at 0, the
// personality control word at 4 (its low byte the personality), the dword
// at 252 sealing bytes 0-255.
struct FeatureConfigArea {
  std::uint32_t signature = kFeatureCfgSignature;
  std::uint32_t control = 0;
  std::size_t size = 0x10000;
  bool sealed = true;  // parse: whether bytes 0-255 sum to 0
  bool operator==(const FeatureConfigArea&) const = default;
  Bytes bytes() const;
  static std::optional<FeatureConfigArea> parse(std::span<const std::uint8_t> block);
};

inline constexpr std::uint32_t kUserInfoSignature = 0x5A5A5A5A;

// The user-information area (region 0x80): signature at 0, the dword at 4
// sealing bytes 0-31, subsystem vendor and device IDs at 8 and 12, the
// owner's text in the 16 bytes from 16.
struct UserInfoArea {
  std::uint32_t signature = kUserInfoSignature;
  std::uint16_t subsystem_vendor = 0;
  std::uint16_t subsystem_device = 0;
  std::string owner;
  std::size_t size = 0x1000;
  bool sealed = true;
  bool operator==(const UserInfoArea&) const = default;
  Bytes bytes() const;
  static std::optional<UserInfoArea> parse(std::span<const std::uint8_t> block);
};

inline constexpr std::uint32_t kNparSignature = 0xFADEFADE;

// One NIC partition's record of the active (0x93) and default (0x91)
// configuration areas, 12 bytes: signature, port number, configuration bit
// mask, maximum and minimum bandwidth, and a 16-bit checksum that makes the
// 16-bit words from the area's start through the record sum to 0.
struct NparRecord {
  std::uint8_t port = 0;
  std::uint8_t mask = 1;
  std::uint16_t max_bw = 100;
  std::uint16_t min_bw = 0;
  bool operator==(const NparRecord&) const = default;
};
struct NparConfigArea {
  std::vector<NparRecord> records{NparRecord{0}, NparRecord{1}};
  std::size_t size = 0x1000;
  bool sealed = true;
  bool operator==(const NparConfigArea&) const = default;
  Bytes bytes() const;
  // The records up to the first without the signature.
  static std::optional<NparConfigArea> parse(std::span<const std::uint8_t> block);
};

// ---- iSCSI factory defaults and firmware control block of the converged boards --

// The factory defaults record (its first 6176 bytes): signature 0x5555AAAA at
// 0, checksum at 4 making the record's 1544 dwords sum to 0, subsystem vendor
// and device IDs at 0x18 and 0x1A, version bytes at 0x1C-0x1E (third, second,
// first), the two 1536-byte port blocks at 0x20 and 0x620 (each holding a
// primary name at +0x100 and a secondary one at +0x400, 224 bytes). Bytes
// past the record up to the region's size are 0xFF.
inline constexpr std::uint32_t kIscsiDefaultsSignature = 0x5555AAAA;
inline constexpr std::size_t kIscsiDefaultsRecord = 0x1820;
inline constexpr std::size_t kIscsiPortBlock = 0x600;
struct IscsiFactoryDefaults {
  std::uint32_t signature = kIscsiDefaultsSignature;
  std::uint16_t subsystem_vendor = 0;
  std::uint16_t subsystem_device = 0;
  std::array<std::uint8_t, 3> version{1, 2, 3};  // first, second, third
  std::uint8_t fill = 0;  // the port blocks' pattern seed: byte i is fill + i (mod 256) per port
  std::array<std::string, 4> names{};  // port 1 primary, secondary, port 2 primary, secondary
  std::size_t size = kIscsiDefaultsRecord;  // the region (or file) size
  bool sealed = true;
  bool operator==(const IscsiFactoryDefaults&) const = default;
  Bytes bytes() const;
  // The image as a data file of one 32-bit word a line ("W%04X [0-FFFFFFFFh] = %X").
  std::string hex_words() const;
  static std::optional<IscsiFactoryDefaults> parse(std::span<const std::uint8_t> block);
  // The 32-bit word sum of the record (0 when sealed).
  static std::uint32_t sum(std::span<const std::uint8_t> block);
};

// The firmware control block region: port 1's block at 0, port 2's at
// 0x8000, the rest 0xFF.
Bytes iscsi_control_block(std::span<const std::uint8_t> port1, std::span<const std::uint8_t> port2, std::size_t size);

}  // namespace zvsim::fixtures

// The NVRAM, VPD and BIOS NVRAM defaults builders.
#include "zvsim/images_nvram.h"
