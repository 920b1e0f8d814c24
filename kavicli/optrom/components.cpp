// Component checks of multi-region images, per family. The checks decide by
// signatures and versions: the section sums go through this library's
// HLPR_Sum32, which logs and yields 0. A component is read only inside the
// image, and a section header only inside its component.
#include "optrom/components.h"

#include <cstring>

#include "core/logmessage.h"
#include "optrom/bootcheck.h"
#include "optrom/cardtype.h"
#include "zv/bytes.h"

namespace {

constexpr int kLog = 100;
// The four section signatures differ only in their lowest digit, 0 to 3. They are compared with a
// little-endian read of the header's first four bytes.
constexpr std::uint32_t kBootloaderSignature = 0x40400002;
constexpr std::uint32_t kPegtuneSignature = 0x40400001;
constexpr std::uint32_t kCRBinitSignature = 0x40400000;
constexpr std::uint32_t kFirmwareSignature = 0x40400003;
// Size of a section header. The generic checks find the header this many bytes before the
// component's end.
constexpr std::uint32_t kSectionHeader = 32;
// Upper limit for an MPI configuration component and size of its work area. The checksum covers
// only the first 1280 bytes of it, that is 320 words.
constexpr std::uint32_t kMpiCfgWork = 65536;
constexpr std::uint32_t kMpiCfgSummed = 1280;

using Span = std::span<const std::uint8_t>;

// Swaps a field that was copied raw from the image. Stored bytes 00 00 00 08 load as 0x08000000 on
// a little-endian host and become 8.
std::uint32_t be32(std::uint32_t raw) { return __builtin_bswap32(raw); }

// Copies a header out of the image instead of casting, so the component needs no alignment. The
// target is zeroed first: a null component gives an all-zero header and a short one leaves the
// tail zero.
template <typename T>
void header_at(const std::uint8_t* component, std::uint32_t size, T* out) {
  if (out == nullptr) return;
  *out = T{};
  if (component != nullptr) std::memcpy(out, component, std::min<std::size_t>(sizeof(T), size));
}

// The component of region inside the image, at least min bytes long.
bool component_of(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region, std::uint32_t min,
                  const std::uint8_t*& data, std::uint32_t& size, const char* who) {
  // Gate between region entries and image bytes: the image checks that read a component call this
  // first and touch its bytes only after it returns true. On false, data is left as the caller set
  // it.
  std::uint32_t offset = 0;
  // The order counts: the null tests guard the dereference of region, and size has a value to
  // compare with min only after ilt_component has succeeded.
  if (buffer == nullptr || region == nullptr || !zv::optrom::ilt_component(bufsize, *region, offset, size) ||
      size < min) {
    TCLILogMessage(kLog, "%s: component outside the image or shorter than its header", who);
    return false;
  }
  data = buffer + offset;
  return true;
}

// Compares whole 32-bit numbers, so a header value that agrees with the region only in its low
// byte is no match. A null region is no match either.
bool region_version_is(const ILT_Region_t* r, std::uint32_t major, std::uint32_t minor, std::uint32_t sub) {
  return r != nullptr && r->regionVerMajor == major && r->regionVerMinor == minor && r->regionVerUpdate == sub;
}

// One row per kind of section. It lets the same routines check boot loader, CRBinit and PegTune,
// for K7X and for the generic families, with only the row differing.
struct Section {
  std::uint32_t signature;
  std::uint32_t k7x_at;    // distance of the K7X header from the start
  std::uint32_t k7x_span;  // bytes the K7X sum covers
  // Members of MultibootVersions that receive the version. section_at applies them to the caller's
  // structure, so a row states its target fields without holding an object.
  std::uint8_t MultibootVersions::*major;
  std::uint8_t MultibootVersions::*minor;
  std::uint8_t MultibootVersions::*sub;
  // Names for the log: piece for the check of a component already located, image for the check
  // that starts from the whole file.
  const char* piece;
  const char* image;
  const char* piece_failure;
  const char* image_failure;
};

using MV = MultibootVersions;
// Header distance plus header size equals the span: 0x1FFE0 + 0x20 = 0x20000. The K7X header is
// thus the last 32 bytes of the summed area, and a change to one number needs the other changed
// too.
const Section kBootloader{kBootloaderSignature, 0x1FFE0, 0x20000, &MV::NewBootlaoderVersionMajor,
                          &MV::NewBootlaoderVersionMinor, &MV::NewBootlaoderVersionSubMinor, "ValidateBootloader",
                          "ValidateBootloaderImage",
                          "ValidateBootloader: [ERROR] Bootloader Image validation failed.\n",
                          "ValidateBootloaderImage: [ERROR] Unable to validate Bootloader image.\n"};
// Same relation at a smaller size: 0x3FE0 + 0x20 = 0x4000.
const Section kCRBinit{kCRBinitSignature, 0x3FE0, 0x4000, &MV::NewCRBinitVersionMajor, &MV::NewCRBinitVersionMinor,
                       &MV::NewCRBinitVersionSubMinor, "ValidateCRBinit", "ValidateCRBinitImage",
                       "ValidateCRBinit: [ERROR] CRBinit Image validation failed.\n",
                       "ValidateCRBinitImage: [ERROR] Unable to validate CRBinit image.\n"};
const Section kPegtune{kPegtuneSignature, 0x1FFE0, 0x20000, &MV::NewPegtuneVersionMajor, &MV::NewPegtuneVersionMinor,
                       &MV::NewPegtuneVersionSubMinor, "ValidatePegtune", "ValidatePegtuneImage",
                       "ValidatePegtune: [ERROR] Pegtune Image validation failed.\n",
                       "ValidatePegtuneImage: [ERROR] Unable to validate Pegtune image.\n"};

// The section header at `at` of the component: its signature must be the
// kind's; the version bytes 4 to 6 are filed.
int section_at(const Section& s, const std::uint8_t* component, std::uint32_t size, std::uint32_t at,
               std::uint32_t span, MultibootVersions* pVersions) {
  // Common end of the K7X and generic paths, which differ in how they choose `at` and span.
  // Returns 1 for a valid section, 0 otherwise.
  std::uint32_t signature = 0;
  // The null test must precede the span. The signature needs just four bytes, so the separate
  // bounds test makes sure the rest of the header, with the version bytes, is inside as well.
  if (component == nullptr || !zv::read_u32_le(Span(component, size), at, signature) ||
      !zv::in_bounds(size, at, kSectionHeader) || signature != s.signature) {
    TCLILogMessage(kLog, "%s", s.piece_failure);
    return 0;
  }
  // The length is passed in 32-bit words: 0x20000 bytes make 0x8000. The returned value is dropped
  // and does not affect the verdict.
  HLPR_Sum32(component, std::min(span, size) / 4);
  const std::uint8_t* v = component + at + 4;
  // Filed only after the signature has passed, so a failed section leaves the earlier version
  // values in place. The caller may pass null to check without recording.
  if (pVersions != nullptr) {
    pVersions->*s.major = v[0];
    pVersions->*s.minor = v[1];
    pVersions->*s.sub = v[2];
  }
  TCLILogMessage(kLog, "%s: version %d.%d.%d", s.piece, v[0], v[1], v[2]);
  return 1;
}

// The K7X rule: a revision-bound section for another chip (or an old one)
// is taken without looking at it.
bool k7x_section_skipped(const ILT_Region_t* e, std::uint32_t chipRev) {
  // Revision 0 is examined for every adapter. Entry 0x54 is examined for adapter 0x54 and skipped
  // for 0x58; entry 0x53 is skipped even for adapter 0x53. The entry must not be null, which
  // k7x_piece tests first.
  const std::uint16_t image = e->chipRevision;
  return image != 0 && (image <= 0x53 || image != static_cast<std::uint16_t>(chipRev));
}

// A null region counts as valid here, while generic_piece rejects it. A skipped section also
// returns 1 and leaves pVersions untouched, so a result of 1 does not prove that a version was
// filed.
int k7x_piece(const Section& s, const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* e,
              MultibootVersions* pVersions, std::uint32_t chipRev) {
  if (e == nullptr) return 1;
  if (k7x_section_skipped(e, chipRev)) {
    TCLILogMessage(kLog, "%s: chip revision 0x%x of the region, 0x%x of the adapter: not examined", s.piece,
                   e->chipRevision, chipRev);
    return 1;
  }
  return section_at(s, component, size, s.k7x_at, s.k7x_span, pVersions);
}

int k7x_image(const Section& s, const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* e,
              MultibootVersions* pVersions, std::uint32_t chipRev) {
  if (e == nullptr) return 1;
  // A component outside the image is invalid even where the revision rule
  // would not look at it: its bytes could never be written.
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  // The minimum length is 0 because a skipped section need not hold a header; when the section is
  // examined, section_at checks the length itself. Either failure ends in the same image message.
  if (!component_of(buffer, bufsize, e, 0, c, size, s.image) || !k7x_piece(s, c, size, e, pVersions, chipRev)) {
    TCLILogMessage(kLog, "%s", s.image_failure);
    return 0;
  }
  return 1;
}

// The header is taken from the end of the component, whatever its length, and the chip revision
// plays no part.
int generic_piece(const Section& s, const std::uint8_t* component, const ILT_Region_t* e, MultibootVersions* pVersions,
                  std::uint32_t size) {
  // The size test also keeps the subtraction below from wrapping for components under 32 bytes.
  if (component == nullptr || e == nullptr || size < kSectionHeader) {
    TCLILogMessage(kLog, "%s: [ERROR] inputs Buffer NULL.", s.piece);
    return 0;
  }
  // A component of 0x8000 bytes has its header at 0x7FE0.
  return section_at(s, component, size, size - kSectionHeader, size, pVersions);
}

// A null region is refused with a message of its own before component_of is asked. The 32-byte
// minimum passed there matches what generic_piece needs.
int generic_image(const Section& s, const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* e,
                  MultibootVersions* pVersions) {
  if (e == nullptr) {
    TCLILogMessage(kLog, "%sGeneric: [ERROR] inputs Buffer NULL.", s.image);
    return 0;
  }
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  if (!component_of(buffer, bufsize, e, kSectionHeader, c, size, s.image)) return 0;
  return generic_piece(s, c, e, pVersions, size);
}

// The converged-chip firmware header at the component's start.
int firmware_at_start(const char* who, const std::uint8_t* component, std::uint32_t size,
                      MultibootVersions* pVersions) {
  // Unlike the other sections, firmware carries its header in front: signature at byte 0, version
  // at bytes 4 to 6, length at byte 12. K7X and NIC firmware checks both end here.
  std::uint32_t signature = 0;
  if (component == nullptr || size < kSectionHeader || !zv::read_u32_le(Span(component, size), 0, signature) ||
      signature != kFirmwareSignature) {
    TCLILogMessage(kLog, "%s : [ERROR] Firmware Image validation failed.\n", who);
    return 0;
  }
  std::uint32_t length = 0;
  zv::read_u32_le(Span(component, size), 12, length);
  // The length comes from the image, so it is cut to the component size; a header claiming more
  // than the component holds cannot lead the sum past its end.
  HLPR_Sum32(component, std::min(length, size) / 4);
  // NIC firmware of Birch and Cedar is filed in these K7X fields too, since ValidateNicFirmware
  // shares this routine.
  if (pVersions != nullptr) {
    pVersions->NewK7XFirmwareVersionMajor = component[4];
    pVersions->NewK7XFirmwareVersionMinor = component[5];
    pVersions->NewK7XFirmwareVersionSubMinor = component[6];
  }
  TCLILogMessage(kLog, "%s : Firmware Image version %d.%d.%d", who, component[4], component[5], component[6]);
  return 1;
}

// ---- Loops ----

enum class Family { Ebbard, K7X, Birch, Cedar, Dorrit };

// Arguments of one loop run, gathered so the five families share loop(). The pointers are borrowed
// from the caller and must stay valid until loop() returns.
struct LoopArgs {
  Family family;
  const std::uint8_t* buffer;
  std::uint32_t bufsize;
  int cardType;
  MultibootVersions* pVersions;
  std::uint32_t chipRev;
  // Set for Dorrit and null for the other families. dispatch dereferences it in the Dorrit case
  // without a test.
  const sHbaIdentifiers* ids;
};

// Files the versions of the image as a whole, read from its header. It runs before any region is
// checked, so these fields are set even when a component fails later.
void file_table_versions(const LoopArgs& a) {
  if (a.buffer == nullptr || a.bufsize < sizeof(ILT_Header_t) || a.pVersions == nullptr) return;
  MultibootVersions& v = *a.pVersions;
  const std::uint8_t* h = a.buffer;
  v.NewMultibootVersionMajor = h[13];
  v.NewMultibootVersionMinor = h[14];
  v.NewMultibootVersionSubMinor = h[15];
  // Cedar is not in this group: its FFV fields stay untouched, though its build date is read
  // below.
  if (a.family == Family::Birch || a.family == Family::Dorrit) {
    // Header bytes 21 to 24: major, minor, build, sub-minor.
    v.NewFFVVersionMajor = h[21];
    v.NewFFVVersionMinor = h[22];
    v.NewFFVVersionBuild = h[23];
    v.NewFFVVersionSubMinor = h[24];
    TCLILogMessage(kLog, "FFV Version: %02d.%02d.%02d.%02d", h[21], h[22], h[23], h[24]);
  }
  if (a.family == Family::Birch || a.family == Family::Cedar || a.family == Family::Dorrit)
    GetILTImageBuildDate(a.buffer, a.bufsize, a.pVersions);
}

// Returns 0 when the region is acceptable and a component status otherwise. Ebbard, Birch and
// Cedar validators get no chip revision; K7X receives it for its own skip rule.
int dispatch(const LoopArgs& a, const ILT_Region_t* r) {
  switch (a.family) {
    case Family::Ebbard: return ValidateImages(r, a.buffer, a.bufsize, a.pVersions);
    case Family::K7X: return ValidateK7XImages(r, a.buffer, a.bufsize, a.pVersions, a.chipRev);
    case Family::Birch: return ValidateBirchImages(r, a.buffer, a.bufsize, a.pVersions);
    case Family::Cedar: return ValidateCedarImages(r, a.buffer, a.bufsize, a.pVersions);
    case Family::Dorrit: return ValidateDorritImages(r, a.buffer, a.bufsize, a.pVersions, *a.ids);
  }
  return 0;
}

// Walks the region entries, picks those that fit the adapter and validates them in table order.
// The result is the number of regions passed, or the status of the first one that failed.
int loop(const LoopArgs& a) {
  if (a.family == Family::Dorrit) {
    if (a.buffer == nullptr) return 0;
    TCLILogMessage(kLog, "ValidateDorritImageComponents: table version %u", ILT_Header_GetTableVersion(a.buffer, a.bufsize));
  }
  file_table_versions(a);
  const std::uint16_t entries = ILT_Header_GetNumOfRegionEntries(a.buffer, a.bufsize);
  // The count is 8 bits wide: more than 255 entries cannot be walked.
  if (entries > 256) {
    // The limit is 256 entries because the last one is not visited: the highest index is then 254,
    // which the 8-bit counter can hold.
    TCLILogMessage(kLog, "ValidateImageComponents: %u region entries, more than supported", entries);
    return -1;
  }
  // For these families a region bound to another chip revision is not validated or counted. K7X
  // regions get through here and meet the revision rule inside their validators; Ebbard has no
  // such rule.
  const bool by_revision = a.family == Family::Birch || a.family == Family::Cedar || a.family == Family::Dorrit;
  std::int8_t count = 0;
  // As in the card-type count, the last entry is excluded and the signed bound makes 0 or 1
  // entries an empty walk.
  for (std::uint8_t i = 0; static_cast<int>(i) <= static_cast<int>(entries) - 2; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(a.buffer, a.bufsize, i);
    if (r == nullptr) {
      count = -1;
    } else if (CardTypeComapre(r->swapModeCardType, static_cast<std::uint32_t>(a.cardType)) == 1 &&
               (!by_revision || HwRevComapre(a.chipRev, r->chipRevision) == 1)) {
      const int status = dispatch(a, r);
      // The first failure ends the walk, so later regions are neither checked nor have their
      // versions filed.
      if (status != 0) {
        TCLILogMessage(kLog, "Validated failed!");
        return status;
      }
      count = static_cast<std::int8_t>(count + 1);
    }
    if (i == 255) break;
  }
  TCLILogMessage(kLog, "Validated %d images for cardtype %d", count, a.cardType);
  return count;
}

// Turns the validators' 1 for valid into the dispatchers' 0 for success. A row that passes 0 as
// failure cannot stop the loop; its outcome shows only in the log.
int checked(const char* dispatcher, const char* what, int valid, int failure) {
  TCLILogMessage(kLog, "%s: %s %s", dispatcher, what, valid ? "validated" : "failed");
  return valid ? 0 : failure;
}

// An unknown type is no failure: 0 lets the loop go on and count the region as validated.
int unrecognized(const char* dispatcher, std::uint32_t type) {
  TCLILogMessage(kLog, "%s: Unrecognized Image Type... (0x%x)", dispatcher, type);
  return 0;
}

}  // namespace

