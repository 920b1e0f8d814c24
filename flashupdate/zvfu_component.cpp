// The component images of a multi-image flash file: their headers, the check
// of each kind against its region entry, the boot-code versions of a ROM
// chain, and the per-family check of every component a card takes. Each check
// files the component's version into the New fields of the versions record.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// Swaps unconditionally, so it yields the value of a big-endian field only on a little-endian
// host: the file bytes 00 00 00 05 load as 0x05000000 and come out as 5.
std::uint32_t be32(std::uint32_t raw) { return __builtin_bswap32(raw); }

// Copies instead of casting the pointer, so the component needs no alignment. The header starts
// zeroed and at most its own size is copied: a component shorter than T leaves the remaining
// fields 0 and nothing is read past its end. Callers that must tell a short header from a zero one
// check the size first, as sized_component does.
template <typename T>
T header_at(Bytes component) {
  T t{};
  std::memcpy(&t, component.data(), std::min(sizeof t, component.size()));
  return t;
}

// The region entry's version bytes against three version parts.
bool region_version_is(const ILT_Region_t& r, std::uint32_t major, std::uint32_t minor, std::uint32_t sub) {
  // The header parts are compared as full 32-bit values. A header word of 0x101 therefore does not
  // match a region byte of 1, although zvfuGetRiscVersion would file it as 1.
  return r.regionVerMajor == major && r.regionVerMinor == minor && r.regionVerUpdate == sub;
}

// The component of region, at least min_size bytes long.
std::optional<Bytes> sized_component(Bytes buffer, const ILT_Region_t& region, std::size_t min_size, const char* who) {
  // The minimum size is what lets the callers read the header without getting header_at's zero
  // filling. Both a region outside the file and one that is too short end in the same message and
  // an empty result.
  auto c = zvfuComponentOf(buffer, region);
  if (!c || c->size() < min_size) {
    zvfuLogMessage(0, "%s: component 0x%x outside the file or shorter than its header", who, region.regionType);
    return std::nullopt;
  }
  return c;
}

}  // namespace

// Gives a view into buffer, not a copy, so it is valid only while the buffer is. The offset is
// tested first, which keeps the subtraction from wrapping. An empty component is accepted, even at
// the very end of the file, so a caller that reads fixed positions must check the size itself.
std::optional<Bytes> zvfuComponentOf(Bytes buffer, const ILT_Region_t& region) {
  const std::size_t offset = zvfuHLPR_GetDoubleWord(region.offsetLo, region.offsetHi);
  const std::size_t size = zvfuHLPR_GetDoubleWord(region.sizeLo, region.sizeHi);
  if (offset > buffer.size() || size > buffer.size() - offset) return std::nullopt;
  return buffer.subspan(offset, size);
}

// ---- RISC firmware --------------------------------------------------------------

void zvfuGetFirmwareHeader(Bytes component, Fw_Header_t* header) {
  if (header != nullptr) *header = header_at<Fw_Header_t>(component);
}

// The revision is three big-endian words, of which only the low byte is kept: bytes 00 00 00 08
// are filed as 8.
void zvfuGetRiscVersion(const Fw_Header_t& header, MultibootVersions* pVersions) {
  if (pVersions == nullptr) return;
  pVersions->NewRiscFwVersionMajor = static_cast<std::uint8_t>(be32(header.revision[0]));
  pVersions->NewRiscFwVersionMinor = static_cast<std::uint8_t>(be32(header.revision[1]));
  pVersions->NewRiscFwVersionSubMinor = static_cast<std::uint8_t>(be32(header.revision[2]));
}

void zvfuPrintFirmwareHeader(const Fw_Header_t& header) {
  zvfuLogMessage(0, "PrintFirmwareHeader: Fw Version : %d.%d.%d", static_cast<int>(be32(header.revision[0])),
                 static_cast<int>(be32(header.revision[1])), static_cast<int>(be32(header.revision[2])));
  zvfuLogMessage(0, "PrintFirmwareHeader: Supported  : 0x%08X", be32(header.supported));
}

// The header must agree with the region entry on all three version parts, and its supported word
// must equal the given value exactly. It is no mask test: a word of 0x28 fails against both 8 and
// 32.
int zvfuValidateFirmware(const Fw_Header_t& header, const ILT_Region_t& region, std::uint32_t supported_value) {
  return region_version_is(region, be32(header.revision[0]), be32(header.revision[1]), be32(header.revision[2])) &&
         be32(header.supported) == supported_value;
}

// The supported value comes from run_check, which passes 8, 16 or 32 depending on the row's kind,
// so the same routine refuses firmware built for another kind even when its version agrees with
// the entry.
int zvfuValidateRiscFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions,
                                  std::uint32_t supported_value) {
  int valid = 0;
  if (auto c = sized_component(buffer, region, sizeof(Fw_Header_t), "ValidateRiscFirmwareImage")) {
    Fw_Header_t h;
    zvfuGetFirmwareHeader(*c, &h);
    // Filed and printed before the check, so the record holds the version of an image that is then
    // refused. The record says what the file contains, and only the return value says whether it
    // passed.
    zvfuGetRiscVersion(h, pVersions);
    zvfuPrintFirmwareHeader(h);
    valid = zvfuValidateFirmware(h, region, supported_value);
  }
  // Also reached when no component was found: valid is still 0 then, and the refusal gets this
  // message as well as that of sized_component.
  zvfuLogMessage(0, valid ? "ValidateImages:  validate FC Firmware ZVFU_STATUS_SUCCESSfully."
                          : "ValidateImages:  Unable to validate FC Firmware.");
  return valid;
}

// ---- EDC and MPI firmware ---------------------------------------------------------

void zvfuGetEdcFirmwareHeader(Bytes component, EDC_Header_t* header) {
  if (header != nullptr) *header = header_at<EDC_Header_t>(component);
}

// All three parts are packed into one revision word, read as bytes 1, 2 and 3. The MPI firmware
// uses the same order, but the MPI configuration reads bytes 2, 1 and 0, so the two getters cannot
// be exchanged.
void zvfuGetEdcFirmwareVersion(const EDC_Header_t& header, MultibootVersions* pVersions) {
  if (pVersions == nullptr) return;
  pVersions->NewEdcFwVersionMajor = zvfuHLPR_GetByte1(header.revision);
  pVersions->NewEdcFwVersionMinor = zvfuHLPR_GetByte2(header.revision);
  pVersions->NewEdcFwVersionSubMinor = zvfuHLPR_GetByte3(header.revision);
}

