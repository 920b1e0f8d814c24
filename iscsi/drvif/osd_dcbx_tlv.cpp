// The live DCBX state of a port: the firmware's DCBX mailbox request (control
// status or one block of TLV data), and the decoders of what it returns.
// Every length that comes back is bounded by the buffer it lands in.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dcbx.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kErrorLevel = 0x50;
constexpr std::uint32_t kInfoLevel = 0x400;
// Success as the firmware reports it in the first status word, separate from the result of the
// ioctl itself.
constexpr std::uint32_t kMailboxOk = 0x4000;
// Bytes taken by the mailbox registers at the start of the buffer: command words from byte 0,
// status words from byte 32, with the returned data right after them.
constexpr std::uint32_t kRegisters = 64;
constexpr std::uint32_t kStatusAt = 32;
constexpr std::uint32_t kAskedLength = 256;
// Bytes cleared and at most copied per raw TLV, so each raw field of the record must hold at least
// this many.
constexpr std::uint32_t kRawMax = 128;
constexpr std::uint32_t kAppEntry = 6;
constexpr std::uint32_t kAppMax = 8;

// The copy works at any alignment and keeps the host's byte order. It checks no bounds, so at + 4
// must lie inside the buffer.
std::uint32_t word_at(const std::uint8_t* b, std::size_t at) {
  std::uint32_t w = 0;
  std::memcpy(&w, b + at, sizeof w);
  return w;
}
void put_word(std::uint8_t* b, std::size_t at, std::uint32_t w) { std::memcpy(b + at, &w, sizeof w); }
std::uint8_t bit_of(std::uint32_t w, unsigned n) { return static_cast<std::uint8_t>((w >> n) & 1u); }

// Traces eight bytes a row. Each byte prints as three characters, so a full row takes 24 of the 64
// in line; ten bytes give one row of eight and one of two.
void dump_rows(SDMGT_HANDLE device, const std::uint8_t* data, std::uint32_t length) {
  for (std::uint32_t row = 0; row < length; row += 8) {
    char line[64] = {};
    int used = 0;
    for (std::uint32_t i = row; i < row + 8 && i < length; ++i)
      used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "%02x ", data[i]);
    ISDM_TRACE(static_cast<std::int32_t>(device), kInfoLevel, "%s\n", line);
  }
}

// The text serves the trace only; callers decide on the number.
const char* mailbox_text(std::uint32_t status) {
  switch (status) {
    case 0x4000: return "FW MB Success";
    case 0x4003: return "FW MB General Failure Error";
    case 0x4005: return "FW MB Command Error";
    case 0x4006: return "FW MB Parameter Error";
    default: return "Unknown FW MB Error, returned unknown return code";
  }
}

bool tlv_model(std::int32_t model) { return model == isdm::kModel8342 || model == isdm::kModel8442; }

}  // namespace

// Only traces, with no effect on the status the caller returns. The second line is printed even
// when the mailbox word says success, which happens when the ioctl itself failed.
ZV_API void zvutil_HandleDCBXErrorStatus(SDMGT_HANDLE device, SDMGT_STATUS driver_status,
                                         std::uint32_t mailbox_status, std::uint32_t command) {
  const auto dev = static_cast<std::int32_t>(device);
  if (mailbox_status != kMailboxOk)
    ISDM_TRACE(dev, kErrorLevel, "SDGetDCBX FW MB CTRL Block Error Returned: CmdType=0x%x, Driver_RC=0x%x, FW-MB_RC=0x%x \n",
               command, driver_status, mailbox_status);
  ISDM_TRACE(dev, kErrorLevel, "zvutil_HandleDCBXErrorStatus-SDGetDCBX_TLVs: Error return value=0x%x, Error Type=%s\n",
             mailbox_status, mailbox_text(mailbox_status));
}

