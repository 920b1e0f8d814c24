// Boot-code chains of multi-region images and the versions of their images.
// A chain is the bytes of its region's component: a walk that would leave
// them (a zero length, an image past the end, more than 255 images) makes
// the chain invalid.
#include "optrom/bootcheck.h"

#include <cstring>

#include "core/logmessage.h"
#include "core/utils.h"
#include "optrom/pcichain.h"
#include "zv/bytes.h"
#include "zv/export.h"

namespace {

constexpr int kLog = 100;

// The kinds of image read_versions tells apart; together with a Group they choose the version
// fields that are filled.
enum class Kind { Bios, Pxe, Fcode, Efi };
// The function a device ID stands for. FcNoPxe fills the same fields as Fc but refuses a PXE
// image, and None means the family does not serve the ID.
enum class Group { None, Nic, Fc, FCoE, ISCSI, FcNoPxe };

// What differs between the chip families when a chain is read; the walk itself is shared in
// read_versions.
struct Reader {
  const char* name;
  Group (*group)(std::uint32_t deviceID);
  const char* unreadable;
  // Used as a format string with the device ID as its one argument, so a new text needs exactly
  // one matching conversion.
  const char* invalid_type;
};

// The one family that maps an ID to FcNoPxe: a PXE image in a chain read as 0x8001 ends with
// status 4.
Group ebbard_group(std::uint32_t d) {
  return d == 0x8000 ? Group::Nic : d == 0x8001 ? Group::FcNoPxe : Group::None;
}
Group k7x_group(std::uint32_t d) {
  return d == 0x8020 ? Group::Nic : d == 0x8021 ? Group::Fc : d == 0x8022 ? Group::ISCSI : Group::None;
}
Group birch_group(std::uint32_t d) {
  switch (d) {
    case 0x8030: return Group::Nic;
    case 0x8031: return Group::FCoE;
    case 0x8032: return Group::ISCSI;
    case 0x2031: return Group::Fc;
    default: return Group::None;
  }
}
Group cedar_group(std::uint32_t d) {
  return d == 0x8040 ? Group::Nic : d == 0x8044 ? Group::FCoE : d == 0x8042 ? Group::ISCSI : Group::None;
}
// All five IDs share one group, so any one of them reads a chain with the same outcome.
Group dorrit_group(std::uint32_t d) {
  return (d == 0x2071 || d == 0x2171 || d == 0x2271 || d == 0x2371 || d == 0x2261) ? Group::Fc : Group::None;
}

const Reader kEbbard{"GetImageVersions", ebbard_group, "Unable to read PCI header and data",
                     "Invalid boot code type %04X"};
const Reader kK7X{"GetK7XImageVersions", k7x_group, "GetHeaderAndData failed!", "Invalid BOOTCODE Type %04X"};
const Reader kBirch{"GetBirchImageVersions", birch_group, "GetHeaderAndData failed!", "Invalid BOOTCODE Type %04X"};
const Reader kCedar{"GetCedarImageVersions", cedar_group, "GetHeaderAndData failed!", "Invalid BOOTCODE Type %04X"};
const Reader kDorrit{"GetDorritImageVersions", dorrit_group, "GetHeaderAndData failed!",
                     "Invalid BOOTCODE Type %04X"};

using MV = MultibootVersions;

// The major and minor fields of a version.
struct Field {
  // Pointers to members let the single loop in read_versions store into whichever pair field()
  // picks.
  std::uint8_t MV::*major;
  std::uint8_t MV::*minor;
};

// Takes the version of BIOS images as well as PXE images in the Nic group, because field() falls
// back to it for both.
constexpr Field kPxe{&MV::NewPxeBootVersionMajor, &MV::NewPxeBootVersionMinor};
constexpr Field kNicFcode{&MV::NewNicFCodeVersionMajor, &MV::NewNicFCodeVersionMinor};
constexpr Field kNicEfi{&MV::NewNicEfiVersionMajor, &MV::NewNicEfiVersionMinor};
constexpr Field kBios{&MV::NewBiosVersionMajor, &MV::NewBiosVersionMinor};
constexpr Field kFcode{&MV::NewFCodeVersionMajor, &MV::NewFCodeVersionMinor};
constexpr Field kEfi{&MV::NewEFIVersionMajor, &MV::NewEFIVersionMinor};
constexpr Field kFcoeBios{&MV::NewFCoEBiosVersionMajor, &MV::NewFCoEBiosVersionMinor};
constexpr Field kFcoeFcode{&MV::NewFCoEFCodeVersionMajor, &MV::NewFCoEFCodeVersionMinor};
constexpr Field kFcoeEfi{&MV::NewFCoEEFIVersionMajor, &MV::NewFCoEEFIVersionMinor};
constexpr Field kIscsiBios{&MV::NewiSCSIBiosVersionMajor, &MV::NewiSCSIBiosVersionMinor};
constexpr Field kIscsiFcode{&MV::NewiSCSIFCodeVersionMajor, &MV::NewiSCSIFCodeVersionMinor};
constexpr Field kIscsiEfi{&MV::NewiSCSIEfiVersionMajor, &MV::NewiSCSIEfiVersionMinor};

// The fields of the group's version of that kind, or null when the group
// keeps none.
const Field* field(Group g, Kind k) {
  switch (g) {
    case Group::Nic:
      return k == Kind::Fcode ? &kNicFcode : k == Kind::Efi ? &kNicEfi : &kPxe;
    case Group::FcNoPxe:
      // Only the PXE kind is turned away here; the others go on into the Fc case.
      if (k == Kind::Pxe) return nullptr;
      [[fallthrough]];
    case Group::Fc:
      return k == Kind::Fcode ? &kFcode : k == Kind::Efi ? &kEfi : &kBios;
    case Group::FCoE:
      return k == Kind::Fcode ? &kFcoeFcode : k == Kind::Efi ? &kFcoeEfi : &kFcoeBios;
    case Group::ISCSI:
      return k == Kind::Fcode ? &kIscsiFcode : k == Kind::Efi ? &kIscsiEfi : &kIscsiBios;
    case Group::None:
      return nullptr;
  }
  return nullptr;
}

// Walks a chain image by image and stores each version. Answers 0 at the image marked last, 2 for
// an unknown kind of image, 3 for a chain that cannot be followed, 4 for an ID or kind the family
// has no fields for. Versions stored before a failure stay in pVersions, and a later image of the
// same kind replaces an earlier one's version.
std::uint8_t read_versions(const Reader& r, const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                           std::uint32_t deviceID) {
  // Takes the versions when the caller passes null, so the chain can be checked without keeping
  // them.
  MultibootVersions scratch{};
  MultibootVersions& v = pVersions != nullptr ? *pVersions : scratch;
  std::uint32_t pos = 0;
  for (int n = 0; n < zv::optrom::kMaxChainImages; ++n) {
    Pci_Header_t h;
    Pci_Data_t d;
    // Cleared on every turn, because the test after a failed read looks at the signature in d and
    // must not find the previous image's.
    d = Pci_Data_t{};
    // pos grows only by lengths that fit in the rest, so size - pos cannot wrap; it can become 0
    // when an image ends exactly at the end without being marked last.
    if (chain == nullptr || !GetHeaderAndData(chain + pos, size - pos, &h, &d)) {
      // A readable driver image of a code type no chain holds is unknown,
      // not broken.
      if (std::memcmp(d.signature, "PCIR", 4) == 0 && IsDriverImage(&d) && d.codetype > 3) {
        TCLILogMessage(kLog, "%s: Unknown Image", r.name);
        return 2;
      }
      TCLILogMessage(kLog, "%s: %s", r.name, r.unreadable);
      return 3;
    }
    Kind k;
    if (IsBiosImage(&d)) k = Kind::Bios;
    else if (IsPXEImage(&d)) k = Kind::Pxe;
    else if (IsFcodeImage(&d)) k = Kind::Fcode;
    else if (IsEfiImage(&d)) k = Kind::Efi;
    else {
      TCLILogMessage(kLog, "%s: Unknown Image", r.name);
      return 2;
    }
    const Field* f = field(r.group(deviceID), k);
    if (f == nullptr) {
      TCLILogMessage(kLog, r.invalid_type, deviceID);
      return 4;
    }
    // The high byte is the major number and the low byte the minor: 0x0213 gives 2 and 0x13, which
    // the log line shows in decimal as 02.19.
    v.*(f->major) = static_cast<std::uint8_t>(d.revisionlevel >> 8);
    v.*(f->minor) = static_cast<std::uint8_t>(d.revisionlevel & 0xFF);
    TCLILogMessage(kLog, "%s: version %02d.%02d", r.name, v.*(f->major), v.*(f->minor));
    PrintDataStructure(&h, &d, n);
    // Tested before the length, so the length of the last image is not checked here.
    if (IsLastImage(&d)) return 0;
    const std::uint32_t len = GetImageLength(&d);
    // A zero length would read the same image until the count ran out, and a longer one would
    // leave the component.
    if (len == 0 || len > size - pos) {
      TCLILogMessage(kLog, "%s: %s", r.name, r.unreadable);
      return 3;
    }
    pos += len;
  }
  // Reached when the permitted number of images went by and none was marked last.
  TCLILogMessage(kLog, "%s: %s", r.name, r.unreadable);
  return 3;
}

using HeaderCheck = int (*)(const std::uint8_t*, std::uint32_t, std::uint16_t);
using VersionReader = std::uint8_t (*)(const std::uint8_t*, std::uint32_t, MultibootVersions*, std::uint32_t);

// One boot code check as data: the header test, the version reader and its type, and whether a
// flash layout locator is required. The two name fields serve the log lines only.
struct Validator {
  const char* name;
  HeaderCheck check;
  const char* check_name;
  VersionReader reader;
  std::uint32_t type;  // 0: the device ID handed in
  // True when an FLT locator has to stand directly behind the boot code.
  bool locator;
};

// Runs the checks in order and stops at the first failure: the component inside the image, the PCI
// headers, the versions, then the locator if one is asked for. Answers 1 or 0. The versions are
// stored before the locator is looked at, so a 0 can come with pVersions filled.
int validate(const Validator& val, const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
             std::uint16_t deviceID, MultibootVersions* pVersions) {
  std::uint32_t offset = 0, size = 0;
  // The null tests have to come first, as region is dereferenced in the last operand. After this,
  // offset and size describe the component within buffer.
  if (buffer == nullptr || region == nullptr || !zv::optrom::ilt_component(bufsize, *region, offset, size)) {
    TCLILogMessage(kLog, "%s: boot code lies outside the image!", val.name);
    return 0;
  }
  const std::uint8_t* chain = buffer + offset;
  if (!val.check(chain, size, deviceID)) {
    TCLILogMessage(kLog, "%s: %s Failed!", val.name, val.check_name);
    return 0;
  }
  // A type that is not 0 replaces the caller's ID for the reader only: ValidateNICBootCode reads
  // as 0x8000 whatever deviceID is, while its header check still receives deviceID.
  const std::uint8_t status = val.reader(chain, size, pVersions, val.type != 0 ? val.type : deviceID);
  if (status != 0) {
    TCLILogMessage(kLog, "%s: reading the boot code versions failed (%d)", val.name, status);
    return 0;
  }
  // With passes, boot code that has no recognisable end is accepted without a locator.
  if (!val.locator || zv::optrom::locator_follows(buffer, bufsize, *region, zv::optrom::EndlessChain::passes))
    return 1;
  TCLILogMessage(kLog, "%s: Unable to validate FLTDS.", val.name);
  return 0;
}

int locator_check(const char* name, const std::uint8_t* locator, std::uint32_t size, bool k7x) {
  TCLILogMessage(kLog, "%s: locator at %p", name, static_cast<const void*>(locator));
  // Stands ahead of every read from the locator, so a null pointer or a short rest of the image is
  // refused without touching it.
  if (locator == nullptr || size < sizeof(FLT_Locator)) {
    TCLILogMessage(kLog, "%s: Signature Match Failed!", name);
    return 0;
  }
  // The signature is a text: its four letters and the NUL that the table
  // address's low byte must supply.
  char text[6] = {};
  // Five bytes go into a zeroed array of six, so the text is terminated whatever they are. A fifth
  // byte that is not NUL makes the text five characters long, and the comparison fails.
  std::memcpy(text, locator, 5);
  if (striscmp(text, "ZFLT") != 0) {
    TCLILogMessage(kLog, "%s: Signature Match Failed!", name);
    return 0;
  }
  // Taken over the first eight bytes, the signature and the table address together, so a change to
  // the address needs a new checksum as well.
  if (CalculateChksum(locator, 8) != 0) {
    TCLILogMessage(kLog, "%s: Checksum Failed!", name);
    return 0;
  }
  if (k7x) {
    const std::uint32_t address =
        HLPR_GetDoubleWord(zvpci_chg_endian(locator + 4, 2), zvpci_chg_endian(locator + 6, 2));
    if (address == 0x3F1000) {
      TCLILogMessage(kLog, "%s: Invalid FLT offset!", name);
      return 0;
    }
  }
  TCLILogMessage(kLog, "%s: FLTDS OK!", name);
  return 1;
}

}  // namespace

