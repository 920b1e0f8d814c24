// The adapter's VPD: checks, the rewrite of one read-only keyword with its
// checksum, the refresh of the version keywords after an update (read,
// rewrite, write back; every other byte as it was), and the keyword table of
// the version reports. Every walk stays inside the buffer it is given.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sdmapi.h"
#include "zvfu_lib.h"

namespace zv::fu {
namespace {

constexpr std::uint8_t kTagId = 0x82;
constexpr std::uint8_t kTagEnd = 0x78;

// Low byte first: 2A 01 gives 0x012A, which is 298. Nothing is checked here, so callers must know
// that at + 1 is inside b.
std::size_t le16_at(Bytes b, std::size_t at) { return b[at] | (std::size_t{b[at + 1]} << 8); }

bool contains(Bytes b, std::uint8_t byte) { return std::memchr(b.data(), byte, b.size()) != nullptr; }

// Copies at most max - 1 bytes of text, ending at a NUL, and terminates.
void copy_text(char* to, std::size_t max, const std::uint8_t* from, std::size_t n) {
  // The terminator is written even when n is 0, so max must be at least 1. With max 4, a text of
  // six bytes is cut to three.
  std::size_t i = 0;
  for (; i < n && i + 1 < max && from[i] != 0; ++i) to[i] = static_cast<char>(from[i]);
  to[i] = '\0';
}

void copy_cstr(char* to, std::size_t max, const char* from) {
  copy_text(to, max, reinterpret_cast<const std::uint8_t*>(from), std::strlen(from));
}

}  // namespace

// Blank means one fill byte throughout, either 0xFF or 0. A mix of the two is not blank, and
// neither is an empty buffer.
int zvfuIsBlankVpd(Bytes vpd) {
  zvfuLogMessage(0, "IsBlankVpd: Enter");
  int blank = 0;
  if (!vpd.empty() && (vpd[0] == 0xFF || vpd[0] == 0)) {
    const std::uint8_t fill = vpd[0];
    blank = 1;
    for (std::uint8_t b : vpd)
      if (b != fill) {
        blank = 0;
        break;
      }
  }
  zvfuLogMessage(0, "IsBlankVpd: Exit, bVpdIsBlank=%d", blank);
  return blank;
}

// Tests only that 0x82 occurs somewhere in the buffer, without looking at its position. The null
// test comes before the search because memchr needs a valid pointer.
ZVFU_STATUS zvfuVerifyVpdStartTag(Bytes vpd) {
  return vpd.data() != nullptr && contains(vpd, kTagId) ? ZVFU_STATUS_SUCCESS : ZVFU_STATUS_CORRUPTED_VPD;
}

// Takes the first 0x78 byte found by a plain search, without walking the keywords. ETPos is
// optional and is set only on success.
ZVFU_STATUS zvfuVerifyVpdEndTag(Bytes vpd, int* ETPos) {
  if (vpd.data() == nullptr) return ZVFU_STATUS_CORRUPTED_VPD;
  const void* at = std::memchr(vpd.data(), kTagEnd, vpd.size());
  if (at == nullptr) return ZVFU_STATUS_CORRUPTED_VPD;
  if (ETPos != nullptr) *ETPos = static_cast<int>(static_cast<const std::uint8_t*>(at) - vpd.data());
  return ZVFU_STATUS_SUCCESS;
}

// Rewrites a keyword in memory and then recomputes the checksum byte. Field lengths never change:
// iFieldDataLen must equal the length stored with the keyword. ERROR_RETRIEVE_VPD means that no
// field was written, which lets callers tell a missing keyword from a damaged VPD.
ZVFU_STATUS zvfuUpdateVpdField(MutableBytes vpd, const char* pVpdTag, const char* pFieldData, int iFieldDataLen) {
  if (pVpdTag == nullptr || pFieldData == nullptr || iFieldDataLen < 0) return ZVFU_STATUS_INVALID_VPD_DATA;
  zvfuLogMessage(0, "UpdateVpdField: Enter opcode=%s, Field data=%.*s", pVpdTag, iFieldDataLen, pFieldData);
  if (zvfuVerifyVpdStartTag(vpd) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(0, "UpdateVpdField: No start tag found");
    return ZVFU_STATUS_INVALID_VPD_DATA;
  }
  if (zvfuVerifyVpdEndTag(vpd, nullptr) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(0, "UpdateVpdField: No end tag found");
    return ZVFU_STATUS_INVALID_VPD_DATA;
  }
  const std::size_t size = vpd.size();
  // Has to come before the next steps: le16_at reads bytes 1 and 2, and size - 3 would wrap for a
  // smaller size.
  if (size <= 2) {
    zvfuLogMessage(0, "UpdateVpdField: VPD Buffer too small");
    return ZVFU_STATUS_INVALID_VPD_DATA;
  }
  // The read-only area follows the identifier string.
  const std::size_t p = 3 + le16_at(vpd, 1);
  // p is where the read-only tag starts, after one tag byte, two length bytes and the identifier
  // string: a length of 32 gives 35. Three bytes must be left there for that tag and its own
  // length.
  if (p > size - 3) {
    zvfuLogMessage(0, "UpdateVpdField: VPD Buffer too small");
    return ZVFU_STATUS_INVALID_VPD_DATA;
  }
  // Index just past the read-only area: p of 35 and a length of 100 give 138. It must stay below
  // size, so at least one byte has to follow the area.
  const std::size_t end = p + 3 + le16_at(vpd, p + 1);
  if (end >= size) {
    zvfuLogMessage(0, "UpdateVpdField: VPD Buffer too small");
    return ZVFU_STATUS_INVALID_VPD_DATA;
  }
  const std::size_t want = static_cast<std::size_t>(iFieldDataLen);
  bool updated = false;
  std::optional<std::size_t> checksum_at;
  // A keyword is two letters, a length byte and that many data bytes, hence the step of 3 + len; a
  // len of 0 still advances. The bound i + 3 < end puts the first data byte inside the area, which
  // checksum_at relies on.
  for (std::size_t i = p + 3; i + 3 < end;) {
    const std::size_t len = vpd[i + 2];
    // The walk goes on after a match because it may still have to reach RV. A keyword that occurs
    // twice with the right length is written twice.
    if (vpd[i] == pVpdTag[0] && vpd[i + 1] == pVpdTag[1]) {
      if (len == want) {
        if (i + 3 + len > size) {
          zvfuLogMessage(0, "UpdateVpdField: tag [%s] VPD Buffer too small", pVpdTag);
          return ZVFU_STATUS_INVALID_VPD_DATA;
        }
        std::memcpy(vpd.data() + i + 3, pFieldData, want);
        updated = true;
      } else {
        zvfuLogMessage(0,
                       "UpdateVpdField: tag [%s] FOUND but not updated as field size may not change (without fixing "
                       "code)",
                       pVpdTag);
      }
    } else if (vpd[i] == 'R' && vpd[i + 1] == 'V') {
      // The checksum is the first data byte of RV, and only the first RV counts.
      if (!checksum_at) checksum_at = i + 3;
    } else {
      zvfuLogMessage(0, "UpdateVpdField: tag [%s] Skipping tag [%2.2s] vpdFieldLen=0x%zx", pVpdTag,
                     reinterpret_cast<const char*>(vpd.data() + i), len);
    }
    i += 3 + len;
  }
  // Also reached when the keyword is there with another length, since only a real copy sets
  // updated. The buffer is unchanged at this point.
  if (!updated) {
    zvfuLogMessage(0, "UpdateVpdField: Unable to find and update VPD data!");
    return ZVFU_STATUS_ERROR_RETRIEVE_VPD;
  }
  // The field is already overwritten by now, with no checksum to match it, so after this error the
  // buffer must not be written to the card.
  if (!checksum_at) {
    zvfuLogMessage(0, "UpdateVpdField: Unable to find and update VPD checksum!");
    return ZVFU_STATUS_CORRUPTED_VPD;
  }
  // Makes the bytes from 0 up to and including the checksum add to 0 modulo 256: a sum of 0x34
  // gives 0xCC. It has to follow the copy, as the sum covers the fields before RV.
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < *checksum_at; ++i) sum = static_cast<std::uint8_t>(sum + vpd[i]);
  const std::uint8_t old = vpd[*checksum_at];
  vpd[*checksum_at] = static_cast<std::uint8_t>(0u - sum);
  zvfuLogMessage(0, "UpdateVpdField: sum=0x%02x old checksum=0x%02x new checksum=0x%02x", sum, old, vpd[*checksum_at]);
  zvfuLogMessage(0, "UpdateVpdField: Exit, status=%d", 0);
  return ZVFU_STATUS_SUCCESS;
}

