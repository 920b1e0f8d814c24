/*
 * Fixes the byte layouts and request numbers used to exchange DCBX settings and live TLV data.
 * Stored settings travel between a raw flash region and ISCSI_DCBX_PORT_CONFIG through
 * dcbx_read_config and dcbx_write_config, which take the model because the stored fields differ by
 * model. Live data takes another path: command 305 has the control status and 306 the TLVs, and
 * the translate and extract calls turn reply words and TLV bytes into the wider records. The
 * records are byte-packed and their padding is spelled out as reserved fields, so the offset
 * checks below must keep holding when a field is added.
 */
#pragma once
// DCBX of the Gen2 ports: the stored configuration in each port's DCBX flash
// region, and the live control status and TLV data the firmware reports
// through its DCBX mailbox request.
#include <cstddef>
#include <cstdint>

#include "sdmgt.h"

#pragma pack(push, 1)
// Callers see this record at fixed offsets, 112 bytes in all. Since packing removes the compiler's
// own padding, each reserved field stands in for it: six single bytes and Reserved1 put
// Port_Pause_Type at 8.
struct ISCSI_DCBX_PORT_CONFIG {
  std::uint8_t IsDCBXEnabled;
  std::uint8_t IsWilling;
  std::uint8_t IsIEEEDCBXEnabled;
  std::uint8_t ETSConfigWilling;
  std::uint8_t PFCConfigWilling;
  std::uint8_t MakeRecommendation;
  std::uint8_t Reserved1[2];
  std::uint32_t Port_Pause_Type;
  std::uint32_t SAN_Priority_CoS;
  std::uint32_t LAN_Bandwidth_Percentage;
  std::uint32_t SAN_Bandwidth_Percentage;
  std::uint8_t LAN_BW_to_SAN;
  std::uint8_t SAN_BW_to_LAN;
  // Fills 26 to 31 so that GroupPercentages starts at 32; a new byte-sized setting can be taken
  // from here without moving later fields.
  std::uint8_t Reserved2[6];
  std::uint8_t GroupPercentages[8];
  std::uint32_t FCoE_Priority_CoS;
  std::uint32_t Reserved3;
  std::uint32_t PriorityTXMode;
  std::uint32_t CEEFCoEEnabledMask;
  std::uint32_t CEEPFCEnabledMask;
  std::uint32_t CEENumTCPFCs;
  std::uint32_t CEEiSCSIEnabledMask;
  std::uint32_t Reserved4;
  // Three arrays of eight bytes each, at 72, 80 and 88, which leaves the four masks and counts
  // after them on 4-byte boundaries from 96.
  std::uint8_t IEEEPriorityTC[8];
  std::uint8_t IEEETCBandwidth[8];
  std::uint8_t IEEETCTSA[8];
  std::uint32_t IEEEFCoEEnabledMask;
  std::uint32_t IEEEPFCEnabledMask;
  std::uint32_t IEEENumTCPFCs;
  std::uint32_t IEEEiSCSIEnabledMask;
};

// The bandwidth summary of a port's stored configuration.
struct DCBX_BANDWIDTH_CONFIG {
  // The reserved runs hold the named bytes at their places: 1 + 2 puts SANBandwidth at 3, 4 + 1 +
  // 3 puts StorageCoS at 8, and 9 + 24 puts LANBandwidth at 33. The tail brings the record to 96
  // bytes.
  std::uint8_t IsStrictPriority;
  std::uint8_t Reserved1[2];
  std::uint8_t SANBandwidth;
  std::uint8_t LANToSAN;
  std::uint8_t Reserved2[3];
  std::uint8_t StorageCoS;
  std::uint8_t Reserved3[24];
  std::uint8_t LANBandwidth;
  std::uint8_t SANToLAN;
  std::uint8_t Reserved4[61];
};

