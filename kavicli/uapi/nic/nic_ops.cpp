// The NIC layer's operations of the unified API: one converged-library call
// around an interface opened for it, the copies of what the library returns
// in its own buffers, the VPD text and the refresh of stored port records.
#include "uapi/nic/nic_ops.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/zuapi.h"

// Runs adapter and port operations for callers who know an interface only by name. Port operations
// hand a lambda to through_port, which owns the port handle; adapter operations walk the inventory
// with each_nic_entry to the entry of that name and open its adapter through
// nic::OpenEntryAdapter. Variable-length results are delivered in blocks from CoreZMalloc that
// pass to the caller. A port test spans several calls: the handle from NIC_StartPortTest is what
// the status, stop and destroy functions take. The refresh functions overwrite records in the
// adapter entry they are given. Answers mix library statuses with this layer's own 2 and 22, and
// -1 for local failures.
#define NIC_DEBUG(...) LogDebug("NICOps", __LINE__, __VA_ARGS__)
#define NIC_ERROR(...) LogError("NICOps", __LINE__, __VA_ARGS__)

namespace {

// Chooses what through_port writes after the call: none leaves the status to the caller, passed
// writes the status at debug level whether the call succeeded or not, and failed writes an error
// line only on failure. A failed open is logged in every mode.
enum class Log { none, passed, failed };

// Open, call, log, close: the sequence every pass-through member shares.
template <typename Call>
int through_port(const char* ifName, const char* cnaName, Log log, Call call) {
  // The handle belongs to this function: the callable may use it but must not close it or keep it,
  // since it is closed right after the call on success and failure alike.
  CNA_HANDLE port = 0;
  // A null name and a name the library cannot open get the same answer, 22; the library's own open
  // status is dropped. The callable does not run then, so it may rely on a non-null ifName.
  if (ifName == nullptr || cnaOpenPortByIfName(ifName, &port) != CNA_STATUS_OK) {
    NIC_ERROR("cnaOpenPortByIfName call failed");
    return nic::kNicNoInterface;
  }
  const CNA_STATUS s = call(port);
  if (log == Log::passed) {
    if (s == CNA_STATUS_OK) NIC_DEBUG("%s passed", cnaName);
    NIC_DEBUG("status=%d\n", static_cast<int>(s));
  } else if (log == Log::failed && s != CNA_STATUS_OK) {
    NIC_ERROR("%s call failed with return code = %u", cnaName, s);
  }
  cnaClosePort(port);
  return static_cast<int>(s);
}

// Returns from the enclosing function with status 2, so it belongs at the top of functions that
// return int, before anything is opened that would need closing. The do/while form makes it a
// single statement that takes a semicolon.
#define NIC_REQUIRE(arg, text)     \
  do {                             \
    if ((arg) == nullptr) {        \
      NIC_ERROR("%s", text);       \
      return nic::kNicMissingArgument; \
    }                              \
  } while (0)

// The comparison is bounded by the size of the stored field, so a name that fills IfName without a
// terminating zero is still compared within it. A null ifName matches no entry, which callers see
// as "not found".
bool same_ifname(const CNA_PORT_PROPERTIES& p, const char* ifName) {
  return ifName != nullptr && std::strncmp(p.IfName, ifName, sizeof p.IfName) == 0;
}

// Every NIC protocol entry of an adapter entry, in port order.
template <typename Visit>
void each_nic_entry(ZUAPI_AdapterEntry* adapter, Visit visit) {
  // PhyPortList must not be null, so callers check it first; a port with a null ProtocolList is
  // skipped.
  for (ZUAPI_PhyPortEntry* port = adapter->PhyPortList->Head; port != nullptr; port = port->Next) {
    if (port->ProtocolList == nullptr) continue;
    for (ZUAPI_ProtocolEntry* e = port->ProtocolList->Head; e != nullptr; e = e->Next) {
      if (e->ProtocolType != ZUAPI_PROTOCOL_NIC) continue;
      // A visitor answering false ends the whole walk, not just the current port. The entry's Next
      // is read after the visit, so a visitor must leave the entry in its list.
      if (!visit(*e)) return;
    }
  }
}

// Copies an array out of a library buffer into a block the caller has to release with CoreFree.
// Null stands for an empty source as well as for a failed allocation, so callers that treat null
// as an error must rule out a zero count first.
template <typename T>
T* copy_block(const T* source, std::uint64_t count) {
  // The product is formed in 64 bits, so a 32-bit record count cannot wrap to a small size. The
  // limit below is INT_MAX because CoreZMalloc takes an int: a larger size would be cut by the
  // cast and the memcpy would run past the block.
  const std::uint64_t bytes = count * sizeof(T);
  if (source == nullptr || count == 0 || bytes > static_cast<std::uint64_t>(INT_MAX)) return nullptr;
  auto* copy = static_cast<T*>(CoreZMalloc(static_cast<int>(bytes)));
  if (copy != nullptr) std::memcpy(copy, source, static_cast<std::size_t>(bytes));
  return copy;
}

}  // namespace