// Finds a V keyword whose data starts with FFV and returns its two letters in altTag, which is
// written only on success. For the bytes V Z 0B F F V, i stands at the first F: i - 3 is V, i - 2
// is Z and i - 1 is the length, 11. Starting at 3 keeps i - 3 inside the buffer.
ZVFU_STATUS zvfuFindEmbeddedFFVTag(Bytes vpd, char (&altTag)[3]) {
  static constexpr char kSecond[] = "VABCDEFGHIJKLMNOPQRSTUWXYZ";
  zvfuLogMessage(0, "zvfuFindEmbeddedFFVTag() searching for FFV in %d bytes", static_cast<int>(vpd.size()));
  for (std::size_t i = 3; i + 2 < vpd.size(); ++i) {
    if (vpd[i] != 'F' || vpd[i + 1] != 'F' || vpd[i + 2] != 'V') continue;
    // strchr also finds the terminator, so a zero byte is ruled out before the call. kSecond holds
    // capital letters only, so V9 does not match. A length above 2 is needed for the field to hold
    // FFV.
    if (vpd[i - 1] > 2 && vpd[i - 3] == 'V' && vpd[i - 2] != 0 && std::strchr(kSecond, vpd[i - 2]) != nullptr) {
      altTag[0] = 'V';
      altTag[1] = static_cast<char>(vpd[i - 2]);
      altTag[2] = '\0';
      zvfuLogMessage(0, "zvfuFindEmbeddedFFVTag() returns [%s]", altTag);
      return ZVFU_STATUS_SUCCESS;
    }
  }
  return ZVFU_STATUS_INVALID_VPD_DATA;
}

