// The versions a flash file holds and those on a card's flash, as the texts
// the management front ends show.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zvfu_lib.h"

namespace zv::fu {
namespace {

using Text = char[ZVFU_VERSION_TEXT];

void package_texts(ZVFU_FW_IMAGE_VERSIONS* v, unsigned major, unsigned minor, unsigned sub) {
  std::snprintf(v->MultiBootVersion, sizeof v->MultiBootVersion, "%d.%.2d.%.2d", static_cast<int>(major),
                static_cast<int>(minor), static_cast<int>(sub));
  std::snprintf(v->MultiBootVersionF2, sizeof v->MultiBootVersionF2, "%u.%u.%u", major, minor, sub);
}

// t is a reference to an array, so sizeof t is the full ZVFU_VERSION_TEXT bytes; with a plain char
// pointer it would be the size of the pointer. snprintf cuts longer output and still terminates
// it. 5, 3, 14 reads 5.03.14.
void firmware_text(Text& t, unsigned major, unsigned minor, unsigned sub) {
  std::snprintf(t, sizeof t, "%u.%.2u.%.2u", major, minor, sub);
}

void section_text(Text& t, unsigned major, unsigned minor, unsigned sub) {
  std::snprintf(t, sizeof t, "%u.%u.%u", major, minor, sub);
}

void boot_pair_text(Text& t, unsigned major, unsigned minor) { std::snprintf(t, sizeof t, "%u.%u", major, minor); }

// The major number's two hex digits stand for two parts of the version:
// 0x31, 0x0A reads 3.0.1.a.
void nic_boot_hex_text(Text& t, unsigned major, unsigned minor) {
  char d[8];
  // The precision of 2 gives two digits to split even for a small major: 0x05 becomes 05, and with
  // minor 0x0A the text is 0.0.5.a. Without it d[1] would be the terminator and end the text
  // early.
  std::snprintf(d, sizeof d, "%.2x", major & 0xFF);
  std::snprintf(t, sizeof t, "%c.0.%c.%x", d[0], d[1], minor);
}

// Splits the major byte like nic_boot_hex_text but puts no fixed 0 between the digits: 0x31, 0x0A
// reads 3.1.a.
void iscsi_efi_hex_text(Text& t, unsigned major, unsigned minor) {
  char d[8];
  std::snprintf(d, sizeof d, "%.2x", major & 0xFF);
  std::snprintf(t, sizeof t, "%c.%c.%x", d[0], d[1], minor);
}

// The main library's copy shows the NIC FCode and iSCSI EFI versions as
// plain pairs.
#ifdef ZVFU_MAIN_LIBRARY_BUILD
constexpr bool kHexBootForms = false;
#else
constexpr bool kHexBootForms = true;
#endif

// 0x31, 0x0A reads 3.0.1.a with kHexBootForms set and 49.10 without. It shares its signature with
// the other two-part formatters, so zvfuGetFlashVersions can hold it as a function pointer.
void nic_fcode_text(Text& t, unsigned major, unsigned minor) {
  if (kHexBootForms)
    nic_boot_hex_text(t, major, minor);
  else
    boot_pair_text(t, major, minor);
}

void iscsi_efi_text(Text& t, unsigned major, unsigned minor) {
  if (kHexBootForms)
    iscsi_efi_hex_text(t, major, minor);
  else
    boot_pair_text(t, major, minor);
}

// A version whose parts are all zero counts as not found, and its text is left empty instead of
// reading 0.0. The third part defaults to 0 for versions of two parts.
bool any(unsigned a, unsigned b, unsigned c = 0) { return a != 0 || b != 0 || c != 0; }

// Turns the numbers collected by zvfuGetImageFWVersions into texts. Only fields with a nonzero
// version are written, so the caller has to clear *v first.
void file_texts(const MultibootVersions& m, ZVFU_FW_IMAGE_VERSIONS* v) {
  if (any(m.NewRiscFwVersionMajor, m.NewRiscFwVersionMinor, m.NewRiscFwVersionSubMinor))
    firmware_text(v->FCFirmwareVersion, m.NewRiscFwVersionMajor, m.NewRiscFwVersionMinor,
                  m.NewRiscFwVersionSubMinor);
  if (any(m.NewFCoERiscFwVersionMajor, m.NewFCoERiscFwVersionMinor, m.NewFCoERiscFwVersionSubMinor))
    firmware_text(v->FCoEFirmwareVersion, m.NewFCoERiscFwVersionMajor, m.NewFCoERiscFwVersionMinor,
                  m.NewFCoERiscFwVersionSubMinor);
  if (any(m.NewMpiFwVersionMajor, m.NewMpiFwVersionMinor, m.NewMpiFwVersionSubMinor))
    firmware_text(v->NICFirmwareVersion, m.NewMpiFwVersionMajor, m.NewMpiFwVersionMinor, m.NewMpiFwVersionSubMinor);
  // Shares NICFirmwareVersion with the MPI version above; being later, the K7X version wins if
  // both are set.
  if (any(m.NewK7XFirmwareVersionMajor, m.NewK7XFirmwareVersionMinor, m.NewK7XFirmwareVersionSubMinor))
    firmware_text(v->NICFirmwareVersion, m.NewK7XFirmwareVersionMajor, m.NewK7XFirmwareVersionMinor,
                  m.NewK7XFirmwareVersionSubMinor);
  if (any(m.NewPxeBootVersionMajor, m.NewPxeBootVersionMinor))
    nic_boot_hex_text(v->NicBiosBoot, m.NewPxeBootVersionMajor, m.NewPxeBootVersionMinor);
  if (any(m.NewNicFCodeVersionMajor, m.NewNicFCodeVersionMinor))
    nic_fcode_text(v->NicFCodeBoot, m.NewNicFCodeVersionMajor, m.NewNicFCodeVersionMinor);
  if (any(m.NewNicEfiVersionMajor, m.NewNicEfiVersionMinor))
    nic_boot_hex_text(v->NicEFIBoot, m.NewNicEfiVersionMajor, m.NewNicEfiVersionMinor);
  // Boot versions shown as plain decimal pairs in every build. text is a reference into *v, so
  // writing through a row fills the caller's struct. The NIC boot versions and iSCSI EFI have
  // their own forms and stay outside the table.
  const struct {
    Text& text;
    std::uint8_t major, minor;
  } pairs[] = {
      {v->FCoEBiosBoot, m.NewFCoEBiosVersionMajor, m.NewFCoEBiosVersionMinor},
      {v->FCoEFCodeBoot, m.NewFCoEFCodeVersionMajor, m.NewFCoEFCodeVersionMinor},
      {v->FCoEEFIBoot, m.NewFCoEEFIVersionMajor, m.NewFCoEEFIVersionMinor},
      {v->FCBiosBoot, m.NewBiosVersionMajor, m.NewBiosVersionMinor},
      {v->FCFCodeBoot, m.NewFCodeVersionMajor, m.NewFCodeVersionMinor},
      {v->FCEFIBoot, m.NewEFIVersionMajor, m.NewEFIVersionMinor},
      {v->iSCSIBiosBoot, m.NewiSCSIBiosVersionMajor, m.NewiSCSIBiosVersionMinor},
      {v->iSCSIFCodeBoot, m.NewiSCSIFCodeVersionMajor, m.NewiSCSIFCodeVersionMinor},
  };
  for (const auto& p : pairs)
    if (any(p.major, p.minor)) boot_pair_text(p.text, p.major, p.minor);
  if (any(m.NewiSCSIEfiVersionMajor, m.NewiSCSIEfiVersionMinor))
    iscsi_efi_text(v->iSCSIEFIBoot, m.NewiSCSIEfiVersionMajor, m.NewiSCSIEfiVersionMinor);
  if (any(m.NewCRBinitVersionMajor, m.NewCRBinitVersionMinor, m.NewCRBinitVersionSubMinor))
    section_text(v->CRBInit, m.NewCRBinitVersionMajor, m.NewCRBinitVersionMinor, m.NewCRBinitVersionSubMinor);
  if (any(m.NewBootlaoderVersionMajor, m.NewBootlaoderVersionMinor, m.NewBootlaoderVersionSubMinor))
    section_text(v->BootLoader, m.NewBootlaoderVersionMajor, m.NewBootlaoderVersionMinor,
                 m.NewBootlaoderVersionSubMinor);
  if (any(m.NewPegtuneVersionMajor, m.NewPegtuneVersionMinor, m.NewPegtuneVersionSubMinor))
    section_text(v->PegTune, m.NewPegtuneVersionMajor, m.NewPegtuneVersionMinor, m.NewPegtuneVersionSubMinor);
}

}  // namespace

// Returns 1 if the ZMBV signature stands at kMbvOffset, else 0. The size test comes first because
// memcmp reads at a fixed offset; an image of exactly 0xC0001 bytes is still refused.
int zvfuValidateMBV(Bytes image) {
  if (image.size() <= 0xC0001) {
    zvfuLogMessage(2, "zvfuValidateMBV: Image too small");
    return 0;
  }
  if (std::memcmp(image.data() + kMbvOffset, "ZMBV", 4) != 0) {
    zvfuLogMessage(2, "zvfuValidateMBV: Invalid signature");
    return 0;
  }
  return 1;
}

// Works out the card family of a flash file, then gathers component versions region by region. It
// returns 0 only if no visited region was refused. *pVersions is not cleared here, so it should
// arrive zeroed: file_texts takes zero as absent.
int zvfuGetImageFWVersions(Bytes buffer, MultibootVersions* pVersions) {
  // Stands when none of the three IDs below is found in the file. The search stops at the first
  // match, and that one family then picks the validator for all regions.
  std::uint32_t family = 0x8000;
  for (std::uint32_t id : {0x8020u, 0x8030u, 0x8040u}) {
    if (zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(buffer, id, 0xFFFF, 0xFFFF)) {
      family = id;
      break;
    }
  }
  // h starts zeroed and at most buffer.size() bytes are copied, so a file shorter than the header
  // leaves the rest at zero.
  ILT_Header_t h{};
  std::memcpy(&h, buffer.data(), std::min(sizeof h, buffer.size()));
  pVersions->NewMultibootVersionMajor = h.imageVersion[0];
  pVersions->NewMultibootVersionMinor = h.imageVersion[1];
  pVersions->NewMultibootVersionSubMinor = h.imageVersion[2];
  int result = 0;
  // One region fewer than numOfEntries is visited: 5 entries give indexes 0 to 3. With 0 entries
  // the bound is -1 and the loop does not run.
  const int regions = static_cast<int>(h.numOfEntries) - 1;
  for (int i = 0; i < regions; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(buffer, i);
    if (!r) break;
    // This family has no validator call. A region of type 0x40 supplies the MPI version from its
    // own fields; another type marks the result as unknown device while the loop goes on.
    if (family == 0x8000) {
      if (r->regionType == 0x40) {
        pVersions->NewMpiFwVersionMajor = r->regionVerMajor;
        pVersions->NewMpiFwVersionMinor = r->regionVerMinor;
        pVersions->NewMpiFwVersionSubMinor = r->regionVerUpdate;
        zvfuLogMessage(0, "zvfuGetImageFWVersions() NewMpiFwVersion=[%u.%u.%u]", r->regionVerMajor,
                       r->regionVerMinor, r->regionVerUpdate);
      } else {
        zvfuLogMessage(0, "zvfuGetImageFWVersions: Unknown DeviceID %x", family);
        result = ZVFU_STATUS_UNKNOWN_DEVICE;
      }
      continue;
    }
    int check;
    if (family == 0x8020)
      check = zvfuValidateK7XImages(*r, buffer, pVersions);
    else if (family == 0x8030)
      check = zvfuValidateBirchImages(*r, buffer, pVersions);
    else
      check = zvfuValidateCedarImages(*r, buffer, pVersions);
    // A failed region does not stop the loop, and a later good region does not clear the error.
    if (check != 0) result = ZVFU_STATUS_VALIDATE_FLASH_IMAGE;
  }
  zvfuLogMessage(0, "zvfuGetImageFWVersions: complete with status=%u", static_cast<unsigned>(result));
  return result;
}

// Tries the ILT header first, then the MBV block; success means at least that the package version
// is filled. A null pointer returns before the clearing, so *pVersions is untouched, while
// CORRUPT_ILT leaves all texts empty.
ZVFU_STATUS zvfuGetFirmwareImageVersion(ZVFU_FW_IMAGE_VERSIONS* pVersions, std::uint32_t bufSize,
                                        const std::uint8_t* imageBuf) {
  if (pVersions == nullptr || imageBuf == nullptr) return ZVFU_STATUS_FAIL;
  std::memset(pVersions, 0, sizeof *pVersions);
  const Bytes image(imageBuf, bufSize);
  if (zvfuILT_ValidateILTHeader(image)) {
    if (!zvfuILT_Header_CompareSignature(image)) {
      zvfuLogMessage(3, "zvfuGetFirmwareImageVersion: Invalid ILTHeader signature");
      return ZVFU_STATUS_CORRUPT_ILT;
    }
    ILT_Header_t h;
    std::memcpy(&h, imageBuf, sizeof h);
    package_texts(pVersions, h.imageVersion[0], h.imageVersion[1], h.imageVersion[2]);
    MultibootVersions m{};
    // A file whose components do not all check still names its package.
    if (zvfuGetImageFWVersions(image, &m) != 0) return ZVFU_STATUS_SUCCESS;
    file_texts(m, pVersions);
    return ZVFU_STATUS_SUCCESS;
  }
  // Reached only if the ILT header did not validate. This block gives the package version alone,
  // so the component texts stay empty.
  if (zvfuValidateMBV(image)) {
    MBI_Version_t mbv;
    std::memcpy(&mbv, imageBuf + kMbvOffset, sizeof mbv);
    package_texts(pVersions, mbv.versionMajor, mbv.versionMinor, mbv.versionSubMinor);
    return ZVFU_STATUS_SUCCESS;
  }
  zvfuLogMessage(3, "zvfuGetFirmwareImageVersion: Invalid ILTHeader");
  return ZVFU_STATUS_CORRUPT_ILT;
}

// ---- Versions on the card's flash -------------------------------------------------

namespace {

// One region of the card, read whole; the step's name and the region code
// go into the log line of a failure.
ZVFU_STATUS read_whole_region(void* portID, std::uint32_t deviceID, int dufIndex, std::uint32_t region,
                              const char* step, std::vector<std::uint8_t>& out) {
  // Once zvfuMakeFlashRegionBuffer succeeds, this function owns buf, and the one free at the end
  // serves both the good and the failed read. out is replaced only on success, so callers return
  // on an error without using it.
  std::uint8_t* buf = nullptr;
  std::uint32_t len = 0;
  ZVFU_STATUS status = zvfuMakeFlashRegionBuffer(portID, deviceID, region, &len, &buf);
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuGetFlashVersions: zvfuMakeFlashRegionBuffer(%s %x) failed with error %u", step, region,
                   static_cast<unsigned>(status));
    return status;
  }
  const auto read = gDeviceUpdateFunctions[dufIndex].zvfuReadFlashRegion;
  status = read == nullptr ? ZVFU_STATUS_ERROR_READ_FLASH : read(portID, region, len, buf);
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuGetFlashVersions: zvfuReadFlashRegion(%s %x) failed with error %u", step, region,
                   static_cast<unsigned>(status));
  } else {
    out.assign(buf, buf + len);
  }
  std::free(buf);
  return status;
}

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// "Version 5.3.14$" in the head of a Birch firmware region gives 5.3.14.
void version_word_text(const std::vector<std::uint8_t>& region, Text& t) {
  // Indexes up to 254 are read below, so a shorter region is refused and t keeps the empty text
  // from the caller's memset.
  if (region.size() <= 255) return;
  static constexpr char kWord[] = "ersion";
  // The search word leaves out the V, so Version and version both match. The last start tried is
  // 223, whose six bytes end at 228. The first match decides, even if the text after it is empty.
  for (std::size_t at = 0; at <= 223; ++at) {
    if (std::memcmp(region.data() + at, kWord, 6) != 0) continue;
    // Byte 255 ends the text whatever it holds.
    std::size_t i = at + 6;
    while (i < 255 && is_space(region[i])) ++i;
    std::size_t n = 0;
    // Ends at a NUL, a $, white space, byte 255 or a full t, whichever comes first; n stops one
    // short of ZVFU_VERSION_TEXT so that the terminator fits.
    while (i < 255 && n < ZVFU_VERSION_TEXT - 1 && region[i] != '\0' && region[i] != '$' && !is_space(region[i]))
      t[n++] = static_cast<char>(region[i++]);
    t[n] = '\0';
    return;
  }
}