extern "C" {

// Nothing is logged here for a failed call; the status is the only sign of it.
int NIC_GetLinkProperties(const char* ifName, CNA_LINK_PROPERTIES* link) {
  return through_port(ifName, "cnaGetLinkProperties", Log::none,
                      [&](CNA_HANDLE p) { return cnaGetLinkProperties(p, link); });
}

int NIC_GetTransceiverDMIData(const char* ifName, std::uint32_t* size, std::uint8_t* buffer) {
  return through_port(ifName, "cnaGetTransceiverDMIData", Log::none,
                      [&](CNA_HANDLE p) { return cnaGetTransceiverDMIData(p, size, buffer); });
}

// The versions are the adapter's: the interface's adapter is the one its NIC
// entry of the live inventory was found under.
int NIC_GetAdapterVersions(const char* ifName, CNA_IMAGEVERSIONS* versions) {
  // The lambda ignores the port handle, because versions are read through an adapter handle.
  // Opening the port still matters: a name the library does not know is answered with 22 before
  // the inventory is searched.
  return through_port(ifName, "cnaGetAdapterVersions", Log::failed, [&](CNA_HANDLE) -> CNA_STATUS {
    ZUAPI_AdapterEntryList* list = ZUAPI_GetAdapterList();
    const ZUAPI_ProtocolEntry* found = nullptr;
    // The search ends at the first entry with the name. The visitor stops the walk inside an
    // adapter and the loop condition stops the walk over adapters.
    for (ZUAPI_AdapterEntry* a = list != nullptr ? list->Head : nullptr; a != nullptr && found == nullptr;
         a = a->Next) {
      if (a->PhyPortList == nullptr) continue;
      each_nic_entry(a, [&](ZUAPI_ProtocolEntry& e) {
        if (same_ifname(e.Info.NICInfo.PortProperties, ifName)) found = &e;
        return found == nullptr;
      });
    }
    if (found == nullptr) {
      NIC_ERROR("NIC_GetAdapterVersions: no NIC function named %.64s in the inventory", ifName);
      // An interface the library could open but the inventory does not hold gives -1, which sets
      // it apart from 22 for one that could not be opened.
      return static_cast<CNA_STATUS>(-1);
    }
    CNA_HANDLE adapter = 0;
    CNA_STATUS s = nic::OpenEntryAdapter(found->Info.NICInfo, &adapter);
    if (s != CNA_STATUS_OK) {
      NIC_ERROR("cnaOpenAdapter call failed = %u", s);
      return s;
    }
    s = cnaGetAdapterVersions(adapter, versions);
    // The adapter is closed before the status is returned, so a failed version read does not leave
    // the handle open. The port is closed afterwards by through_port.
    cnaCloseAdapter(adapter);
    return s;
  });
}

int NIC_GetPortTestCapabilities(const char* ifName, CNA_PORT_TEST_CAPABILITIES* caps) {
  return through_port(ifName, "cnaGetPortTestCapabilities", Log::failed,
                      [&](CNA_HANDLE p) { return cnaGetPortTestCapabilities(p, caps); });
}

// The port handle is closed before this returns; from then on the test is reached only through the
// handle stored in test.
int NIC_StartPortTest(const char* ifName, CNA_PORT_TEST_CFG config, CNA_HANDLE* test) {
  return through_port(ifName, "cnaStartPortTest", Log::failed,
                      [&](CNA_HANDLE p) { return cnaStartPortTest(p, config, test); });
}

int NIC_GetDCBXConfig(const char* ifName, CNA_DCBX_PORT_CONFIG* dcbxConfig) {
  // The check has to come before the memset, which writes through the pointer. Since the clearing
  // precedes the open, the caller finds a zeroed configuration even when the answer is 22.
  NIC_REQUIRE(dcbxConfig, "dcbxConfig is null");
  std::memset(dcbxConfig, 0, sizeof *dcbxConfig);
  return through_port(ifName, "cnaGetDCBXConfig", Log::passed,
                      [&](CNA_HANDLE p) { return cnaGetDCBXConfig(p, dcbxConfig); });
}

int NIC_SetDCBXConfig(const char* ifName, const CNA_DCBX_PORT_CONFIG* dcbxConfig) {
  NIC_REQUIRE(dcbxConfig, "dcbxConfig is null");
  return through_port(ifName, "cnaSetDCBXConfig", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSetDCBXConfig(p, dcbxConfig); });
}

// Checking ifName here changes the answer for a null name: this function returns 2, whereas
// NIC_GetDCBXConfig, which leaves the name to through_port, returns 22. The same holds for the
// functions below that require ifName.
int NIC_GetSRIOVCapabilities(const char* ifName, std::uint32_t* caps1, std::uint32_t* caps2) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(caps1, "caps1 is null");
  NIC_REQUIRE(caps2, "caps2 is null");
  return through_port(ifName, "cnaGetSRIOVCapabilities", Log::passed,
                      [&](CNA_HANDLE p) { return cnaGetSRIOVCapabilities(p, caps1, caps2); });
}