namespace {

// Rewrites one version keyword; a keyword that is not there (16) is passed
// over.
ZVFU_STATUS refresh_keyword(MutableBytes vpd, const char* tag, const char* text, const char* what) {
  const ZVFU_STATUS s = zvfuUpdateVpdField(vpd, tag, text, static_cast<int>(std::strlen(text)));
  // A stored length that differs from the text gives this status too, so such a keyword also keeps
  // its old bytes and the refresh goes on.
  if (s == ZVFU_STATUS_ERROR_RETRIEVE_VPD) {
    zvfuLogMessage(0, "UpdateK7XVpdRegion: %s field does not exist and not updated", what);
    return ZVFU_STATUS_SUCCESS;
  }
  if (s != ZVFU_STATUS_SUCCESS) zvfuLogMessage(0, "UpdateK7XVpdRegion: Failed to update %s, status=%d", what, s);
  return s;
}

// Stops at the first error, perhaps with some keywords already changed, so the caller must flash
// the buffer only on success. V1, V3, V4 and V5 may be absent, but one flash image version keyword
// has to be updated or the whole refresh fails.
ZVFU_STATUS rewrite_versions(MutableBytes vpd, std::uint32_t deviceID, const MultibootVersions& v) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d", v.NewEFIVersionMajor, v.NewEFIVersionMinor);
  ZVFU_STATUS s = refresh_keyword(vpd, "V1", text, "FC EFI Version");
  if (s != ZVFU_STATUS_SUCCESS) return s;
  // The form decides the length: 5, 3, 14 gives 05.03.14 with 8 characters, and 120, 3, 14 gives
  // 120.003.014 with 11. A V3 field of another length is left as it was.
  std::snprintf(text, sizeof text, v.NewRiscFwVersionMajor <= 99 ? "%02d.%02d.%02d" : "%03d.%03d.%03d",
                v.NewRiscFwVersionMajor, v.NewRiscFwVersionMinor, v.NewRiscFwVersionSubMinor);
  s = refresh_keyword(vpd, "V3", text, "FC Firmware Version");
  if (s != ZVFU_STATUS_SUCCESS) return s;
  // Device 0x2031 puts the FC BIOS and FCode versions into V4 and V5; other IDs put the FCoE ones
  // there.
  const bool fc = deviceID == 0x2031;
  std::snprintf(text, sizeof text, "%02d.%02d", fc ? v.NewBiosVersionMajor : v.NewFCoEBiosVersionMajor,
                fc ? v.NewBiosVersionMinor : v.NewFCoEBiosVersionMinor);
  s = refresh_keyword(vpd, "V4", text, "FC BIOS Version");
  if (s != ZVFU_STATUS_SUCCESS) return s;
  std::snprintf(text, sizeof text, "%02d.%02d", fc ? v.NewFCodeVersionMajor : v.NewFCoEFCodeVersionMajor,
                fc ? v.NewFCodeVersionMinor : v.NewFCoEFCodeVersionMinor);
  s = refresh_keyword(vpd, "V5", text, "FC FCODE Version");
  if (s != ZVFU_STATUS_SUCCESS) return s;