extern "C" {

// This and the four functions after it bind read_versions to one family. The statuses are the same
// for all; what differs is the set of device IDs served and the log texts.
std::uint8_t GetImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                              std::uint32_t deviceID) {
  return read_versions(kEbbard, chain, size, pVersions, deviceID);
}
std::uint8_t GetK7XImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                 std::uint32_t deviceID) {
  return read_versions(kK7X, chain, size, pVersions, deviceID);
}
std::uint8_t GetBirchImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                   std::uint32_t deviceID) {
  return read_versions(kBirch, chain, size, pVersions, deviceID);
}
std::uint8_t GetCedarImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                   std::uint32_t deviceID) {
  return read_versions(kCedar, chain, size, pVersions, deviceID);
}
std::uint8_t GetDorritImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                    std::uint32_t deviceID) {
  return read_versions(kDorrit, chain, size, pVersions, deviceID);
}

}  // extern "C"

namespace zv::optrom {

// Finds the end of the region's boot code and tests the bytes right behind it as a locator. The
// endless argument decides only the case of boot code without an end; a null image or a region
// outside it is false either way.
bool locator_follows(const std::uint8_t* image, std::uint32_t size, const ILT_Region_t& region,
                     EndlessChain endless) {
  std::uint32_t offset = 0, length = 0;
  if (image == nullptr || !ilt_component(size, region, offset, length)) return false;
  const std::uint8_t* end = GetBootCodeEnd(image + offset, length);
  if (end == nullptr) {
    TCLILogMessage(kLog, "locator_follows: the boot code of region 0x%x has no end", region.regionType);
    return endless == EndlessChain::passes;
  }
  const auto at = static_cast<std::uint32_t>(end - image);
  // The size passed on is the rest of the image rather than of the component, so a locator lying
  // just past the region's boot code can still be read.
  return ValidateFLTLocator(end, size - at) == 1;
}

}  // namespace zv::optrom

