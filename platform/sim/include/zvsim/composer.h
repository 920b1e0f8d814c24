#pragma once
// The flash composer: an adapter names the family of its chip and the
// composer lays out that family's flash, with every region the system looks
// up, and fills it with valid contents: the layout table, the boot-code
// chain (BIOS, FCode, EFI), the firmware with its header, the MPI, PEP and
// EDC firmware where the family has them, image-status records that make
// the primary set active, and per function VPD and NVRAM. The versions come
// from the family unless the description pins them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zvsim/images_nvram.h"
#include "zvsim/model_fc.h"

namespace zvsim {

enum class Family : std::uint8_t { fc24xx, fc25xx, fc27xx, fc28xx, converged, nic, iscsi40xx, iscsi_gen2 };

// "24xx", "25xx", "27xx", "28xx", "converged" (also "k7x", "birch",
// "cedar"), "nic", "iscsi40xx", "iscsi_gen2".
bool family_from_name(std::string_view name, Family& out);
std::string_view family_name(Family f);

// What the composed flash holds: major, minor and sub-minor (MPI and PEP
// four bytes).
struct FlashVersions {
  Version4 firmware{};
  Version4 bios{};
  Version4 fcode{};
  Version4 efi{};
  Version4 mpi{};
  Version4 pep{};
  Version4 edc{};
  // The multiboot package the board's VPD names ("RM"), and the maker's
  // free text after it ("VV"), on Fibre Channel and converged boards.
  Version4 multiboot{};
  std::string multiboot_text;
  // The firmware preload table and the serdes table (major, minor, sub).
  Version4 preload{};
  Version4 serdes{};
  // The PEP board configuration of the chip-25 boards (major first).
  Version4 pep_board{};
  bool operator==(const FlashVersions&) const = default;
};

struct FlashProfile {
  Family family = Family::fc25xx;
  FlashVersions versions;
  // "memo": "erased" leaves the flash memo region of the Birch and 27xx
  // layouts erased instead of holding a valid block.
  bool memo_erased = false;
  // "personality_change": the board configuration of a Birch or Cedar board
  // lets its user change the board's personality (exclusivity bit 0x10).
  bool personality_change = false;
  // "omit_regions": region codes left out of the family's layout (a board
  // whose flash lacks them); "vpd_blank": VPD region codes left erased.
  std::vector<std::uint8_t> omit_regions{};
  std::vector<std::uint8_t> vpd_blank{};
  // "extra_regions": [{"code", "start", "size"}] added to the family's
  // layout (a soft-ROM or second firmware region on a board that has one);
  // they hold erased flash.
  struct ExtraRegion {
    std::uint8_t code = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
  };
  std::vector<ExtraRegion> extra_regions{};
  // "image_status": {"primary": ..., "secondary": ...} for the two
  // image-status regions of the dual-image boards, each {"mask", "generation"},
  // "invalid" (a header whose checksum is wrong) or "erased". Unset: the
  // primary set active with generation 2, the secondary marked with 1.
  struct ImageStatusSetting {
    enum class Kind { header, invalid, erased } kind = Kind::header;
    std::uint8_t mask = 1;
    std::uint16_t generation = 0;
  };
  std::optional<ImageStatusSetting> image_status[2]{};
};

// The flash memo block the composer writes: "FMBS", 12 words, version 3, the
// family firmware (the firmware's release) and multiboot versions, built
// 2025-06-15, tool "DASR" 2.2.0.0, updated 2025-06-16 10:20:30.
std::vector<std::uint8_t> composed_memo_block(const FlashVersions& v);

FlashVersions default_versions(Family f);
// The flash size of the family's boards.
std::uint64_t family_flash_size(Family f);

struct FlashLayout;
struct Adapter;
struct PciFunction;

// The layout the family's flash has: where its table sits and its regions.
// nullopt for a family whose flash holds no table (its layout is built into
// the system).
std::optional<FlashLayout> family_layout(Family f, std::uint16_t device_id);
// The layout once the adapter's functions are known: a K7X board whose
// functions report chip revision 0x54 keeps its firmware in 0x74 instead of
// 0x97; the profile's omitted regions are left out.
void settle_layout(Adapter& a);

// The iSCSI boot flag word the composer gives port 0 to 3 in the iSCSI
// parameters region (0x65) of the Gen2 iSCSI and the K7X, Birch and Cedar
// converged chips; the mode in its high byte.
std::uint16_t composed_iscsi_boot_flags(std::size_t port);

// The whole flash of the adapter, from its profile.
std::vector<std::uint8_t> compose_flash(const Adapter& a);

// A function's NVRAM image and the board's VPD as the composer makes them;
// where the flash holds no region for them the driver's memories start so.
std::vector<std::uint8_t> composed_nvram(const PciFunction& f);
// The same on its board: an FCoE port of a converged board with its own MAC
// addresses (K7X, Birch, Cedar) also keeps its ENode MAC at 0x40, the
// board configuration's MAC slot 2 for its even FCoE ports, slot 3 for the
// odd ones.
std::vector<std::uint8_t> composed_nvram(const Adapter& a, const PciFunction& f);
// What every Fibre Channel function's NVRAM holds before its port and node
// names (and boot flag) go in: the defaults an installation's NVRAM
// templates carry too, so a template load gives back the composed image.
fixtures::NvramImage default_nvram_image(std::uint16_t subsystem_vendor, std::uint16_t subsystem_device);
std::vector<std::uint8_t> composed_vpd(const Adapter& a, std::size_t size);
// An iSCSI function's NVRAM (512 bytes on a 0x4010, else 2048): on a board
// of an iSCSI family the chip type text at 0 and, at 8, the board string
// (older chips, with the VPD at 378 on a 0x4010, else 512) or the Gen2
// system-information block; zeros otherwise.
std::vector<std::uint8_t> composed_iscsi_nvram(const Adapter& a, const PciFunction& f);

// Where an iSCSI port's flash control block lies (port_number: its place
// among the adapter's iSCSI functions): on the Gen2 chips in the layout's
// control-block region (0x69, the second port 0x8000 in), on the older chips
// at 0xB0000 and 0xB8000 (0x50000 on a 0x4010); nullopt on a Gen2 board
// whose layout lacks the region.
std::optional<std::uint32_t> iscsi_control_block_at(const Adapter& a, std::uint16_t device_id,
                                                    std::uint32_t port_number);
// The 768-byte control block the composer lays there for a function that
// describes an IPv4 address: that address with its `subnet_mask` and
// `gateway` (a /24 and the subnet's first address), IPv4 on, the described
// iSCSI name (else one made from the model, serial and port) and alias, the
// iSNS server of `isns`, the usual session limits and the block's
// signature; empty for a function without an address.
std::vector<std::uint8_t> composed_iscsi_control_block(const Adapter& a, const PciFunction& f,
                                                       std::uint32_t port_number);

// The region of the adapter's flash that holds a function's NVRAM or VPD,
// when its layout holds one; chips without keep them in the driver. A NIC
// function's VPD is its NIC VPD region (0x2C, 0x2D by the function's
// parity), else the adapter's common VPD (0x81).
struct RegionPlace {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};
std::optional<RegionPlace> nvram_place(const Adapter& a, const PciFunction& f);
std::optional<RegionPlace> vpd_place(const Adapter& a, const PciFunction& f);

}  // namespace zvsim