  // The flash image version: RM, else V9 on Birch and Cedar, else the
  // vendor keyword that carries "FFV".
  std::snprintf(text, sizeof text, "%02d%02d%02d", v.NewMultibootVersionMajor, v.NewMultibootVersionMinor,
                v.NewMultibootVersionSubMinor);
  const int n = static_cast<int>(std::strlen(text));
  // 5, 3, 14 is written as 050314, so the RM or V9 field must be 6 bytes long. refresh_keyword is
  // not used here because it turns a missing keyword into success, and a missing RM must lead on
  // to the next choice.
  s = zvfuUpdateVpdField(vpd, "RM", text, n);
  if (s != ZVFU_STATUS_SUCCESS && (zvfuIsBirchDevice(deviceID) || zvfuIsCedarDevice(deviceID)))
    s = zvfuUpdateVpdField(vpd, "V9", text, n);
  if (s == ZVFU_STATUS_SUCCESS) return s;
  char alt[3];
  if (zvfuFindEmbeddedFFVTag(vpd, alt) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(0, "UpdateK7XVpdRegion: No Flash Image Version tag found (both checked)");
    return ZVFU_STATUS_INVALID_VPD_DATA;
  }
  // The keyword found must be 11 bytes long to take a text such as FFV05.03.14.
  // zvfuGetVPDInfoFromBuf turns this form back into 050314.
  std::snprintf(text, sizeof text, "FFV%02d.%02d.%02d", v.NewMultibootVersionMajor, v.NewMultibootVersionMinor,
                v.NewMultibootVersionSubMinor);
  zvfuLogMessage(0, "UpdateK7XVpdRegion: Use alternage Flash Image Version tag %s=%s", alt, text);
  s = zvfuUpdateVpdField(vpd, alt, text, static_cast<int>(std::strlen(text)));
  if (s != ZVFU_STATUS_SUCCESS)
    zvfuLogMessage(0, "UpdateK7XVpdRegion: Failed to update Flash Image Version, status=%d", s);
  return s;
}

}  // namespace