// One buffer serves as both request and answer. On success the data starts at byte 64 and
// *returned holds its length; on failure *returned is not written, so callers should preset it.
ZV_API SDMGT_STATUS zvutil_GetDcbxTlvData(SDMGT_HANDLE device, std::uint32_t length, std::uint32_t command,
                                          std::uint32_t selector, std::uint32_t* returned, std::uint8_t* buffer) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  ISDM_TRACE(dev, kInfoLevel, "Enter: zvutil_GetDcbxTlvData() - isDRVAPIMode=%d\n", static_cast<int>(e.isDRVAPIMode));
  // The registers must fit before anything is written into the buffer.
  if (buffer == nullptr || length < kRegisters) {
    ISDM_TRACE(dev, 0x200, "zvutil_GetDcbxTlvData: Null Input Buffer\n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (!tlv_model(e.hbaModel)) {
    ISDM_TRACE(dev, kErrorLevel, "zvutil_GetDcbxTlvData: DCBX TLVs not supported on model 0x%x\n",
               static_cast<unsigned>(e.hbaModel));
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  // The low-level library has no DCBX mailbox: saying so beats an empty
  // answer that would read as valid data.
  if (e.isDRVAPIMode != 0) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_GetDcbxTlvData, rc=0x%.8x\n", SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  }
  // Clears old contents, so the registers not set below go out as zero and a status left from an
  // earlier call cannot pass for a new one.
  std::memset(buffer, 0, length);
  put_word(buffer, 0, command);
  // Only the TLV command carries a selector; for another command the word stays 0 and the argument
  // is ignored.
  if (command == isdm::kDcbxTlvs) put_word(buffer, 4, selector);
  put_word(buffer, 16, kAskedLength);
  ISDM_TRACE(dev, kInfoLevel, "zvutil_GetDcbxTlvData: code=0x%x, subcode=%d, length=%u\n", isdm::kDcbxRequest, 0, length);
  ISDM_TRACE(dev, kInfoLevel,
             "Input MB Registers Before:  mbCmd[0]=0x%.8x, mbCmd[1]=0x%.8x, mbCmd[2]=0x%.8x, mbCmd[3]=0x%.8x, "
             "mbCmd[4]=0x%.8x  \n",
             word_at(buffer, 0), word_at(buffer, 4), word_at(buffer, 8), word_at(buffer, 12), word_at(buffer, 16));
  std::uint32_t got = 0;
  // Input and output are the same memory, so the status words and data can be read from buffer
  // right after the call.
  SDMGT_STATUS rc = OSD_ioctl(device, isdm::kDcbxRequest, 0, buffer, length, buffer, length, &got, 0, 0,
                              isdm::kDirBoth, nullptr);
  ISDM_TRACE(dev, kInfoLevel,
             "Output MB Registers After:  mbSts[0]=0x%.8x, mbSts[1]=0x%.8x, mbSts[2]=0x%.8x, mbSts[3]=0x%.8x, "
             "mbSts[4]=0x%.8x  \n",
             word_at(buffer, 32), word_at(buffer, 36), word_at(buffer, 40), word_at(buffer, 44), word_at(buffer, 48));
  // The subtraction cannot wrap, since a length below 64 was refused above. A buffer of 80 bytes
  // dumps 16, a large one stops at 40.
  dump_rows(device, buffer + kRegisters, std::min<std::uint32_t>(40, length - kRegisters));
  const std::uint32_t mailbox = word_at(buffer, kStatusAt);
  // Both the ioctl and the firmware must report success. Either failure comes back as
  // SDMGT_FW_MAILBOX, and the ioctl's own status is seen only in the trace.
  if (rc != SDMGT_NONE || mailbox != kMailboxOk) {
    zvutil_HandleDCBXErrorStatus(device, rc, mailbox, command);
    return SDMGT_FW_MAILBOX;
  }
  // The firmware's count is capped at the room behind the registers: with a buffer of 192 bytes
  // and a reported 256 the caller gets 128.
  if (returned != nullptr) *returned = std::min(word_at(buffer, 48), length - kRegisters);
  ISDM_TRACE(dev, kInfoLevel, "Exit: zvutil_GetDcbxTlvData, rc=0x%.8x\n", rc);
  return rc;
}

// The length argument is unnamed and not checked: bytes 0 to 5 are read regardless, so the caller
// must supply at least six, zero-padded if the TLV is shorter.
ZV_API SDMGT_STATUS zvutil_ExtractTLVFeaturHeader(std::uint32_t, const std::uint8_t* tlv,
                                                  ISCSI_DCBX_TLV_FEATURE_HEADER* h) {
  if (tlv == nullptr || h == nullptr) return SDMGT_INVALID_PARAMETER;
  std::memset(h, 0, sizeof *h);
  h->Type = tlv[0] >> 1;
  // Type is seven bits and length nine, the length's top bit being bit 0 of the first byte. Bytes
  // 0x06 0x0A give type 3 and length 10; 0x07 0x0A give type 3 and length 266.
  h->Length = static_cast<std::uint32_t>(tlv[0] & 1u) << 8 | tlv[1];
  h->OpVer = tlv[2];
  h->MaxVer = tlv[3];
  h->IsEnabled = bit_of(tlv[4], 7);
  h->IsWilling = bit_of(tlv[4], 6);
  h->IsError = bit_of(tlv[4], 5);
  h->SubType = tlv[5];
  SDfprintfND(__FILE__, __LINE__, kInfoLevel, "TLV Feature Header: \n");
  SDfprintfND(__FILE__, __LINE__, kInfoLevel,
              "Type=%u; Length=%u; OpVer=%u; MaxVer=%u; Enabled=%u; Willing=%u; Error=%u; SubType=%u\n", h->Type,
              h->Length, h->OpVer, h->MaxVer, h->IsEnabled, h->IsWilling, h->IsError, h->SubType);
  return SDMGT_NONE;
}

// Decodes one six-byte entry, with its two-byte numbers high byte first: 0x89 0x06 gives protocol
// 0x8906. The caller must make sure that six bytes are there.
ZV_API SDMGT_STATUS zvutil_ExtractAppTLVRecord(const std::uint8_t* entry, ISCSI_DCBX_APP_ENTRY* app) {
  if (entry == nullptr || app == nullptr) return SDMGT_INVALID_PARAMETER;
  app->UserPriority8021Q = entry[5];
  app->OUI_ID = static_cast<std::uint16_t>(entry[3] << 8 | entry[4]);
  app->AppProtocolID = static_cast<std::uint16_t>(entry[0] << 8 | entry[1]);
  // Only the low two bits of byte 2 are the selector; the upper six are dropped and do not enter
  // OUI_ID.
  app->SelectorField = entry[2] & 3u;
  const unsigned proto = app->AppProtocolID, oui = app->OUI_ID;
  SDfprintfND(__FILE__, __LINE__, kInfoLevel, "\nTLV App Feature Data: \n");
  // The selector changes only how the number is traced: hexadecimal for 0, decimal otherwise.
  if (app->SelectorField != 0) {
    SDfprintfND(__FILE__, __LINE__, kInfoLevel, "Protocol ID=%u\n", proto);
  } else {
    SDfprintfND(__FILE__, __LINE__, kInfoLevel, "Protocol ID=0x%.4x\n", proto);
  }
  SDfprintfND(__FILE__, __LINE__, kInfoLevel, "OUI=0x%.4x; Selector=%u; Priority Map=0x%.2x\n", oui,
              app->SelectorField, app->UserPriority8021Q);
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS zvutil_TLVBuffer32bitSwap(std::uint32_t length, std::uint8_t* buffer) {
  if (buffer == nullptr) {
    SDfprintfND(__FILE__, __LINE__, kErrorLevel, "Enter/Exit zvutil_TLVBuffer32bitSwap: Null Input Buffer\n");
    return SDMGT_INVALID_PARAMETER;
  }
  SDfprintfND(__FILE__, __LINE__, kInfoLevel,
              "Enter zvutil_TLVBuffer32bitSwap: BuffSizeIn=%d num32Words=%d, remainder=%d\n",
              static_cast<int>(length), static_cast<int>(length / 4), static_cast<int>(length % 4));
  // Reverses each whole word in place, so a second call restores the buffer. Of ten bytes the
  // first eight are swapped and the last two stay as they are.
  for (std::uint32_t w = 0; w < length / 4; ++w) std::reverse(buffer + 4 * w, buffer + 4 * w + 4);
  return SDMGT_NONE;
}

// Fetches the App, PFC and PG TLVs one after the other. The buffer is scratch space for the
// mailbox call and is overwritten for each; what lasts is copied into raw.
ZV_API SDMGT_STATUS zvutil_GetIndividualRawTLVs(SDMGT_HANDLE device, std::uint32_t length, std::uint8_t* buffer,
                                                std::uint32_t copy, ISCSI_DCBX_RAW_TLVS* raw) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, kInfoLevel, "Enter: zvutil_GetIndividualRawTLVs()\n");
  if (buffer == nullptr || raw == nullptr || length < kRegisters) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_GetIndividualRawTLVs() - NULL Input Buffer\n");
    return SDMGT_INVALID_PARAMETER;
  }
  // Ties each selector to the type its header should carry and to the place in raw where the
  // result goes, so one loop serves all three.
  struct Feature {
    std::uint32_t selector, type;
    std::uint8_t* field;
    std::uint32_t* size;
  } features[] = {
      {isdm::kDcbxAppSelector, 4, raw->AppRawTLV, &raw->AppRawLength},
      {isdm::kDcbxPfcSelector, 3, raw->PFCRawTLV, &raw->PFCRawLength},
      {isdm::kDcbxPgSelector, 2, raw->PGRawTLV, &raw->PGRawLength},
  };
  SDMGT_STATUS rc = SDMGT_NONE;
  for (Feature& f : features) {
    std::memset(buffer, 0, length);
    // Field and size are cleared before the request, so data from an earlier call does not survive
    // a failure.
    std::memset(f.field, 0, kRawMax);
    *f.size = 0;
    std::uint32_t n = 0;
    // The copy argument is added to the selector, so the same offset applies to all three
    // features.
    rc = zvutil_GetDcbxTlvData(device, length, isdm::kDcbxTlvs, f.selector + copy, &n, buffer);
    // A feature that fails keeps its cleared field and zero size, and the loop still asks for the
    // next one.
    if (rc != SDMGT_NONE) continue;
    // The mailbox call bounds n by the scratch buffer only; this bounds it by the raw field that
    // the bytes are copied into.
    n = std::min(n, kRawMax);
    // The header is decoded from a zero-padded copy, so a short TLV never
    // reads past what came back.
    std::uint8_t* data = f.field;
    std::memcpy(data, buffer + kRegisters, n);
    ISCSI_DCBX_TLV_FEATURE_HEADER h{};
    rc = zvutil_ExtractTLVFeaturHeader(n, data, &h);
    // The type shows whether the bytes arrived in wire order. When it is not the expected one, the
    // words are taken to be reversed, swapped in place and decoded again, so a PFC TLV starting xx
    // xx 0A 06 becomes 06 0A xx xx, type 3.
    if (h.Type != f.type) {
      zvutil_TLVBuffer32bitSwap(n, data);
      rc = zvutil_ExtractTLVFeaturHeader(n, data, &h);
    }
    *f.size = n;
  }
  ISDM_TRACE(dev, kInfoLevel, "\nApp Raw TLVs (total TLVsnumber=%d):\n", static_cast<int>(raw->AppRawLength));
  dump_rows(device, raw->AppRawTLV, raw->AppRawLength);
  ISDM_TRACE(dev, kInfoLevel, "\nPri Flow Control Raw TLVs (total TLVsnumber=%d):\n", static_cast<int>(raw->PFCRawLength));
  dump_rows(device, raw->PFCRawTLV, raw->PFCRawLength);
  ISDM_TRACE(dev, kInfoLevel, "\nPriority Group Raw TLVs (total TLVsnumber=%d):\n", static_cast<int>(raw->PGRawLength));
  dump_rows(device, raw->PGRawTLV, raw->PGRawLength);
  ISDM_TRACE(dev, kInfoLevel, "Exit: zvutil_GetIndividualRawTLVs() \n");
  return rc;
}