extern "C" {

// ---- Loops ----

int ValidateImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int, int cardType,
                            MultibootVersions* pVersions) {
  // This family has no chip revision argument, so 0 is handed on; loop() does not consult it for
  // Ebbard. The unnamed int parameter is not used.
  return loop({Family::Ebbard, buffer, bufsize, cardType, pVersions, 0, nullptr});
}
int ValidateK7XImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int, int cardType,
                               MultibootVersions* pVersions, std::uint32_t chipRev) {
  return loop({Family::K7X, buffer, bufsize, cardType, pVersions, chipRev, nullptr});
}
int ValidateBirchImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int, int cardType,
                                 MultibootVersions* pVersions, std::uint32_t chipRev) {
  return loop({Family::Birch, buffer, bufsize, cardType, pVersions, chipRev, nullptr});
}
int ValidateCedarImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int, int cardType,
                                 MultibootVersions* pVersions, std::uint32_t chipRev) {
  return loop({Family::Cedar, buffer, bufsize, cardType, pVersions, chipRev, nullptr});
}
int ValidateDorritImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int, int cardType,
                                  MultibootVersions* pVersions, sHbaIdentifiers ids) {
  // ids is a by-value parameter, so its address stays valid for the whole loop() call. Its chipRev
  // also serves as the revision filter.
  return loop({Family::Dorrit, buffer, bufsize, cardType, pVersions, ids.chipRev, &ids});
}

