// The VPD and flash identity calls: the older adapters' VPD from NVRAM, the
// Gen2 adapters' raw and decoded VPD from their flash VPD region, the flash
// package version and the VPD serial number.
#include <cstdio>
#include <cstring>
#include <vector>

#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// kVpdSize is how much SDGetVPDInfoV2Raw writes into the caller's buffer, which has no length
// argument to limit it. The older adapters' record takes kOlderVpdSize bytes.
constexpr std::uint32_t kVpdSize = 1024;
constexpr std::uint32_t kOlderVpdSize = 128;
constexpr std::uint32_t kVpdRecordMark = 0x02010000;
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kNvramReadCommand = 0x78;
constexpr std::int32_t kVpdRegionIndex = 20;
// With the longest identifier the read-only section's fields start at 1014 + 6 = 1020, so its two
// length bytes at 1018 and 1019 still lie inside the 1024 bytes.
constexpr std::uint32_t kLongestIdentifier = 1014;
// decode_vpd gives this status when the end tag check fails, after it has filled the record, so
// the entries are there to be looked at.
constexpr SDMGT_STATUS kVpdCorrupted = 0x20000107;

bool older(SDMGT_HANDLE device) {
  const std::int32_t m = globalDevice[device].hbaModel;
  return m == isdm::kModel4010 || m == isdm::kModel4022 || m == isdm::kModel4032;
}

// Reads 128 bytes of NVRAM in one of two ways: through the driver interface when the port is in
// that mode, else by a mailbox command sent with one passthru and collected with a second. The
// record's Vpd is written on the mailbox path only when both steps succeed.
SDMGT_STATUS older_vpd(SDMGT_HANDLE device, SD_VPD_INFO* record) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  const std::uint32_t address = e.hbaModel == isdm::kModel4010 ? 378 : 512;
  if (e.isDRVAPIMode != 0) {
    std::uint32_t returned = 0;
    return IFILDGet4xxxNVRamData(static_cast<std::uint32_t>(e.ILDHandle), 0, address, kOlderVpdSize, &returned,
                                 record->Vpd);
  }
  MBOXREGSISCSI regs{};
  regs.mbCmd[0] = kNvramReadCommand;
  regs.mbCmd[1] = 1;
  regs.mbCmd[3] = address;
  regs.mbCmd[4] = kOlderVpdSize;
  // The command must be set before the reply is fetched below; the get call carries no command of
  // its own.
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error: SDGetVPDInfo, set passthru failed, statusRet = %#x\n", rc);
    std::printf("SDM: Get VPD Info mbx failed! statusRet: %x \n", rc);
    return rc;
  }
  // The reply holds 64 bytes of mailbox registers followed by the 128 bytes of VPD, 192 in all.
  std::uint8_t reply[64 + kOlderVpdSize] = {};
  rc = SDGetDataPassthru(device, kMailbox, sizeof reply, 0, 0, reply);
  SDMGT_STATUS failure = SDMGT_NONE;
  if (rc == SDMGT_NONE) {
    // The registers are looked at only if the transfer itself worked. Two failures are kept apart:
    // rc for the transfer, failure for the command's own outcome.
    std::memcpy(&regs, reply, sizeof regs);
    failure = zvutil_checkPassthruStatus(&regs);
  }
  if (rc != SDMGT_NONE || failure != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error: SDGetVPDInfo, get passthru failed, failureCode = %#x\n",
               rc != SDMGT_NONE ? rc : failure);
    // A rejected mailbox read never reads as success.
    return rc != SDMGT_NONE ? rc : SDMGT_UNKNOWN;
  }
  std::memcpy(record->Vpd, reply + 64, kOlderVpdSize);
  return SDMGT_NONE;
}

SDMGT_STATUS raw_vpd(SDMGT_HANDLE device, std::uint8_t* buffer) {
  const auto dev = static_cast<std::int32_t>(device);
  if (buffer == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDGetVPDInfoV2Raw: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  // Without the region's place in the flash layout there is no VPD to read:
  // an unknown place would be taken as address 0, the start of the flash.
  FlashLayoutTableEntry row{};
  SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, kVpdRegionIndex, &row, 0);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error Reading VPD_V2 in Flash, no flash layout, status=0x%x\n", rc);
    return rc;
  }
  // The flash is read into a work buffer and copied over on success, so a failed read leaves the
  // caller's bytes alone. The callers below rely on this when they start from a zeroed buffer.
  std::vector<std::uint8_t> work(kVpdSize);
  rc = SDGetDataPassthru(device, isdm::kRawFlash, kVpdSize, 0, row.begin_address, work.data());
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Error Reading VPD_V2 in Flash, status=0x%x\n", rc);
    return rc;
  }
  std::memcpy(buffer, work.data(), kVpdSize);
  return SDMGT_NONE;
}