// Expects the raw TLVs in set to be filled already, in the order zvutil_GetIndividualRawTLVs
// leaves them, and status to point at the mailbox status words, of which 1, 2 and 4 are read.
ZV_API SDMGT_STATUS zvutil_TranslateDCBXTlvParams(const std::uint32_t* status, ISCSI_DCBX_TLV_SET* set) {
  if (status == nullptr || set == nullptr) return SDMGT_INVALID_PARAMETER;
  ISCSI_DCBX_RAW_TLVS& raw = set->RawTLVs;
  const std::uint32_t s1 = status[1];
  // Bit 19 is left out, so these seven entries do not map to bits by a plain subtraction as the
  // low flags do.
  static constexpr unsigned kReplyBits[7] = {23, 22, 21, 20, 18, 17, 16};
  for (int i = 0; i < 7; ++i) {
    raw.ReplyFlags[i] = bit_of(s1, kReplyBits[i]);
    // Runs from bit 7 down to bit 1; bit 0 is not recorded.
    raw.ReplyLowFlags[i] = bit_of(s1, static_cast<unsigned>(7 - i));
  }
  raw.ReplySelect = static_cast<std::uint8_t>(status[2] & 3u);
  raw.ReplyByte = (s1 >> 8) & 0xFFu;
  raw.ReplyDataLength = status[4];
  // One header is reused for the three TLVs, as the extractor clears it on each call. An empty TLV
  // is all zeros and gives type and length 0.
  ISCSI_DCBX_TLV_FEATURE_HEADER h{};
  zvutil_ExtractTLVFeaturHeader(raw.PFCRawLength, raw.PFCRawTLV, &h);
  set->PFCTlvType = h.Type;
  set->PFCTlvLength = h.Length;
  zvutil_ExtractTLVFeaturHeader(raw.PGRawLength, raw.PGRawTLV, &h);
  set->PGTlvType = h.Type;
  set->PGTlvLength = h.Length;
  zvutil_ExtractTLVFeaturHeader(raw.AppRawLength, raw.AppRawTLV, &h);
  set->AppTlvType = h.Type;
  set->AppTlvLength = h.Length;
  // The counts and tables sit at fixed offsets in the raw fields. In the PG TLV bytes 8 to 11 map
  // the priorities, 12 to 19 hold the percentages and 20 the class count.
  set->NumPFC_TCs = raw.PFCRawTLV[9];
  set->NumPG_TCs = raw.PGRawTLV[20];
  for (unsigned p = 0; p < 8; ++p) {
    ISCSI_DCBX_PRIORITY_ENTRY& e = set->Priorities[p];
    e.Priority = static_cast<std::uint8_t>(p);
    // Priority 0 is read from the top bit: a byte of 0x08 has bit 3 set and so enables priority 4.
    e.EnablePFC = bit_of(raw.PFCRawTLV[8], 7 - p);
    const std::uint8_t pair = raw.PGRawTLV[8 + p / 2];
    // Even priorities take the low nibble, so a first byte of 0x21 puts priority 0 in group 1 and
    // priority 1 in group 2. The flash region keeps its nibbles the other way round.
    e.GroupID = static_cast<std::uint8_t>((p & 1u) == 0 ? pair & 0xF : pair >> 4);
  }
  for (unsigned g = 0; g < 8; ++g) {
    ISCSI_DCBX_GROUP_ENTRY& e = set->Groups[g];
    e.GroupID = static_cast<std::uint8_t>(g);
    e.Bandwidth = raw.PGRawTLV[12 + g];
    e.SelectionAlg = 0;
    // Must be zero before the next loop, which only adds bits.
    e.PriorityBits = 0;
  }
  for (unsigned p = 0; p < 8; ++p) {
    const std::uint8_t g = set->Priorities[p].GroupID;
    // A nibble above 7 has no entry in Groups, so that priority is counted in none. Priorities 3
    // and 4 both in group 1 give it 0x08 | 0x10 = 0x18.
    if (g <= 7) set->Groups[g].PriorityBits = static_cast<std::uint8_t>(set->Groups[g].PriorityBits | 1u << p);
  }
  // Entries follow a six-byte header; a TLV too short for one has none.
  const std::uint32_t length = std::min(raw.AppRawLength, kRawMax);
  // The length test comes first because the unsigned subtraction would wrap. Twenty bytes give 14
  // / 6 = 2 entries; a full 128 would give 20 and is cut to 8, so the last byte read is 53.
  const std::uint32_t count = length < kAppEntry ? 0 : std::min((length - kAppEntry) / kAppEntry, kAppMax);
  set->AppProtoCount = static_cast<std::uint8_t>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    set->App[i].AppProtoIndex = static_cast<std::uint8_t>(i);
    zvutil_ExtractAppTLVRecord(raw.AppRawTLV + kAppEntry + kAppEntry * i, &set->App[i]);
  }
  return SDMGT_NONE;
}