int NIC_GetSRIOVStatus_v2(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                          std::uint32_t* cna_vf2, std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_sriov_status, "cna_sriov_status is null");
  NIC_REQUIRE(cna_vf1, "cna_vf1 is null");
  NIC_REQUIRE(cna_vf2, "cna_vf2 is null");
  return through_port(ifName, "cnaGetSRIOVStatus_v2", Log::passed, [&](CNA_HANDLE p) {
    return cnaGetSRIOVStatus_v2(p, cna_sriov_status, cna_vf1, cna_vf2, cna_reserved);
  });
}

int NIC_SetSRIOVStatus(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                       std::uint32_t* cna_vf2, std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_sriov_status, "cna_sriov_status is null");
  NIC_REQUIRE(cna_vf1, "cna_vf1 is null");
  NIC_REQUIRE(cna_vf2, "cna_vf2 is null");
  return through_port(ifName, "cnaSetSRIOVStatus", Log::passed, [&](CNA_HANDLE p) {
    return cnaSetSRIOVStatus(p, cna_sriov_status, cna_vf1, cna_vf2, cna_reserved);
  });
}

int NIC_SRIOVGetPfInfo(const char* ifName, CNA_SRIOV_PF_INFO* cna_pfinfo, std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_pfinfo, "cna_pfinfo is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVGetPfInfo", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSRIOVGetPfInfo(p, cna_pfinfo, cna_reserved); });
}

// vf_num is passed on without a range check here or in the other per-VF functions; whether it
// names an existing VF is left to the library, whose status is returned.
int NIC_SRIOVGetVfInfo(const char* ifName, std::uint32_t vf_num, CNA_SRIOV_VF_INFO* cna_vfinfo,
                       std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_vfinfo, "cna_vfinfo is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVGetVfInfo", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSRIOVGetVfInfo(p, vf_num, cna_vfinfo, cna_reserved); });
}

int NIC_SRIOVCreateVfs(const char* ifName, std::uint32_t vf_count, std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVCreateVfs", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSRIOVCreateVfs(p, vf_count, cna_reserved); });
}

int NIC_SRIOVSetVfMacAddress(const char* ifName, std::uint32_t vf_num, CNA_MACADDR mac,
                             std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVSetVfMacAddress", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSRIOVSetVfMacAddress(p, vf_num, mac, cna_reserved); });
}

int NIC_SRIOVSetVfPortVlanId(const char* ifName, std::uint32_t vf_num, std::uint32_t vlanId,
                             std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVSetVfPortVlanId", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSRIOVSetVfPortVlanId(p, vf_num, vlanId, cna_reserved); });
}

int NIC_SRIOVSetVfAntiMacSpoofChk(const char* ifName, std::uint32_t vf_num, std::uint32_t mac_spoof_status,
                                  std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVSetVfAntiMacSpoofChk", Log::passed, [&](CNA_HANDLE p) {
    return cnaSRIOVSetVfAntiMacSpoofChk(p, vf_num, mac_spoof_status, cna_reserved);
  });
}

// The two bandwidth values are neither compared nor converted here, so the caller must supply them
// in the library's own terms.
int NIC_SRIOVSetVfBandwidth(const char* ifName, std::uint32_t vf_num, std::uint32_t min_bw, std::uint32_t max_bw,
                            std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVSetVfBandwidth", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSRIOVSetVfBandwidth(p, vf_num, min_bw, max_bw, cna_reserved); });
}

int NIC_SRIOVGetVPortInfo(const char* ifName, CNA_SRIOV_VPORT_INFO* cna_vport, std::uint32_t* cna_reserved) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_vport, "vport is null");
  NIC_REQUIRE(cna_reserved, "cna_reserved is null");
  return through_port(ifName, "cnaSRIOVGetVPortInfo", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSRIOVGetVPortInfo(p, cna_vport, cna_reserved); });
}

// forceNonCache goes to the library as given, here and in the PXE and VLAN getters; this layer
// caches none of these values.
int NIC_GetWOLConfigV2(const char* ifName, CNA_WAKEONLAN_CFG* pConfig, std::uint8_t forceNonCache) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(pConfig, "pConfig is null");
  return through_port(ifName, "cnaGetWOLConfigV2", Log::passed,
                      [&](CNA_HANDLE p) { return cnaGetWOLConfigV2(p, pConfig, forceNonCache); });
}

int NIC_SetWOLConfig(const char* ifName, CNA_WAKEONLAN_CFG config) {
  NIC_REQUIRE(ifName, "ifName is null");
  return through_port(ifName, "cnaSetWOLConfig", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSetWOLConfig(p, config); });
}