// Appends one entry and cuts a value or description that is too long. It does not check for room,
// so the caller must see that NumEntries is below VPD_V2_ENTRIES.
void add_entry(VPD_V2* record, const char tag[2], const char* value, std::size_t n, const char* description) {
  VPD_V2_ENTRY& e = record->Entries[record->NumEntries];
  std::memset(&e, 0, sizeof e);
  e.Tag[0] = tag[0];
  e.Tag[1] = tag[1];
  std::memcpy(e.FieldData, value, n < sizeof e.FieldData - 1 ? n : sizeof e.FieldData - 1);
  e.FieldData[sizeof e.FieldData - 1] = '\0';
  std::memcpy(e.Description, description, strnlen(description, sizeof e.Description - 1));
  ++record->NumEntries;
}

// Keywords looked up when the walk missed them, in this order.
constexpr const char* kSearched[] = {"PN", "EC", "MN", "RM", "V2", "V0", "CC", "SN", "V1", "V3", "V4", "V5", "V9",
                                     "YA", "RW", "FN", "FC", "VV", "VA", "VB", "VC", "VD", "VE", "VF", "VG", "VH",
                                     "VI", "VJ", "VK", "VL", "VM", "VN", "VO", "VP", "VQ", "VR", "VS", "VT", "VU",
                                     "VX", "VY", "VZ"};

// Decodes the VPD in three passes: a walk over the read-only section, a search for keywords the
// walk missed, and a flash version derived from a vendor field if "RM" is still absent. The first
// entry, tagged "00", is the identifier text.
SDMGT_STATUS decode_vpd(SDMGT_HANDLE device, VPD_V2* record) {
  const auto dev = static_cast<std::int32_t>(device);
  std::vector<std::uint8_t> raw(kVpdSize, 0);
  (void)raw_vpd(device, raw.data());
  std::uint32_t end = 0;
  const SDMGT_STATUS rc = VerifyVpdEndTag(kVpdSize, &end, raw.data());
  std::memset(record, 0, sizeof *record);
  // The identifier's length is little-endian in bytes 1 and 2, and its text starts at byte 3. A
  // longer one than allowed is refused before any offset is built from it.
  const std::uint32_t ident = raw[1] | static_cast<std::uint32_t>(raw[2]) << 8;
  if (ident > kLongestIdentifier) {
    ISDM_TRACE(dev, 0x50, "SDGetVPDInfoV2() - Error NON-VALID VPD Data: fieldLen=0x%x, rc=0x%x \n", ident,
               SDMGT_UNKNOWN);
    return SDMGT_UNKNOWN;
  }
  char text[256] = {};
  const std::uint32_t shown = ident < 255 ? ident : 255;
  std::memcpy(text, raw.data() + 3, shown);
  add_entry(record, "00", text, std::strlen(text), SDGetVPDFieldDescripton("00"));

  // The next section's tag follows the identifier, then its length and its fields: with an
  // identifier of 20 bytes, the tag is at 23, the length at 24 and 25, and the first field at 26.
  const std::uint32_t ro_len = raw[ident + 4] | static_cast<std::uint32_t>(raw[ident + 5]) << 8;
  const std::uint32_t start = ident + 6;
  std::uint32_t pos = start;
  // A field starts with two tag characters and a length byte, so pos may be 1020 at most for all
  // of these to be read. The last condition keeps the room that add_entry needs.
  while (pos < start + ro_len && pos < start + end && pos <= 1020 && record->NumEntries < VPD_V2_ENTRIES) {
    const char tag[2] = {static_cast<char>(raw[pos]), static_cast<char>(raw[pos + 1])};
    std::uint32_t n = raw[pos + 2];
    pos += 3;
    // pos is at most 1023 here, so the subtraction cannot wrap. A field claiming 60 bytes at pos
    // 1000 is cut to 23, which puts pos at 1023 and ends the walk.
    if (n > 1023 - pos) n = 1023 - pos;
    if (pos > kVpdSize - n) break;
    char value[256] = {};
    std::memcpy(value, raw.data() + pos, n);
    pos += n;
    add_entry(record, tag, value, strnlen(value, n), SDGetVPDFieldDescripton(tag));
  }
  // Marks where the walked entries end; the version search below looks at these and not at what
  // the keyword search adds.
  const std::uint32_t walked = record->NumEntries;

  for (const char* k : kSearched) zvutil_ManualVpdSearchIfNeeded(record, raw.data(), k);

  if (zvutil_IsVPDTagAlreadyDiscovered(record, "RM") == 0 && record->NumEntries < VPD_V2_ENTRIES) {
    for (std::uint32_t i = 0; i < walked; ++i) {
      const VPD_V2_ENTRY& e = record->Entries[i];
      // The first vendor field starting with "FFV" supplies the version. Its separators at 5 and 8
      // are skipped, so "FFV04.16.50" becomes "041650".
      if (e.Tag[0] != 'V' || std::strncmp(e.FieldData, "FFV", 3) != 0) continue;
      const char digits[6] = {e.FieldData[3], e.FieldData[4], e.FieldData[6],
                              e.FieldData[7], e.FieldData[9], e.FieldData[10]};
      add_entry(record, "RM", digits, strnlen(digits, 6), "Flash Image Version");
      break;
    }
  }
  for (std::uint32_t i = 0; i < record->NumEntries; ++i) {
    const VPD_V2_ENTRY& e = record->Entries[i];
    ISDM_TRACE(dev, 1024, "Tag: %.3s=Descripion: %sData: %s \n", e.Tag, e.Description, e.FieldData);
  }
  SDPrintRawData(dev, 4096, raw.data(), kVpdSize);
  return rc == SDMGT_NONE ? SDMGT_NONE : kVpdCorrupted;
}