void zvfuPrintEdcFirmwareHeader(const EDC_Header_t& header) {
  zvfuLogMessage(0, "PrintEdcFirmwareHeader: Cookie  : %lX", static_cast<unsigned long>(header.cookie));
  zvfuLogMessage(0, "PrintEdcFirmwareHeader: Version : %d.%d.%d", zvfuHLPR_GetByte1(header.revision),
                 zvfuHLPR_GetByte2(header.revision), zvfuHLPR_GetByte3(header.revision));
}

// The cookie is compared as loaded, while the supported word is swapped first. On a little-endian
// host 0x20000008 therefore stands in the file as the bytes 20 00 00 08. Any other value is
// refused, as is a version that differs from the region entry.
int zvfuValidateEdcFirmware(const EDC_Header_t& header, const ILT_Region_t& region) {
  return region_version_is(region, zvfuHLPR_GetByte1(header.revision), zvfuHLPR_GetByte2(header.revision),
                           zvfuHLPR_GetByte3(header.revision)) &&
         header.cookie == kEdcCookie && be32(header.supported) == 0x20000008;
}

// The version is filed before the check, so it stays in the record even when 0 is returned. A
// header that does not pass gets no message here; the caller has only the 0.
int zvfuValidateEdcFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions) {
  auto c = sized_component(buffer, region, sizeof(EDC_Header_t), "ValidateEdcFirmwareImage");
  if (!c) return 0;
  EDC_Header_t h;
  zvfuGetEdcFirmwareHeader(*c, &h);
  zvfuGetEdcFirmwareVersion(h, pVersions);
  zvfuPrintEdcFirmwareHeader(h);
  return zvfuValidateEdcFirmware(h, region);
}

void zvfuGetMpiFirmwareHeader(Bytes component, Mpi_Header_t* header) {
  if (header != nullptr) *header = header_at<Mpi_Header_t>(component);
}

void zvfuGetMpiFirmwareVersion(const Mpi_Header_t& header, MultibootVersions* pVersions) {
  if (pVersions == nullptr) return;
  pVersions->NewMpiFwVersionMajor = zvfuHLPR_GetByte1(header.revision);
  pVersions->NewMpiFwVersionMinor = zvfuHLPR_GetByte2(header.revision);
  pVersions->NewMpiFwVersionSubMinor = zvfuHLPR_GetByte3(header.revision);
}

void zvfuPrintMpiFirmwareHeader(const Mpi_Header_t& header) {
  zvfuLogMessage(0, "PrintMpiFirmwareHeader: Version   : %d.%d.%d", zvfuHLPR_GetByte1(header.revision),
                 zvfuHLPR_GetByte2(header.revision), zvfuHLPR_GetByte3(header.revision));
  zvfuLogMessage(0, "PrintMpiFirmwareHeader: Supported : 0x%08X", be32(header.supported));
}

// As for the EDC firmware, but without a cookie: the version and the exact supported word, bytes
// 10 00 00 08 in the file, are all that identify the image.
int zvfuValidateMpiFirmware(const Mpi_Header_t& header, const ILT_Region_t& region) {
  return region_version_is(region, zvfuHLPR_GetByte1(header.revision), zvfuHLPR_GetByte2(header.revision),
                           zvfuHLPR_GetByte3(header.revision)) &&
         be32(header.supported) == 0x10000008;
}

// Follows the same steps as the EDC check, so here too a refused image leaves its version in the
// record.
int zvfuValidateMpiFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions) {
  auto c = sized_component(buffer, region, sizeof(Mpi_Header_t), "ValidateMpiFirmwareImage");
  if (!c) return 0;
  Mpi_Header_t h;
  zvfuGetMpiFirmwareHeader(*c, &h);
  zvfuGetMpiFirmwareVersion(h, pVersions);
  zvfuPrintMpiFirmwareHeader(h);
  return zvfuValidateMpiFirmware(h, region);
}

// ---- MPI configuration parameters ---------------------------------------------------

namespace {
// Size of the work buffer that takes the copy of the component. It must not be smaller than
// kMpiCfgSummed, or the checksum routine would refuse every image.
constexpr std::size_t kMpiCfgWork = 65536;
// Bytes covered by the checksum, 320 words of 4 bytes. It must stay a multiple of 4, since the sum
// reads whole words.
constexpr std::size_t kMpiCfgSummed = 1280;
}  // namespace

void zvfuGetMpiCfgParamsHeader(Bytes component, MpiCfg_Header_t* header) {
  if (header != nullptr) *header = header_at<MpiCfg_Header_t>(component);
}

// Major is byte 2, minor byte 1 and sub-minor byte 0, the reverse of the direction used for the
// EDC and MPI firmware.
void zvfuGetMpiCfgParamsVersion(const MpiCfg_Header_t& header, MultibootVersions* pVersions) {
  if (pVersions == nullptr) return;
  pVersions->NewMpiCfgVersionMajor = zvfuHLPR_GetByte2(header.revision);
  pVersions->NewMpiCfgVersionMinor = zvfuHLPR_GetByte1(header.revision);
  pVersions->NewMpiCfgVersionSubMinor = zvfuHLPR_GetByte0(header.revision);
}

void zvfuPrintMpiCfgParamsHeaderInfo(const MpiCfg_Header_t& h) {
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: cookie       : 0x%08X", h.cookie);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: checksum     : 0x%08X", h.checksum);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: start        : 0x%08X", h.start);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: length       : 0x%08X", h.length);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: port0_offset : 0x%08X", h.port0_offset);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: port1_offset : 0x%08X", h.port1_offset);
  // The two IDs are joined and then taken apart again, vendor in the low half: 0x1234 and 0x5678
  // give 0x56781234, printed as ssvid 0x1234 and ssdid 0x5678.
  const std::uint32_t ids = std::uint32_t{h.vendor_id} | (std::uint32_t{h.device_id} << 16);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: ssvid        : 0x%04X", ids & 0xFFFF);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: ssdid        : 0x%04X", ids >> 16);
  zvfuLogMessage(0, "PrintMpiCfgParamsHeaderInfo: version      : %d.%d.%d", zvfuHLPR_GetByte2(h.revision),
                 zvfuHLPR_GetByte1(h.revision), zvfuHLPR_GetByte0(h.revision));
}

int zvfuValidateMpiCfgParamsSignature(const MpiCfg_Header_t& header) { return header.cookie == kMpiCfgCookie; }