int NIC_GetPXEEnabled(const char* ifName, std::uint8_t* enabled, std::uint8_t forceNonCache) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(enabled, "enabled is null");
  return through_port(ifName, "cnaGetPXEEnabled", Log::passed,
                      [&](CNA_HANDLE p) { return cnaGetPXEEnabled(p, enabled, forceNonCache); });
}

int NIC_SetPXEEnabled(const char* ifName, std::uint8_t enabled) {
  NIC_REQUIRE(ifName, "ifName is null");
  return through_port(ifName, "cnaSetPXEEnabled", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSetPXEEnabled(p, enabled); });
}

int NIC_GetPortVLANIDV2(const char* ifName, std::uint16_t* pPortPhysicalVLANID, std::uint8_t forceNonCache) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(pPortPhysicalVLANID, "pPortPhysicalVLANID is null");
  return through_port(ifName, "cnaGetPortVLANIDV2", Log::passed,
                      [&](CNA_HANDLE p) { return cnaGetPortVLANIDV2(p, pPortPhysicalVLANID, forceNonCache); });
}

int NIC_SetPortVLANID_V2(const char* ifName, std::uint16_t portVLAN_ID, std::uint8_t needReset) {
  NIC_REQUIRE(ifName, "ifName is null");
  return through_port(ifName, "cnaSetPortVLANID_V2", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSetPortVLANID_V2(p, portVLAN_ID, needReset); });
}

int NIC_cnaGetFwMiniDumpState(const char* ifName, std::uint32_t* cna_state) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_state, "cna_state is null");
  return through_port(ifName, "cnaGetFwMiniDumpState", Log::passed,
                      [&](CNA_HANDLE p) { return cnaGetFwMiniDumpState(p, cna_state); });
}

int NIC_cnaSetFwMiniDumpState(const char* ifName, std::uint32_t cna_state) {
  NIC_REQUIRE(ifName, "ifName is null");
  return through_port(ifName, "cnaSetFwMiniDumpState", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSetFwMiniDumpState(p, cna_state); });
}

int NIC_cnaGetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t* cna_mask) {
  NIC_REQUIRE(ifName, "ifName is null");
  NIC_REQUIRE(cna_mask, "cna_mask is null");
  return through_port(ifName, "cnaGetFwMiniDumpCaptureMask", Log::passed,
                      [&](CNA_HANDLE p) { return cnaGetFwMiniDumpCaptureMask(p, cna_mask); });
}

int NIC_cnaSetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t cna_mask) {
  NIC_REQUIRE(ifName, "ifName is null");
  return through_port(ifName, "cnaSetFwMiniDumpCaptureMask", Log::passed,
                      [&](CNA_HANDLE p) { return cnaSetFwMiniDumpCaptureMask(p, cna_mask); });
}

// Works on the test handle alone, so no interface is opened and 22 is not produced by this layer.
// Stopping and destroying are separate library calls: this one does not destroy the test.
int NIC_StopPortTest(CNA_HANDLE test) {
  const CNA_STATUS s = cnaStopPortTest(test);
  if (s != CNA_STATUS_OK) NIC_ERROR("cnaStopPortTest call failed with return code = %u", s);
  return static_cast<int>(s);
}

int NIC_DestroyPortTest(CNA_HANDLE test) {
  const CNA_STATUS s = cnaDestroyPortTest(test);
  if (s != CNA_STATUS_OK) NIC_ERROR("cnaDestroyPortTest call failed with return code = %u", s);
  return static_cast<int>(s);
}

int NIC_GetPortTestStatus(CNA_HANDLE test, CNA_PORT_TEST_STATUS* status) {
  const CNA_STATUS s = cnaGetPortTestStatus(test, status);
  if (s != CNA_STATUS_OK) NIC_ERROR("cnaGetPortTestStatus call failed with return code = %u", s);
  return static_cast<int>(s);
}

// The library call takes the interface name itself, so through_port is not needed. The first
// parameter is ignored, and the reserved value the library wants is a local that is dropped.
int NIC_GetSRIOVStatus(void*, const char* ifName, std::uint32_t* status) {
  if (status == nullptr) return nic::kNicMissingArgument;
  std::uint32_t reserved = 0;
  const CNA_STATUS s = cnaGetSRIOVStatus(ifName, status, &reserved);
  if (s != CNA_STATUS_OK) NIC_ERROR("cnaGetSRIOVStatus call failed with return code = %u", s);
  return static_cast<int>(s);
}

// Reads the versions from the image bytes the caller supplies; no interface or adapter is opened,
// and a failure is returned without a log line.
int NIC_GetFlashImageVersion(CNA_IMAGEVERSIONS* versions, const std::uint8_t* image, std::uint32_t size) {
  return static_cast<int>(cnaGetFlashImageVersion(versions, image, size));
}

