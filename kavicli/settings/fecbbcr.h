#pragma once
// The per-port settings of the 16 and 32 Gb chips kept in the FC board
// configuration region (0xBA): host FEC and BB-credit recovery, the records
// the unified API hands to the host as they are, the live BB-credit state,
// and their reports.
#include <cstddef>
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;

extern "C" {

#pragma pack(push, 1)
typedef struct AdapterFECInfo {
  std::uint32_t Instance;
  std::uint16_t ChipType;
  std::uint8_t Reserved1[2];
  std::uint8_t PortNumber;  // 0 every port of the adapter, 1-4 that port
  std::uint8_t Reserved2[4];
  // 1 enabled, 0 disabled as read; any nonzero value enables on a write;
  // 254 not read.
  std::uint8_t FECPort1;
  std::uint8_t FECPort2;
  std::uint8_t FECPort3;
  std::uint8_t FECPort4;
  std::uint8_t CmdType;  // 0 read, 1 write
  std::uint8_t WWPN[8];
  char SerialNumber[32];
  char Model[32];
  std::uint8_t Reserved3[38];
} AdapterFECInfo;

typedef struct BBCRPortBlock {
  std::uint8_t Enable;
  std::uint8_t State;  // 1 online
  std::uint8_t ConfiguredBBSCN;
  std::uint8_t NegotiatedBBSCN;
  std::uint8_t OfflineReasonCode;
  std::uint8_t Reserved[2];
} BBCRPortBlock;

typedef struct AdapterBBCreditsInfo {
  std::uint32_t Instance;
  std::uint16_t ChipType;
  std::uint8_t Reserved1[2];
  std::uint8_t WWPN[8];
  char SerialNumber[32];
  char Model[32];
  std::uint8_t PortNumber;
  std::uint8_t CmdType;
  BBCRPortBlock Port[4];
  std::uint8_t Reserved2[54];
} AdapterBBCreditsInfo;
#pragma pack(pop)

// ---- host FEC

int GetAdapterFECSupportInfo(SDMDevice* device, AdapterFECInfo* info);
int ConfigureAdapterFECSupport(SDMDevice* device, AdapterFECInfo* info);
int DisplayAdapterHostFECSupportInfo(SDMDevice* device, int allPorts, int header, int wrapper);
int XML_EmitDisplayAdapterFECInfo(SDMDevice* device, AdapterFECInfo* info, int header, int wrapper);
int DisplayAllAdaptersHostFECSupportInfo(int allPorts);
int ConfigureAdapterHostFECSupport(SDMDevice* device, std::uint8_t value, int allPorts);
int ConfigureAllAdaptersHostFECSupport(std::uint8_t value, int allPorts);

// ---- BB-credit recovery

int AccessAdapterBBCRConfigData(SDMDevice* device, AdapterBBCreditsInfo* info, std::uint8_t* region,
                                std::uint32_t size, std::uint32_t regionCode);
int GetAdapterBBCRInfo(SDMDevice* device, AdapterBBCreditsInfo* info, int allPorts);
int ConfigureAdapterBBCR(SDMDevice* device, AdapterBBCreditsInfo* info);
int ConfigureAdapterBBCRSCN(SDMDevice* device, std::uint8_t enable, std::uint8_t bbscn, int allPorts);
int ConfigureAllAdaptersBBCRSCN(std::uint8_t enable, std::uint8_t bbscn, int allPorts);
int GetAdapterBBCreditInfo(SDMDevice* device, BBCRDATA* data);
int CopyBBCreditData(SDMDevice* device, BBCRDATA* data, AdapterBBCreditsInfo* info);
int GetAdapterBBCreditData(SDMDevice* device, AdapterBBCreditsInfo* info, int allPorts);
char* GetBBCreditOfflineReasonCodeString(std::uint32_t code, char* text, std::uint32_t size);

}  // extern "C"