// Takes the version from the field "RM", else "V9", else from a version embedded in the VPD, and
// writes it as three pairs of digits. The text buffer must hold 9 bytes: eight characters and the
// terminator.
SDMGT_STATUS package_version(SDMGT_HANDLE device, char* text) {
  const auto dev = static_cast<std::int32_t>(device);
  if (text == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDGetFlashImageVerV2: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  // Flash that could not be read holds no version: 00.00.00 is shown and
  // the read's status returned, never passed off as a version read.
  std::vector<std::uint8_t> raw(kVpdSize, 0);
  const SDMGT_STATUS read = raw_vpd(device, raw.data());
  if (read != SDMGT_NONE) {
    std::snprintf(text, 9, "00.00.00");
    return read;
  }
  char version[7] = "000000";
  char value[256] = {};
  std::uint32_t offset = 0;
  if (GetVpdFieldFromBuf(raw.data(), kVpdSize, "RM", value, &offset) == SDMGT_NONE ||
      GetVpdFieldFromBuf(raw.data(), kVpdSize, "V9", value, &offset) == SDMGT_NONE) {
    // A shorter value overwrites just the front of the zeros: "0416" leaves "041600", shown as
    // 04.16.00.
    std::memcpy(version, value, strnlen(value, 6));
  } else {
    std::memcpy(version, "000000", 6);
    char found[6];
    if (zvutil_GetVPDEmbeddedFlashPackageVersion(raw.data(), found) == 0) std::memcpy(version, found, 6);
  }
  std::snprintf(text, 9, "%.2s.%.2s.%.2s", version, version + 2, version + 4);
  ISDM_TRACE(dev, 1024, "** Retrieved FLASH Package Version=%s   **\n", text);
  // This second decode serves the trace below and nothing else, so its status is dropped and
  // cannot change the version already written.
  std::vector<VPD_V2> work(1);
  (void)decode_vpd(device, work.data());
  for (std::uint32_t i = 0; i < work[0].NumEntries; ++i)
    ISDM_TRACE(dev, 1024, "Tag:%.2s Data:%s \n", work[0].Entries[i].Tag, work[0].Entries[i].FieldData);
  return SDMGT_NONE;
}

SDMGT_STATUS serial_number(SDMGT_HANDLE device, std::uint32_t length, char* text) {
  const auto dev = static_cast<std::int32_t>(device);
  if (text == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDGetFlashSerialNum_V2: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  // Flash that could not be read gives its status and no serial number, so
  // the callers fall back to the one the driver reports.
  std::vector<std::uint8_t> raw(kVpdSize, 0);
  const SDMGT_STATUS read = raw_vpd(device, raw.data());
  char field[48] = {};
  // The answer is never wider than its work field: clearing more of a
  // caller's length would reach past a buffer the length only claims.
  std::memset(text, 0, length < sizeof field ? length : sizeof field);
  // The answer has been cleared by now, so a failed read leaves an empty text along with its
  // status.
  if (read != SDMGT_NONE) return read;
  std::uint32_t offset = 0;
  const SDMGT_STATUS rc = GetVpdFieldFromBuf(raw.data(), kVpdSize, "SN", field, &offset);
  // A missing serial number is traced but not reported as a failure; the call still ends with
  // SDMGT_NONE.
  if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "Error retrieving SN from VPD, status=0x%x\n", rc);
  const std::uint32_t room = length < sizeof field ? length : sizeof field;
  // The length of the caller's buffer limits the copy, and the cleared last byte ends the text. A
  // length of 0 writes nothing at all.
  if (room > 0) std::memcpy(text, field, strnlen(field, room - 1));
  ISDM_TRACE(dev, 1024, "** Retrieved FLASH Package Version=%s   **\n", field);
  return SDMGT_NONE;
}

// The API frame after a check that needs no lock.
template <typename Work>
SDMGT_STATUS gen2_call(const char* name, SDMGT_HANDLE device, SDMGT_STATUS refusal, Work&& work) {
  // The index is checked first because older looks the port up in globalDevice. refusal is the
  // status an older adapter gets, which differs between the calls below.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (older(device)) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "%s: Wrong API for ZV4xxx Series Adapters\n", name);
    return refusal;
  }
  return isdm::framed(name, device, work);
}

}  // namespace