// ---- Dispatchers ----

int ValidateImages(const ILT_Region_t* r, const std::uint8_t* buffer, std::uint32_t bufsize,
                   MultibootVersions* pVersions) {
  constexpr const char* kName = "ValidateImages";
  // A null region returns 0, the same as a region that passed. The other dispatchers do likewise.
  if (r == nullptr) return 0;
  switch (r->regionType) {
    case 0x01:
      return checked(kName, "RISC firmware", ValidateRiscFirmwareImage(buffer, bufsize, r, pVersions), COMPONENT_RISC);
    case 0x07:
      // The hexadecimal argument is the device ID the boot code is checked for; FCoE and NIC boot
      // code of one family differ by it.
      return checked(kName, "FCoE boot code", ValidateFCoEBootCode(buffer, bufsize, r, 0x8001, pVersions),
                     COMPONENT_BOOT);
    case 0x2E:
      return checked(kName, "NIC boot code", ValidateNICBootCode(buffer, bufsize, r, 0x8000, pVersions),
                     COMPONENT_NIC_BOOT);
    case 0x40:
      return checked(kName, "MPI firmware", ValidateMpiFirmwareImage(buffer, bufsize, r, pVersions), COMPONENT_MPI);
    case 0x41:
      // Shares its status with the MPI firmware, so the returned code does not tell which of the
      // two failed; the log line does.
      return checked(kName, "MPI configuration", ValidateMpiConfigParamImage(buffer, bufsize, r, pVersions),
                     COMPONENT_MPI);
    case 0x45:
      return checked(kName, "EDC firmware", ValidateEdcFirmwareImage(buffer, bufsize, r, pVersions), COMPONENT_EDC);
    default:
      return unrecognized(kName, r->regionType);
  }
}