void log_filled(const char* name, const Text& t) {
  if (t[0] != '\0') zvfuLogMessage(0, "zvfuGetFlashVersions: %s=%s", name, t);
}

// Reads the boot-code chain's versions of one protocol; main-library builds
// take the function's device ID as the type.
int boot_versions(Bytes chain, MultibootVersions* m, std::uint32_t generic_type, std::uint32_t device_type) {
#ifdef ZVFU_MAIN_LIBRARY_BUILD
  (void)generic_type;
  if (zvfuIsK7XDevice(device_type)) return zvfuGetK7XImageBootVersions(chain, m, device_type);
  return zvfuGetBirchImageBootVersions(chain, m, device_type);
#else
  (void)device_type;
  return zvfuGetImageBootVersions(chain, m, generic_type);
#endif
}

// The PCI device ID of the adapter's function of one protocol (0 NIC,
// 1 FCoE, 2 iSCSI): the family's base ID plus the protocol.
std::uint32_t function_id(std::uint32_t deviceID, std::uint32_t protocol) {
  // Cedar is the fallback and is not tested for, since the caller has already refused IDs of other
  // families. A Birch ID with protocol 2 gives 0x8032.
  const std::uint32_t base = zvfuIsK7XDevice(deviceID) ? 0x8020 : zvfuIsBirchDevice(deviceID) ? 0x8030 : 0x8040;
  return base + protocol;
}

}  // namespace