// Serves the older adapters alone, and the caller must set the record's Signature before calling.
// These checks run ahead of the frame, so a refused call never enters it.
ZV_API SDMGT_STATUS SDGetVPDInfo(SDMGT_HANDLE device, SD_VPD_INFO* record) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  if (record == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDGetVPDInfo: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (record->Signature != kVpdRecordMark) {
    ISDM_TRACE(dev, 0x50, "SDGetVPDInfo: Not IBM VendorID\n");
    return SDMGT_UNKNOWN;
  }
  if (zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0) {
    ISDM_TRACE(dev, 0x50, "*** SDGetVPDInfo: Wrong API for K7X Series Adapters\n");
    return SDMGT_UNKNOWN;
  }
  return isdm::framed("SDGetVPDInfo", device, [&] { return older_vpd(device, record); });
}

ZV_API SDMGT_STATUS SDGetVPDInfoV2Raw(SDMGT_HANDLE device, std::uint8_t* buffer) {
  return gen2_call("SDGetVPDInfoV2Raw", device, SDMGT_UNKNOWN, [&] { return raw_vpd(device, buffer); });
}

ZV_API SDMGT_STATUS SDGetVPDInfoV2(SDMGT_HANDLE device, VPD_V2* record) {
  // A null record is reported here only for a valid port that is not an older one, so a bad index
  // or an older adapter still gets its own status from gen2_call.
  if (isdm::device_index_ok(device) && !older(device) && record == nullptr) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetVPDInfoV2: Null VPD Input Buffer\n");
    return SDMGT_INVALID_PARAMETER;
  }
  return gen2_call("SDGetVPDInfoV2", device, SDMGT_UNKNOWN, [&] { return decode_vpd(device, record); });
}

ZV_API SDMGT_STATUS SDGetFlashImageVerV2(SDMGT_HANDLE device, char* text) {
  return gen2_call("SDGetFlashImageVerV2", device, SDMGT_UNKNOWN, [&] { return package_version(device, text); });
}

// Unlike the VPD calls above, an older adapter is answered with SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL
// here, not SDMGT_UNKNOWN.
ZV_API SDMGT_STATUS SDGetFlashSerialNum_V2(SDMGT_HANDLE device, std::uint32_t length, char* text) {
  return gen2_call("SDGetFlashSerialNum_V2", device, SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL,
                   [&] { return serial_number(device, length, text); });
}