// Reads the VPD region, edits it in memory and writes it back whole. The write comes only after
// the read, the blank test, both tag tests and the rewrite have succeeded, so an earlier failure
// leaves the flash as it was. After the allocation there is a single way out, which frees buffer.
ZVFU_STATUS zvfuUpdateK7XVpdRegion(void* portID, int dufIndex, std::uint32_t deviceID,
                                   const MultibootVersions* pVersions, std::uint32_t iRegionNo, std::uint32_t iVpdSize,
                                   std::uint8_t* pReturnVpdForRestore) {
  zvfuLogMessage(0, "UpdateK7XVpdRegion: Enter, iRegionNo=0x%X", iRegionNo);
  if (iRegionNo != SDM_OPT_ROM_REGION_VPD_0 && iRegionNo != SDM_OPT_ROM_REGION_VPD_1 &&
      iRegionNo != SDM_OPT_ROM_REGION_VPD) {
    zvfuLogMessage(0, "UpdateK7XVpdRegion: Detected invalid region number, iRegionNo=0x%X", iRegionNo);
    return ZVFU_STATUS_ERROR_POST_VALIDATE_FLASH;
  }
  if (pVersions == nullptr || dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount)
    return ZVFU_STATUS_INVALID_PARAMETER;
  // Asks for at least one byte, so that a null result means a failed allocation even when iVpdSize
  // is 0.
  auto* buffer = static_cast<std::uint8_t*>(zvfuZMalloc(iVpdSize == 0 ? 1 : iVpdSize));
  if (buffer == nullptr) {
    zvfuLogMessage(0, "UpdateK7XVpdRegion:: Unable to allocate memory for VPD!");
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  const MutableBytes vpd(buffer, iVpdSize);
  ZVFU_STATUS status = zvfuGetHBAOptionROMInfos(portID, dufIndex, vpd, iRegionNo);
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(0, "UpdateK7XVpdRegion: getHBAOptionROMInfos failed, returns %d", status);
  } else if (zvfuIsBlankVpd(vpd)) {
    // Tested before the tags, because a blank buffer has no 0x82 and would otherwise be reported
    // as corrupted.
    zvfuLogMessage(0, "UpdateK7XVpdRegion: Detected a blank VPD!");
    status = ZVFU_STATUS_BLANK_VPD;
  } else if (zvfuVerifyVpdStartTag(vpd) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(0, "UpdateK7XVpdRegion: No start tag found");
    status = ZVFU_STATUS_CORRUPTED_VPD;
  } else if (zvfuVerifyVpdEndTag(vpd, nullptr) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(0, "UpdateK7XVpdRegion: No end tag found");
    status = ZVFU_STATUS_CORRUPTED_VPD;
  } else {
    status = rewrite_versions(vpd, deviceID, *pVersions);
    if (status != ZVFU_STATUS_SUCCESS) {
      zvfuLogMessage(0, "UpdateK7XVpdRegion: UpdateVpdField failed, returns %d", status);
    } else {
      const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
      status =
          row.zvfuWriteFlashRegion ? row.zvfuWriteFlashRegion(portID, iRegionNo, iVpdSize, buffer) : ZVFU_STATUS_FAIL;
      if (status != ZVFU_STATUS_SUCCESS) {
        zvfuLogMessage(0, "UpdateK7XVpdRegion: Unable to flash VPD (0x%X).\n", static_cast<unsigned>(status));
      } else {
        zvfuLogMessage(0, "UpdateK7XVpdRegion: VPD update completes successfully!");
        // The copy is the rewritten VPD just flashed, not the one read before the update. The
        // pointer may be null; otherwise it needs room for iVpdSize bytes.
        if (pReturnVpdForRestore != nullptr) {
          std::memcpy(pReturnVpdForRestore, buffer, iVpdSize);
          zvfuLogMessage(0, "UpdateK7XVpdRegion: VPD data was saved for restore!");
        }
      }
    }
  }
  std::free(buffer);
  zvfuLogMessage(0, "UpdateK7XVpdRegion: Exit, status=%d", status);
  return status;
}