// The first 1280 bytes, with the stored checksum included, must add up to 0 modulo 2^32. The
// stored value is therefore the negated sum of the other 319 words: if they add up to 0xFFFFFFF0,
// the checksum has to be 0x10. A shorter span is refused before anything is read.
int zvfuVerifyMpiCfgParamsHeaderChkSum(Bytes work, const MpiCfg_Header_t& header) {
  if (work.size() < kMpiCfgSummed) return 0;
  // The stored checksum is summed as 0.
  std::uint32_t sum = 0;
  // The word at offset 4 is the stored checksum itself, which is why i == 4 is left out. Words are
  // taken in the host's byte order and through memcpy, so the span may start at any address.
  for (std::size_t i = 0; i < kMpiCfgSummed; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, work.data() + i, 4);
    if (i != 4) sum += w;
  }
  zvfuLogMessage(0, "VerifyMpiCfgParamsHeaderChkSum: sum=0x%08X checksum=0x%08X", sum, header.checksum);
  // Unsigned arithmetic wraps by definition, so a sum of 0 asks for a checksum of 0 and needs no
  // special case.
  return header.checksum == 0u - sum;
}

// The checksum is taken over a fixed-size copy, so a component shorter than 1280 bytes can be
// summed without reading past its end. The rest of the work buffer then enters the sum, so the
// result relies on zvfuZMalloc handing out zeroed memory.
int zvfuValidateMpiConfigParamImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions) {
  auto* work = static_cast<std::uint8_t*>(zvfuZMalloc(kMpiCfgWork));
  if (work == nullptr) {
    zvfuLogMessage(0, "zvfuValidateMpiConfigParamImage: ERROR_MEMORY_ALLOC_FAILURE");
    return 0;
  }
  int valid = 0;
  // Past the allocation there is one way out, through the free at the end. A return added inside
  // this block would leak the work buffer.
  if (auto c = sized_component(buffer, region, sizeof(MpiCfg_Header_t), "ValidateMpiConfigParamImage")) {
    MpiCfg_Header_t h;
    zvfuGetMpiCfgParamsHeader(*c, &h);
    zvfuGetMpiCfgParamsVersion(h, pVersions);
    zvfuPrintMpiCfgParamsHeaderInfo(h);
    // The region's version is only logged. Unlike the EDC and MPI checks, a difference from the
    // header's version does not refuse the image.
    zvfuLogMessage(0, "ValidateMpiConfigParamImage: region version %d.%d.%d", region.regionVerMajor,
                   region.regionVerMinor, region.regionVerUpdate);
    if (!zvfuValidateMpiCfgParamsSignature(h)) {
      zvfuLogMessage(0,
                     "ValidateMpiConfigParamImage: Unable to validate Mpi config param image (Signature mismatched)");
    } else {
      // A component larger than the work buffer is cut to 65536 bytes. That does not change the
      // outcome, as only the first 1280 are summed.
      std::memcpy(work, c->data(), std::min(c->size(), kMpiCfgWork));
      valid = zvfuVerifyMpiCfgParamsHeaderChkSum(Bytes(work, kMpiCfgWork), h);
      zvfuLogMessage(0, valid ? "ValidateMpiConfigParamImage: Mpi config param image OK"
                              : "ValidateMpiConfigParamImage: Unable to validate Mpi config param image (Invalid "
                                "checksum)");
    }
  }
  std::free(work);
  return valid;
}

// ---- Sections of the converged chip ------------------------------------------------------

namespace {

// What sets the bootloader, CRB init and PEG tune sections apart: the signature, the log texts and
// where the version goes. The pointers to members let validate_trailer write into any record
// without knowing the kind, so a further section kind needs a new constant and not new code.
struct SectionKind {
  std::uint32_t signature;
  std::uint8_t MultibootVersions::*major;
  std::uint8_t MultibootVersions::*minor;
  std::uint8_t MultibootVersions::*sub;
  const char* who;
  const char* name;
  const char* failure;
};

constexpr SectionKind kBootloader{kBootloaderSignature,
                                  &MultibootVersions::NewBootlaoderVersionMajor,
                                  &MultibootVersions::NewBootlaoderVersionMinor,
                                  &MultibootVersions::NewBootlaoderVersionSubMinor,
                                  "ValidateBootloader",
                                  "Bootloader",
                                  "ValidateBootloader: [ERROR] Bootloader Image validation failed.\n"};
constexpr SectionKind kCRBinit{kCRBinitSignature,
                               &MultibootVersions::NewCRBinitVersionMajor,
                               &MultibootVersions::NewCRBinitVersionMinor,
                               &MultibootVersions::NewCRBinitVersionSubMinor,
                               "ValidateCRBinit",
                               "CRBinit",
                               "ValidateCRBinit: [ERROR] CRBinit Image validation failed.\n"};
constexpr SectionKind kPegtune{kPegtuneSignature,
                               &MultibootVersions::NewPegtuneVersionMajor,
                               &MultibootVersions::NewPegtuneVersionMinor,
                               &MultibootVersions::NewPegtuneVersionSubMinor,
                               "ValidatePegtune",
                               "Pegtune",
                               "ValidatePegtune: [ERROR] pegtune Image validation failed.\n"};

// Checks a section that carries its identity at the end. Counted from the end, the signature is at
// 32 and the version bytes are at 28, 27 and 26: in a 0x1000-byte section they lie at 0xFE0 and
// 0xFE4 to 0xFE6. The sum of all words must be 0. With a size that is no multiple of 4 the last
// one to three bytes are not summed.
int validate_trailer(Bytes section, MultibootVersions* pVersions, const SectionKind& kind) {
  const std::size_t size = section.size();
  std::uint32_t signature = 0;
  // The size test guards the subtraction, which would wrap for a tiny section; this holds as long
  // as Section_Header_t is at least 32 bytes. The next condition repeats the test first, so a
  // short section is refused before it is summed.
  if (size >= sizeof(Section_Header_t)) std::memcpy(&signature, section.data() + size - 32, 4);
  if (size < sizeof(Section_Header_t) || signature != kind.signature ||
      zvfuHLPR_Sum32(section, static_cast<std::uint32_t>(size / 4)) != 0) {
    zvfuLogMessage(0, "%s", kind.failure);
    return 0;
  }
  const std::uint8_t major = section[size - 28], minor = section[size - 27], sub = section[size - 26];
  // Reached only after all checks passed, so a refused section leaves the record untouched, unlike
  // the RISC, EDC and MPI checks. A null record is allowed and only skips the filing.
  if (pVersions != nullptr) {
    pVersions->*kind.major = major;
    pVersions->*kind.minor = minor;
    pVersions->*kind.sub = sub;
  }
  zvfuLogMessage(0, "%s: %s Image version %d.%d.%d", kind.who, kind.name, major, minor, sub);
  return 1;
}

// A region outside the file gets the same message as a section with a bad signature or sum, so the
// log does not tell these cases apart.
int validate_trailer_image(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions,
                           const SectionKind& kind) {
  auto c = zvfuComponentOf(buffer, region);
  if (!c) {
    zvfuLogMessage(0, "%s", kind.failure);
    return 0;
  }
  return validate_trailer(*c, pVersions, kind);
}

}  // namespace