// The dispatcher that hands chipRev on. The boot-code rows do not use it, the section and firmware
// rows do.
int ValidateK7XImages(const ILT_Region_t* r, const std::uint8_t* buffer, std::uint32_t bufsize,
                      MultibootVersions* pVersions, std::uint32_t chipRev) {
  constexpr const char* kName = "ValidateK7XImages";
  if (r == nullptr) return 0;
  switch (r->regionType) {
    case 0x07:
      return checked(kName, "FCoE boot code", ValidateK7XFCoEBootCode(buffer, bufsize, r, 0x8021, pVersions),
                     COMPONENT_BOOT);
    case 0x2E:
      return checked(kName, "NIC boot code", ValidateK7XNICBootCode(buffer, bufsize, r, 0x8020, pVersions),
                     COMPONENT_NIC_BOOT);
    case 0x4F:
      return checked(kName, "iSCSI boot code", ValidateK7XiSCSIBootCode(buffer, bufsize, r, 0x8022, pVersions),
                     COMPONENT_BOOT);
    case 0x70:
      return checked(kName, "CRBinit", ValidateCRBinitImage(buffer, bufsize, r, pVersions, chipRev),
                     COMPONENT_CRBINIT);
    case 0x71:
      // Accepted by type alone, without reading its bytes or testing its bounds. The same holds
      // for type 0x81 below.
      TCLILogMessage(kLog, "%s: board configuration accepted", kName);
      return 0;
    case 0x72:
      return checked(kName, "boot loader", ValidateBootloaderImage(buffer, bufsize, r, pVersions, chipRev),
                     COMPONENT_BOOTLOADER);
    case 0x73:
      return checked(kName, "PegTune", ValidatePegtuneImage(buffer, bufsize, r, pVersions, chipRev),
                     COMPONENT_PEGTUNE);
    // Both types use one validator, which looks at the region type again when it applies the
    // revision rule.
    case 0x74:
    case 0x97:
      return checked(kName, "firmware", ValidateK7XFirmwareImage(buffer, bufsize, r, pVersions, chipRev),
                     COMPONENT_FIRMWARE);
    case 0x81:
      return 0;
    default:
      return unrecognized(kName, r->regionType);
  }
}

namespace {

// The rows Birch and Cedar share; the boot-code rows differ.
int birch_cedar_sections(const char* name, const ILT_Region_t* r, const std::uint8_t* buffer, std::uint32_t bufsize,
                         MultibootVersions* pVersions, bool& handled) {
  // Needed beside the return value because 0 means both that a region passed and that the type has
  // no row here. The caller must look at handled before it uses the status.
  handled = true;
  switch (r->regionType) {
    case 0x01:
      // The last argument is the value the header's supported field must hold: 32 here, 16 for the
      // FCoE firmware. Firmware of the wrong kind therefore fails even when its version agrees
      // with the region.
      return checked(name, "FC firmware", ValidateRiscFirmwareImageGeneric(buffer, bufsize, r, pVersions, 32),
                     COMPONENT_RISC);
    case 0xA4:
      return checked(name, "FCoE firmware", ValidateRiscFirmwareImageGeneric(buffer, bufsize, r, pVersions, 16),
                     COMPONENT_RISC);
    case 0x70:
      return checked(name, "CRBinit", ValidateCRBinitImageGeneric(buffer, bufsize, r, pVersions), COMPONENT_CRBINIT);
    case 0x72:
      return checked(name, "boot loader", ValidateBootloaderImageGeneric(buffer, bufsize, r, pVersions),
                     COMPONENT_BOOTLOADER);
    case 0x73:
      return checked(name, "PegTune", ValidatePegtuneImageGeneric(buffer, bufsize, r, pVersions), COMPONENT_PEGTUNE);
    case 0x97:
      // No chip revision is passed: loop() has already dropped regions bound to another revision
      // for these families.
      return checked(name, "NIC firmware", ValidateNicFirmwareImage(buffer, bufsize, r, pVersions),
                     COMPONENT_FIRMWARE);
    default:
      handled = false;
      return 0;
  }
}

}  // namespace

int ValidateBirchImages(const ILT_Region_t* r, const std::uint8_t* buffer, std::uint32_t bufsize,
                        MultibootVersions* pVersions) {
  constexpr const char* kName = "ValidateBirchImages";
  if (r == nullptr) return 0;
  bool handled = false;
  // The shared rows are tried first, so the switch below sees only types they do not cover. A type
  // added to both places would be served by the shared row.
  const int s = birch_cedar_sections(kName, r, buffer, bufsize, pVersions, handled);
  if (handled) return s;
  switch (r->regionType) {
    case 0x07:
      // Birch FC boot code is checked as an FCoE chain and fails as NIC
      // boot code does.
      return checked(kName, "FC boot code", ValidateBirchFCBootCode(buffer, bufsize, r, 0x2031, pVersions),
                     COMPONENT_NIC_BOOT);
    case 0x2E:
      return checked(kName, "NIC boot code", ValidateBirchNICBootCode(buffer, bufsize, r, 0x8030, pVersions),
                     COMPONENT_NIC_BOOT);
    case 0x4F:
      return checked(kName, "iSCSI boot code", ValidateBirchiSCSIBootCode(buffer, bufsize, r, 0x8032, pVersions),
                     COMPONENT_BOOT);
    case 0xA2:
      return checked(kName, "FCoE boot code", ValidateBirchFCoEBootCode(buffer, bufsize, r, 0x8031, pVersions),
                     COMPONENT_BOOT);
    default:
      return unrecognized(kName, r->regionType);
  }
}