int NIC_GetNICStatistics(ZUAPI_AdapterEntry* adapter, const char* ifName, ZUAPI_NICStatistic** statistics,
                         std::uint32_t* count) {
  // The adapter entry is only tested for null; the statistics are looked up by ifName alone.
  if (adapter == nullptr) return nic::kNicMissingArgument;
  const int status = nic::GetNICStatisticsInfo(ifName, statistics, count);
  if (status != 0) NIC_ERROR("GetNICStatisticsInfo call failed, status =  %d", status);
  return status;
}

// A port without linkage answers 0 with no records: hosts ask every NIC
// port, and the library's "not supported" there means none.
int NIC_GetFCoELinkage(const char* ifName, CNA_FCOE_LINKAGE** records, std::uint32_t* count) {
  // The outputs are cleared before anything can fail, so every early or failing return leaves a
  // null list and a zero count. Either pointer may be null.
  if (records != nullptr) *records = nullptr;
  if (count != nullptr) *count = 0;
  CNA_HANDLE port = 0;
  if (ifName == nullptr || cnaOpenPortByIfName(ifName, &port) != CNA_STATUS_OK) {
    NIC_ERROR("cnaOpenPortByIfName call failed");
    return nic::kNicNoInterface;
  }
  CNA_FCOE_LINKAGE* api = nullptr;
  std::uint32_t n = 0;
  int result = 0;
  const CNA_STATUS s = cnaGetFCoELinkage(port, &api, &n);
  // An OK status with no buffer or a zero count falls through both branches and answers 0 with an
  // empty list. This also keeps a zero count away from copy_block, whose null would read as a
  // failed allocation.
  if (s == CNA_STATUS_OK && api != nullptr && n != 0) {
    NIC_DEBUG("cnaGetFCoELinkage returned recCount = %u", n);
    CNA_FCOE_LINKAGE* copy = copy_block(api, n);
    if (copy == nullptr) {
      NIC_ERROR("Memory allocation for FCoE linkage failed!");
      result = -1;
    } else if (records != nullptr && count != nullptr) {
      *records = copy;
      *count = n;
    } else {
      // Records are handed over only when both outputs exist, because a list without its count is
      // unusable. Otherwise the copy has no owner and is released here, and the answer is still 0.
      CoreFree(copy);
    }
  } else if (s != CNA_STATUS_OK && s != CNA_STATUS_NOT_SUPPORTED) {
    // A port without FCoE has no linkage (not supported); any other failure
    // is no answer, and an empty list would read as "none".
    NIC_ERROR("cnaGetFCoELinkage call failed with return code = %u", s);
    result = static_cast<int>(s);
  }
  // The library's buffer is released whatever became of the copy. This has to follow copy_block,
  // which reads from it.
  if (api != nullptr) cnaFreeMem(api);
  cnaClosePort(port);
  return result;
}

int NIC_GetIPProperties(const char* ifName, CNA_IF_IP_PROPERTIES** properties) {
  if (ifName == nullptr || ifName[0] == '\0' || properties == nullptr) return nic::kNicMissingArgument;
  *properties = nullptr;
  CNA_IF_IP_PROPERTIES* api = nullptr;
  const CNA_STATUS s = cnaGetIPProperties(ifName, &api);
  if (s != CNA_STATUS_OK || api == nullptr) {
    NIC_DEBUG("Error getting port IP Info.");
    // An OK status without a record becomes -1, so a caller that sees success can rely on
    // *properties being set.
    return s != CNA_STATUS_OK ? static_cast<int>(s) : -1;
  }
  // The lists lie in the library's buffer, released below: the host's
  // record gets lists of its own. (The IPv4 address is in the record.)
  auto* copy = static_cast<CNA_IF_IP_PROPERTIES*>(CoreZMalloc(sizeof(CNA_IF_IP_PROPERTIES)));
  int result = 0;
  if (copy == nullptr) {
    result = -1;
  } else {
    std::memcpy(copy, api, sizeof *copy);
    // The slots are cleared after the memcpy, which would bring the library's values back, and
    // before the lists are set below, so that a new list is not wiped out.
    copy->IPv6AddrsSlot = 0;
    copy->DNSAddrsSlot = 0;
    // Count and list have to agree in the host's record: if the library gives a count of 3 but a
    // null list, the count is set to 0 rather than left to promise three addresses.
    if (api->NumIPv6Addrs != 0 && api->IPv6Addrs != nullptr) {
      copy->IPv6Addrs = copy_block(api->IPv6Addrs, api->NumIPv6Addrs);
      if (copy->IPv6Addrs == nullptr) result = -1;
    } else {
      copy->NumIPv6Addrs = 0;
    }
    if (api->NumDNSAddrs != 0 && api->DNSAddrs != nullptr) {
      copy->DNSAddrs = copy_block(api->DNSAddrs, api->NumDNSAddrs);
      if (copy->DNSAddrs == nullptr) result = -1;
    } else {
      copy->NumDNSAddrs = 0;
    }
    // The record is delivered whole or not at all. If one list could not be copied, the other list
    // and the record itself are released, and the null copy then becomes the caller's result.
    if (result != 0) {
      if (copy->IPv6Addrs != nullptr) CoreFree(copy->IPv6Addrs);
      if (copy->DNSAddrs != nullptr) CoreFree(copy->DNSAddrs);
      CoreFree(copy);
      copy = nullptr;
    }
  }
  if (result != 0) NIC_ERROR("Memory allocation for IP properties failed!");
  cnaFreeMem(api);
  *properties = copy;
  return result;
}