// Fills the texts in turn: package version from the VPD, firmware, boot code, then three sections.
// The first failed read or walk ends the run with its status, and the texts filled so far stay, so
// an error can come with a partly filled struct.
ZVFU_STATUS zvfuGetFlashVersions(void* portID, std::uint32_t deviceID, std::uint32_t /*chipVersion*/,
                                 ZVFU_FW_IMAGE_VERSIONS* pVersions) {
  if (pVersions == nullptr) return ZVFU_STATUS_INVALID_PARAMETER;
  std::memset(pVersions, 0, sizeof *pVersions);
  const int dufIndex = zvfuLookupDevice(deviceID);
  if (dufIndex < 0) {
    zvfuLogMessage(3, "zvfuGetFlashVersions: deviceID %4.4x not found in ZVFU", deviceID);
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  }
  // Serves all the steps; a good read replaces its contents, so versions must be taken out before
  // the next read.
  std::vector<std::uint8_t> region;
  ZVFU_STATUS status = read_whole_region(portID, deviceID, dufIndex, 0x81, "VPD", region);
  if (status != ZVFU_STATUS_SUCCESS) return status;
  {
    ZVFU_VPD_INFO vpd;
    ZVFU_VPD_INFO* info = &vpd;
    status = zvfuGetVPDInfoFromBuf(region, info);
    if (status != ZVFU_STATUS_SUCCESS) {
      zvfuLogMessage(3, "zvfuGetFlashVersions: zvfuGetVPDInfoFromBuf(VPD %x) failed with error %u", 0x81u,
                     static_cast<unsigned>(status));
      return status;
    }
    // Only the first RM or V9 entry counts, and the loop ends there even if its data is not six
    // digits. If the VPD has neither, zvfuGetVPDInfoFromBuf may have added an RM entry made from
    // an FFV text.
    for (std::uint32_t i = 0; i < info->NumEntries && i < ZVFU_VPD_MAX_ENTRIES; ++i) {
      const ZVFU_VPD_ENTRY& e = info->Entries[i];
      if (std::strcmp(e.Tag, "RM") != 0 && std::strcmp(e.Tag, "V9") != 0) continue;
      // MMmmss; anything shorter names no package.
      bool digits = true;
      // Once digits is false the && no longer reads FieldData, so a short field stops at its
      // terminator.
      for (int k = 0; k < 6; ++k) digits = digits && e.FieldData[k] >= '0' && e.FieldData[k] <= '9';
      if (digits) {
        // Reads two digits as one number: 050314 gives 5, 3 and 14.
        auto two = [&](int k) { return static_cast<unsigned>((e.FieldData[k] - '0') * 10 + (e.FieldData[k + 1] - '0')); };
        package_texts(pVersions, two(0), two(2), two(4));
      }
      break;
    }
  }

  const bool k7x = zvfuIsK7XDevice(deviceID);
  const bool birch = zvfuIsBirchDevice(deviceID);
  const bool cedar = zvfuIsCedarDevice(deviceID);
  if (!k7x && !birch && !cedar) {
    zvfuLogMessage(0, "zvfuGetFlashVersions: DeviceID HW not supported");
    return ZVFU_STATUS_UNKNOWN_DEVICE;
  }
  std::uint32_t fw_region = k7x ? 0x74 : 0x97;
  status = read_whole_region(portID, deviceID, dufIndex, fw_region, "FW", region);
  // Only a missing region leads to the second try; any other error is returned as it is.
  if (status == ZVFU_STATUS_REGION_NOT_FOUND && k7x) {
    // Cards of the later chip revision keep their firmware in 0x97 only.
    fw_region = 0x97;
    status = read_whole_region(portID, deviceID, dufIndex, fw_region, "FW", region);
  }
  if (status != ZVFU_STATUS_SUCCESS) return status;
  {
    // On a little-endian host the bytes 05 03 0E 00 at offset 4 form 0x000E0305: major 5, minor 3
    // and a 16-bit last part 14, so the text is 5.3.14. A region under 8 bytes leaves word at 0
    // and reads 0.0.0.
    std::uint32_t word = 0;
    if (region.size() >= 8) std::memcpy(&word, region.data() + 4, 4);
    section_text(pVersions->NICFirmwareVersion, word & 0xFF, (word >> 8) & 0xFF, word >> 16);
    log_filled("NICFirmwareVersion", pVersions->NICFirmwareVersion);
  }

  if (birch) {
    status = read_whole_region(portID, deviceID, dufIndex, 0xA4, "FCoE FW", region);
    if (status != ZVFU_STATUS_SUCCESS) return status;
    version_word_text(region, pVersions->FCoEFirmwareVersion);
    log_filled("FCoEFirmwareVersion", pVersions->FCoEFirmwareVersion);
    status = read_whole_region(portID, deviceID, dufIndex, 0x01, "FC FW", region);
    if (status != ZVFU_STATUS_SUCCESS) return status;
    version_word_text(region, pVersions->FCFirmwareVersion);
    log_filled("FCFirmwareVersion", pVersions->FCFirmwareVersion);
  }

  // One boot-code region to read. type goes to boot_versions and also picks the output fields in
  // the switch below; main-library builds walk with device_type instead. A new type needs its own
  // case, as default fills the iSCSI fields.
  struct BootStep {
    std::uint32_t region;
    const char* step;
    std::uint32_t type;
    std::uint32_t device_type;
  };
  // Region 0x07 is FCoE boot code on K7X but FC boot code on Birch, whose FCoE boot code is in
  // 0xA2, as on Cedar. The family test keeps one protocol's versions out of the other's fields.
  std::vector<BootStep> steps = {{0x2E, "NIC BOOT", 0, function_id(deviceID, 0)},
                                 {k7x ? 0x07u : 0xA2u, "FCoE BOOT", 1, function_id(deviceID, 1)}};
  if (birch) steps.push_back({0x07, "FC BOOT", 4, 0x2031});
  steps.push_back({0x4F, "iSCSI BOOT", 2, function_id(deviceID, 2)});
  for (const BootStep& s : steps) {
    status = read_whole_region(portID, deviceID, dufIndex, s.region, s.step, region);
    if (status != ZVFU_STATUS_SUCCESS) return status;
    // Zeroed for each region, so a version from an earlier step cannot show up again.
    MultibootVersions m{};
    const int walk = boot_versions(region, &m, s.type, s.device_type);
    if (walk != 0) {
      zvfuLogMessage(3, "zvfuGetFlashVersions: zvfuGetImageBootVersions(%s %x) failed with error %d", s.step,
                     s.region, walk);
      return walk;
    }
    // One version to show: target text, log name, the two numbers and the formatter that suits
    // them.
    struct Out {
      Text* text;
      const char* name;
      std::uint8_t major, minor;
      void (*form)(Text&, unsigned, unsigned);
    };
    // Not initialised, so each case has to fill all three elements: the loop after the switch
    // reads every one.
    Out outs[3];
    switch (s.type) {
      case 0:
        outs[0] = {&pVersions->NicBiosBoot, "NicBiosBoot", m.NewPxeBootVersionMajor, m.NewPxeBootVersionMinor,
                   nic_boot_hex_text};
        outs[1] = {&pVersions->NicFCodeBoot, "NicFCodeBoot", m.NewNicFCodeVersionMajor, m.NewNicFCodeVersionMinor,
                   nic_fcode_text};
        outs[2] = {&pVersions->NicEFIBoot, "NicEFIBoot", m.NewNicEfiVersionMajor, m.NewNicEfiVersionMinor,
                   nic_boot_hex_text};
        break;
      case 1:
        outs[0] = {&pVersions->FCoEBiosBoot, "FCoEBiosBoot", m.NewFCoEBiosVersionMajor, m.NewFCoEBiosVersionMinor,
                   boot_pair_text};
        outs[1] = {&pVersions->FCoEFCodeBoot, "FCoEFCodeBoot", m.NewFCoEFCodeVersionMajor,
                   m.NewFCoEFCodeVersionMinor, boot_pair_text};
        outs[2] = {&pVersions->FCoEEFIBoot, "FCoEEFIBoot", m.NewFCoEEFIVersionMajor, m.NewFCoEEFIVersionMinor,
                   boot_pair_text};
        break;
      case 4:
        outs[0] = {&pVersions->FCBiosBoot, "FCBiosBoot", m.NewBiosVersionMajor, m.NewBiosVersionMinor,
                   boot_pair_text};
        outs[1] = {&pVersions->FCFCodeBoot, "FCFCodeBoot", m.NewFCodeVersionMajor, m.NewFCodeVersionMinor,
                   boot_pair_text};
        outs[2] = {&pVersions->FCEFIBoot, "FCEFIBoot", m.NewEFIVersionMajor, m.NewEFIVersionMinor, boot_pair_text};
        break;
      default:
        outs[0] = {&pVersions->iSCSIBiosBoot, "iSCSIBiosBoot", m.NewiSCSIBiosVersionMajor,
                   m.NewiSCSIBiosVersionMinor, boot_pair_text};
        outs[1] = {&pVersions->iSCSIFCodeBoot, "iSCSIFCodeBoot", m.NewiSCSIFCodeVersionMajor,
                   m.NewiSCSIFCodeVersionMinor, boot_pair_text};
        outs[2] = {&pVersions->iSCSIEFIBoot, "iSCSIEFIBoot", m.NewiSCSIEfiVersionMajor, m.NewiSCSIEfiVersionMinor,
                   iscsi_efi_text};
        break;
    }
    for (const Out& o : outs) {
      if (!any(o.major, o.minor)) continue;
      o.form(*o.text, o.major, o.minor);
      log_filled(o.name, *o.text);
    }
  }

  const struct {
    std::uint32_t region;
    const char* step;
    Text& text;
    const char* name;
  } sections[] = {{0x73, "PegTune", pVersions->PegTune, "PegTune"},
                  {0x70, "CRBINIT", pVersions->CRBInit, "CRBInit"},
                  {0x72, "BOOTLOADER", pVersions->BootLoader, "BootLoader"}};
  for (const auto& s : sections) {
    status = read_whole_region(portID, deviceID, dufIndex, s.region, s.step, region);
    if (status != ZVFU_STATUS_SUCCESS) return status;
    // The version bytes of the section header that ends the region.
    if (region.size() < 28) continue;
    // In a region of 1000 bytes the header starts at 972, and the parts are bytes 972, 973 and
    // 974. Shorter regions were passed over because the subtraction would wrap.
    const std::size_t at = region.size() - 28;
    section_text(s.text, region[at], region[at + 1], region[at + 2]);
    log_filled(s.name, s.text);
  }
  return status;
}

}  // namespace zv::fu