static_assert(sizeof(AdapterFECInfo) == 128, "AdapterFECInfo");
static_assert(offsetof(AdapterFECInfo, PortNumber) == 8, "AdapterFECInfo.PortNumber");
static_assert(offsetof(AdapterFECInfo, FECPort1) == 13, "AdapterFECInfo.FECPort1");
static_assert(offsetof(AdapterFECInfo, CmdType) == 17, "AdapterFECInfo.CmdType");
static_assert(offsetof(AdapterFECInfo, WWPN) == 18, "AdapterFECInfo.WWPN");
static_assert(offsetof(AdapterFECInfo, SerialNumber) == 26, "AdapterFECInfo.SerialNumber");
static_assert(offsetof(AdapterFECInfo, Model) == 58, "AdapterFECInfo.Model");
static_assert(sizeof(BBCRPortBlock) == 7, "BBCRPortBlock");
static_assert(sizeof(AdapterBBCreditsInfo) == 164, "AdapterBBCreditsInfo");
static_assert(offsetof(AdapterBBCreditsInfo, WWPN) == 8, "AdapterBBCreditsInfo.WWPN");
static_assert(offsetof(AdapterBBCreditsInfo, PortNumber) == 80, "AdapterBBCreditsInfo.PortNumber");
static_assert(offsetof(AdapterBBCreditsInfo, Port) == 82, "AdapterBBCreditsInfo.Port");
static_assert(sizeof(BBCRDATA) == 16, "BBCRDATA");

namespace zvportset {

// The region's host FEC coder (the firmware-area template walk); tests
// install their own. Returns the previous one (null: the built-in one).
using FecCoder = int (*)(SDMDevice* device, AdapterFECInfo* info, std::uint8_t* region, std::uint32_t size,
                         std::uint32_t regionCode);
FecCoder set_fec_coder(FecCoder coder);

// The region's checksum stamp (the board configuration's); tests install
// their own. Returns the previous one (null: the built-in one).
using BoardChecksum = std::uint32_t (*)(std::uint8_t* image, std::uint32_t regionLength, std::uint32_t boardAt,
                                        std::uint32_t boardLength, std::uint32_t serdesAt, std::uint32_t serdesEnd);
BoardChecksum set_board_checksum(BoardChecksum stamp);

}  // namespace zvportset

extern "C" {

// ---- FEC error counters

int DisplayAdapterFECErrorCounters(SDMDevice* device, int allPorts, int header, int wrapper);
// Every FEC port's counters (with allPorts each adapter once, through its
// first port) in one document: the last failing port's result, 7 when no
// port takes the feature.
int DisplayAllAdaptersFECErrorCounters(int allPorts);
int XML_EmitDisplayAdapterRcvdFECErrorCounters(SDMDevice* device, std::uint32_t corrected, std::uint32_t uncorrected,
                                               int allPortsForm, int header, int wrapper);
int ResetFECCounters(SDMDevice* device);
int ResetAdapterFECErrorCounters(SDMDevice* device, int allPorts, int header, int wrapper);
int ResetAllAdaptersFECErrorCounters(SDMDevice* unused, int allPorts, int header, int wrapper);

// ---- BB-credit reports and statistics

int DisplayAdapterBBCreditsInfo(SDMDevice* device, int allPorts, int showState, int header, int wrapper);
int XML_EmitDisplayAdapterBBCreditsInfo(SDMDevice* device, AdapterBBCreditsInfo* info, int showState, int header,
                                        int wrapper);
int DisplayAllAdaptersBBCreditsInfo(int allPorts, int showState);
int DisplayAdapterBBCreditsStats(SDMDevice* device, int unused, int header, int wrapper);
int XML_EmitDisplayAdapterBBCreditsStats(SDMDevice* device, std::uint8_t state, std::uint32_t received,
                                         std::uint32_t transmitted, int header, int wrapper);
void PrintBBCrData(const BBCRDATA* data);

}  // extern "C"
