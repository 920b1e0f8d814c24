// The flash composer: per family, a layout and the contents of each region,
// made with the same builders tests use to make images.
#include "zvsim/composer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/iscsi_blocks.h"

namespace zvsim {
namespace {

using fixtures::Bytes;

// How much of the older iSCSI boards' NVRAM a VPD read takes.
constexpr std::size_t kOlderIscsiVpdSize = 128;
// Where the older iSCSI chips (but the 0x4010) keep a port's boot settings
// in NVRAM: flags, primary target and LUN, secondary target and LUN.
constexpr std::size_t kOlderBootSettingsAt = 0x81B0;

// Region codes of the layout table.
constexpr std::uint8_t kFw = 0x01;
constexpr std::uint32_t kMbvInFirmware = 0x3FFC0;
constexpr std::uint8_t kBoot = 0x07;
constexpr std::uint8_t kFwExp = 0x12;
constexpr std::uint8_t kFwData = 0x13;
constexpr std::uint8_t kVpd0 = 0x14;
constexpr std::uint8_t kNvram0 = 0x15;
constexpr std::uint8_t kVpd1 = 0x16;
constexpr std::uint8_t kNvram1 = 0x17;
constexpr std::uint8_t kBootExp = 0x11;
constexpr std::uint8_t kGlobalNvram = 0x18;
constexpr std::uint8_t kFeatureKeys = 0x19;
constexpr std::uint8_t kFlt = 0x1c;
constexpr std::uint8_t kNpiv0 = 0x29;
constexpr std::uint8_t kNpiv1 = 0x2a;
constexpr std::uint8_t kSerdes = 0x2b;
constexpr std::uint8_t kNicVpd0 = 0x2c;
constexpr std::uint8_t kNicVpd1 = 0x2d;
constexpr std::uint8_t kNicBoot = 0x2e;
constexpr std::uint8_t kQos2 = 0x3c;
constexpr std::uint8_t kQos3 = 0x3d;
constexpr std::uint8_t kMpiRisc = 0x40;
constexpr std::uint8_t kEdc = 0x45;
constexpr std::uint8_t kNicFw = 0x4a;
constexpr std::uint8_t kIscsiBoot = 0x4f;
constexpr std::uint8_t kIscsiParameters = 0x65;
constexpr std::uint8_t kIscsiDriverUse = 0x6e;
constexpr std::uint8_t kCrbInit = 0x70;
constexpr std::uint8_t kIscsiDdb = 0x6a;   // flash device database: 512 slots of 512 bytes per port
constexpr std::uint8_t kIscsiChap = 0x63;  // CHAP table: 512 entries of 364 bytes per port
constexpr std::uint8_t kBoardConfig = 0x71;  // on the Gen2 iSCSI chips, their board information
constexpr std::uint8_t kBootLoader = 0x72;
constexpr std::uint8_t kPegTune = 0x73;
constexpr std::uint8_t kConvergedFw = 0x97;
constexpr std::uint8_t kK7XFw54 = 0x74;  // the K7X chips of revision 0x54 keep their firmware here
constexpr std::uint8_t kFcoeBoot = 0xa2;
constexpr std::uint8_t kFcoeFw = 0xa4;
constexpr std::uint8_t kConvergedVpd = 0x81;
constexpr std::uint8_t kMinidumpTemplate = 0xa3;
constexpr std::uint8_t kResetSequence = 0xb1;
constexpr std::uint8_t kQos0 = 0x87;
constexpr std::uint8_t kQos1 = 0x88;
constexpr std::uint8_t kImageStatus0 = 0x95;
constexpr std::uint8_t kImageStatus1 = 0x96;
constexpr std::uint8_t kFcoeNvram0 = 0xaa;
constexpr std::uint8_t kFcoeNvram1 = 0xac;
constexpr std::uint8_t kPep = 0xd1;
constexpr std::uint8_t kMpi = 0xd3;
constexpr std::uint8_t kVpd2 = 0xd4;
constexpr std::uint8_t kNvram2 = 0xd5;
constexpr std::uint8_t kVpd3 = 0xd6;
constexpr std::uint8_t kNvram3 = 0xd7;
constexpr std::uint8_t kFru = 0xff;  // the whole flash, in the 25xx table
constexpr std::uint8_t kMemo = 0xdf;
constexpr std::uint8_t kMemoChip24 = 0x89;  // the 16/32 Gb boards of chip type 24
constexpr std::uint8_t kFruThermal = 0x0e;
constexpr std::uint8_t kMpiConfig = 0x41;   // the MPI configuration table of the 0x8001 chip
constexpr std::uint8_t kEPortDcb0 = 0x76;   // the E-port DCB sections of the K7X, Birch and Cedar chips
constexpr std::uint8_t kEPortDcb1 = 0x85;
constexpr std::uint8_t kEPortDcb2 = 0xa7;  // the Birch and Cedar chips' two further sections
constexpr std::uint8_t kEPortDcb3 = 0xa8;
constexpr std::uint8_t kIscsiDefaults = 0x6f;      // iSCSI factory defaults of the K7X, Birch and Cedar chips
constexpr std::uint8_t kIscsiControlBlock = 0x69;  // iSCSI firmware control block, a port block at 0 and 0x8000
constexpr std::uint8_t kFcBoardCfg = 0xba;  // FC board configuration with its serdes part
constexpr std::uint8_t kPepBoardCfg = 0xcf;  // PEP board configuration of the chip-25 boards
constexpr std::uint8_t kJumpBirch = 0xa5;    // flash jump table of the Birch and chip-24 boards
constexpr std::uint8_t kJumpDorrit = 0xce;   // flash jump table of the chip-25 boards
constexpr std::uint8_t kFeatureCfgArea = 0xa6;
constexpr std::uint8_t kUserInfoArea = 0x80;
constexpr std::uint8_t kActiveCfgArea = 0x93;
constexpr std::uint8_t kDefaultCfgArea = 0x91;
constexpr std::uint8_t kFeatureMask = 0x82;
// The second image set of the dual-image boards, the twin of each region
// the set holds, and the backup VPDs.
constexpr std::uint8_t kAltFw = 0x02;
constexpr std::uint8_t kAltBoot = 0x09;
constexpr std::uint8_t kSignature = 0x9e;
constexpr std::uint8_t kAltSignature = 0x9f;
constexpr std::uint8_t kExtMpi = 0xe1;
constexpr std::uint8_t kAltExtMpi = 0xe5;
constexpr std::uint8_t kTrunkingPep = 0x66;
constexpr std::uint8_t kAltTrunkingPep = 0x67;
constexpr std::uint8_t kVpd0Backup = 0x50;
constexpr std::uint8_t kVpd1Backup = 0x52;
constexpr std::uint8_t kVpd2Backup = 0xd8;
constexpr std::uint8_t kVpd3Backup = 0xda;

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kResetAfterWrite = 0x02;

// The converged chips' firmware header sits here whatever the layout.
constexpr std::uint32_t kFwHeaderAt = 0x100000;

FlashLayoutRegion region(std::uint8_t code, std::uint32_t start, std::uint32_t size, std::uint8_t attributes = 0) {
  FlashLayoutRegion r;
  r.code = code;
  r.start = start;
  r.size = size;
  r.attributes = attributes;
  return r;
}

Version4 v(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d = 0) { return {a, b, c, d}; }

// The PEP payload boards' chips.
bool is_chip25(std::uint16_t device) {
  for (int id : {0x2061, 0x2071, 0x2171, 0x2261, 0x2271, 0x2371})
    if (device == id) return true;
  return false;
}
bool is_27xx_chip(std::uint16_t device) { return device == 0x2071 || device == 0x2271 || device == 0x2261; }
bool is_fcoe_nvram_chip(std::uint16_t device) { return device == 0x8031 || device == 0x8044; }
bool is_k7x_chip(std::uint16_t device) { return device >= 0x8020 && device <= 0x8023; }
bool is_birch_chip(std::uint16_t device) { return device >= 0x8030 && device <= 0x8033; }
bool is_cedar_chip(std::uint16_t device) { return device >= 0x8040 && device <= 0x8044; }
bool is_converged_vpd_chip(std::uint16_t device) {
  return device == 0x0101 || device == 0x8021 || device == 0x8031 || device == 0x8044;
}

// The small regions of a family, 0x200 bytes each from `at` in this order.
void small_regions(std::vector<FlashLayoutRegion>& out, std::uint32_t at, std::initializer_list<std::uint8_t> codes) {
  for (std::uint8_t c : codes) {
    out.push_back(region(c, at, 0x200));
    at += 0x200;
  }
}

const FlashLayoutRegion* find(const FlashLayout& l, std::uint8_t code) {
  for (const FlashLayoutRegion& r : l.regions)
    if (r.code == code) return &r;
  return nullptr;
}

// The converged chips' firmware region, whichever code it has.
const FlashLayoutRegion* converged_fw(const FlashLayout& l) {
  const FlashLayoutRegion* r = find(l, kConvergedFw);
  return r != nullptr ? r : find(l, kK7XFw54);
}

void put(Bytes& image, std::uint32_t at, const Bytes& bytes) {
  if (at > image.size() || bytes.size() > image.size() - at) throw std::out_of_range("composed region beyond the flash");
  std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}

// Into a region, cut to its size.
void put_region(Bytes& image, const FlashLayout& l, std::uint8_t code, Bytes bytes) {
  const FlashLayoutRegion* r = find(l, code);
  if (r == nullptr) return;
  if (bytes.size() > r->size) bytes.resize(r->size);
  put(image, r->start, bytes);
}

std::uint16_t revision(const Version4& ver) { return static_cast<std::uint16_t>(ver[0] << 8 | ver[1]); }

Bytes nvram(const PciFunction& f, bool boot_from_san, const std::optional<Mac>& enode = std::nullopt);

// A BIOS image keeps the adapter's identity (hardware type, type code,
// subsystem and device IDs, "MODL" and the model text up to 0x5a) in its
// header, which the boot-code repair rewrites: its PCI data structure lies
// past it, as in the maker's images, and within the 120 header bytes the
// iSCSI library reads of an image.
constexpr std::uint16_t kBiosPcirAt = 0x60;

Bytes boot_chain(const Adapter& a, const FlashVersions& ver) {
  const PciFunction& f = a.functions.front();
  std::vector<fixtures::RomImage> images;
  for (auto [type, version] : {std::pair{fixtures::kCodeBios, ver.bios}, std::pair{fixtures::kCodeFcode, ver.fcode},
                               std::pair{fixtures::kCodeEfi, ver.efi}}) {
    fixtures::RomImage im = fixtures::RomImage::of(type, revision(version), 4);
    im.vendor_id = f.vendor_id;
    im.device_id = f.device_id;
    im.svid = f.sub_vendor_id;
    if (type == fixtures::kCodeBios) im.pcir_offset = kBiosPcirAt;
    images.push_back(im);
  }
  Bytes chain = fixtures::rom_chain(images);
  // The BIOS image, first in the chain, keeps the port's default NVRAM.
  if (a.bios_nvram_defaults && f.fc) fixtures::put_bios_defaults(chain, 0, {0x100, nvram(f, false)});
  return chain;
}

std::string text_of(const Version4& ver, int parts) {
  std::string s;
  for (int i = 0; i < parts; ++i) s += (i ? "." : "") + std::to_string(ver[static_cast<std::size_t>(i)]);
  return s;
}

// The board's vital product data: what a maker's label says.
Bytes vpd(const Adapter& a, std::size_t size) {
  fixtures::VpdImage im;
  im.id = a.model + " " + std::string(family_name(a.profile->family)) + " adapter";
  using K = fixtures::VpdKeyword;
  im.read_only = {K::text("PN", a.model + "-01"), K::text("SN", a.serial), K::text("EC", "A01"),
                  K::text("MN", "1A2B"), K::text("V0", "PCIe Gen3 x8"),
                  K::text("V1", text_of(a.profile->versions.firmware, 3)),
                  K::text("V2", text_of(a.profile->versions.bios, 2))};
  // The converged and Gen2 iSCSI chips' package version, MMmmss: the
  // firmware's; the Fibre Channel boards' multiboot version, with its text
  // where the description gives one.
  const bool fc_board = a.profile->family != Family::nic && a.profile->family != Family::iscsi40xx &&
                        a.profile->family != Family::iscsi_gen2;
  const bool package_rm = a.profile->family == Family::iscsi_gen2 ||
                          (a.flash_layout && converged_fw(*a.flash_layout) != nullptr);
  if (package_rm) {
    const Version4& fw = a.profile->versions.firmware;
    char rm[16];
    std::snprintf(rm, sizeof rm, "%02u%02u%02u", fw[0] % 100u, fw[1] % 100u, fw[2] % 100u);
    im.read_only.push_back(K::text("RM", rm));
  } else if (fc_board) {
    char rm[16];
    const Version4& mb = a.profile->versions.multiboot;
    std::snprintf(rm, sizeof rm, "%u.%02u.%02u", mb[0], mb[1], mb[2]);
    im.read_only.push_back(K::text("RM", rm));
  }
  if (fc_board && !a.profile->versions.multiboot_text.empty())
    im.read_only.push_back(K::text("VV", a.profile->versions.multiboot_text));
  // The K7X and 0x8001 boards also name their firmware, BIOS and FCode
  // versions, which a converged update rewrites.
  const std::uint16_t device = a.functions.empty() ? 0 : a.functions.front().device_id;
  if (a.profile->family == Family::converged && (is_k7x_chip(device) || device == 0x8001)) {
    const FlashVersions& ver = a.profile->versions;
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%02u", ver.firmware[0], ver.firmware[1], ver.firmware[2]);
    im.read_only.push_back(K::text("V3", text));
    std::snprintf(text, sizeof text, "%02u.%02u", ver.bios[0], ver.bios[1]);
    im.read_only.push_back(K::text("V4", text));
    std::snprintf(text, sizeof text, "%02u.%02u", ver.fcode[0], ver.fcode[1]);
    im.read_only.push_back(K::text("V5", text));
  }
  im.read_write = {K::text("YA", "")};
  im.size = size;
  im.fill = 0;
  return im.bytes();
}

Bytes nvram(const PciFunction& f, bool boot_from_san, const std::optional<Mac>& enode) {
  fixtures::NvramImage n = default_nvram_image(f.sub_vendor_id, f.sub_system_id);
  if (boot_from_san) n.host_parameters = 0x0008;
  if (f.fc) {
    n.port_name = f.fc->port.wwpn;
    n.node_name = f.fc->node.wwnn;
  }
  if (enode) n.enode_mac = *enode;
  return n.bytes();
}

// Whether the board's configuration region is composed with its own MAC
// addresses: the converged boards of the K7X, Birch and Cedar chips.
bool converged_board(const Adapter& a) {
  if (!a.profile || a.profile->family != Family::converged || a.functions.empty()) return false;
  const std::uint16_t d = a.functions.front().device_id;
  return is_k7x_chip(d) || is_birch_chip(d) || is_cedar_chip(d);
}

// Such a board's sixteen MAC addresses: the serial's sum in the middle
// octets, the slot last.
std::array<Mac, 16> board_macs(const Adapter& a) {
  unsigned serial = 0;
  for (char ch : a.serial) serial = serial * 31 + static_cast<unsigned char>(ch);
  std::array<Mac, 16> macs{};
  for (std::size_t slot = 0; slot < macs.size(); ++slot)
    macs[slot] = {0x00, 0x0E, 0x1E, static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(serial),
                  static_cast<std::uint8_t>(slot)};
  return macs;
}

// The ENode MAC an FCoE port of such a board keeps in its NVRAM, where
// manufacturing puts it from the board configuration: MAC slot 2 for the
// board's even FCoE ports (first, third), slot 3 for the odd ones.
std::optional<Mac> enode_mac(const Adapter& a, const PciFunction& f) {
  if (!f.fc || !converged_board(a)) return std::nullopt;
  std::size_t index = 0;
  for (const PciFunction& g : a.functions) {
    if (g.address.function == f.address.function) return board_macs(a)[2 + (index & 1)];
    if (g.fc) ++index;
  }
  return std::nullopt;
}

// The region codes of a function's NVRAM and VPD, as the chip's driver
// places them by PCI function number.
std::pair<std::uint8_t, std::uint8_t> nvram_vpd_codes(std::uint16_t device, std::uint8_t fn) {
  const bool odd = (fn & 1) != 0;
  if (is_27xx_chip(device)) {
    static constexpr std::uint8_t kNv[] = {kNvram0, kNvram1, kNvram2, kNvram3};
    static constexpr std::uint8_t kVp[] = {kVpd0, kVpd1, kVpd2, kVpd3};
    return {kNv[fn & 3], kVp[fn & 3]};
  }
  const std::uint8_t vpd_code = is_converged_vpd_chip(device) ? kConvergedVpd : odd ? kVpd1 : kVpd0;
  if (is_fcoe_nvram_chip(device)) return {odd ? kFcoeNvram1 : kFcoeNvram0, vpd_code};
  return {odd ? kNvram1 : kNvram0, vpd_code};
}

// The older iSCSI boards' VPD, read from NVRAM 128 bytes at a time: the
// label's keywords that fit.
// The older iSCSI boards' VPD block (128 bytes): a VPD whose identifier
// and keyword values have fixed lengths, so its fields also stand at the
// fixed places the firmware's readers take them from: the product
// description (42 bytes from 3), part number "PN" (7 from 51), EC level
// (6 from 61), manufacture ID "MN" (7 from 70), FRU number "FN" (7 from 80),
// CCIN "CC" (4 from 90) and brand "BR" (2 from 97); then the serial number
// and the checksum. Each value is its text cut or padded with blanks.
Bytes older_iscsi_vpd(const Adapter& a) {
  auto fixed = [](const std::string& text, std::size_t width) {
    std::string v = text.substr(0, width);
    v.resize(width, ' ');
    return v;
  };
  std::string digits = a.model;
  digits.erase(0, std::min(digits.find_first_of("0123456789"), digits.size()));
  digits = digits.substr(0, 4);
  fixtures::VpdImage im;
  using K = fixtures::VpdKeyword;
  im.id = fixed(a.model + " iSCSI adapter, fw " + text_of(a.profile->versions.firmware, 3), 42);
  im.read_only = {K::text("PN", fixed(digits + "-01", 7)), K::text("EC", fixed("A01", 6)),
                  K::text("MN", fixed("1A2B", 7)),         K::text("FN", fixed("FRU" + digits, 7)),
                  K::text("CC", fixed(digits, 4)),         K::text("BR", fixed("ZV", 2)),
                  K::text("SN", a.serial.substr(0, 10))};
  im.size = kOlderIscsiVpdSize;
  // The checksum's keyword takes what is left before the end tag: the
  // serial number's value starts at 102.
  im.rv_length = static_cast<std::uint8_t>(kOlderIscsiVpdSize - 102 - std::min<std::size_t>(a.serial.size(), 10) - 4);
  return im.bytes();
}

// The Gen2 iSCSI board's name: the maker's PCIe prefix and the family code
// (0x8022: "DUV8242", 0x8032: "DUV8342", 0x8042: "DUV8442").
std::string gen2_board_name(std::uint16_t device) {
  char name[16];
  std::snprintf(name, sizeof name, "DUV8%x42", (device >> 4) & 0xFu);
  return name;
}

// The Gen2 board information (Gen3 chips: the larger block), with the board
// name where the chip-property call reads it.
Bytes gen2_board_info(std::uint16_t device, std::size_t size) {
  Bytes b(size, 0);
  const std::size_t at = device == 0x8022 ? 392 : 6168;
  const std::string name = gen2_board_name(device);
  if (at + name.size() <= b.size()) std::copy(name.begin(), name.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

std::optional<RegionPlace> place(const Adapter& a, std::uint8_t code) {
  if (!a.flash_layout) return std::nullopt;
  const FlashLayoutRegion* r = find(*a.flash_layout, code);
  if (r == nullptr || r->size == 0) return std::nullopt;
  return RegionPlace{r->start, r->size};
}

}  // namespace

bool family_from_name(std::string_view name, Family& out) {
  static const std::pair<std::string_view, Family> kNames[] = {
      {"24xx", Family::fc24xx},        {"25xx", Family::fc25xx},       {"27xx", Family::fc27xx},
      {"28xx", Family::fc28xx},        {"converged", Family::converged}, {"k7x", Family::converged},
      {"birch", Family::converged},    {"cedar", Family::converged},   {"nic", Family::nic},
      {"iscsi40xx", Family::iscsi40xx}, {"iscsi_gen2", Family::iscsi_gen2}};
  for (const auto& [n, f] : kNames)
    if (n == name) {
      out = f;
      return true;
    }
  return false;
}

std::string_view family_name(Family f) {
  switch (f) {
    case Family::fc24xx: return "24xx";
    case Family::fc25xx: return "25xx";
    case Family::fc27xx: return "27xx";
    case Family::fc28xx: return "28xx";
    case Family::converged: return "converged";
    case Family::nic: return "nic";
    case Family::iscsi40xx: return "iscsi40xx";
    case Family::iscsi_gen2: return "iscsi_gen2";
  }
  return "unknown";
}

FlashVersions default_versions(Family f) {
  FlashVersions ver;
  ver.bios = v(3, 64, 0);
  ver.fcode = v(4, 12, 0);
  ver.efi = v(7, 30, 0);
  // The 25xx preload table shares its place with the firmware header the
  // composer lays at 0x100000: it is composed there only when described.
  if (f != Family::fc25xx) ver.preload = v(2, 1, 5);
  ver.serdes = v(1, 9, 0);
  switch (f) {
    case Family::fc24xx: ver.firmware = v(5, 6, 5); break;
    case Family::fc25xx: ver.firmware = v(8, 7, 0); break;
    case Family::fc27xx:
      ver.firmware = v(9, 10, 1), ver.mpi = v(3, 4, 5, 6), ver.pep = v(1, 2, 3, 4), ver.pep_board = v(1, 2, 3, 4);
      break;
    case Family::fc28xx:
      ver.firmware = v(9, 12, 0), ver.mpi = v(3, 6, 1, 0), ver.pep = v(1, 3, 0, 0), ver.pep_board = v(1, 3, 0, 0);
      break;
    case Family::converged: ver.firmware = v(8, 5, 2); ver.mpi = v(5, 3, 22); ver.edc = v(1, 14, 2); break;
    case Family::nic: ver.firmware = v(5, 4, 66); break;
    case Family::iscsi40xx: ver.firmware = v(3, 0, 2); break;
    case Family::iscsi_gen2: ver.firmware = v(4, 12, 1); break;
  }
  return ver;
}

std::uint64_t family_flash_size(Family f) {
  switch (f) {
    case Family::fc24xx: return 0x100000;
    case Family::fc25xx: return 0x200000;
    case Family::iscsi_gen2: return 0x800000;
    default: return 0x400000;
  }
}

std::optional<FlashLayout> family_layout(Family f, std::uint16_t device_id) {
  FlashLayout l;
  std::vector<FlashLayoutRegion>& r = l.regions;
  switch (f) {
    case Family::fc24xx:
      // Its layout is built into the system; the flash holds no table.
      return std::nullopt;
    case Family::fc25xx:
      // The table repeats the built-in one, in which the whole flash comes first.
      l.at = 0x141000;
      r = {region(kFru, 0, 0x200000),          region(kBoot, 0, 0x40000),        region(kBootExp, 0, 0x40000),
           region(kFw, 0x80000, 0x40000),      region(kFwExp, 0xc0000, 0x20000), region(kFruThermal, 0xe0000, 0x400),
           region(kQos0, 0xf0000, 0x8000),     region(kQos1, 0xf8000, 0x8000),   region(kFwData, 0x100000, 0x10000),
           region(kVpd0, 0x120000, 0x200),     region(kNvram0, 0x120200, 0x200), region(kVpd1, 0x120400, 0x200),
           region(kNvram1, 0x120600, 0x200),   region(kFeatureKeys, 0x130000, 0x10000),
           region(kGlobalNvram, 0x150000, 0x10000),
           region(kFlt, 0x141000, 0x1000, kReadOnly), region(kSerdes, 0x148000, 0x8000),
           region(kNpiv0, 0x170000, 0x4000),   region(kNpiv1, 0x174000, 0x4000)};
      return l;
    case Family::fc27xx:
    case Family::fc28xx:
      l.at = 0x3f1000;
      r = {region(kBoot, 0, 0x40000), region(kFw, 0x80000, 0x80000, kResetAfterWrite)};
      small_regions(r, 0x120000, {kVpd0, kNvram0, kVpd1, kNvram1, kVpd2, kNvram2, kVpd3, kNvram3});
      r.insert(r.end(), {region(kMpi, 0x200000, 0x10000), region(kPep, 0x210000, 0x10000),
                         region(kImageStatus0, 0x220000, 0x1000), region(kImageStatus1, 0x221000, 0x1000),
                         region(kQos0, 0x230000, 0x8000), region(kQos1, 0x238000, 0x8000),
                         region(kQos2, 0x240000, 0x8000), region(kQos3, 0x248000, 0x8000),
                         region(device_id == 0x2031 || device_id == 0x2831 ? kMemoChip24 : kMemo, 0x222000, 0x1000),
                         region(kFwData, 0x260000, 0x40000),
                         region(kFcBoardCfg, 0x2a0000, device_id == 0x2031 || device_id == 0x2831 ? 0x3000 : 0x20000),
                         region(kFlt, 0x3f1000, 0x1000, kReadOnly)});
      if (is_chip25(device_id)) {
        r.push_back(region(kPepBoardCfg, 0x2c0000, 0x20000));
        r.insert(r.end(), {region(kAltBoot, 0x40000, 0x40000), region(kAltFw, 0x300000, 0x80000, kResetAfterWrite),
                           region(kSignature, 0x223000, 0x1000), region(kAltSignature, 0x224000, 0x1000),
                           region(kExtMpi, 0x140000, 0x10000), region(kAltExtMpi, 0x150000, 0x10000),
                           region(kTrunkingPep, 0x160000, 0x10000), region(kAltTrunkingPep, 0x170000, 0x10000)});
        small_regions(r, 0x121000, {kVpd0Backup, kVpd1Backup, kVpd2Backup, kVpd3Backup});
      }
      if (is_chip25(device_id)) r.push_back(region(kJumpDorrit, 0x2e0000, 0x10000));
      if (device_id == 0x2031 || device_id == 0x2831) r.push_back(region(kJumpBirch, 0x2e0000, 0x10000));
      return l;
    case Family::converged: {
      l.at = device_id == 0x8001 ? 0x361000 : 0x3f1000;
      r = {region(kBoot, 0, 0x40000), region(kFw, 0x80000, 0x80000, kResetAfterWrite)};
      // The Birch and Cedar FCoE functions keep the FC VPDs beside their own
      // NVRAMs: their whole-flash updates refresh all three VPDs.
      if (is_fcoe_nvram_chip(device_id) && (is_birch_chip(device_id) || is_cedar_chip(device_id)))
        small_regions(r, 0x120000, {kFcoeNvram0, kFcoeNvram1, kVpd0, kVpd1});
      else if (is_fcoe_nvram_chip(device_id))
        small_regions(r, 0x120000, {kFcoeNvram0, kFcoeNvram1});
      else
        small_regions(r, 0x120000, {kVpd0, kNvram0, kVpd1, kNvram1});
      r.insert(r.end(), {region(kMpiRisc, 0x200000, 0x10000), region(kEdc, 0x210000, 0x10000),
                         region(kNicBoot, 0x220000, 0x40000), region(kConvergedVpd, 0x260000, 0x400),
                         region(kQos0, 0x270000, 0x8000), region(kQos1, 0x278000, 0x8000),
                         region(kFlt, static_cast<std::uint32_t>(l.at), 0x1000, kReadOnly)});
      // The NIC side of the K7X, Birch and Cedar chips, in the flash's free
      // middle: what their multi-region files write and what the
      // flash-update library reads versions, board configuration and boot
      // settings from. The firmware is in 0x97 on every chip, as on the K7X
      // chips of the later revisions.
      // The 0x8001 chip's MPI configuration table and the VPDs of its NIC
      // functions beside the Fibre Channel ones.
      if (device_id == 0x8001)
        r.insert(r.end(), {region(kMpiConfig, 0x2f0000, 0x2000), region(kNicVpd0, 0x2f2000, 0x200),
                           region(kNicVpd1, 0x2f2200, 0x200)});
      // The firmware-area tables: the preload and serdes tables of the 0x8001
      // chip, the preload table and FC board configuration of the Birch chips.
      if (device_id == 0x8001)
        r.insert(r.end(), {region(kFwData, 0x300000, 0x40000), region(kSerdes, 0x340000, 0x8000)});
      if (is_birch_chip(device_id))
        r.insert(r.end(), {region(kFwData, 0x300000, 0x40000), region(kFcBoardCfg, 0x340000, 0x3000),
                           region(kJumpBirch, 0x1c0000, 0x10000)});
      if (is_k7x_chip(device_id) || is_birch_chip(device_id) || is_cedar_chip(device_id)) {
        // One 1024-byte DCB section a region; the K7X chips keep two.
        r.insert(r.end(), {region(kEPortDcb0, 0x2f2000, 0x400), region(kEPortDcb1, 0x2f3000, 0x400)});
        if (!is_k7x_chip(device_id))
          r.insert(r.end(), {region(kEPortDcb2, 0x2f4000, 0x400), region(kEPortDcb3, 0x2f5000, 0x400)});
        r.insert(r.end(), {region(kIscsiDefaults, 0x2e6000, 0x2000), region(kIscsiControlBlock, 0x2e8000, 0x9000)});
        // The manufacturing configuration areas: feature configuration, user
        // information, active and default NIC-partition configurations.
        r.insert(r.end(), {region(kFeatureCfgArea, 0x350000, 0x10000), region(kUserInfoArea, 0x360000, 0x1000),
                           region(kActiveCfgArea, 0x361000, 0x1000), region(kDefaultCfgArea, 0x362000, 0x1000)});
        r.insert(r.end(), {region(kIscsiBoot, 0x280000, 0x20000), region(kConvergedFw, 0x2c0000, 0x10000),
                           region(kIscsiParameters, 0x2e0000, 0x1000)});
        // The board configuration holds the K7X chips' 4 KiB image, the later
        // chips' 20 KiB one.
        r.push_back(is_k7x_chip(device_id) ? region(kBoardConfig, 0x2e1000, 0x1000)
                                           : region(kBoardConfig, 0x364000, 0x5000));
        // The K7X chips' iSCSI driver-use area.
        if (is_k7x_chip(device_id)) r.push_back(region(kIscsiDriverUse, 0x2e4000, 0x1000));
        // The K7X chips' sections have their full sizes (their header sits
        // at the section's end); the later chips' are 4 KiB.
        if (is_k7x_chip(device_id)) {
          r.insert(r.end(), {region(kCrbInit, 0x300000, 0x4000), region(kBootLoader, 0x320000, 0x20000),
                             region(kPegTune, 0x340000, 0x20000)});
          // The boot code of each PCI function (0x78 to 0x7F), which the
          // converged library's update writes, in the free space below the
          // small regions' neighbours.
          for (std::uint8_t f = 0; f < 8; ++f)
            r.push_back(region(static_cast<std::uint8_t>(0x78 + f), 0x140000 + f * 0x10000u, 0x10000));
        }
        else
          r.insert(r.end(), {region(kCrbInit, 0x2d1000, 0x1000), region(kBootLoader, 0x2d2000, 0x1000),
                             region(kPegTune, 0x2d3000, 0x1000)});
        if (!is_k7x_chip(device_id)) r.push_back(region(kFcoeBoot, 0x2a0000, 0x20000));
        // Room for a whole FCoE firmware file, in the flash's free end.
        if (is_birch_chip(device_id)) r.push_back(region(kFcoeFw, 0x370000, 0x80000));
        if (is_birch_chip(device_id)) r.push_back(region(kMemo, 0x2e2000, 0x1000));
        if (is_birch_chip(device_id)) r.push_back(region(kFeatureMask, 0x363000, 0x1000));
        if (is_birch_chip(device_id) || is_cedar_chip(device_id))
          r.insert(r.end(), {region(kMinidumpTemplate, 0x2d8000, 0x4000), region(kResetSequence, 0x2dc000, 0x4000)});
      }
      return l;
    }
    case Family::nic:
      l.at = 0x3f1000;
      r = {region(kNicBoot, 0, 0x40000), region(kNicFw, 0x80000, 0x80000, kResetAfterWrite),
           region(kNicVpd0, 0x120000, 0x400), region(kNicVpd1, 0x120400, 0x400),
           region(kFlt, 0x3f1000, 0x1000, kReadOnly)};
      return l;
    case Family::iscsi40xx:
    case Family::iscsi_gen2:
      l.at = 0x3f1000;
      r = {region(kIscsiBoot, 0, 0x40000), region(kFw, 0x80000, 0x80000, kResetAfterWrite)};
      small_regions(r, 0x120000, {kVpd0, kNvram0, kVpd1, kNvram1});
      if (f == Family::iscsi_gen2) {
        r.insert(r.end(), {region(kIscsiParameters, 0x140000, 0x1000), region(kConvergedVpd, 0x150000, 0x400),
                           region(kBoardConfig, 0x160000, 0x2000), region(kIscsiControlBlock, 0x170000, 0x10000),
                           region(kIscsiDdb, 0x180000, 2 * 512 * 512), region(kIscsiChap, 0x200000, 2 * 512 * 364)});
        // Each port's stored DCBX configuration: two on the K7X chip, four
        // on the later ones.
        r.insert(r.end(), {region(kEPortDcb0, 0x2f2000, 0x400), region(kEPortDcb1, 0x2f3000, 0x400)});
        if (device_id == 0x8032 || device_id == 0x8042)
          r.insert(r.end(), {region(kEPortDcb2, 0x2f4000, 0x400), region(kEPortDcb3, 0x2f5000, 0x400)});
      }
      r.push_back(region(kFlt, 0x3f1000, 0x1000, kReadOnly));
      return l;
  }
  return std::nullopt;
}

// A converged board's configuration: its subsystem IDs in the identity
// words, a DDR3 board, sixteen MAC addresses of its own (the serial's sum in
// the middle octets, the slot last). A region shorter than the image stays 0.
Bytes composed_board_config(const Adapter& a, std::size_t size) {
  const PciFunction& f = a.functions.front();
  fixtures::BoardConfig c;
  c.k7x = is_k7x_chip(f.device_id);
  if (size < c.image_size()) return Bytes(size, 0);
  c.size = size;
  for (std::size_t i = 0; i < c.identity.size(); ++i) c.identity[i] = 0x01000000u * static_cast<std::uint32_t>(i + 1);
  c.ids(f.sub_vendor_id, f.sub_system_id);
  if (!c.k7x && a.profile && a.profile->personality_change) c.exclusivity = 0x10;
  c.macs = board_macs(a);
  return c.bytes();
}

namespace {

// A Gen2 iSCSI port's stored DCBX configuration: DCBX on with per-priority
// pause, willing; FCoE on class 3 in priority group 1 and iSCSI on class 4
// in group 2, groups 0 to 2 sharing the bandwidth 40/30/30. The K7X chip
// keeps the willing and borrowing flags at 78 and the storage share at 86;
// the later ones their flags at 338, the group shares at 344 and the class
// groups from 372; the Cedar chip its IEEE settings after them (PFC on
// priorities 3 and 4, their traffic classes 1 and 2).
Bytes iscsi_dcbx_config(std::uint16_t device, std::size_t size) {
  Bytes b(size, 0);
  if (size < 514) return b;
  auto table = [&](std::size_t base, unsigned i, std::uint8_t v) { b[base + (i & ~3u) + (3 - (i & 3u))] = v; };
  b[32] = 0x10 | 2 << 5;
  if (device == 0x8022) {
    b[78] = 0x01 | 0x04;
    b[86] = 30;
    return b;
  }
  b[338] = 0x01 | 0x02 | 3 << 4;
  const std::uint8_t shares[8] = {40, 30, 30, 0, 0, 0, 0, 0};
  for (unsigned g = 0; g < 8; ++g) table(344, g, shares[g]);
  b[372] = 0x01;  // class 3 (low nibble) in group 1
  b[379] = 0x20;  // class 4 (high nibble) in group 2
  if (device != 0x8042) return b;
  const std::uint8_t cee[4] = {0x08, 0x18, 2, 0x10};  // FCoE, PFC, PFC classes, iSCSI
  std::copy(cee, cee + 4, b.begin() + 380);
  b[389] = 0x20;  // priority 4 (high nibble) in traffic class 2
  b[390] = 0x01;  // priority 3 (low nibble) in traffic class 1
  for (unsigned t = 0; t < 3; ++t) {
    table(392, t, shares[t]);
    table(400, t, 2);  // enhanced transmission selection
  }
  b[408] = 0x08;
  b[409] = 0x18;
  b[412] = 0x01 | 0x02 | 0x08;
  b[512] = 2;
  b[513] = 0x10;
  return b;
}

}  // namespace

void settle_layout(Adapter& a) {
  if (!a.profile || !a.flash_layout) return;
  std::vector<FlashLayoutRegion>& r = a.flash_layout->regions;
  const bool k7x = std::any_of(a.functions.begin(), a.functions.end(),
                               [](const PciFunction& f) { return is_k7x_chip(f.device_id); });
  const bool rev54 = std::any_of(a.functions.begin(), a.functions.end(),
                                 [](const PciFunction& f) { return f.fc && f.fc->chip.chip_revision == 0x54; });
  if (k7x && rev54)
    for (FlashLayoutRegion& x : r)
      if (x.code == kConvergedFw) x.code = kK7XFw54;
  const std::vector<std::uint8_t>& omit = a.profile->omit_regions;
  r.erase(std::remove_if(r.begin(), r.end(),
                         [&](const FlashLayoutRegion& x) {
                           return std::find(omit.begin(), omit.end(), x.code) != omit.end();
                         }),
          r.end());
  for (const FlashProfile::ExtraRegion& x : a.profile->extra_regions) {
    if (std::uint64_t{x.start} + x.size > a.flash_size)
      throw std::logic_error("adapter " + a.serial + ": an extra region passes the flash's end");
    r.push_back(region(x.code, x.start, x.size));
  }
}

std::vector<std::uint8_t> compose_flash(const Adapter& a) {
  if (!a.profile) throw std::logic_error("adapter " + a.serial + " has no flash profile");
  const FlashVersions& ver = a.profile->versions;
  const Family fam = a.profile->family;
  Bytes image(static_cast<std::size_t>(a.flash_size), 0xFF);
  // 24xx: the built-in layout's boot code and firmware places.
  FlashLayout l = a.flash_layout.value_or(FlashLayout{0, {region(kBoot, 0, 0x40000), region(kFw, 0x80000, 0x80000)}});

  const Bytes boot = boot_chain(a, ver);
  for (std::uint8_t code : {kBoot, kNicBoot, kIscsiBoot, kAltBoot}) put_region(image, l, code, boot);
  const Bytes fw = fixtures::RiscFirmware::of(ver.firmware[0], ver.firmware[1], ver.firmware[2]).bytes();
  put_region(image, l, kFw, fw);
  put_region(image, l, kAltFw, fw);
  put_region(image, l, kNicFw, fw);
  // The 24xx and 25xx boards name their multi-boot package in the last 64
  // bytes of the firmware's first 256 KiB.
  if (const FlashLayoutRegion* r = find(l, kFw);
      r != nullptr && (fam == Family::fc24xx || fam == Family::fc25xx) && r->size >= kMbvInFirmware + 64) {
    Bytes block(64, 0);
    std::copy_n("ZMBV", 4, block.begin());
    block[4] = ver.multiboot[0];
    block[5] = ver.multiboot[1];
    block[6] = ver.multiboot[2];
    put(image, r->start + kMbvInFirmware, block);
  }
  if (a.flash_size > kFwHeaderAt + 32)
    put(image, kFwHeaderAt, fixtures::FirmwareHeader::of(ver.firmware[0], ver.firmware[1], ver.firmware[2]).bytes());
  const std::uint8_t mpi4[4] = {ver.mpi[0], ver.mpi[1], ver.mpi[2], ver.mpi[3]};
  const std::uint8_t pep4[4] = {ver.pep[0], ver.pep[1], ver.pep[2], ver.pep[3]};
  put_region(image, l, kMpi, fixtures::mpi_fw_region(mpi4));
  put_region(image, l, kPep, fixtures::pep_fw_region(pep4));
  // Both image sets hold the same release: the extended MPI firmware in the
  // MPI firmware's form, the trunking PEP firmware in the PEP firmware's,
  // a signature block naming the firmware.
  for (std::uint8_t code : {kExtMpi, kAltExtMpi}) put_region(image, l, code, fixtures::mpi_fw_region(mpi4));
  for (std::uint8_t code : {kTrunkingPep, kAltTrunkingPep}) put_region(image, l, code, fixtures::pep_fw_region(pep4));
  for (std::uint8_t code : {kSignature, kAltSignature}) {
    Bytes signature(256, 0);
    std::copy_n("ZVSG", 4, signature.begin());
    std::copy(ver.firmware.begin(), ver.firmware.end(), signature.begin() + 4);
    put_region(image, l, code, signature);
  }
  put_region(image, l, kMpiRisc, fixtures::mpi_region(ver.mpi[0], ver.mpi[1], ver.mpi[2]));
  put_region(image, l, kEdc, fixtures::edc_region(ver.edc[0], ver.edc[1], ver.edc[2]));
  // The converged chips' DCB settings: DCBX on, per-priority pause, the FCoE
  // traffic on CoS 3 with half the bandwidth.
  {
    const PciFunction& f = a.functions.front();
    fixtures::MpiTable t;
    t.version = {ver.mpi[0], ver.mpi[1], ver.mpi[2]};
    t.subsystem_vendor = f.sub_vendor_id;
    t.subsystem_device = f.sub_system_id;
    t.data_byte = 1;
    for (fixtures::MpiPortDcb& d : t.ports) {
      d.dcbx_pause = 0x01 | 2 << 1;
      d.cos_mask = 0x08;
      d.mode_refresh = 0x02;
      d.bw_percent = 50;
    }
    if (const FlashLayoutRegion* r = find(l, kMpiConfig)) {
      t.size = r->size;
      put(image, r->start, t.bytes());
    }
    const std::uint8_t eports[] = {kEPortDcb0, kEPortDcb1, kEPortDcb2, kEPortDcb3};
    for (std::uint8_t n = 0; n < 4; ++n) {
      const FlashLayoutRegion* r = find(l, eports[n]);
      if (r == nullptr) continue;
      // The iSCSI chips keep their DCBX configuration in a layout of their own.
      if (fam == Family::iscsi_gen2) {
        put(image, r->start, iscsi_dcbx_config(f.device_id, r->size));
        continue;
      }
      fixtures::EPortDcb e;
      e.version = t.version;
      e.subsystem_vendor = f.sub_vendor_id;
      e.subsystem_device = f.sub_system_id;
      e.port_number = n;
      e.flags = 0x01 | 0x02 | 2 << 2;
      e.fcoe_cos = 3;
      e.iscsi_cos = 4;
      e.allow = 0x01;
      e.group1_bw = 60;
      e.groups = {10, 60, 30, 0, 0, 0, 0, 0};
      e.size = r->size;
      put(image, r->start, e.bytes());
    }
  }
  // The firmware-area tables, valid for the board's chip.
  {
    const PciFunction& f = a.functions.front();
    const std::uint16_t dev = f.device_id;
    const bool chip24 = dev == 0x2031 || dev == 0x2831;
    const fixtures::FwAreaLayout layout = fam == Family::fc25xx      ? fixtures::FwAreaLayout::fc25xx
                                          : dev == 0x8001            ? fixtures::FwAreaLayout::ebbard
                                          : fam == Family::converged ? fixtures::FwAreaLayout::birch
                                          : chip24                   ? fixtures::FwAreaLayout::birch_fc
                                                                     : fixtures::FwAreaLayout::dorrit;
    const std::array<std::uint8_t, 3> preload{ver.preload[0], ver.preload[1], ver.preload[2]};
    const std::array<std::uint8_t, 3> serdes{ver.serdes[0], ver.serdes[1], ver.serdes[2]};
    const bool described = fam != Family::fc25xx || ver.preload != Version4{};
    if (const FlashLayoutRegion* r = find(l, kFwData); r != nullptr && fam != Family::fc24xx && described)
      put(image, r->start, fixtures::preload_table(layout, preload, f.sub_vendor_id, f.sub_system_id, r->size));
    if (const FlashLayoutRegion* r = find(l, kSerdes))
      put(image, r->start, fixtures::serdes_table({serdes[0], serdes[1]}, 12, r->size));
    // The Dorrit chips keep their ports' BB-credit and FEC settings in the
    // region's BB-credit layout; ports that describe no settings have
    // recovery and FEC off.
    std::array<fixtures::BoardPortSettings, 4> ports{};
    std::size_t n = 0;
    for (const PciFunction& pf : a.functions) {
      if (!pf.fc) continue;
      const BoardData& bd = pf.fc->board;
      if (n < ports.size()) {
        ports[n].fec = bd.fec.value_or(false);
        ports[n].bbcr_enable = bd.bbcr_enable.value_or(false);
        ports[n].bb_scn = bd.bb_scn.value_or(0);
      }
      ++n;
    }
    if (const FlashLayoutRegion* r = find(l, kFcBoardCfg)) {
      if (layout == fixtures::FwAreaLayout::dorrit && r->size >= 0xEE00)
        put(image, r->start,
            fixtures::bbcr_board_config(ports, serdes, 24, f.sub_vendor_id, f.sub_system_id, r->size));
      else
        put(image, r->start,
            fixtures::fc_board_config(layout == fixtures::FwAreaLayout::dorrit, serdes, 24, f.sub_vendor_id,
                                      f.sub_system_id, r->size));
    }
    if (const FlashLayoutRegion* r = find(l, kPepBoardCfg))
      put(image, r->start, fixtures::pep_board_config(ver.pep_board, f.sub_vendor_id, f.sub_system_id, r->size));
    if (const FlashLayoutRegion* r = find(l, kJumpBirch))
      put(image, r->start, fixtures::flash_jump_table(0x464A5400, preload, f.sub_vendor_id, f.sub_system_id, r->size));
    if (const FlashLayoutRegion* r = find(l, kJumpDorrit))
      put(image, r->start, fixtures::flash_jump_table(0x504B474E, preload, f.sub_vendor_id, f.sub_system_id, r->size));
  }
  // The Birch boards support both personalities (feature mask 2 in bits 22
  // and 23 of the dword at 12).
  if (const FlashLayoutRegion* r = find(l, kFeatureMask)) {
    fixtures::FeatureMask mask;
    mask.size = r->size;
    put(image, r->start, mask.bytes());
  }
  // The manufacturing configuration areas, sealed: the FC personality, the
  // board's IDs in the user information, a record for each of two ports in
  // the active and default configurations. A region too small for its
  // area stays cleared.
  if (!a.functions.empty()) {
    const PciFunction& f = a.functions.front();
    if (const FlashLayoutRegion* r = find(l, kFeatureCfgArea)) {
      fixtures::FeatureConfigArea area;
      area.size = r->size;
      put(image, r->start, r->size >= 256 ? area.bytes() : Bytes(r->size, 0));
    }
    if (const FlashLayoutRegion* r = find(l, kUserInfoArea)) {
      fixtures::UserInfoArea info;
      info.subsystem_vendor = f.sub_vendor_id;
      info.subsystem_device = f.sub_system_id;
      info.owner = a.model;
      info.size = r->size;
      put(image, r->start, r->size >= 32 ? info.bytes() : Bytes(r->size, 0));
    }
    for (std::uint8_t code : {kActiveCfgArea, kDefaultCfgArea})
      if (const FlashLayoutRegion* r = find(l, code)) {
        fixtures::NparConfigArea npar;
        npar.size = r->size;
        put(image, r->start, r->size >= 24 ? npar.bytes() : Bytes(r->size, 0));
      }
  }
  // The primary set is the active one unless the description says.
  const fixtures::ImageStatus defaults[2] = {fixtures::ImageStatus::of(1, 2), fixtures::ImageStatus::of(1, 1)};
  for (int i = 0; i < 2; ++i) {
    const std::uint8_t code = i == 0 ? kImageStatus0 : kImageStatus1;
    fixtures::ImageStatus st = defaults[i];
    if (const auto& want = a.profile->image_status[i]) {
      using Kind = FlashProfile::ImageStatusSetting::Kind;
      if (want->kind == Kind::erased) continue;
      st = fixtures::ImageStatus::of(want->mask, want->generation);
      if (want->kind == Kind::invalid) st.checksum = 0x12345678;
    }
    put_region(image, l, code, st.bytes());
  }
  if (!a.profile->memo_erased)
    for (std::uint8_t code : {kMemo, kMemoChip24}) put_region(image, l, code, composed_memo_block(ver));
  const std::vector<std::uint8_t>& blank = a.profile->vpd_blank;
  for (std::uint8_t code : {kVpd0, kVpd1, kVpd2, kVpd3, kNicVpd0, kNicVpd1, kConvergedVpd, kVpd0Backup, kVpd1Backup,
                            kVpd2Backup, kVpd3Backup})
    if (const FlashLayoutRegion* r = find(l, code);
        r != nullptr && std::find(blank.begin(), blank.end(), code) == blank.end())
      put(image, r->start, vpd(a, r->size));
  // What the flash-update library reads of the converged chips: their
  // firmware with its header, the sections trailed by theirs, the FCoE boot
  // code and firmware text, each carrying the firmware's version.
  put_region(image, l, kFcoeBoot, boot);
  const std::array<std::uint8_t, 3> fw3{ver.firmware[0], ver.firmware[1], ver.firmware[2]};
  put_region(image, l, kConvergedFw, fixtures::converged_firmware(fw3, 0x1000));
  put_region(image, l, kK7XFw54, fixtures::converged_firmware(fw3, 0x1000));
  for (auto [code, signature] : {std::pair{kCrbInit, fixtures::kCRBinitSignature},
                                  std::pair{kBootLoader, fixtures::kBootloaderSignature},
                                  std::pair{kPegTune, fixtures::kPegtuneSignature}})
    if (const FlashLayoutRegion* r = find(l, code))
      put(image, r->start, fixtures::trailer_section(signature, fw3, r->size));
  if (const FlashLayoutRegion* r = find(l, kFcoeFw)) {
    Bytes text(r->size, 0);
    const std::string version = "FCoE Firmware Version " + text_of(ver.firmware, 3) + "$";
    std::copy(version.begin(), version.end(), text.begin() + 0x20);
    put(image, r->start, text);
  }
  if (const FlashLayoutRegion* r = find(l, kIscsiParameters)) {
    Bytes params(r->size, 0);
    for (std::size_t port = 0; port < 4 && 0x3b1 + 0x400 * port < params.size(); ++port) {
      const std::uint16_t w = composed_iscsi_boot_flags(port);
      params[0x3b0 + 0x400 * port] = static_cast<std::uint8_t>(w);
      params[0x3b1 + 0x400 * port] = static_cast<std::uint8_t>(w >> 8);
    }
    put(image, r->start, params);
  }
  // The iSCSI factory defaults of the board's IDs, and the control block
  // the firmware runs from them.
  if (const FlashLayoutRegion* r = find(l, kIscsiDefaults); r != nullptr && !a.functions.empty()) {
    fixtures::IscsiFactoryDefaults d;
    d.subsystem_vendor = a.functions.front().sub_vendor_id;
    d.subsystem_device = a.functions.front().sub_system_id;
    d.fill = 0x10;
    d.size = r->size;
    const Bytes record = d.bytes();
    put(image, r->start, record);
    if (const FlashLayoutRegion* c = find(l, kIscsiControlBlock))
      put(image, c->start,
          fixtures::iscsi_control_block(std::span(record).subspan(0x20, fixtures::kIscsiPortBlock),
                                        std::span(record).subspan(0x620, fixtures::kIscsiPortBlock), c->size));
  }
  // Each iSCSI port's control block, as it was configured before the host
  // started: for the ports whose description gives an address.
  if (fam == Family::iscsi40xx || fam == Family::iscsi_gen2) {
    std::uint32_t number = 0;
    for (const PciFunction& f : a.functions) {
      if (!f.iscsi) continue;
      const std::uint32_t port = number++;
      const Bytes block = composed_iscsi_control_block(a, f, port);
      const std::optional<std::uint32_t> at = iscsi_control_block_at(a, f.device_id, port);
      if (!block.empty() && at && std::uint64_t{*at} + block.size() <= image.size()) put(image, *at, block);
    }
  }
  // The driver's own records: anything but erased.
  if (const FlashLayoutRegion* r = find(l, kIscsiDriverUse)) put(image, r->start, Bytes(r->size, 0));
  // The target and CHAP tables start empty: no slot holds a valid cookie.
  for (std::uint8_t code : {kIscsiDdb, kIscsiChap})
    if (const FlashLayoutRegion* r = find(l, code); r != nullptr && fam == Family::iscsi_gen2) put(image, r->start, Bytes(r->size, 0));
  if (const FlashLayoutRegion* r = find(l, kBoardConfig)) {
    const PciFunction& f = a.functions.front();
    if (fam == Family::iscsi_gen2)
      put(image, r->start, gen2_board_info(f.device_id, r->size));
    else if (fam == Family::converged && (is_k7x_chip(f.device_id) || is_birch_chip(f.device_id) ||
                                          is_cedar_chip(f.device_id)))
      put(image, r->start, composed_board_config(a, r->size));
    else
      put(image, r->start, Bytes(r->size, 0));
  }
  // The older iSCSI chips keep two firmware images at fixed places (the
  // driver's data types 0x07 and 0x01), each behind a download header:
  // "ZLVR" at 16, the model number at 20, the version text from 97. An
  // iSCSI function's `broken_second_image` spoils the second one's cookie.
  if (fam == Family::iscsi40xx && !a.functions.empty()) {
    const std::uint16_t device = a.functions.front().device_id;
    const std::uint32_t model = device == 0x4010 ? 4010 : device == 0x4022 ? 4022 : 4032;
    bool broken = false;
    for (const PciFunction& f : a.functions) broken = broken || (f.iscsi && f.iscsi->broken_second_image);
    auto header = [&](bool spoilt) {
      Bytes h(256, 0);
      std::copy_n(spoilt ? "ZLVX" : "ZLVR", 4, h.begin() + 16);
      for (int k = 0; k < 4; ++k) h[20 + k] = static_cast<std::uint8_t>(model >> (8 * k));
      const std::string v = text_of(ver.firmware, 3);
      std::copy(v.begin(), v.end(), h.begin() + 97);
      return h;
    };
    const std::uint64_t first = device == 0x4010 ? 0x80000 : 0xC0000, second = 0x140000;
    if (a.flash_size >= second + 256) {
      put(image, first, header(false));
      put(image, second, header(broken));
    }
  }
  // The global NVRAM: one 512-byte image, the rest of the region erased.
  if (const FlashLayoutRegion* r = find(l, kGlobalNvram); r != nullptr && !a.functions.empty()) {
    Bytes global = nvram(a.functions.front(), false);
    if (a.edc_status) global[8] = *a.edc_status;
    if (!a.global_nvram_signature.empty()) std::copy_n(a.global_nvram_signature.begin(), 4, global.begin());
    put(image, r->start, global);
  }
  // Each function's NVRAM in its own region; on a K7X board with the
  // library's regions, the second FCoE port boots from SAN.
  const bool k7x_boot = converged_fw(l) != nullptr;
  int fcoe_ports = 0;
  for (const PciFunction& f : a.functions) {
    if (!f.fc && fam != Family::iscsi40xx && fam != Family::iscsi_gen2) continue;
    const bool boot_from_san = k7x_boot && f.fc && is_k7x_chip(f.device_id) && fcoe_ports++ == 1;
    const std::uint8_t code = nvram_vpd_codes(f.device_id, f.address.function).first;
    if (const FlashLayoutRegion* r = find(l, code); r != nullptr)
      put(image, r->start, nvram(f, boot_from_san, enode_mac(a, f)));
  }
  return image;
}

std::vector<std::uint8_t> composed_nvram(const PciFunction& f) { return nvram(f, false); }

std::vector<std::uint8_t> composed_nvram(const Adapter& a, const PciFunction& f) {
  return nvram(f, false, enode_mac(a, f));
}

fixtures::NvramImage default_nvram_image(std::uint16_t subsystem_vendor, std::uint16_t subsystem_device) {
  fixtures::NvramImage n;
  n.subsystem_vendor = subsystem_vendor;
  n.subsystem_device = subsystem_device;
  return n;
}

std::vector<std::uint8_t> composed_memo_block(const FlashVersions& v) {
  Bytes b(48, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
  };
  std::copy_n("FMBS", 4, b.begin());
  put32(4, 12);
  put32(8, 3);
  const std::uint8_t fields[] = {v.firmware[0], v.firmware[1], v.firmware[2], 0, v.multiboot[0], v.multiboot[1],
                                 v.multiboot[2], 0};
  std::copy(std::begin(fields), std::end(fields), b.begin() + 16);
  std::copy_n("20250615DASR", 12, b.begin() + 24);
  const std::uint8_t when[] = {0xE9, 0x07, 6, 16, 10, 20, 30, 0, 2, 2, 0, 0};  // 2025
  std::copy(std::begin(when), std::end(when), b.begin() + 36);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 48; i += 4)
    sum += std::uint32_t{b[i]} | (std::uint32_t{b[i + 1]} << 8) | (std::uint32_t{b[i + 2]} << 16) |
           (std::uint32_t{b[i + 3]} << 24);
  put32(12, 0u - sum);
  return b;
}

std::uint16_t composed_iscsi_boot_flags(std::size_t port) {
  // Port 0 boots in mode 1, port 1 in mode 2, ports 2 and 3 not at all.
  static constexpr std::uint16_t kFlags[4] = {0x0181, 0x0283, 0x0000, 0x0004};
  return port < 4 ? kFlags[port] : 0;
}

std::vector<std::uint8_t> composed_vpd(const Adapter& a, std::size_t size) { return vpd(a, size); }

std::vector<std::uint8_t> composed_iscsi_nvram(const Adapter& a, const PciFunction& f) {
  const bool chip4010 = f.device_id == 0x4010;
  Bytes nv(chip4010 ? 512 : 2048, 0);
  const bool iscsi_family =
      a.profile && (a.profile->family == Family::iscsi40xx || a.profile->family == Family::iscsi_gen2);
  if (!iscsi_family || !f.iscsi) return nv;
  // The chip type text.
  char chip[8];
  std::snprintf(chip, sizeof chip, "%04x", static_cast<unsigned>(f.device_id));
  std::copy(chip, chip + 4, nv.begin());
  constexpr std::size_t kBoardAt = 8;
  if (a.profile->family == Family::iscsi40xx) {
    // The board string, its family code at characters 4 to 7; the VPD.
    const std::string board = std::string("ZVA") + chip;
    std::copy(board.begin(), board.end(), nv.begin() + kBoardAt);
    const Bytes vpd_bytes = older_iscsi_vpd(a);
    std::copy(vpd_bytes.begin(), vpd_bytes.end(), nv.begin() + (chip4010 ? 378 : 512));
    if (chip4010) return nv;
    // The MAC of the adapter's first iSCSI port, then the checksum word
    // that makes the 1024 words of the image sum to 0.
    for (const PciFunction& g : a.functions)
      if (g.iscsi && g.iscsi->mac) {
        std::copy(g.iscsi->mac->begin(), g.iscsi->mac->end(), nv.begin() + 1006);
        break;
      }
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 2046; i += 2) sum = static_cast<std::uint16_t>(sum + (nv[i] | nv[i + 1] << 8));
    nv[2046] = static_cast<std::uint8_t>(0u - sum);
    nv[2047] = static_cast<std::uint8_t>((0u - sum) >> 8);
    // The boot settings past the image: boot disabled, with a primary
    // target (id 2, LUN 0) chosen for when it is turned on.
    nv.resize(kOlderBootSettingsAt + 20, 0);
    nv[kOlderBootSettingsAt + 2] = 0x80 | 2;
    return nv;
  }
  // The system-information block of the Gen2 chips.
  std::uint16_t ports = 0, place_of = 0;
  for (const PciFunction& g : a.functions) {
    if (!g.iscsi) continue;
    if (g.id == f.id) place_of = ports;
    ++ports;
  }
  auto le16 = [&](std::size_t at, std::uint16_t v) {
    nv[at] = static_cast<std::uint8_t>(v);
    nv[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const std::string board = gen2_board_name(f.device_id);
  std::copy(board.begin(), board.end(), nv.begin() + kBoardAt);
  le16(kBoardAt + 16, f.iscsi->board_id);
  le16(kBoardAt + 18, ports);
  le16(kBoardAt + 20, place_of);
  if (f.iscsi->mac) std::copy(f.iscsi->mac->begin(), f.iscsi->mac->end(), nv.begin() + kBoardAt + 22);
  le16(kBoardAt + 28, ports);
  le16(kBoardAt + 32, f.address.function);
  const std::size_t room = 64 - 36 - 1;
  std::copy_n(a.serial.begin(), std::min(room, a.serial.size()), nv.begin() + kBoardAt + 36);
  return nv;
}

std::optional<std::uint32_t> iscsi_control_block_at(const Adapter& a, std::uint16_t device_id,
                                                    std::uint32_t port_number) {
  if (device_id == 0x8022 || device_id == 0x8032 || device_id == 0x8042) {
    if (!a.flash_layout) return std::nullopt;
    for (const FlashLayoutRegion& r : a.flash_layout->regions)
      if (r.code == kIscsiControlBlock) return r.start + (port_number != 0 ? 0x8000u : 0u);
    return std::nullopt;
  }
  if (device_id == 0x4010) return 0x50000u;
  return port_number != 0 ? 0xB8000u : 0xB0000u;
}

std::vector<std::uint8_t> composed_iscsi_control_block(const Adapter& a, const PciFunction& f,
                                                       std::uint32_t port_number) {
  if (!f.iscsi || f.iscsi->ip_type != 0) return {};
  const IscsiFunction& i = *f.iscsi;
  std::array<std::uint8_t, 4> address{};
  std::copy_n(i.ip_address.begin(), 4, address.begin());
  if (address == std::array<std::uint8_t, 4>{}) return {};
  const std::array<std::uint8_t, 4> mask = i.subnet_mask.value_or(std::array<std::uint8_t, 4>{255, 255, 255, 0});
  std::array<std::uint8_t, 4> gateway{};
  for (int k = 0; k < 4; ++k) gateway[k] = static_cast<std::uint8_t>(address[k] & mask[k]);
  gateway[3] = static_cast<std::uint8_t>(gateway[3] | 1);
  if (i.gateway) gateway = *i.gateway;
  auto dotted = [](const std::array<std::uint8_t, 4>& x) {
    char t[16];
    std::snprintf(t, sizeof t, "%u.%u.%u.%u", x[0], x[1], x[2], x[3]);
    return std::string(t);
  };
  std::string name = i.iscsi_name;
  if (name.empty()) {
    name = "iqn.2000-04.com.zelvor:" + a.model + "." + a.serial + "." + std::to_string(port_number);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  // An initiator on a fixed IPv4 address with the usual session limits;
  // marker disabled.
  fixtures::ControlBlock b;
  b.version(2)
      .fw_options(0x0400 | 0x0100 | 0x0020 | 0x0008 | 0x0002)
      .mtu(1500)
      .ip_options(0x8000)
      .ttl(64)
      .limits(fixtures::SessionLimits{})
      .address(dotted(address))
      .subnet_mask(dotted(mask))
      .gateway(dotted(gateway))
      .alias(i.alias)
      .name(name.substr(0, 223))
      .signed_block();
  if (i.isns) b.isns_server(dotted(i.isns->server));
  return b.bytes();
}

std::optional<RegionPlace> nvram_place(const Adapter& a, const PciFunction& f) {
  return place(a, nvram_vpd_codes(f.device_id, f.address.function).first);
}

std::optional<RegionPlace> vpd_place(const Adapter& a, const PciFunction& f) {
  // A NIC function keeps its VPD in the NIC VPD region of its function's
  // parity where the flash has those, else in the adapter's common one.
  if (f.driver == Driver::nic) {
    if (std::optional<RegionPlace> own = place(a, (f.address.function & 1) != 0 ? kNicVpd1 : kNicVpd0)) return own;
    return place(a, kConvergedVpd);
  }
  return place(a, nvram_vpd_codes(f.device_id, f.address.function).second);
}

}  // namespace zvsim