// Delivers two independent copies, the adapter list and the chip id text. On -1 one of them may
// still have been delivered, so the caller should look at each pointer rather than at the status
// alone when releasing them.
int NIC_GetFlashImageSupportedAdaptersV3(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count,
                                         char** chipIds, const std::uint8_t* image, std::uint32_t size) {
  if (adapters == nullptr || count == nullptr || chipIds == nullptr) return nic::kNicMissingArgument;
  *count = 0;
  *adapters = nullptr;
  *chipIds = nullptr;
  CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY* apiList = nullptr;
  char* apiIds = nullptr;
  std::uint32_t n = 0;
  const CNA_STATUS s = cnaGetFlashImageSupportedAdaptersV3(&apiList, &n, &apiIds, image, size);
  if (s != CNA_STATUS_OK) return static_cast<int>(s);
  int result = 0;
  if (n != 0) {
    *adapters = copy_block(apiList, n);
    // The count is set only once the copy exists, so a non-zero count comes with a list. An image
    // with no supported adapters leaves null and 0 and is no error.
    if (*adapters == nullptr) result = -1;
    else *count = n;
  }
  if (apiList != nullptr) cnaFreeMem(apiList);
  if (apiIds != nullptr) {
    const std::size_t len = std::strlen(apiIds);
    *chipIds = copy_block(apiIds, len + 1);
    if (*chipIds == nullptr) result = -1;
    cnaFreeMem(apiIds);
  }
  if (result != 0) NIC_ERROR("Memory allocation for NIC_GetFlashImageSupportedAdaptersV3 failed!");
  return result;
}

int NIC_GetNICDCBXParams(void*, const char* ifName, std::uint8_t** buffer, std::uint32_t* pBufferSize) {
  NIC_REQUIRE(pBufferSize, "pBufferSize is null");
  NIC_REQUIRE(buffer, "buffer is null");
  return through_port(ifName, "cnaGetRawDCBXTLVParams", Log::none, [&](CNA_HANDLE p) -> CNA_STATUS {
    std::uint32_t size = 0;
    // The first call offers a size of 0 to learn the size needed, so BUFFER_TOO_SMALL is the
    // expected answer here, not an error. The second call below fetches the data.
    CNA_STATUS s = cnaGetRawDCBXTLVParams(p, *buffer, &size, 0);
    if (s == CNA_STATUS_BUFFER_TOO_SMALL)
      NIC_DEBUG("cnaGetDCBXTLVParams failed with buffer size error, got correct size\n");
    else
      NIC_DEBUG("cnaGetDCBXTLVParams failed");
    *pBufferSize = size;
    // With no size reported there is nothing to fetch, and the first call's status is the answer.
    // A size above INT_MAX cannot be passed to CoreZMalloc and ends the same way.
    if (size == 0 || size > static_cast<std::uint32_t>(INT_MAX)) {
      NIC_DEBUG("status=%d\n", static_cast<int>(s));
      return s;
    }
    auto* tlv = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
    if (tlv == nullptr) return static_cast<CNA_STATUS>(-1);
    // A separate variable keeps the allocated size for comparison. If 300 bytes were allocated and
    // the second call reports 280, the caller gets 280; a report above 300 is ignored, so the
    // length never exceeds the block.
    std::uint32_t size2 = size;
    s = cnaGetRawDCBXTLVParams(p, tlv, &size2, 0);
    if (s == CNA_STATUS_OK) {
      NIC_DEBUG("cnaGetDCBXTLVParams passed");
      *buffer = tlv;
      if (size2 < size) *pBufferSize = size2;
    } else {
      // On failure the block is released and *buffer keeps the value it had on entry, while
      // *pBufferSize already holds the size from the first call. The status decides whether the
      // two may be used.
      CoreFree(tlv);
    }
    NIC_DEBUG("status=%d\n", static_cast<int>(s));
    return s;
  });
}

