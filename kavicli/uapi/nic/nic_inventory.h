#pragma once
// The NIC layer of the inventory: adapters, ports and NIC functions of the
// converged-adapter library as adapter, port and protocol entries (type 2),
// the NPAR block of an adapter entry and the NIC chip predicates. The FC and
// iSCSI layers have functions of the same names with other bodies, so these
// live in namespace nic; only the lifecycle's three hooks are C names.
#include <cstddef>
#include <cstdint>

#include "cna/cnaapi.h"
#include "uapi/zuapi_records.h"

extern "C" {
int BuildAdapterInfoForNIC(ZUAPI_AdapterEntryList* list);
int NIC_CorePollForAEN(void);
int CheckNICStructureSizes(void);
}

namespace nic {

// Valid bits of ZUAPI_NPARInfo.ValidFlags.
enum : std::uint32_t {
  kNparInterfaceVersion = 0x1,
  kNparPortMirror = 0x2,
  kNparConfig = 0x4,
  kNparPciFunctionConfig = 0x8,
  kNparESwitchConfig = 0x10,
  kNparActiveRegion = 0x20,
  kNparPciBusId = 0x40,
  kNparCamRamMacAddr = 0x80,
  kNparESwitchGlobalStats = 0x100,
  kNparESwitchVPortStats = 0x200,
  kNparCapabilityMasks = 0x400,
  kNparFeatureExclusivityMask = 0x800,
  kNparFeatureMask = 0x1000,
};

// Results of GetNicAdapterType.
enum : int { kNicOther = 0, kNicK7 = 1, kNicK7X = 2, kNicBirch = 3, kNicCedar = 4 };

// The NIC layer's own statuses beside the converged library's.
enum : int { kNicMissingArgument = 2, kNicNparFailed = 5, kNicNoInterface = 22 };

inline constexpr std::uint32_t kMgmtNameSize = 64;
inline constexpr std::uint32_t kMgmtNames = 128;
inline constexpr std::uint32_t kMgmtSerialSize = 32;
inline constexpr std::uint32_t kMgmtSerials = 64;

extern const std::uint32_t NPARPortMasks[8];

void PopulateAdapterEntryInfo(CNA_HANDLE adapter, CNA_HANDLE port, ZUAPI_AdapterEntry* entry,
                              const CNA_ADAPTER_PROPERTIES* props, const CNA_PORT_PROPERTIES* portProps,
                              const char (*mgmtNames)[kMgmtNameSize], const char (*mgmtSerials)[kMgmtSerialSize],
                              std::uint32_t mgmtCount);
void PopulateProtocolEntryInfo(ZUAPI_ProtocolEntry* entry, std::uint32_t adapterIndex,
                               const CNA_ADAPTER_PROPERTIES* props, const CNA_PORT_PROPERTIES* portProps,
                               const CNA_VPD_INFO* vpd, const CNA_LINK_PROPERTIES* link,
                               const CNA_XGMAC_STATISTICS* xgmac, const CNA_ZV_NIC_STATISTICS* stats,
                               const CNA_IF_RESOURCES* resources);

// Opens the adapter a NIC entry was read from, by the index the library gave
// it then. The library numbers adapters as it finds them, each time: one it
// could not read since moves every later one, so an adapter whose serial
// number is not the entry's is closed and refused (CNA_STATUS_INVALID_INDEX).
CNA_STATUS OpenEntryAdapter(const ZUAPI_NICInfo& info, CNA_HANDLE* adapter);
// Whether properties read now are those of the adapter a NIC entry was read
// from (its serial number).
bool IsEntryAdapter(const ZUAPI_NICInfo& info, const CNA_ADAPTER_PROPERTIES& now);
// The same for the entry's port of that adapter: one whose address is not the
// entry's is refused.
CNA_STATUS OpenEntryPort(const ZUAPI_NICInfo& info, CNA_HANDLE adapter, CNA_HANDLE* port);

ZUAPI_AdapterEntry* CreateAdapterEntry(const CNA_ADAPTER_PROPERTIES* props);
ZUAPI_AdapterEntry* FindAdapterEntryUsingSerialNo(ZUAPI_AdapterEntryList* list, const CNA_ADAPTER_PROPERTIES* props);
ZUAPI_PhyPortEntry* CreatePhyPortEntry(const CNA_PORT_PROPERTIES* portProps, const CNA_IF_RESOURCES* resources);
ZUAPI_PhyPortEntry* FindPhyPortEntry(ZUAPI_PhyPortList* list, const CNA_PORT_PROPERTIES* portProps);
ZUAPI_ProtocolEntry* CreateProtocolEntry(const CNA_PORT_PROPERTIES* portProps);
ZUAPI_ProtocolEntry* FindProtocolEntry(ZUAPI_ProtocolList* list, const CNA_PORT_PROPERTIES* portProps);

// Model, firmware and flash versions and the boot-code version of an entry.
void RefreshAdapterProps(ZUAPI_AdapterEntry* entry, const CNA_ADAPTER_PROPERTIES* props);
// ChipRevision by the chip revision table; unchanged when nothing matches
// and the text is no "0x" number.
void SetChipRevision(ZUAPI_AdapterEntry* entry, int nicType, const CNA_ADAPTER_PROPERTIES* props);

int GetNicAdapterType(CNA_HANDLE adapter, std::uint16_t deviceId);
int Nic_IsCedarAdapter(std::uint16_t deviceId);
int Nic_IsBirchAdapter(std::uint16_t deviceId);
int Nic_IsK7XAdapter(std::uint16_t deviceId);
int IsEbbardDevice(std::uint16_t deviceId);
// 1 for a null result; 5 (result 2) when the properties cannot be read;
// else 0 with result 1 on a K7 adapter, 0 otherwise.
int Nic_IsK7Adapter(CNA_HANDLE adapter, int* result);

CNA_STATUS CheckNPARMgmtFunc(const char* ifName, ZUAPI_NPARInfo* npar);
void GetNPARInformation(const char* ifName, ZUAPI_NPARInfo* npar);
void RefreshESwitchStatistics(const char* ifName, ZUAPI_NPARInfo* npar);
void FillNparCapable(ZUAPI_NPARInfo* npar);
int RefreshNPARInfo(ZUAPI_AdapterEntry* entry);
int RefreshNPARStats(ZUAPI_AdapterEntry* entry);
void GetPortNumAndPortMap(const CNA_NPAR_PCI_CFG_T* pciCfg, std::uint32_t* portMap, std::uint32_t* portNum);

// Texts for log lines, in a static buffer of each that the next call reuses.
const char* MACAddressToString(CNA_MACADDR mac);
const char* MACAddressToString2(const std::uint8_t* mac);

// A fixed text field copied into another, bounded by both, the rest zeroed;
// a source that fills the destination leaves no terminating zero.
template <std::size_t N, std::size_t M>
void copy_text(char (&dst)[N], const char (&src)[M]) {
  constexpr std::size_t limit = N < M ? N : M;
  std::size_t n = 0;
  while (n < limit && src[n] != '\0') ++n;
  for (std::size_t i = 0; i < N; ++i) dst[i] = i < n ? src[i] : '\0';
}

}  // namespace nic