// The three section validators take the bare section; the Image forms below first cut it out of
// the file by its region entry.
int zvfuValidateBootloader(Bytes section, MultibootVersions* pVersions) {
  return validate_trailer(section, pVersions, kBootloader);
}
int zvfuValidateCRBinit(Bytes section, MultibootVersions* pVersions) {
  return validate_trailer(section, pVersions, kCRBinit);
}
int zvfuValidatePegtune(Bytes section, MultibootVersions* pVersions) {
  return validate_trailer(section, pVersions, kPegtune);
}
int zvfuValidateBootloaderImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions) {
  return validate_trailer_image(buffer, region, pVersions, kBootloader);
}
int zvfuValidateCRBinitImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions) {
  return validate_trailer_image(buffer, region, pVersions, kCRBinit);
}
int zvfuValidatePegtuneImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions) {
  return validate_trailer_image(buffer, region, pVersions, kPegtune);
}

// Here the header stands at the front, not at the end as with the other sections of this chip, and
// it says itself how many bytes are summed.
int zvfuValidateK7XFirmware(Bytes firmware, MultibootVersions* pVersions) {
  if (firmware.size() < sizeof(Firmware_header)) {
    zvfuLogMessage(0, "ValidateK7XFirmware : [ERROR] Firmware Image shorter than its header\n");
    return 0;
  }
  // The conditions below are evaluated left to right, so the sum runs only after the length was
  // found to lie inside the firmware. A length of 0x1002 sums 0x400 words and ignores the last two
  // bytes. Firmware bytes beyond the length are allowed and are not covered by the sum.
  const auto h = header_at<Firmware_header>(firmware);
  // The sum covers the header's length, which must lie inside the firmware.
  if (h.signature != kFirmwareSignature || h.length > firmware.size() || zvfuHLPR_Sum32(firmware, h.length / 4) != 0) {
    zvfuLogMessage(0, "ValidateK7XFirmware : [ERROR] Firmware Image validation failed.\n");
    return 0;
  }
  // Filed only after signature and sum were accepted; a refused firmware leaves the old values in
  // place.
  if (pVersions != nullptr) {
    pVersions->NewK7XFirmwareVersionMajor = h.version[0];
    pVersions->NewK7XFirmwareVersionMinor = h.version[1];
    pVersions->NewK7XFirmwareVersionSubMinor = h.version[2];
  }
  zvfuLogMessage(0, "ValidateK7XFirmware : [Debug] Firmware Image version %d.%d.%d\n", h.version[0], h.version[1],
                 h.version[2]);
  return 1;
}

int zvfuValidateK7XFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions) {
  auto c = zvfuComponentOf(buffer, region);
  if (!c) {
    zvfuLogMessage(0, "ValidateK7XFirmware : [ERROR] Firmware Image outside the file\n");
    return 0;
  }
  return zvfuValidateK7XFirmware(*c, pVersions);
}

// For a caller that wants only the verdict: the version goes into a record that is dropped on
// return.
int zvfuValidateK7XFirmwareBuffer(Bytes firmware) {
  MultibootVersions scratch{};
  return zvfuValidateK7XFirmware(firmware, &scratch);
}

// ---- Boot-code versions -----------------------------------------------------------------

namespace {

// Where each code type's version goes, per protocol: NIC, FCoE, iSCSI, FC.
enum Proto { kNic = 0, kFcoe = 1, kIscsi = 2, kFc = 3 };

// Target of one image's version. There is no sub-minor part because the PCI data structure gives
// just two version bytes. The slot is chosen by protocol and image kind: kSlots[kIscsi][2] is the
// iSCSI EFI pair.
struct VersionSlot {
  std::uint8_t MultibootVersions::*major;
  std::uint8_t MultibootVersions::*minor;
  const char* name;
};

using MV = MultibootVersions;
// [protocol][0 BIOS or PXE, 1 FCode, 2 EFI]
constexpr VersionSlot kSlots[4][3] = {
    {{&MV::NewPxeBootVersionMajor, &MV::NewPxeBootVersionMinor, "NIC PXE"},
     {&MV::NewNicFCodeVersionMajor, &MV::NewNicFCodeVersionMinor, "NIC FCode"},
     {&MV::NewNicEfiVersionMajor, &MV::NewNicEfiVersionMinor, "NIC EFI"}},
    {{&MV::NewFCoEBiosVersionMajor, &MV::NewFCoEBiosVersionMinor, "FCoE BIOS"},
     {&MV::NewFCoEFCodeVersionMajor, &MV::NewFCoEFCodeVersionMinor, "FCoE FCode"},
     {&MV::NewFCoEEFIVersionMajor, &MV::NewFCoEEFIVersionMinor, "FCoE EFI"}},
    {{&MV::NewiSCSIBiosVersionMajor, &MV::NewiSCSIBiosVersionMinor, "iSCSI BIOS"},
     {&MV::NewiSCSIFCodeVersionMajor, &MV::NewiSCSIFCodeVersionMinor, "iSCSI FCode"},
     {&MV::NewiSCSIEfiVersionMajor, &MV::NewiSCSIEfiVersionMinor, "iSCSI EFI"}},
    {{&MV::NewBiosVersionMajor, &MV::NewBiosVersionMinor, "FC BIOS"},
     {&MV::NewFCodeVersionMajor, &MV::NewFCodeVersionMinor, "FC FCode"},
     {&MV::NewEFIVersionMajor, &MV::NewEFIVersionMinor, "FC EFI"}},
};

// Walks the chain in buf and files each image's version for the protocol.
// pxe_unknown: PXE images count as unknown code (the main library's Ebbard
// reader).
int walk_boot_versions(Bytes buf, MultibootVersions* versions, Proto proto, const char* who, bool pxe_unknown) {
  // Results are 0 when the last image was reached, 2 for a code type that is not known and 3 for a
  // chain that cannot be read. The callers add 4 for a type they do not accept. Versions are filed
  // while walking, so a chain that breaks at its third image has already written those of the
  // first two.
  std::size_t pos = 0;
  for (int image = 0;; ++image) {
    // Zeroed for every image, so that the test after a failed read sees either what was read this
    // time or zeros, not the data of the previous image.
    Pci_Header_t h{};
    Pci_Data_t d{};
    // A length can carry pos past the end of the chain. Clamping makes rest empty in that case:
    // with a 0x8000-byte chain and pos 0x9000 the view starts at 0x8000 and holds nothing.
    const Bytes rest = buf.subspan(std::min(pos, buf.size()));
    if (!zvfuGetHeaderAndData(rest, &h, &d)) {
      // A readable driver image of a code type no chain holds is unknown,
      // not broken.
      if (std::memcmp(d.signature, "PCIR", 4) == 0 && zvfuIsDriverImage(d) && d.codetype > 3) {
        zvfuLogMessage(0, "%s: Unknown Image", who);
        return 2;
      }
      zvfuLogMessage(0, "%s: GetHeaderAndData failed!", who);
      return 3;
    }
    // Maps code types to columns of kSlots: 0 and 2 to column 0, 1 to column 1, 3 to column 2.
    // Since 0 and 2 share a slot, in a chain holding both the later image's version remains. With
    // pxe_unknown set, type 2 ends the walk with 2.
    int kind;
    if (d.codetype == 0 || (d.codetype == 2 && !pxe_unknown))
      kind = 0;
    else if (d.codetype == 1)
      kind = 1;
    else if (d.codetype == 3)
      kind = 2;
    else {
      zvfuLogMessage(0, "%s: Unknown Image", who);
      return 2;
    }
    const VersionSlot& slot = kSlots[proto][kind];
    // High byte major, low byte minor: a revision level of 0x0213 is filed as 2 and 19 and logged
    // as 02.19, in decimal.
    const std::uint8_t major = static_cast<std::uint8_t>(d.revisionlevel >> 8);
    const std::uint8_t minor = static_cast<std::uint8_t>(d.revisionlevel);
    if (versions != nullptr) {
      versions->*slot.major = major;
      versions->*slot.minor = minor;
    }
    zvfuLogMessage(0, "%s: %s Version %02d.%02d", who, slot.name, major, minor);
    zvfuPrintDataStructure(h, d, image);
    // The walk ends at the image marked as last; whatever follows it in the component is not
    // looked at here.
    if (zvfuIsLastImage(d)) return 0;
    const std::size_t length = zvfuGetImageLength(d);
    if (length == 0) {
      // It would be read again forever.
      zvfuLogMessage(0, "%s: GetHeaderAndData failed!", who);
      return 3;
    }
    pos += length;
  }
}

}  // namespace