int Nic_GetVpd(ZUAPI_AdapterEntry* adapter, const char* ifName, char** text, std::uint32_t* length) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
  if (adapter == nullptr || adapter->PhyPortList == nullptr || text == nullptr || length == nullptr)
    return nic::kNicMissingArgument;
  // Stays -1 when no entry carries the name or when no matching entry's adapter could be opened;
  // otherwise the status of the VPD read replaces it.
  int result = -1;
  // 6 KiB: kept off the host's stack.
  const std::unique_ptr<CNA_VPD_INFO> record = std::make_unique<CNA_VPD_INFO>();
  CNA_VPD_INFO& vpd = *record;
  each_nic_entry(adapter, [&](ZUAPI_ProtocolEntry& e) {
    if (!same_ifname(e.Info.NICInfo.PortProperties, ifName)) return true;
    CNA_HANDLE handle = 0;
    if (nic::OpenEntryAdapter(e.Info.NICInfo, &handle) != CNA_STATUS_OK) {
      NIC_ERROR("cnaOpenAdapter call failed");
      // An entry whose adapter cannot be opened does not end the search, as a later entry may
      // carry the same name.
      return true;
    }
    std::memset(&vpd, 0, sizeof vpd);
    const CNA_STATUS s = cnaGetAdapterVPDInfo(handle, &vpd);
    if (s != CNA_STATUS_OK) {
      NIC_ERROR("cnainterface_getAdapterVPDInfo call failed = %u", s);
    } else {
      *text = nic::FormatVpdText(vpd);
    }
    cnaCloseAdapter(handle);
    // The text can be null although the read succeeded, since FormatVpdText returns null when
    // there is nothing to print. The caller then gets an OK status, a null text and length 0.
    // Otherwise length leaves out the terminating zero, and the block is the caller's to release.
    if (*text != nullptr) {
      *length = static_cast<std::uint32_t>(std::strlen(*text));
      NIC_DEBUG("*pBufferSize = %u", *length);
      NIC_DEBUG("pBuffer = %s", *text);
    }
    result = static_cast<int>(s);
    return false;
  });
  return result;
}

int NIC_GetFirmwareDump(ZUAPI_AdapterEntry* adapter, const char* ifName, const char* fileName,
                        std::uint32_t dumpSize, std::uint32_t reserved) {
  if (adapter == nullptr || adapter->PhyPortList == nullptr) return nic::kNicMissingArgument;
  // The caller learns only 0 or -1; the library's status for a failed dump appears in the log
  // alone.
  int result = -1;
  each_nic_entry(adapter, [&](ZUAPI_ProtocolEntry& e) {
    if (!same_ifname(e.Info.NICInfo.PortProperties, ifName)) return true;
    NIC_DEBUG("ifName = %s", ifName);
    CNA_HANDLE handle = 0;
    if (nic::OpenEntryAdapter(e.Info.NICInfo, &handle) != CNA_STATUS_OK) {
      NIC_ERROR("cnaOpenAdapter call failed");
      return true;
    }
    const std::uint32_t local = 0;
    const CNA_STATUS s = cnaGetFirmwareDump(handle, fileName, dumpSize, reserved, local);
    cnaCloseAdapter(handle);
    if (s == CNA_STATUS_OK) {
      result = 0;
      return false;
    }
    NIC_ERROR("cnaGetFirmwareDump call failed status = %u", s);
    // A failed dump lets the walk go on to any further entry of that name, unlike Nic_GetVpd,
    // which stops after its first read whatever the result.
    return true;
  });
  return result;
}

}  // extern "C"

namespace nic {

// Builds one string of "description:data;" pieces in a block that the caller owns. Null means no
// entries, no memory, or nothing left to print after filtering.
char* FormatVpdText(const CNA_VPD_INFO& vpd) {
  constexpr std::uint32_t kEntries = sizeof vpd.Entries / sizeof vpd.Entries[0];
  // The count comes from the adapter: never past the record's own entries.
  const std::uint32_t n = vpd.NumEntries < kEntries ? vpd.NumEntries : kEntries;
  if (n == 0) return nullptr;
  // Allows 256 bytes an entry on average, so 3 entries get 768 bytes. A single piece may be longer
  // than 256 as long as the total fits.
  const std::size_t capacity = static_cast<std::size_t>(n) * 256;
  auto* text = static_cast<char*>(CoreZMalloc(static_cast<int>(capacity)));
  if (text == nullptr) return nullptr;
  std::size_t used = 0;
  // Two passes over the same entries put those with a known description first and the unknown ones
  // last, each group in the record's order.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const CNA_VPD_ENTRY& e = vpd.Entries[i];
      // The record's text fields may fill their arrays without a terminating zero, so each length
      // is bounded by its field. The strings made here are terminated and can be used with %s;
      // FieldData is printed with an explicit length instead.
      const std::string tag(e.Tag, strnlen(e.Tag, sizeof e.Tag));
      if (tag == "RV" || tag == "RVV") continue;
      const std::string description(e.Description, strnlen(e.Description, sizeof e.Description));
      const int data_len = static_cast<int>(strnlen(e.FieldData, sizeof e.FieldData));
      const bool unknown =
          description.find("UNKNOWN") != std::string::npos || description.find("unknown") != std::string::npos;
      // Pass 0 takes only known entries and pass 1 only unknown ones, so no entry is printed
      // twice.
      if (unknown != (pass == 1)) continue;
      char piece[512];
      if (unknown) {
        char label[64];
        // The description says nothing for such an entry, so its tag identifies it: tag "V9" with
        // data "12" gives "Non Standard VPD Tag=V9:12;".
        std::snprintf(label, sizeof label, "%s=%s", "Non Standard VPD Tag", tag.c_str());
        std::snprintf(piece, sizeof piece, "%s:%.*s;", label, data_len, e.FieldData);
      } else {
        std::snprintf(piece, sizeof piece, "%s:%.*s;", description.c_str(), data_len, e.FieldData);
      }
      NIC_DEBUG("vpdInfo.Entries[%d] = %s", static_cast<int>(i), piece);
      const std::size_t len = std::strlen(piece);
      // The last byte stays free because no terminator is written: the string ends at the zero
      // left from allocation. With capacity 256 and 200 used, a piece of 55 fits and one of 56 is
      // dropped whole; a shorter one after it may still be added.
      if (used + len >= capacity) continue;
      std::memcpy(text + used, piece, len);
      used += len;
    }
  }
  if (used == 0) {
    CoreFree(text);
    return nullptr;
  }
  return text;
}