namespace {

// Common body of the two public functions below; who only changes the log texts.
ZVFU_STATUS update_and_restore(void* portID, int dufIndex, std::uint32_t deviceID, const MultibootVersions* pVersions,
                               std::uint32_t iRegionNo, std::uint32_t iVpdSize, const char* who) {
  zvfuLogMessage(0, "%s: Enter", who);
  auto* save = static_cast<std::uint8_t*>(zvfuZMalloc(iVpdSize == 0 ? 1 : iVpdSize));
  if (save == nullptr) {
    zvfuLogMessage(0, "%s:: Unable to allocate memory for VPD!", who);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  const ZVFU_STATUS status = zvfuUpdateK7XVpdRegion(portID, dufIndex, deviceID, pVersions, iRegionNo, iVpdSize, save);
  if (status != ZVFU_STATUS_SUCCESS)
    zvfuLogMessage(0, "UpdateK7XVpdRegion: Unable to update PD (0x%X).\n", static_cast<unsigned>(status));
  else
    zvfuLogMessage(0, "UpdateAndRestoreK7XVPD: K7X VPD updated successfully");
  std::free(save);
  zvfuLogMessage(0, "%s: Exit, status=%d", who, status);
  return status;
}

}  // namespace

// The region is fixed here, while the Birch function takes it from its caller;
// zvfuUpdateK7XVpdRegion refuses a number that is not one of the three VPD regions.
ZVFU_STATUS zvfuUpdateAndRestoreK7XVPD(void* portID, int dufIndex, std::uint32_t deviceID,
                                       const MultibootVersions* pVersions, std::uint32_t iVpdSize) {
  return update_and_restore(portID, dufIndex, deviceID, pVersions, SDM_OPT_ROM_REGION_VPD, iVpdSize,
                            "UpdateAndRestoreK7XVPD");
}

ZVFU_STATUS zvfuUpdateAndRestoreBirchVPD(void* portID, int dufIndex, std::uint32_t deviceID,
                                         const MultibootVersions* pVersions, std::uint32_t iRegionNo,
                                         std::uint32_t iVpdSize) {
  // The same texts as the K7X refresh.
  return update_and_restore(portID, dufIndex, deviceID, pVersions, iRegionNo, iVpdSize, "UpdateAndRestoreK7XVPD");
}

// Compares the first two characters only. The result is a constant string that must not be freed,
// UNKNOWN for a null, empty or unlisted tag. 00 is the tag that zvfuGetVPDInfoFromBuf gives to the
// identifier string.
const char* zvfuGetVPDFieldDescripton(const char* pVpdTag) {
  static constexpr struct {
    const char* tag;
    const char* text;
  } kDescriptions[] = {
      {"PN", "Part Number"},
      {"00", "Description"},
      {"CC", "Custom Card Identification"},
      {"EC", "Engineering Date Code"},
      {"SN", "Serial Number"},
      {"V0", "Misc. Information"},
      {"V2", "Manufacturing Date Code"},
      {"MN", "Manufacturing Id"},
      {"RV", "Checksum & Reserved"},
      {"V1", "EFI Driver Version"},
      {"V3", "Firmware Version"},
      {"V4", "BIOS Version"},
      {"V5", "FCode Version"},
      {"YA", "Asset Tag"},
      {"RW", "Remaining RW Data"},
      {"RM", "Flash Image Version"},
      {"FF", "Flash Image Version"},
      {"V9", "Flash Image Version"},
      {"FN", "FRU Number"},
      {"FC", "FC Code"},
  };
  if (pVpdTag == nullptr || pVpdTag[0] == '\0') return "UNKNOWN";
  for (const auto& d : kDescriptions)
    if (pVpdTag[0] == d.tag[0] && pVpdTag[1] == d.tag[1]) return d.text;
  return "UNKNOWN";
}

// Looks at NumEntries entries, so that count must be set before the call; the cap keeps a larger
// count from running past Entries. A null argument counts as not found.
int zvfuIsVPDTagAlreadyDiscovered(const ZVFU_VPD_INFO* pVPDInfo, const char* pVPDTag) {
  if (pVPDInfo == nullptr || pVPDTag == nullptr) return 0;
  const std::uint32_t n = std::min<std::uint32_t>(pVPDInfo->NumEntries, ZVFU_VPD_MAX_ENTRIES);
  for (std::uint32_t i = 0; i < n; ++i)
    if (std::strncmp(pVPDInfo->Entries[i].Tag, pVPDTag, 4) == 0) return 1;
  return 0;
}

// Fills the table in VPD order, identifier string first. Where zvfuUpdateVpdField rejects a length
// that runs past the buffer, this walk cuts it to the bytes there. The tag checks come before the
// test for a null pVPDInfo.
ZVFU_STATUS zvfuGetVPDInfoFromBuf(Bytes vpd, ZVFU_VPD_INFO* pVPDInfo) {
  if (zvfuVerifyVpdStartTag(vpd) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuGetVPDInfoFromBuf() : No start tag found");
    return ZVFU_STATUS_CORRUPTED_VPD;
  }
  if (zvfuVerifyVpdEndTag(vpd, nullptr) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuGetVPDInfoFromBuf() : No end tag found");
    return ZVFU_STATUS_CORRUPTED_VPD;
  }
  if (pVPDInfo == nullptr) return ZVFU_STATUS_INVALID_PARAMETER;
  std::memset(pVPDInfo, 0, sizeof *pVPDInfo);
  std::uint32_t n = 0;
  auto add = [&](const char* tag, const std::uint8_t* data, std::size_t len) {
    // The table holds 30 entries; later keywords are dropped.
    if (n >= ZVFU_VPD_MAX_ENTRIES) return;
    // Each copy stops at a NUL or at the size of its field, so binary data can show short or
    // empty.
    ZVFU_VPD_ENTRY& e = pVPDInfo->Entries[n++];
    copy_cstr(e.Tag, sizeof e.Tag, tag);
    copy_text(e.FieldData, sizeof e.FieldData, data, len);
    copy_cstr(e.Description, sizeof e.Description, zvfuGetVPDFieldDescripton(tag));
  };
  // The identifier string, then the read-only keywords right after it.
  std::size_t id_len = vpd.size() >= 3 ? le16_at(vpd, 1) : 0;
  const std::size_t id_avail = vpd.size() >= 3 ? vpd.size() - 3 : 0;
  // The entry takes the smallest of the stored length, 255 and the bytes left after the three-byte
  // head. id_len itself stays uncut, because the position of the read-only area is worked out from
  // it.
  add("00", vpd.data() + std::min<std::size_t>(3, vpd.size()), std::min({id_len, std::size_t{255}, id_avail}));
  const std::size_t p = 3 + id_len;
  if (p + 3 <= vpd.size()) {
    const std::size_t end = std::min(p + 3 + le16_at(vpd, p + 1), vpd.size());
    // Ends at the end of the area or at a 0x78 standing where a keyword would start. The test
    // inside makes sure that both letters and the length byte can be read.
    for (std::size_t i = p + 3; i < end && vpd[i] != kTagEnd;) {
      if (i + 3 > vpd.size()) break;
      const char tag[3] = {static_cast<char>(vpd[i]), static_cast<char>(vpd[i + 1]), '\0'};
      const std::size_t len = vpd[i + 2];
      add(tag, vpd.data() + i + 3, std::min(len, vpd.size() - (i + 3)));
      i += 3 + len;
    }
  }
  // Has to be set before the searches below, which look only at NumEntries entries.
  pVPDInfo->NumEntries = n;
  // With neither RM nor V9, the first V keyword that holds an FFV text supplies an RM entry, so
  // readers of the table need not know that form.
  if (!zvfuIsVPDTagAlreadyDiscovered(pVPDInfo, "RM") && !zvfuIsVPDTagAlreadyDiscovered(pVPDInfo, "V9")) {
    for (std::uint32_t i = 0; i < pVPDInfo->NumEntries; ++i) {
      const ZVFU_VPD_ENTRY& e = pVPDInfo->Entries[i];
      if (e.Tag[0] != 'V' || std::strncmp(e.FieldData, "FFV", 3) != 0) continue;
      // FFVaa.bb.cc gives aabbcc.
      const char digits[6] = {e.FieldData[3], e.FieldData[4], e.FieldData[6],
                              e.FieldData[7], e.FieldData[9], e.FieldData[10]};
      // Positions 5 and 8, the separators, are skipped: FFV05.03.14 gives 050314. The table was
      // zeroed, so a short field supplies NULs and ends the text early; FFV05.03 gives 0503.
      std::uint8_t text[6];
      std::size_t len = 0;
      while (len < 6 && digits[len] != '\0') {
        text[len] = static_cast<std::uint8_t>(digits[len]);
        ++len;
      }
      add("RM", text, len);
      // add may have raised n, so the count is stored again to take in the new entry.
      pVPDInfo->NumEntries = n;
      break;
    }
  }
  for (std::uint32_t i = 0; i < pVPDInfo->NumEntries; ++i) {
    const ZVFU_VPD_ENTRY& e = pVPDInfo->Entries[i];
    zvfuLogMessage(0, "zvfuGetVPDInfoFromBuf() : [%s] %s = %s", e.Tag, e.Description, e.FieldData);
  }
  return ZVFU_STATUS_SUCCESS;
}

}  // namespace zv::fu