#ifndef ZVFU_MAIN_LIBRARY_BUILD

// Takes small protocol numbers; 3 is not among them and gives 4 like any other unknown value. The
// type is settled before the chain is touched, so nothing is filed for a refused type.
int zvfuGetImageBootVersions(Bytes buf, MultibootVersions* versions, std::uint32_t type) {
  Proto proto;
  switch (type) {
    case 0:
      proto = kNic;
      break;
    case 1:
      proto = kFcoe;
      break;
    case 2:
      proto = kIscsi;
      break;
    case 4:
      proto = kFc;
      break;
    default:
      zvfuLogMessage(0, "zvfuGetImageBootVersions: Invalid BOOTCODE Type %u", type);
      return 4;
  }
  return walk_boot_versions(buf, versions, proto, "zvfuGetImageBootVersions", false);
}

#else

// In the main library the type is a device ID, not a protocol number, and here 0x8001 selects the
// FC slots. This reader also passes pxe_unknown, so a PXE image ends its walk with 2.
int zvfuGetImageBootVersions(Bytes buf, MultibootVersions* versions, std::uint32_t type) {
  Proto proto;
  switch (type) {
    case 0x8000:
      proto = kNic;
      break;
    case 0x8001:
      proto = kFc;
      break;
    default:
      zvfuLogMessage(0, "zvfuGetImageBootVersions: Invalid BOOTCODE Type %04X", type);
      return 4;
  }
  return walk_boot_versions(buf, versions, proto, "zvfuGetImageBootVersions", true);
}

// Same contract as zvfuGetImageBootVersions, with the K7X IDs, and PXE images are filed in column
// 0.
int zvfuGetK7XImageBootVersions(Bytes buf, MultibootVersions* versions, std::uint32_t type) {
  Proto proto;
  switch (type) {
    case 0x8020:
      proto = kNic;
      break;
    case 0x8021:
      proto = kFcoe;
      break;
    case 0x8022:
      proto = kIscsi;
      break;
    default:
      zvfuLogMessage(0, "zvfuGetK7XImageBootVersions: Invalid BOOTCODE Type %04X", type);
      return 4;
  }
  return walk_boot_versions(buf, versions, proto, "zvfuGetK7XImageBootVersions", false);
}

// Two IDs lead to each of the NIC, FCoE and iSCSI protocols: 0x8031 and 0x8041 both file into the
// FCoE slots. A single ID, 0x2031, leads to FC.
int zvfuGetBirchImageBootVersions(Bytes buf, MultibootVersions* versions, std::uint32_t type) {
  Proto proto;
  switch (type) {
    case 0x8030:
    case 0x8040:
      proto = kNic;
      break;
    case 0x8031:
    case 0x8041:
      proto = kFcoe;
      break;
    case 0x8032:
    case 0x8042:
      proto = kIscsi;
      break;
    case 0x2031:
      proto = kFc;
      break;
    default:
      zvfuLogMessage(0, "zvfuGetBirchImageBootVersions: Invalid BOOTCODE Type %04X", type);
      return 4;
  }
  return walk_boot_versions(buf, versions, proto, "zvfuGetBirchImageBootVersions", false);
}

#endif

// ---- Boot-code validators ------------------------------------------------------------------