// The control status of a command-305 reply.
struct ISCSI_DCBX_CNTRL_PARAM {
  // Four 8-byte groups come first, so the nine 32-bit values run from 32 to 67, and the last 12
  // reserved bytes round the record up to 80.
  std::uint8_t Reserved1[8];
  std::uint8_t CtrlStatus1High[8];
  std::uint8_t CtrlStatus2High[8];
  std::uint8_t CtrlStatus1Mid[8];
  std::uint32_t DCBXOperationMode;
  std::uint32_t FCoEFIPMisMatch;
  std::uint32_t FCoEHasBandwidth;
  std::uint32_t DCBXPeerRLVDataValid;
  std::uint32_t DCBXEnabledInFW;
  std::uint32_t OperModeOfFIPApp;
  std::uint32_t OperModeOfFCoEApp;
  std::uint32_t OperModeOfPFCFeature;
  std::uint32_t OperModeOfPGFeature;
  std::uint8_t Reserved2[12];
};

// The first six bytes of a feature TLV, decoded.
struct ISCSI_DCBX_TLV_FEATURE_HEADER {
  // Each decoded value gets a full 32-bit word, making 32 bytes for a six-byte source. The record
  // therefore cannot be laid over the raw TLV; it has to be filled field by field.
  std::uint32_t Type;
  std::uint32_t Length;
  std::uint32_t OpVer;
  std::uint32_t MaxVer;
  std::uint32_t IsEnabled;
  std::uint32_t IsWilling;
  std::uint32_t IsError;
  std::uint32_t SubType;
};

// Sixteen bytes each, so the eight entries of a TLV set take 128 bytes. The two single bytes in
// front keep both 16-bit fields on even offsets.
struct ISCSI_DCBX_APP_ENTRY {
  std::uint8_t AppProtoIndex;
  std::uint8_t UserPriority8021Q;
  std::uint16_t OUI_ID;
  std::uint16_t AppProtocolID;
  std::uint8_t SelectorField;
  std::uint8_t Reserved[9];
};

// Eight bytes each; eight of these and eight group entries make the 128 bytes that precede App in
// a TLV set.
struct ISCSI_DCBX_PRIORITY_ENTRY {
  std::uint8_t Priority;
  std::uint8_t GroupID;
  std::uint8_t EnablePFC;
  std::uint8_t StrictPriority;
  std::uint8_t Reserved[4];
};

// Must stay the same size as the priority entry, or App moves off offset 128.
struct ISCSI_DCBX_GROUP_ENTRY {
  std::uint8_t GroupID;
  std::uint8_t Bandwidth;
  std::uint8_t PriorityBits;
  std::uint8_t SelectionAlg;
  std::uint8_t Reserved[4];
};

// The reply's own flags and lengths fill the first 24 bytes. The raw buffers follow at 24, 280,
// 408 and 536, and their four lengths come together at 664, after all the data.
struct ISCSI_DCBX_RAW_TLVS {
  std::uint8_t ReplyFlags[7];
  std::uint8_t ReplySelect;
  std::uint32_t ReplyByte;
  std::uint32_t ReplyDataLength;
  std::uint8_t ReplyLowFlags[7];
  std::uint8_t Reserved;
  std::uint8_t AllTLVData[256];
  std::uint8_t AppRawTLV[128];
  std::uint8_t PFCRawTLV[128];
  std::uint8_t PGRawTLV[128];
  // Each length belongs to a fixed-size buffer above, 256 bytes for the first and 128 for the
  // others. The unused end of a buffer can only be told from its length.
  std::uint32_t AllTLVLength;
  std::uint32_t AppRawLength;
  std::uint32_t PFCRawLength;
  std::uint32_t PGRawLength;
};

// One copy of the TLVs (current, remote or local), decoded and raw.
struct ISCSI_DCBX_TLV_SET {
  ISCSI_DCBX_PRIORITY_ENTRY Priorities[8];
  ISCSI_DCBX_GROUP_ENTRY Groups[8];
  ISCSI_DCBX_APP_ENTRY App[8];
  std::uint32_t NumPFC_TCs;
  std::uint32_t NumPG_TCs;
  std::uint32_t PFCTlvType;
  std::uint32_t PFCTlvLength;
  std::uint32_t PGTlvType;
  std::uint32_t PGTlvLength;
  std::uint32_t AppTlvType;
  std::uint32_t AppTlvLength;
  std::uint32_t AreTLVsValid;
  std::uint32_t Reserved1;
  // One byte, padded by Reserved2 to eight, so that RawTLVs starts at 304. App has room for eight
  // entries, which bounds this count.
  std::uint8_t AppProtoCount;
  std::uint8_t Reserved2[7];
  ISCSI_DCBX_RAW_TLVS RawTLVs;
  std::uint8_t Reserved3[24];
};

