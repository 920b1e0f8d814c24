#pragma once
// Component images of multi-image flash files and one whole file per chip
// family (K7X, Birch, Cedar) holding every component of the family's update
// sequence with the versions its table entries name. Offsets are the
// simulator's own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zvsim/ilt.h"

namespace zvsim::fixtures {

// RISC firmware whose header names the function kind it is for (word 8,
// big-endian); the first segment still sums to 0.
Bytes risc_firmware(std::uint32_t major, std::uint32_t minor, std::uint32_t subminor, std::uint32_t supported);

// EDC (PHY) firmware: little-endian words but for `supported`, which is
// stored big-endian; the version in bytes 17 to 19.
struct EdcFirmware {
  std::array<std::uint8_t, 3> version{};
  std::uint32_t cookie = 0x5555BBBB;
  std::uint32_t supported = 0x20000008;
  std::size_t size = 256;
  static EdcFirmware of(const std::array<std::uint8_t, 3>& v) {
    EdcFirmware x;
    x.version = v;
    return x;
  }
  Bytes bytes() const;
};

// MPI firmware: an 8-byte preamble, the version in bytes 17 to 19 and a
// big-endian `supported` word at 32.
struct MpiFirmware {
  std::array<std::uint8_t, 3> version{};
  std::uint32_t supported = 0x10000008;
  std::size_t size = 256;
  static MpiFirmware of(const std::array<std::uint8_t, 3>& v) {
    MpiFirmware x;
    x.version = v;
    return x;
  }
  Bytes bytes() const;
};

// MPI configuration parameters: a 32-byte little-endian header whose
// checksum negates the sum of the other words of the first 1280 bytes;
// `tail` fills what follows them.
struct MpiConfig {
  std::array<std::uint8_t, 3> version{};  // major, minor, sub-minor
  std::uint32_t cookie = 0x5555AAAA;
  std::size_t size = 2048;
  std::uint8_t tail = 0xA5;
  std::optional<std::uint32_t> checksum;  // written instead of the right one
  static MpiConfig of(const std::array<std::uint8_t, 3>& v) {
    MpiConfig x;
    x.version = v;
    return x;
  }
  Bytes bytes() const;
};

inline constexpr std::uint32_t kBootloaderSignature = 0x40400002;
inline constexpr std::uint32_t kCRBinitSignature = 0x40400000;
inline constexpr std::uint32_t kPegtuneSignature = 0x40400001;

// A section whose 32-byte header is its last bytes (boot loader, CRBInit,
// PegTune tables); its 32-bit words sum to 0. size is a multiple of 4, 32
// at least.
Bytes trailer_section(std::uint32_t signature, const std::array<std::uint8_t, 3>& version, std::size_t size = 1024);

// Converged-chip firmware: FirmwareHeader (length = size) over a body, the
// checksum word making the 32-bit words sum to 0.
Bytes converged_firmware(const std::array<std::uint8_t, 3>& version, std::size_t size = 4096);

// A ROM chain with an "ZFLT" locator right after its last image, as the
// K7X boot-code components carry it.
Bytes chain_with_locator(const std::vector<RomImage>& images, std::uint32_t flt_address = 0x3F0000);

// An older flash file without an image layout table: erased flash (0xFF)
// with the multi-boot version block ("ZMBV", then major, minor, sub-minor)
// at 0xBFFC0.
struct MultibootFile {
  std::array<std::uint8_t, 3> version{};
  std::string signature = "ZMBV";
  std::size_t size = 0xC0002;  // the block's end
  static MultibootFile of(const std::array<std::uint8_t, 3>& v) {
    MultibootFile x;
    x.version = v;
    return x;
  }
  Bytes bytes() const;
};

// A plain Fibre Channel firmware file: RISC firmware whose text carries the
// chip-code banner "KXC<code>xx Firmware" at `at`.
Bytes fc_firmware_file(const std::string& chip_code, std::size_t at = 0x200, std::size_t size = 4096);

// An FCoE engine firmware file of size bytes: "Firmware" at 16 and the
// engine's name at 82 (signed = false leaves both out), the version word
// (bits 16-23, 8-15, 0-7) little-endian at 8, the rest a counting pattern.
Bytes engine_firmware_file(std::size_t size, std::uint32_t version = 0x030A1F, bool signed_image = true);

// A first-generation iSCSI image file: "ZLVR" at 16, the model number
// (4010, 4022, 4032) little-endian at 20, the version field at 96 whose text
// starts at 97 (no_version: the field all 0xFF). `signature` puts ten '0'
// characters at 22, over the model number's upper half, as the version
// check of a file expects them.
struct FirstGenImage {
  std::uint32_t model = 4022;
  std::string version = "05.00.00.37";
  bool no_version = false;
  bool signature = false;
  std::size_t size = 0x200;
  static FirstGenImage of(std::uint32_t model, const std::string& version) {
    FirstGenImage x;
    x.model = model;
    x.version = version;
    return x;
  }
  Bytes bytes() const;
};

// Ebbard: the converged adapters 0x8000 (NIC) and 0x8001 (FCoE); Dorrit:
// the Fibre Channel adapters whose tables carry version 4 and a family
// firmware version.
enum class ChipFamily { K7X, Birch, Cedar, Ebbard, Dorrit };

// Sizes of a family file's larger parts.
struct FamilyFileOptions {
  std::uint16_t chip_revision = 0x58;  // K7X: 0x54 takes firmware 0x74
  std::size_t firmware_size = 4096;
  std::uint16_t boot_blocks = 2;  // per ROM image
  std::size_t section_size = 1024;
  // Per section, instead of section_size (0: section_size). A K7X section
  // of 0x20000 (boot loader, PegTune) or 0x4000 bytes (CRBInit) has its
  // header where the main library looks for it.
  std::size_t bootloader_size = 0, pegtune_size = 0, crbinit_size = 0;
  // The code type of each boot chain's second (last) image.
  std::uint8_t boot_second_code = kCodeEfi;
  // Where each chain's BIOS image keeps its PCI data structure: by default
  // past the adapter identity the rewriters fill; 0x40 lays it where the
  // identity goes.
  std::uint16_t bios_pcir_at = 0x80;
  // K7X: boot code per PCI function (0x78/0x79 NIC, 0x7E/0x7F FCoE) in
  // place of 0x07, 0x4F and 0x2E, as the converged library writes it;
  // iscsi_function_boot adds the iSCSI functions' 0x7C/0x7D.
  bool function_boot = false;
  bool iscsi_function_boot = false;
  // Faults of one entry, by region type (0: none): a second entry of the
  // type after the first; its component grown to oversize_bytes; its size
  // field running past_end_by bytes beyond the file's end.
  std::uint16_t twice = 0;
  std::uint16_t oversize = 0;
  std::size_t oversize_bytes = 0;
  std::uint16_t past_end = 0;
  std::uint32_t past_end_by = 0x10000;
  // Faults of a whole step, by region type (0: none): its entry left out;
  // its entry for chip revision other_revision_value only; its boot chain's
  // first image saying length 0 in its header (its sum kept), so the
  // adapter's BIOS settings have no image to go into.
  std::uint16_t drop = 0;
  std::uint16_t other_revision = 0;
  std::uint16_t other_revision_value = 0x7E;
  std::uint16_t no_settings_room = 0;
};

// The versions the family files carry.
inline constexpr std::array<std::uint8_t, 3> kFileImageVersion{5, 6, 7};
inline constexpr std::array<std::uint8_t, 3> kFileFirmwareVersion{4, 5, 6};
inline constexpr std::array<std::uint8_t, 3> kFileCrbVersion{1, 2, 3};
inline constexpr std::array<std::uint8_t, 3> kFileBootloaderVersion{2, 3, 4};
inline constexpr std::array<std::uint8_t, 3> kFilePegtuneVersion{3, 4, 5};
inline constexpr std::array<std::uint8_t, 3> kFileRiscVersion{8, 9, 10};
// Boot code: x86 BIOS (its PCI data structure at 0x80, past the adapter
// identity) then EFI (the last image); major in the high byte.
inline constexpr std::uint16_t kFileBiosRevision = 0x0310;
inline constexpr std::uint16_t kFileEfiRevision = 0x0420;

// The versions of the Ebbard file's EDC and MPI firmware and MPI
// configuration, and the Dorrit file's family firmware version (header
// bytes 21-24).
inline constexpr std::array<std::uint8_t, 3> kFileEdcVersion{1, 14, 2};
inline constexpr std::array<std::uint8_t, 3> kFileMpiVersion{5, 3, 22};
inline constexpr std::array<std::uint8_t, 3> kFileMpiCfgVersion{2, 1, 0};
inline constexpr std::array<std::uint8_t, 4> kFileFfv{8, 1, 5, 9};
inline constexpr std::uint16_t kDorritDevice = 0x2071;

// Every component of the family's sequence (no VPD), one default card list
// naming each PCI function of the family, table entries carrying each
// component's version. Ebbard: NIC boot 0x2E, MPI configuration 0x41, EDC
// 0x45, MPI 0x40, FCoE boot 0x07, FCoE firmware 0x01 (card entries 0x8000
// and 0x8001). Dorrit: RISC firmware 0x01, boot chain 0x07 and plain blobs
// for 0x9E, 0xD1, 0xD3, 0xE1 and 0x66.
IltFile family_file(ChipFamily family, const FamilyFileOptions& options = {});

}  // namespace zvsim::fixtures