namespace {

// Selects the PCI header check, while Reader selects who reads the versions. They are separate
// because the reader matters only in the main library build; the other build has a single reader.
enum class Check { NIC, FCoE, ISCSI, NICPartition };
enum class Reader { Generic, K7X, Birch };

// One boot code validator as data. The two type fields serve the two builds, and
// validate_boot_code uses just one of them in each. The locator flag says whether a locator must
// follow the chain.
struct BootRow {
  const char* who;
  Check check;
  std::uint32_t type;       // the version type of the library's own reader
  std::uint32_t main_type;  // the main library's: a PCI device ID
  Reader main_reader;
  bool locator;
};

// Runs three steps, each only if the one before passed: PCI headers against deviceID, versions,
// then the locator if the row asks for it. Since versions are filed in the second step, a chain
// refused for its locator has already changed the record. Note that deviceID is used only for the
// headers; the version reader gets its type from the row.
int validate_boot_code(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID, MultibootVersions* pVersions,
                       const BootRow& row) {
  auto chain = zvfuComponentOf(buffer, region);
  if (!chain) {
    zvfuLogMessage(0, "%s: boot code outside the file", row.who);
    return 0;
  }
  int ok = 0;
  // Holds the name of the step last tried, so that one message per stage can say which routine
  // refused the chain.
  const char* step = "";
  switch (row.check) {
    case Check::NIC:
      // The comma operator sets result and name in one statement, so both always belong to the
      // same check.
      ok = zvfuValidateNICPciHeaders(*chain, deviceID), step = "ValidateNICPciHeaders";
      break;
    case Check::FCoE:
      ok = zvfuValidateFCoEPciHeaders(*chain, deviceID), step = "ValidateFCoEPciHeaders";
      break;
    case Check::ISCSI:
      ok = zvfuValidateiSCSIPciHeaders(*chain, deviceID), step = "ValidateiSCSIPciHeaders";
      break;
    case Check::NICPartition:
      ok = zvfuValidateNICPartitionPciHeaders(*chain, deviceID), step = "ValidateNICPartitionPciHeaders";
      break;
  }
  if (!ok) {
    zvfuLogMessage(0, "%s: %s Failed!", row.who, step);
    return 0;
  }
#ifdef ZVFU_MAIN_LIBRARY_BUILD
  // From here on 0 means success, the reverse of ok above.
  int versions = 0;
  switch (row.main_reader) {
    case Reader::Generic:
      versions = zvfuGetImageBootVersions(*chain, pVersions, row.main_type), step = "GetImageBootVersions";
      break;
    case Reader::K7X:
      versions = zvfuGetK7XImageBootVersions(*chain, pVersions, row.main_type), step = "GetK7XImageBootVersions";
      break;
    case Reader::Birch:
      versions = zvfuGetBirchImageBootVersions(*chain, pVersions, row.main_type), step = "GetBirchImageBootVersions";
      break;
  }
#else
  const int versions = zvfuGetImageBootVersions(*chain, pVersions, row.type);
  step = "GetImageBootVersions";
#endif
  // A chain with one unreadable or unknown image fails as a whole, even if earlier images were
  // fine.
  if (versions != 0) {
    zvfuLogMessage(0, "%s: %s Failed!", row.who, step);
    return 0;
  }
  if (row.locator) {
    // A chain whose end cannot be found is taken as it is.
    if (auto end = zvfuGetBootCodeEnd(*chain); end && !zvfuValidateFLTLocator(chain->subspan(*end))) {
      zvfuLogMessage(0, "%s: ValidateFLTLocator Failed!", row.who);
      return 0;
    }
  }
  return 1;
}

// The last member is the locator rule: Ebbard and K7X chains need one, Birch chains do not. The
// two type numbers of a row lead to a slot group by build: kK7XiSCSIBoot passes 2 or 0x8022, and
// both end at kIscsi.
constexpr BootRow kNICBoot{"ValidateNICBootCode", Check::NIC, 0, 0x8000, Reader::Generic, true};
constexpr BootRow kFCoEBoot{"ValidateFCoEBootCode", Check::FCoE, 1, 0x8001, Reader::Generic, true};
constexpr BootRow kK7XNICBoot{"ValidateK7XNICBootCode", Check::NIC, 0, 0x8020, Reader::K7X, true};
constexpr BootRow kK7XFCoEBoot{"ValidateK7XFCoEBootCode", Check::FCoE, 1, 0x8021, Reader::K7X, true};
constexpr BootRow kK7XiSCSIBoot{"ValidateK7XiSCSIBootCode", Check::ISCSI, 2, 0x8022, Reader::K7X, true};
constexpr BootRow kBirchNICBoot{"ValidateBirchNICBootCode", Check::NIC, 0, 0x8030, Reader::Birch, false};
constexpr BootRow kBirchFCoEBoot{"ValidateBirchFCoEBootCode", Check::FCoE, 1, 0x8031, Reader::Birch, false};
constexpr BootRow kBirchiSCSIBoot{"ValidateBirchiSCSIBootCode", Check::ISCSI, 2, 0x8032, Reader::Birch, false};
constexpr BootRow kBirchFCBoot{"ValidateBirchFCBootCode", Check::NIC, 1, 0x8031, Reader::Birch, false};

}  // namespace

// This and the validators after it bind a row to the shared routine. The device ID comes from the
// caller, so the same row can check chains for different cards.
int zvfuValidateNICBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID, MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kNICBoot);
}
int zvfuValidateFCoEBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID, MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kFCoEBoot);
}
int zvfuValidateK7XNICBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID, MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kK7XNICBoot);
}
int zvfuValidateK7XFCoEBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kK7XFCoEBoot);
}
int zvfuValidateK7XiSCSIBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                 MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kK7XiSCSIBoot);
}
// Serves Cedar too: kCedar uses the Birch kinds and passes 0x8040 here, where kBirch passes
// 0x8030.
int zvfuValidateBirchNICBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                 MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kBirchNICBoot);
}
int zvfuValidateBirchFCoEBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                  MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kBirchFCoEBoot);
}
int zvfuValidateBirchiSCSIBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                   MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kBirchiSCSIBoot);
}
int zvfuValidateBirchFCBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                MultibootVersions* v) {
  return validate_boot_code(buffer, region, deviceID, v, kBirchFCBoot);
}

#ifdef ZVFU_MAIN_LIBRARY_BUILD
int zvfuValidateK7XNICPartition(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                MultibootVersions* pVersions) {
  auto chain = zvfuComponentOf(buffer, region);
  // The test for a missing chain stands first, so the optional is not read when empty. Both cases
  // share one message.
  if (!chain || !zvfuValidateNICPartitionPciHeaders(*chain, deviceID)) {
    zvfuLogMessage(0, "ValidateK7XNICPartition: ValidateNICPartitionPciHeaders Failed!");
    return 0;
  }
  // The K7X reader knows no partition type, so every chain is refused here.
  if (zvfuGetK7XImageBootVersions(*chain, pVersions, 0x8023) != 0) {
    zvfuLogMessage(0, "ValidateK7XNICPartition: GetK7XImageBootVersions Failed!");
    return 0;
  }
  return 1;
}
#endif

// ---- Per-family component checks -------------------------------------------------------------