// Three sets of 1008 bytes put AllRawTLVs at 3024, and the whole record is 4048 bytes.
struct ISCSI_DCBX_TLV_DATA {
  ISCSI_DCBX_TLV_SET CurrentTLVs;
  ISCSI_DCBX_TLV_SET RemoteTLVs;
  ISCSI_DCBX_TLV_SET LocalTLVs;
  std::uint8_t AllRawTLVs[1024];
};
#pragma pack(pop)

// A field that is moved, resized or inserted stops the build here instead of silently shifting
// what a separately built caller reads.
static_assert(sizeof(ISCSI_DCBX_PORT_CONFIG) == 112);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, Port_Pause_Type) == 8);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, LAN_BW_to_SAN) == 24);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, GroupPercentages) == 32);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, FCoE_Priority_CoS) == 40);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, PriorityTXMode) == 48);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, CEEiSCSIEnabledMask) == 64);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, IEEEPriorityTC) == 72);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, IEEETCTSA) == 88);
static_assert(offsetof(ISCSI_DCBX_PORT_CONFIG, IEEEiSCSIEnabledMask) == 108);
static_assert(sizeof(DCBX_BANDWIDTH_CONFIG) == 96);
static_assert(offsetof(DCBX_BANDWIDTH_CONFIG, SANBandwidth) == 3);
static_assert(offsetof(DCBX_BANDWIDTH_CONFIG, StorageCoS) == 8);
static_assert(offsetof(DCBX_BANDWIDTH_CONFIG, LANBandwidth) == 33);
static_assert(sizeof(ISCSI_DCBX_CNTRL_PARAM) == 80);
static_assert(offsetof(ISCSI_DCBX_CNTRL_PARAM, DCBXOperationMode) == 32);
static_assert(offsetof(ISCSI_DCBX_CNTRL_PARAM, OperModeOfPGFeature) == 64);
static_assert(sizeof(ISCSI_DCBX_TLV_FEATURE_HEADER) == 32);
static_assert(sizeof(ISCSI_DCBX_APP_ENTRY) == 16);
static_assert(offsetof(ISCSI_DCBX_APP_ENTRY, AppProtocolID) == 4);
static_assert(sizeof(ISCSI_DCBX_RAW_TLVS) == 680);
static_assert(offsetof(ISCSI_DCBX_RAW_TLVS, AllTLVData) == 24);
static_assert(offsetof(ISCSI_DCBX_RAW_TLVS, PGRawTLV) == 536);
static_assert(offsetof(ISCSI_DCBX_RAW_TLVS, AllTLVLength) == 664);
static_assert(sizeof(ISCSI_DCBX_TLV_SET) == 1008);
static_assert(offsetof(ISCSI_DCBX_TLV_SET, App) == 128);
static_assert(offsetof(ISCSI_DCBX_TLV_SET, NumPFC_TCs) == 256);
static_assert(offsetof(ISCSI_DCBX_TLV_SET, AreTLVsValid) == 288);
static_assert(offsetof(ISCSI_DCBX_TLV_SET, AppProtoCount) == 296);
static_assert(offsetof(ISCSI_DCBX_TLV_SET, RawTLVs) == 304);
static_assert(sizeof(ISCSI_DCBX_TLV_DATA) == 3 * 1008 + 1024);