// Decodes words 1 and 2 of the mailbox status only. The record is written field by field without
// being cleared first.
ZV_API SDMGT_STATUS zvutil_TranslateDCBXCtrl(const std::uint32_t* status, ISCSI_DCBX_CNTRL_PARAM* ctrl) {
  if (status == nullptr || ctrl == nullptr) return SDMGT_INVALID_PARAMETER;
  const std::uint32_t s1 = status[1], s2 = status[2];
  // Entry i is bit i of its byte, lowest first, while the reply flags of
  // zvutil_TranslateDCBXTlvParams start from the high bit.
  for (unsigned i = 0; i < 8; ++i) {
    ctrl->CtrlStatus1High[i] = bit_of(s1, 24 + i);
    ctrl->CtrlStatus2High[i] = bit_of(s2, 24 + i);
    ctrl->CtrlStatus1Mid[i] = bit_of(s1, 16 + i);
  }
  // The named flags run from bit 12 down to bit 4 of the first word; its bits 0 to 3 and 13 to 15
  // are not decoded.
  ctrl->DCBXOperationMode = bit_of(s1, 12);
  ctrl->FCoEFIPMisMatch = bit_of(s1, 11);
  ctrl->FCoEHasBandwidth = bit_of(s1, 10);
  ctrl->DCBXPeerRLVDataValid = bit_of(s1, 9);
  ctrl->DCBXEnabledInFW = bit_of(s1, 8);
  ctrl->OperModeOfFIPApp = bit_of(s1, 7);
  ctrl->OperModeOfFCoEApp = bit_of(s1, 6);
  ctrl->OperModeOfPFCFeature = bit_of(s1, 5);
  ctrl->OperModeOfPGFeature = bit_of(s1, 4);
  return SDMGT_NONE;
}