int ValidateCedarImages(const ILT_Region_t* r, const std::uint8_t* buffer, std::uint32_t bufsize,
                        MultibootVersions* pVersions) {
  // Type 0x07 has no row for Cedar, neither here nor in the shared rows, so it ends as
  // unrecognized and returns 0.
  constexpr const char* kName = "ValidateCedarImages";
  if (r == nullptr) return 0;
  bool handled = false;
  const int s = birch_cedar_sections(kName, r, buffer, bufsize, pVersions, handled);
  if (handled) return s;
  switch (r->regionType) {
    case 0x2E:
      return checked(kName, "NIC boot code", ValidateCedarNICBootCode(buffer, bufsize, r, 0x8040, pVersions),
                     COMPONENT_NIC_BOOT);
    case 0x4F:
      return checked(kName, "iSCSI boot code", ValidateCedariSCSIBootCode(buffer, bufsize, r, 0x8042, pVersions),
                     COMPONENT_BOOT);
    case 0xA2:
      return checked(kName, "FCoE boot code", ValidateCedarFCoEBootCode(buffer, bufsize, r, 0x8044, pVersions),
                     COMPONENT_BOOT);
    // Taken without looking at the component, as is type 0xB1 below; neither can make the loop
    // stop.
    case 0xA3:
      TCLILogMessage(kLog, "%s: minidump template accepted", kName);
      return 0;
    case 0xB1:
      TCLILogMessage(kLog, "%s: reset initialization accepted", kName);
      return 0;
    default:
      return unrecognized(kName, r->regionType);
  }
}

int ValidateDorritImages(const ILT_Region_t* r, const std::uint8_t* buffer, std::uint32_t bufsize,
                         MultibootVersions* pVersions, sHbaIdentifiers ids) {
  constexpr const char* kName = "ValidateDorritImages";
  if (r == nullptr) return 0;
  TCLILogMessage(kLog, "%s: FC device 0x%04x, region 0x%x", kName, ids.deviceKXC, r->regionType);
  switch (r->regionType) {
    case 0x01:
      // Dorrit firmware must carry 64 in its supported field.
      return checked(kName, "FC firmware", ValidateRiscFirmwareImageGeneric(buffer, bufsize, r, pVersions, 64),
                     COMPONENT_RISC);
    case 0x07:
      // The device ID to look for comes from the adapter, where the other families' rows use fixed
      // numbers.
      return checked(kName, "FC boot code", ValidateDorritFCBootCode(buffer, bufsize, r, ids.deviceKXC, pVersions),
                     COMPONENT_BOOT);
    case 0x66:
      // With a failure status of 0 this row and the other PEP, signature and MPI rows return 0
      // whatever their validator says.
      return checked(kName, "trunking PEP firmware", ValidateDorritTrunkingPepFw(buffer, bufsize, r, pVersions), 0);
    case 0x9E:
      return checked(kName, "signature region", ValidateDorritSignatureRegion(buffer, bufsize, r, pVersions), 0);
    case 0xD1:
      return checked(kName, "PEP firmware", ValidateDorritPepFw(buffer, bufsize, r, pVersions), 0);
    case 0xD3:
    case 0xE1:
      return checked(kName, "MPI firmware", ValidateDorritMpiFw(buffer, bufsize, r, pVersions), 0);
    default:
      return unrecognized(kName, r->regionType);
  }
}

// ---- RISC firmware ----

void GetFirmwareHeader(const std::uint8_t* component, std::uint32_t size, Fw_Header_t* header) {
  header_at(component, size, header);
}

// Each revision part is a big-endian word of which only the low byte is filed: stored 00 00 00 05
// gives 5. The validation compares the full words instead, so 0x105 is filed as 5 but does not
// match a region version of 5.
void GetRiscVersion(const Fw_Header_t* header, MultibootVersions* pVersions) {
  if (header == nullptr || pVersions == nullptr) return;
  pVersions->NewRiscFwVersionMajor = static_cast<std::uint8_t>(be32(header->revision[0]));
  pVersions->NewRiscFwVersionMinor = static_cast<std::uint8_t>(be32(header->revision[1]));
  pVersions->NewRiscFwVersionSubMinor = static_cast<std::uint8_t>(be32(header->revision[2]));
}

void PrintFirmwareHeader(const Fw_Header_t* header) {
  if (header == nullptr) return;
  TCLILogMessage(kLog, "PrintFirmwareHeader: Fw Version : %d.%d.%d Code 0x%X", static_cast<int>(be32(header->revision[0])),
                 static_cast<int>(be32(header->revision[1])), static_cast<int>(be32(header->revision[2])),
                 be32(header->supported));
}

// Ties the firmware to its table entry: the three revision words must equal the region's version,
// and the supported field must hold the code of the chip family. A null header or region gives 0.
int ValidateFirmwareGeneric(const Fw_Header_t* header, const ILT_Region_t* region, std::uint32_t supported) {
  if (header == nullptr) return 0;
  return region_version_is(region, be32(header->revision[0]), be32(header->revision[1]), be32(header->revision[2])) &&
         be32(header->supported) == supported;
}

// Fixed to the code 8, which ValidateRiscFirmwareImage also passes for Ebbard.
int ValidateFirmware(const Fw_Header_t* header, const ILT_Region_t* region) {
  return ValidateFirmwareGeneric(header, region, 8);
}

int ValidateRiscFirmwareImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                     MultibootVersions* pVersions, std::uint32_t supported) {
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  // The minimum of a whole header means the copy below is complete, with no zero-filled tail.
  if (!component_of(buffer, bufsize, region, sizeof(Fw_Header_t), c, size, "ValidateRiscFirmwareImage")) return 0;
  Fw_Header_t h;
  GetFirmwareHeader(c, size, &h);
  // Filed before the verdict, so pVersions holds the image's version even when the validation then
  // fails.
  GetRiscVersion(&h, pVersions);
  PrintFirmwareHeader(&h);
  return ValidateFirmwareGeneric(&h, region, supported);
}

int ValidateRiscFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                              MultibootVersions* pVersions) {
  return ValidateRiscFirmwareImageGeneric(buffer, bufsize, region, pVersions, 8);
}

// ---- EDC and MPI firmware ----

void GetEdcFirmwareHeader(const std::uint8_t* component, std::uint32_t size, EDC_Header_t* header) {
  header_at(component, size, header);
}

// The version sits in the upper three bytes of the word as loaded: 0x03020100 is version 1.2.3,
// and the lowest byte is not used.
void GetEdcFirmwareVersion(const EDC_Header_t* header, MultibootVersions* pVersions) {
  if (header == nullptr || pVersions == nullptr) return;
  pVersions->NewEdcFwVersionMajor = HLPR_GetByte1(header->revision);
  pVersions->NewEdcFwVersionMinor = HLPR_GetByte2(header->revision);
  pVersions->NewEdcFwVersionSubMinor = HLPR_GetByte3(header->revision);
}

void PrintEdcFirmwareHeader(const EDC_Header_t* header) {
  if (header == nullptr) return;
  TCLILogMessage(kLog, "PrintEdcFirmwareHeader: Cookie 0x%X Version %d.%d.%d", header->cookie,
                 HLPR_GetByte1(header->revision), HLPR_GetByte2(header->revision), HLPR_GetByte3(header->revision));
}

// Three conditions must hold together: version equal to the region's, cookie and supported code.
// The cookie is compared as loaded while the supported field is swapped first, so the two
// constants are not in the same byte order.
int ValidateEdcFirmware(const EDC_Header_t* header, const ILT_Region_t* region) {
  if (header == nullptr) return 0;
  return region_version_is(region, HLPR_GetByte1(header->revision), HLPR_GetByte2(header->revision),
                           HLPR_GetByte3(header->revision)) &&
         header->cookie == 0x5555BBBB && be32(header->supported) == 0x20000008;
}

int ValidateEdcFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions) {
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  if (!component_of(buffer, bufsize, region, sizeof(EDC_Header_t), c, size, "ValidateEdcFirmwareImage")) return 0;
  EDC_Header_t h;
  GetEdcFirmwareHeader(c, size, &h);
  // As with RISC firmware, the version is recorded before the header is judged.
  GetEdcFirmwareVersion(&h, pVersions);
  PrintEdcFirmwareHeader(&h);
  return ValidateEdcFirmware(&h, region);
}

void GetMpiFirmwareHeader(const std::uint8_t* component, std::uint32_t size, Mpi_Header_t* header) {
  header_at(component, size, header);
}

// Same byte layout as the EDC revision: 0x03020100 is version 1.2.3.
void GetMpiFirmwareVersion(const Mpi_Header_t* header, MultibootVersions* pVersions) {
  if (header == nullptr || pVersions == nullptr) return;
  pVersions->NewMpiFwVersionMajor = HLPR_GetByte1(header->revision);
  pVersions->NewMpiFwVersionMinor = HLPR_GetByte2(header->revision);
  pVersions->NewMpiFwVersionSubMinor = HLPR_GetByte3(header->revision);
}

void PrintMpiFirmwareHeader(const Mpi_Header_t* header) {
  if (header == nullptr) return;
  TCLILogMessage(kLog, "PrintMpiFirmwareHeader: Version %d.%d.%d Supported 0x%08X", HLPR_GetByte1(header->revision),
                 HLPR_GetByte2(header->revision), HLPR_GetByte3(header->revision), be32(header->supported));
}

// There is no cookie to test here; the supported code 0x10000008 sets this firmware apart from EDC
// firmware, which needs 0x20000008.
int ValidateMpiFirmware(const Mpi_Header_t* header, const ILT_Region_t* region) {
  if (header == nullptr) return 0;
  return region_version_is(region, HLPR_GetByte1(header->revision), HLPR_GetByte2(header->revision),
                           HLPR_GetByte3(header->revision)) &&
         be32(header->supported) == 0x10000008;
}

int ValidateMpiFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions) {
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  // A component shorter than the header fails here, before a field is looked at.
  if (!component_of(buffer, bufsize, region, sizeof(Mpi_Header_t), c, size, "ValidateMpiFirmwareImage")) return 0;
  Mpi_Header_t h;
  GetMpiFirmwareHeader(c, size, &h);
  GetMpiFirmwareVersion(&h, pVersions);
  PrintMpiFirmwareHeader(&h);
  return ValidateMpiFirmware(&h, region);
}

// ---- MPI configuration ----

void GetMpiCfgParamsHeader(const std::uint8_t* component, std::uint32_t size, MpiCfg_Header_t* header) {
  header_at(component, size, header);
}

// The byte order is the reverse of the MPI firmware's: 0x00010203 is version 1.2.3, and the top
// byte is not used.
void GetMpiCfgParamsVersion(const MpiCfg_Header_t* header, MultibootVersions* pVersions) {
  if (header == nullptr || pVersions == nullptr) return;
  pVersions->NewMpiCfgVersionMajor = HLPR_GetByte2(header->revision);
  pVersions->NewMpiCfgVersionMinor = HLPR_GetByte1(header->revision);
  pVersions->NewMpiCfgVersionSubMinor = HLPR_GetByte0(header->revision);
}

void PrintMpiCfgParamsHeaderInfo(const MpiCfg_Header_t* h) {
  if (h == nullptr) return;
  TCLILogMessage(kLog, "PrintMpiCfgParamsHeaderInfo: cookie 0x%08X checksum 0x%08X start 0x%08X length 0x%08X",
                 h->cookie, h->checksum, h->start, h->length);
  TCLILogMessage(kLog, "PrintMpiCfgParamsHeaderInfo: ssvid 0x%04X ssdid 0x%04X version %d.%d.%d", h->vendor_id,
                 h->device_id, HLPR_GetByte2(h->revision), HLPR_GetByte1(h->revision), HLPR_GetByte0(h->revision));
}

// The cookie is compared as loaded, without a swap. A null header counts as a mismatch.
int ValidateMpiCfgParamsSignature(const MpiCfg_Header_t* header) {
  return header != nullptr && header->cookie == 0x5555AAAA;
}