namespace {

// Every NIC entry of the adapter is refreshed that can be; the answer is the
// first failure's status, so a record left stale is never reported fresh.
template <typename Read>
int refresh_entries(ZUAPI_AdapterEntry* adapter, Read read) {
  CNA_STATUS first = CNA_STATUS_OK;
  // Keeps only the first status that is not OK: entries answering OK, 5, OK, 7 give 5. With no NIC
  // entries the answer is OK.
  auto keep = [&first](CNA_STATUS s) {
    if (first == CNA_STATUS_OK) first = s;
  };
  each_nic_entry(adapter, [&](ZUAPI_ProtocolEntry& e) {
    ZUAPI_NICInfo& info = e.Info.NICInfo;
    CNA_HANDLE handle = 0;
    if (const CNA_STATUS s = OpenEntryAdapter(info, &handle); s != CNA_STATUS_OK) {
      NIC_ERROR("cnaOpenAdapter call failed");
      keep(s);
      return true;
    }
    CNA_HANDLE port = 0;
    if (const CNA_STATUS s = OpenEntryPort(info, handle, &port); s != CNA_STATUS_OK) {
      NIC_ERROR("cnaOpenPortByAdapter call failed");
      keep(s);
      // The adapter was already opened, so this early exit has to close it; the exit above had
      // nothing to close.
      cnaCloseAdapter(handle);
      return true;
    }
    keep(read(port, info));
    // The port was opened from the adapter handle, so it is closed first.
    cnaClosePort(port);
    cnaCloseAdapter(handle);
    return true;
  });
  return static_cast<int>(first);
}

}  // namespace

int RefreshLinkProps(ZUAPI_AdapterEntry* adapter) {
  if (adapter == nullptr || adapter->PhyPortList == nullptr) return kNicMissingArgument;
  return refresh_entries(adapter, [](CNA_HANDLE port, ZUAPI_NICInfo& info) -> CNA_STATUS {
    // Read into a local and stored only on success, so a failed read leaves the entry's earlier
    // link properties in place rather than a partly written record.
    CNA_LINK_PROPERTIES link{};
    if (const CNA_STATUS s = cnaGetLinkProperties(port, &link); s != CNA_STATUS_OK) {
      NIC_ERROR("cnaGetLinkProperties call failed");
      return s;
    }
    info.LinkProperties = link;
    NIC_DEBUG("cnaGetLinkProperties call succeeded");
    return CNA_STATUS_OK;
  });
}

// The two sets of counters are stored separately. If the MAC counters are read but the NIC
// statistics fail, the entry holds new MAC counters beside old NIC statistics, and the returned
// status is the sign of it.
int RefreshEthernetStats(ZUAPI_AdapterEntry* adapter) {
  if (adapter == nullptr || adapter->PhyPortList == nullptr) return kNicMissingArgument;
  return refresh_entries(adapter, [](CNA_HANDLE port, ZUAPI_NICInfo& info) -> CNA_STATUS {
    CNA_XGMAC_STATISTICS xgmac{};
    CNA_ZV_NIC_STATISTICS stats{};
    if (const CNA_STATUS s = cnaGetXGMACStatistics(port, &xgmac); s != CNA_STATUS_OK) {
      NIC_ERROR("cnaGetXGMACStatistics call failed");
      return s;
    }
    info.XGMACStatistics = xgmac;
    if (const CNA_STATUS s = cnaGetNICStatistics(port, &stats); s != CNA_STATUS_OK) {
      NIC_ERROR("cnaGetNICStatistics call failed");
      return s;
    }
    info.NICStatistics = stats;
    return CNA_STATUS_OK;
  });
}

}  // namespace nic