extern "C" {

int ValidateFLTLocator(const std::uint8_t* locator, std::uint32_t size) {
  return locator_check("ValidateFLTLocator", locator, size, false);
}
int ValidateK7XFLTLocator(const std::uint8_t* locator, std::uint32_t size) {
  return locator_check("ValidateK7XFLTLocator", locator, size, true);
}

// Leaves the first argument of the longer macro empty, which gives the function no extra specifier
// in front of int.
#define ZV_BOOT_VALIDATOR(fn, check, reader, type, locator) ZV_BOOT_VALIDATOR_AS(, fn, check, reader, type, locator)
// Defines one function around a static Validator. The names in the log come from the macro's own
// arguments through #fn and #check, so renaming a function also changes its log lines.
#define ZV_BOOT_VALIDATOR_AS(visibility, fn, check, reader, type, locator)                                       \
  visibility int fn(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region, std::uint16_t deviceID, \
         MultibootVersions* pVersions) {                                                                         \
    static const Validator v{#fn, check, #check, reader, type, locator};                                        \
    return validate(v, buffer, bufsize, region, deviceID, pVersions);                                           \
  }

// These five fix the type that is read and require a locator, so the caller's deviceID matters to
// the header check alone.
ZV_BOOT_VALIDATOR(ValidateNICBootCode, ValidateNICPciHeaders, GetImageVersions, 0x8000, true)
ZV_BOOT_VALIDATOR(ValidateFCoEBootCode, ValidateFCoEPciHeaders, GetImageVersions, 0x8001, true)
ZV_BOOT_VALIDATOR(ValidateK7XNICBootCode, ValidateNICPciHeaders, GetK7XImageVersions, 0x8020, true)
ZV_BOOT_VALIDATOR(ValidateK7XFCoEBootCode, ValidateFCoEPciHeaders, GetK7XImageVersions, 0x8021, true)
ZV_BOOT_VALIDATOR(ValidateK7XiSCSIBootCode, ValidateiSCSIPciHeaders, GetK7XImageVersions, 0x8022, true)
// Reads as type 0x8023, which the K7X reader serves for no image kind: this
// check reports every chain invalid.
int ValidateK7XNICPartitionSized(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                 std::uint16_t deviceID, MultibootVersions* pVersions) {
  static const Validator v{"ValidateK7XNICPartition", ValidateNICPartitionPciHeaders, "ValidateNICPartitionPciHeaders",
                           GetK7XImageVersions, 0x8023, false};
  return validate(v, buffer, bufsize, region, deviceID, pVersions);
}
// From here on the type is 0 and no locator is needed, so the reader works with the caller's
// deviceID. An ID outside the family's group, such as 0x8040 given to a Birch check, ends with
// status 4 and the answer 0.
ZV_BOOT_VALIDATOR(ValidateBirchNICBootCode, ValidateNICPciHeaders, GetBirchImageVersions, 0, false)
ZV_BOOT_VALIDATOR(ValidateBirchFCoEBootCode, ValidateFCoEPciHeaders, GetBirchImageVersions, 0, false)
ZV_BOOT_VALIDATOR(ValidateBirchiSCSIBootCode, ValidateiSCSIPciHeaders, GetBirchImageVersions, 0, false)
ZV_BOOT_VALIDATOR(ValidateBirchFCBootCode, ValidateFCoEPciHeaders, GetBirchImageVersions, 0, false)
ZV_BOOT_VALIDATOR(ValidateCedarNICBootCode, ValidateNICPciHeaders, GetCedarImageVersions, 0, false)
ZV_BOOT_VALIDATOR(ValidateCedarFCoEBootCode, ValidateFCoEPciHeaders, GetCedarImageVersions, 0, false)
ZV_BOOT_VALIDATOR(ValidateCedariSCSIBootCode, ValidateiSCSIPciHeaders, GetCedarImageVersions, 0, false)
ZV_BOOT_VALIDATOR(ValidateDorritFCBootCode, ValidateFCoEPciHeaders, GetDorritImageVersions, 0, false)

#undef ZV_BOOT_VALIDATOR
#undef ZV_BOOT_VALIDATOR_AS

// Exported; nothing in the system calls it. The buffer reaches to the end of
// the region's component; a region past 4 GiB is no component at all.
ZV_EXPORT int ValidateK7XNICPartition(const std::uint8_t* buffer, const ILT_Region_t* region, std::uint16_t deviceID,
                                      MultibootVersions* pVersions) {
  std::uint32_t end = 0;
  if (region != nullptr) {
    // Added in 64 bits so that the overflow can be seen: offset 0xFFFF0000 with size 0x20000 gives
    // 0x100010000, which is above UINT32_MAX and leaves end at 0. A null region leaves it at 0
    // too, and validate then refuses it.
    const std::uint64_t last = std::uint64_t{HLPR_GetDoubleWord(region->offsetLo, region->offsetHi)} +
                               HLPR_GetDoubleWord(region->sizeLo, region->sizeHi);
    if (last <= UINT32_MAX) end = static_cast<std::uint32_t>(last);
  }
  return ValidateK7XNICPartitionSized(buffer, end, region, deviceID, pVersions);
}

}  // extern "C"