// Requires 1280 readable bytes at work, whatever the component's length; the caller provides them
// by using a larger, zero-filled area.
int VerifyMpiCfgParamsHeaderChkSum(const std::uint8_t* work, const MpiCfg_Header_t* header) {
  if (work == nullptr || header == nullptr) return 0;
  // Bytes 4 to 7 (the stored checksum) count as 0: summed in place, no copy.
  std::uint32_t sum = 0;
  // Visits 320 words and adds 319 of them, with the sum wrapping at 32 bits.
  for (std::uint32_t i = 0; i < kMpiCfgSummed; i += 4) {
    if (i == 4) continue;
    std::uint32_t w = 0;
    std::memcpy(&w, work + i, 4);
    sum += w;
  }
  TCLILogMessage(kLog, "VerifyMpiCfgParamsHeaderChkSum: sum 0x%08X checksum 0x%08X", sum, header->checksum);
  // The stored checksum is the negative of the sum, so both add up to 0 modulo 2^32. A sum of
  // 0x00000010 needs a checksum of 0xFFFFFFF0.
  return header->checksum == 0u - sum;
}

// Works on a copy because the checksum covers a fixed 1280 bytes: a shorter component is completed
// with zeros rather than with the bytes that follow it in the image.
int ValidateMpiConfigParamImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                MultibootVersions* pVersions) {
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  if (!component_of(buffer, bufsize, region, sizeof(MpiCfg_Header_t), c, size, "ValidateMpiConfigParamImage"))
    return 0;
  // Must come before the copy, as the work area cannot hold more than 65536 bytes.
  if (size > kMpiCfgWork) {
    TCLILogMessage(kLog, "ValidateMpiConfigParamImage: component of %u bytes beyond the work area", size);
    return 0;
  }
  // Static per thread, which keeps 64 KB off the stack and stops parallel calls from sharing the
  // area. It keeps its content between calls, hence the clearing below.
  thread_local std::uint8_t work[kMpiCfgWork];
  std::memset(work, 0, sizeof work);
  // This helper reports success as 0, unlike the validators around it, which report it as 1.
  if (GetSpecificImageComponentInBuffer(work, kMpiCfgWork, buffer, bufsize, region) != 0) return 0;
  MpiCfg_Header_t h;
  GetMpiCfgParamsHeader(work, size, &h);
  // Filed ahead of the signature and checksum tests, so a rejected configuration still leaves its
  // version in pVersions.
  GetMpiCfgParamsVersion(&h, pVersions);
  PrintMpiCfgParamsHeaderInfo(&h);
  // The cookie is tested first so that a component of another kind is reported as such and not as
  // a bad checksum.
  if (!ValidateMpiCfgParamsSignature(&h)) {
    TCLILogMessage(kLog,
                   "ValidateMpiConfigParamImage: Unable to validate Mpi config param image (Signature mismatched)");
    return 0;
  }
  if (!VerifyMpiCfgParamsHeaderChkSum(work, &h)) {
    TCLILogMessage(kLog, "ValidateMpiConfigParamImage: Unable to validate Mpi config param image (Invalid checksum)");
    return 0;
  }
  return 1;
}

// ---- K7X sections ----

int ValidateBootloader(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                       MultibootVersions* pVersions, std::uint32_t chipRev) {
  // This and the next two take a component already located and go straight to the revision rule
  // and the header check.
  return k7x_piece(kBootloader, component, size, region, pVersions, chipRev);
}
int ValidateCRBinit(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                    MultibootVersions* pVersions, std::uint32_t chipRev) {
  return k7x_piece(kCRBinit, component, size, region, pVersions, chipRev);
}
int ValidatePegtune(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                    MultibootVersions* pVersions, std::uint32_t chipRev) {
  return k7x_piece(kPegtune, component, size, region, pVersions, chipRev);
}
int ValidateBootloaderImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                            MultibootVersions* pVersions, std::uint32_t chipRev) {
  // The Image forms start from the whole file and find the component through the region before the
  // same check follows.
  return k7x_image(kBootloader, buffer, bufsize, region, pVersions, chipRev);
}
int ValidateCRBinitImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                         MultibootVersions* pVersions, std::uint32_t chipRev) {
  return k7x_image(kCRBinit, buffer, bufsize, region, pVersions, chipRev);
}
int ValidatePegtuneImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                         MultibootVersions* pVersions, std::uint32_t chipRev) {
  return k7x_image(kPegtune, buffer, bufsize, region, pVersions, chipRev);
}

// Firmware has its own revision rule and header position, so it does not use the Section rows. A
// null region fails here, whereas it passes for the K7X sections.
int ValidateK7XFirmware(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                        MultibootVersions* pVersions, std::uint32_t chipRev) {
  if (region == nullptr) {
    TCLILogMessage(kLog, "ValidateK7XFirmware: [ERROR] region not found!");
    return 0;
  }
  const std::uint16_t image = region->chipRevision;
  const std::uint16_t adapter = static_cast<std::uint16_t>(chipRev);
  // A bound entry is examined only when the adapter is at least 0x54, equals the entry's revision
  // and the type is 0x74 or 0x97. Entry 0x58 with adapter 0x58 is examined; with adapter 0x54 it
  // is accepted unread. Entries of revision 0 are examined for every adapter.
  if (image != 0 && (adapter < 0x54 || (region->regionType != 0x74 && region->regionType != 0x97) || adapter != image)) {
    TCLILogMessage(kLog, "ValidateK7XFirmware: chip revision 0x%x of the region, 0x%x of the adapter: not examined",
                   image, adapter);
    return 1;
  }
  return firmware_at_start("ValidateK7XFirmware", component, size, pVersions);
}

int ValidateK7XFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions, std::uint32_t chipRev) {
  // Passed on so that the missing region is logged in one place; the result is 0.
  if (region == nullptr) return ValidateK7XFirmware(nullptr, 0, nullptr, pVersions, chipRev);
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  // No minimum length is asked for, since an entry that is not examined may be shorter than a
  // header. firmware_at_start tests for the 32 bytes itself.
  if (!component_of(buffer, bufsize, region, 0, c, size, "ValidateK7XFirmwareImage")) {
    // A component outside the image is invalid even where the revision rule
    // would not look at it: its bytes could never be written.
    return 0;
  }
  return ValidateK7XFirmware(c, size, region, pVersions, chipRev);
}

// ---- Birch and Cedar sections ----