namespace {

// Chooses the check for a region type. None logs the region and accepts it without looking at its
// content; Silent accepts it without any log line. The three Risc kinds run the same check with a
// different supported value.
enum class Kind {
  None,
  Risc8,
  Risc32,
  Risc16,
  Edc,
  Mpi,
  MpiCfg,
  Crb,
  Boot,
  Peg,
  Fw,
  NicBoot,
  FcoeBoot,
  K7XNic,
  K7XFcoe,
  K7XIscsi,
  BirchNic,
  BirchFcoe,
  BirchIscsi,
  BirchFc,
  Silent
};

// One region type of a family. The device is handed to the boot code checks and is 0 for the rest.
// The failure value is returned as it stands, so it must differ from 0 wherever the check can
// fail; None rows may hold 0.
struct FamilyRow {
  std::uint16_t region;
  const char* name;
  Kind kind;
  std::uint16_t device;
  int failure;
};

// Nonzero means valid, as in the validators it calls. A kind added without a case here falls to
// the last return and makes its regions fail.
int run_check(Kind kind, const ILT_Region_t& r, Bytes b, std::uint16_t device, MultibootVersions* v) {
  switch (kind) {
    case Kind::Risc8:
      return zvfuValidateRiscFirmwareImage(b, r, v, 8);
    case Kind::Risc32:
      return zvfuValidateRiscFirmwareImage(b, r, v, 32);
    case Kind::Risc16:
      return zvfuValidateRiscFirmwareImage(b, r, v, 16);
    case Kind::Edc:
      return zvfuValidateEdcFirmwareImage(b, r, v);
    case Kind::Mpi:
      return zvfuValidateMpiFirmwareImage(b, r, v);
    case Kind::MpiCfg:
      return zvfuValidateMpiConfigParamImage(b, r, v);
    case Kind::Crb:
      return zvfuValidateCRBinitImage(b, r, v);
    case Kind::Boot:
      return zvfuValidateBootloaderImage(b, r, v);
    case Kind::Peg:
      return zvfuValidatePegtuneImage(b, r, v);
    case Kind::Fw:
      return zvfuValidateK7XFirmwareImage(b, r, v);
    case Kind::NicBoot:
      return zvfuValidateNICBootCode(b, r, device, v);
    case Kind::FcoeBoot:
      return zvfuValidateFCoEBootCode(b, r, device, v);
    case Kind::K7XNic:
      return zvfuValidateK7XNICBootCode(b, r, device, v);
    case Kind::K7XFcoe:
      return zvfuValidateK7XFCoEBootCode(b, r, device, v);
    case Kind::K7XIscsi:
      return zvfuValidateK7XiSCSIBootCode(b, r, device, v);
    case Kind::BirchNic:
      return zvfuValidateBirchNICBootCode(b, r, device, v);
    case Kind::BirchFcoe:
      return zvfuValidateBirchFCoEBootCode(b, r, device, v);
    case Kind::BirchIscsi:
      return zvfuValidateBirchiSCSIBootCode(b, r, device, v);
    case Kind::BirchFc:
      return zvfuValidateBirchFCBootCode(b, r, device, v);
    case Kind::None:
    case Kind::Silent:
      return 1;
  }
  return 0;
}

// Turns the validators' nonzero for valid into 0 for success. The unknown argument decides about
// types without a row: nonzero refuses them with that value, 0 logs them and lets them pass.
template <std::size_t N>
int check_family(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions, const char* who,
                 const FamilyRow (&rows)[N], int unknown) {
  for (const FamilyRow& row : rows) {
    if (row.region != region.regionType) continue;
    // Leaves before the first message, which is why the Silent rows can do without a name.
    if (row.kind == Kind::Silent) return 0;
    zvfuLogMessage(0, "%s: validating %s", who, row.name);
    if (!run_check(row.kind, region, buffer, row.device, pVersions)) return row.failure;
    zvfuLogMessage(0, "%s: %s OK", who, row.name);
    return 0;
  }
  if (unknown != 0) {
    zvfuLogMessage(0, "%s: Unrecognized Image Type...", who);
    return unknown;
  }
  zvfuLogMessage(2, "%s: Unrecognized Image Region Type... 0x%x", who, region.regionType);
  return 0;
}

// Failure values are not unique: MPI firmware and MPI configuration both give -6, so only the log
// tells which one failed. A region 0x45 runs the EDC check and gives -7 if that refuses it.
constexpr FamilyRow kEbbard[] = {
    {0x01, "UNCPMPRESSED_FW_FCOE", Kind::Risc8, 0, -9},      {0x07, "BOOT_CODE_FCOE", Kind::FcoeBoot, 0x8001, -8},
    {0x2E, "NIC_BOOT_CODE_FCOE", Kind::NicBoot, 0x8000, -5}, {0x40, "MPI_RISC_FW_FCOE", Kind::Mpi, 0, -6},
    {0x41, "MPI_CONFIG_PARAMS", Kind::MpiCfg, 0, -6},        {0x45, "EDC_PHY_FW_FCOE", Kind::Edc, 0, -7},
};

// Types 0x74 and 0x97 are both checked as K7X firmware with the same failure value. A type without
// a row, such as 0x78, is logged as unrecognized and passes.
constexpr FamilyRow kK7X[] = {
    {0x07, "K7X_BOOT_CODE_FCOE", Kind::K7XFcoe, 0x8021, -8},
    {0x2E, "K7X_BOOT_CODE_NIC", Kind::K7XNic, 0x8020, -5},
    {0x4F, "K7X_BOOT_CODE_ISCSI", Kind::K7XIscsi, 0x8022, -8},
    {0x70, "REGION_K7X_CRBINIT", Kind::Crb, 0, -12},
    {0x71, "K7X_BOARD_CONFIG", Kind::None, 0, 0},
    {0x72, "K7X_BOOTLOADER", Kind::Boot, 0, -10},
    {0x73, "K7X_PEGTUNE", Kind::Peg, 0, -11},
    {0x74, "K7X_FW_IMAGE", Kind::Fw, 0, -13},
    {0x97, "K7X_C0_FW_IMAGE", Kind::Fw, 0, -13},
    {0x81, "", Kind::Silent, 0, 0},
};

// Firmware comes in two formats here: 0x97 has the K7X header and sum, while 0x01 and 0xA4 are
// RISC images told apart by a supported value of 32 and 16. All three give -13.
constexpr FamilyRow kBirch[] = {
    {0x01, "OPT_ROM_REGION_BIRCH_FW_IMAGE_FC", Kind::Risc32, 0, -13},
    {0x07, "OPT_ROM_REGION_BIRCH_BOOT_CODE_FC", Kind::BirchFc, 0x2031, -8},
    {0x2E, "OPT_ROM_REGION_BIRCH_BOOT_CODE_NIC", Kind::BirchNic, 0x8030, -5},
    {0x4F, "OPT_ROM_REGION_BIRCH_BOOT_CODE_ISCSI", Kind::BirchIscsi, 0x8032, -8},
    {0x70, "OPT_ROM_REGION_BIRCH_CRBINIT", Kind::Crb, 0, -12},
    {0x72, "OPT_ROM_REGION_BIRCH_BOOTLOADER", Kind::Boot, 0, -10},
    {0x73, "OPT_ROM_REGION_BIRCH_PEGTUNE", Kind::Peg, 0, -11},
    {0x97, "OPT_ROM_REGION_BIRCH_FW_IMAGE", Kind::Fw, 0, -13},
    {0xA2, "OPT_ROM_REGION_BIRCH_BOOT_CODE_FCOE", Kind::BirchFcoe, 0x8031, -8},
    {0xA4, "OPT_ROM_REGION_BIRCH_FW_IMAGE_FCOE", Kind::Risc16, 0, -13},
    {0x14, "", Kind::Silent, 0, 0},
    {0x16, "", Kind::Silent, 0, 0},
    {0x81, "", Kind::Silent, 0, 0},
};

// Reuses the Birch boot code kinds with Cedar device IDs, so a change to one of those checks
// affects both families.
constexpr FamilyRow kCedar[] = {
    {0x2E, "OPT_ROM_REGION_CEDAR_BOOT_CODE_NIC", Kind::BirchNic, 0x8040, -5},
    {0x4F, "OPT_ROM_REGION_CEDAR_BOOT_CODE_ISCSI", Kind::BirchIscsi, 0x8042, -8},
    {0x70, "OPT_ROM_REGION_CEDAR_CRBINIT", Kind::Crb, 0, -12},
    {0x71, "OPT_ROM_REGION_CEDAR_BOARD_CONFIG", Kind::None, 0, 0},
    {0x72, "OPT_ROM_REGION_CEDAR_BOOTLOADER", Kind::Boot, 0, -10},
    {0x73, "OPT_ROM_REGION_CEDAR_PEGTUNE", Kind::Peg, 0, -11},
    {0x97, "OPT_ROM_REGION_CEDAR_FW_IMAGE", Kind::Fw, 0, -13},
    {0xA2, "OPT_ROM_REGION_CEDAR_BOOT_CODE_FCOE", Kind::BirchFcoe, 0x8041, -8},
    {0x81, "", Kind::Silent, 0, 0},
    {0xA3, "", Kind::Silent, 0, 0},
    {0xB1, "", Kind::Silent, 0, 0},
};

}  // namespace