namespace isdm {

inline constexpr std::uint32_t kDcbxRequest = 0xc06a7a29;
inline constexpr std::uint32_t kDcbxControl = 305;
inline constexpr std::uint32_t kDcbxTlvs = 306;
// The three feature selectors are separate bits, and kDcbxAllSelector is their union: 0x800000 +
// 0x400000 + 0x200000 = 0xE00000. A new feature bit has to be added there too.
inline constexpr std::uint32_t kDcbxAppSelector = 0x800000;
inline constexpr std::uint32_t kDcbxPfcSelector = 0x400000;
inline constexpr std::uint32_t kDcbxPgSelector = 0x200000;
inline constexpr std::uint32_t kDcbxAllSelector = 0xE00000;
// 320 bytes in one transfer; the 256 matches the size of AllTLVData.
inline constexpr std::uint32_t kDcbxTransfer = 64 + 256;
// The region is passed as a bare pointer with no length, so the caller has to make sure of this
// many bytes before calling dcbx_read_config or dcbx_write_config.
inline constexpr std::uint32_t kDcbxRegionMin = 1024;

// The record from a DCBX region of at least kDcbxRegionMin bytes, by model;
// fields the model does not store keep their values.
void dcbx_read_config(SDMGT_HANDLE device, std::int32_t model, const std::uint8_t* region,
                      ISCSI_DCBX_PORT_CONFIG* config);
// The record's stored settings into such a region; true when a byte changed.
bool dcbx_write_config(std::int32_t model, const ISCSI_DCBX_PORT_CONFIG& config, std::uint8_t* region);

}  // namespace isdm

extern "C" {

// C linkage keeps these names unmangled and rules out overloads, so changing a parameter list here
// would not be caught when an already built caller is linked.
SDMGT_STATUS zvutil_GetDCBXFlashConfig(SDMGT_HANDLE device, ISCSI_DCBX_PORT_CONFIG* config);
SDMGT_STATUS zvutil_SetDCBXFlashConfig(SDMGT_HANDLE device, const ISCSI_DCBX_PORT_CONFIG* config);
SDMGT_STATUS zvutil_GetBandwidthConfig(SDMGT_HANDLE device, DCBX_BANDWIDTH_CONFIG* summary);

SDMGT_STATUS zvutil_GetDcbxTlvData(SDMGT_HANDLE device, std::uint32_t length, std::uint32_t command,
                                   std::uint32_t selector, std::uint32_t* returned, std::uint8_t* buffer);
SDMGT_STATUS zvutil_GetIndividualRawTLVs(SDMGT_HANDLE device, std::uint32_t length, std::uint8_t* buffer,
                                         std::uint32_t copy, ISCSI_DCBX_RAW_TLVS* raw);
SDMGT_STATUS zvutil_TranslateDCBXTlvParams(const std::uint32_t* status, ISCSI_DCBX_TLV_SET* set);
SDMGT_STATUS zvutil_TranslateDCBXCtrl(const std::uint32_t* status, ISCSI_DCBX_CNTRL_PARAM* ctrl);
SDMGT_STATUS zvutil_ExtractTLVFeaturHeader(std::uint32_t length, const std::uint8_t* tlv,
                                           ISCSI_DCBX_TLV_FEATURE_HEADER* header);
SDMGT_STATUS zvutil_ExtractAppTLVRecord(const std::uint8_t* entry, ISCSI_DCBX_APP_ENTRY* app);
// The buffer is both input and output: the words are turned in place, so a second call on the same
// bytes would undo the first.
SDMGT_STATUS zvutil_TLVBuffer32bitSwap(std::uint32_t length, std::uint8_t* buffer);
void zvutil_HandleDCBXErrorStatus(SDMGT_HANDLE device, SDMGT_STATUS driver_status, std::uint32_t mailbox_status,
                                  std::uint32_t command);

SDMGT_STATUS SDGetiDCBXConfig(SDMGT_HANDLE device, ISCSI_DCBX_PORT_CONFIG* config);
SDMGT_STATUS SDSetiDCBXConfig(SDMGT_HANDLE device, const ISCSI_DCBX_PORT_CONFIG* config);
// Status and TLV data come back in two records of the caller's, 80 and 4048 bytes.
SDMGT_STATUS SDGetiDCBXData(SDMGT_HANDLE device, ISCSI_DCBX_CNTRL_PARAM* ctrl, ISCSI_DCBX_TLV_DATA* tlv);

}  // extern "C"