int ValidateBootloaderGeneric(const std::uint8_t* component, const ILT_Region_t* region, MultibootVersions* pVersions,
                              std::uint32_t size) {
  // The generic forms take size last, after pVersions, while the K7X forms take it right after the
  // component. Keep this in mind when moving a call from one to the other.
  return generic_piece(kBootloader, component, region, pVersions, size);
}
int ValidateCRBinitGeneric(const std::uint8_t* component, const ILT_Region_t* region, MultibootVersions* pVersions,
                           std::uint32_t size) {
  return generic_piece(kCRBinit, component, region, pVersions, size);
}
int ValidatePegtuneGeneric(const std::uint8_t* component, const ILT_Region_t* region, MultibootVersions* pVersions,
                           std::uint32_t size) {
  return generic_piece(kPegtune, component, region, pVersions, size);
}
int ValidateBootloaderImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                   MultibootVersions* pVersions) {
  return generic_image(kBootloader, buffer, bufsize, region, pVersions);
}
int ValidateCRBinitImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                MultibootVersions* pVersions) {
  return generic_image(kCRBinit, buffer, bufsize, region, pVersions);
}
int ValidatePegtuneImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                MultibootVersions* pVersions) {
  return generic_image(kPegtune, buffer, bufsize, region, pVersions);
}

// Of the region only its presence matters: neither its version nor its chip revision is compared
// with the firmware header.
int ValidateNicFirmware(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                        MultibootVersions* pVersions) {
  if (region == nullptr) return 0;
  return firmware_at_start("ValidateNicFirmware", component, size, pVersions);
}

int ValidateNicFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions) {
  if (region == nullptr) {
    TCLILogMessage(kLog, "ValidateNicFirmwareImage: [ERROR] inputs Buffer NULL.");
    return 0;
  }
  const std::uint8_t* c = nullptr;
  std::uint32_t size = 0;
  // Unlike the K7X form, this demands a full header at once, because there is no case in which the
  // component goes unread.
  if (!component_of(buffer, bufsize, region, kSectionHeader, c, size, "ValidateNicFirmwareImage")) return 0;
  return ValidateNicFirmware(c, size, region, pVersions);
}

// ---- Dorrit regions taken as they are ----

int ValidateDorritSignatureRegion(const std::uint8_t*, std::uint32_t, const ILT_Region_t*, MultibootVersions*) {
  // Answers 1 without reading its arguments, so null pointers and regions outside the image get
  // the same result. The PEP, trunking and MPI checks below do so too.
  return 1;
}
int ValidateDorritPepFw(const std::uint8_t*, std::uint32_t, const ILT_Region_t*, MultibootVersions*) { return 1; }
int ValidateDorritTrunkingPepFw(const std::uint8_t*, std::uint32_t, const ILT_Region_t*, MultibootVersions*) {
  return 1;
}
int ValidateDorritMpiFw(const std::uint8_t*, std::uint32_t, const ILT_Region_t*, MultibootVersions*) { return 1; }

// ---- Byte readers ----

std::uint8_t HLPR_GetByte0(std::uint32_t value) { return static_cast<std::uint8_t>(value); }
// Byte 0 is the least significant one: 0x11223344 gives 0x44 for byte 0, 0x33 for byte 1 and 0x11
// for byte 3.
std::uint8_t HLPR_GetByte1(std::uint32_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t HLPR_GetByte2(std::uint32_t value) { return static_cast<std::uint8_t>(value >> 16); }
std::uint8_t HLPR_GetByte3(std::uint32_t value) { return static_cast<std::uint8_t>(value >> 24); }
// Builds the number from single bytes, so it works for unaligned addresses and on either host byte
// order. A non-null p must have four readable bytes.
std::uint32_t HLPR_BEndian4(const std::uint8_t* p) {
  if (p == nullptr) return 0;
  // Each shifted byte is widened first: a byte of 0x80 or more moved up by 24 would not fit a
  // signed int.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// ---- Readers used outside the update flows ----

int GetAdapterCRBinitVersion(const std::uint8_t* image, std::uint32_t size, MultibootVersions* pVersions,
                             std::uint32_t) {
  // The same header position as in the kCRBinit row, so an image shorter than 0x4000 bytes fails.
  constexpr std::uint32_t kAt = 0x3FE0;
  std::uint32_t signature = 0;
  // When the image is null or too short, signature stays 0 and the log line below shows that
  // value.
  const bool readable = image != nullptr && zv::read_u32_le(Span(image, size), kAt, signature) &&
                        zv::in_bounds(size, kAt, kSectionHeader);
  TCLILogMessage(kLog, "GetAdapterCRBinitVersion: signature 0x%08X", signature);
  if (!readable || signature != kCRBinitSignature) {
    TCLILogMessage(kLog, "CRBinit Image validation failed!");
    // The sense is opposite to the validators above: 22 means failure and 0 success.
    return 22;
  }
  // 4096 words are the 0x4000 bytes that end with the header.
  HLPR_Sum32(image, std::min<std::uint32_t>(size / 4, 4096));
  const std::uint8_t* v = image + kAt + 4;
  // Goes to the Existing fields, not the New ones, so a caller can hold both versions in one
  // structure and compare them.
  if (pVersions != nullptr) {
    pVersions->ExistingCRBinitVersionMajor = v[0];
    pVersions->ExistingCRBinitVersionMinor = v[1];
    pVersions->ExistingCRBinitVersionSubMinor = v[2];
  }
  TCLILogMessage(kLog, "CRBinit Image version %d.%d.%d", v[0], v[1], v[2]);
  return 0;
}

// Judges a firmware file by itself, without a table entry, so there is no region version to
// compare. It returns 28 when the firmware is recognized and 30 when not.
int ValidateRiscFirmwareGeneric(const std::uint8_t* file, std::uint32_t size, MultibootVersions* pVersions,
                                std::uint32_t supported) {
  int result = 30;
  if (file != nullptr && size >= sizeof(Fw_Header_t)) {
    Fw_Header_t h;
    GetFirmwareHeader(file, size, &h);
    // Recorded for a file long enough to hold a header, even when the result stays 30.
    if (pVersions != nullptr) GetRiscVersion(&h, pVersions);
    PrintFirmwareHeader(&h);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&h);
    // In place of the region's version the header must hold the text Firmware in its bytes 85 to
    // 92. The comparison covers exactly 8 characters and needs no terminator.
    if (be32(h.supported) == supported && std::memcmp(raw + 85, "Firmware", 8) == 0) result = 28;
  }
  TCLILogMessage(kLog, "ValidateRiscFirmwareGeneric: returns %d", result);
  return result;
}

}  // extern "C"