// The only family that refuses unlisted region types, with -2; the other three pass 0 and let them
// through.
int zvfuValidateImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions) {
  return check_family(region, buffer, pVersions, "ValidateImages", kEbbard, -2);
}
int zvfuValidateK7XImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions) {
  return check_family(region, buffer, pVersions, "ValidateK7XImages", kK7X, 0);
}
int zvfuValidateBirchImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions) {
  return check_family(region, buffer, pVersions, "ValidateBirchImages", kBirch, 0);
}
int zvfuValidateCedarImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions) {
  return check_family(region, buffer, pVersions, "ValidateCedarImages", kCedar, 0);
}

// ---- Counting and the whole-file check ---------------------------------------------------------

std::int8_t zvfuHowManyImagesForCardType(Bytes buffer, std::uint16_t cardType, std::uint16_t chipVersion) {
  // A swap-bit card counts as card type 0: only components for every card.
  const std::uint16_t c = (cardType & 0x8000) ? 0 : cardType;
  std::uint8_t count = 0;
  // One entry fewer than the header counts is visited. Casting first makes a count of 0 give -1,
  // so the loop does not run.
  const int regions = static_cast<int>(zvfuILT_Header_GetNumOfRegionEntries(buffer)) - 1;
  for (int i = 0; i < regions; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(buffer, i);
    if (!r) {
      count = 255;
      continue;
    }
    // Uses c and not cardType, so for a card with bit 0x8000 the comparison is made with 0. The
    // log line below still prints the card type as it was given.
    if ((r->chipRevision == 0 || r->chipRevision == chipVersion) && zvfuCardTypeCompare(r->swapModeCardType, c))
      ++count;
  }
  zvfuLogMessage(0, "HowManyImagesForCardType: %d images for cardtype %d", static_cast<std::int8_t>(count), cardType);
  return static_cast<std::int8_t>(count);
}

// Checks every component meant for this card and chip and returns how many passed, or -1 at the
// first that does not. The reason for a refusal appears only in the log. The totalImages argument
// is not used.
std::int8_t zvfuValidateImageComponents(std::uint32_t deviceID, std::uint16_t chipVersion, Bytes buffer,
                                        int /*totalImages*/, std::uint16_t cardType, MultibootVersions* pVersions) {
  ILT_Header_t h{};
  // A file shorter than the header leaves the missing fields 0. An empty one has 0 entries, so the
  // loop does not run and the result is 0, which means nothing was checked and not that all is
  // well.
  if (!buffer.empty()) std::memcpy(&h, buffer.data(), std::min(sizeof h, buffer.size()));
  // The file's own version is filed before any component is checked, so it is in the record even
  // if the result is -1.
  if (pVersions != nullptr) {
    pVersions->NewMultibootVersionMajor = h.imageVersion[0];
    pVersions->NewMultibootVersionMinor = h.imageVersion[1];
    pVersions->NewMultibootVersionSubMinor = h.imageVersion[2];
  }
  zvfuLogMessage(0, "ValidateImageComponents: image version %02d.%02d.%02d for cardtype %d", h.imageVersion[0],
                 h.imageVersion[1], h.imageVersion[2], cardType);
  std::uint8_t count = 0;
  const int regions = static_cast<int>(h.numOfEntries) - 1;
  for (int i = 0; i < regions; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(buffer, i);
    if (!r) {
      count = 255;
      continue;
    }
    // Components for another chip revision or card are passed over and neither checked nor
    // counted, so a damaged one does not stop the update of this card.
    if (r->chipRevision != 0 && r->chipRevision != chipVersion) continue;
    if (!zvfuCardTypeCompare(r->swapModeCardType, cardType)) continue;
    // The family follows from the adapter's device ID, not from the file. A device of no known
    // family is refused at the first matching component; when no component matches, it is never
    // asked and the result is 0.
    int result;
    if (zvfuIsEbbardDevice(deviceID))
      result = zvfuValidateImages(*r, buffer, pVersions);
    else if (zvfuIsK7XDevice(deviceID))
      result = zvfuValidateK7XImages(*r, buffer, pVersions);
    else if (zvfuIsBirchDevice(deviceID))
      result = zvfuValidateBirchImages(*r, buffer, pVersions);
    else if (zvfuIsCedarDevice(deviceID))
      result = zvfuValidateCedarImages(*r, buffer, pVersions);
    else
      result = ZVFU_STATUS_UNKNOWN_DEVICE;
    if (result != 0) {
      // The codes are negative but printed unsigned: a failed boot code, -8, shows up in the log
      // as 4294967288.
      zvfuLogMessage(0, "ValidateImageComponents: Validated failed with error %u", static_cast<unsigned>(result));
      return -1;
    }
    ++count;
  }
  zvfuLogMessage(0, "ValidateImageComponents: Validated %d images for cardtype %d", static_cast<std::int8_t>(count),
                 cardType);
  return static_cast<std::int8_t>(count);
}

}  // namespace zv::fu
