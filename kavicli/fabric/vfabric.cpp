/*
 * Keeps a list of VFs with their QoS and bound vPorts in memory, and separately sends VF requests
 * to the adapter driver. The two sides do not update each other: AddUserVSANParameters fills the
 * list that the print and count functions read, while the request functions find a device by
 * HBAInstance, hold the critical section and call vport_driver(). GetVirtualSANInfo scans the
 * driver's slots and uses CopySdmToRpcVSANInfo to build a heap report of VFs and their ports,
 * which lives until FreeVirtualSANInfo. CreateVirtualSAN instead reuses a single result record
 * across calls.
 */
#include "fabric/vfabric.h"

#include <cstdio>
#include <cstring>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fabric/vport_options.h"
#include "fcdrv/sdmapi.h"

// Holds at most one entry per vSANId, because AddUserVSANParameters searches before it appends.
// The entries stay in creation order, which is also the printing order.
UserVSANOption* g_UserVSANOption = nullptr;
UserVSANOption* g_ParsingVSANList = nullptr;
// Allocated on the first CreateVirtualSAN call and overwritten by later ones, so a returned
// pointer shows the newest result and is not the caller's to free.
CreateVirtualSANResult* g_ptrCreateVirtualSAN = nullptr;
// Points at the newest report only. A new GetVirtualSANInfo call replaces the pointer without
// freeing the earlier report, which stays with its caller.
GetVirtualSANInfoResult* g_ptrGetVirtualSANInfo = nullptr;

namespace {

// Gives IDs 0 to 6. CreateUservSANs halves the ID for the priority, so these get 0, 0, 1, 1, 2, 2
// and 3.
constexpr int kDefaultVFs = 7;

UserVSANOption* find(int id) {
  for (UserVSANOption* v = g_UserVSANOption; v != nullptr; v = v->next)
    if (v->vSANId == id) return v;
  return nullptr;
}

// Reads next before the node is freed and clears the head at the end, so a second call finds an
// empty list and does nothing.
void free_list(UserVSANOption** head, const char* fn) {
  for (UserVSANOption* v = *head; v != nullptr;) {
    UserVSANOption* next = v->next;
    TCLILogMessage(100, "%s: Freeing vSAN id %d...", fn, v->vSANId);
    CoreFree(v);
    v = next;
  }
  *head = nullptr;
}

// The report output ends each line itself.
void print_line(const char* text) { tcfxPrint(text); }

// A null VF and one whose slots are all -1 print the same line, so DisplayUservSANInfo needs no
// check of its own for an unknown ID.
void print_bound(const UserVSANOption* vf) {
  bool any = false;
  if (vf != nullptr) {
    for (std::int32_t id : vf->iVPortBoundIdList) {
      if (id == -1) continue;
      // The fixed text takes 15 characters and a 32-bit number at most 11, so 27 bytes with the
      // terminator are enough.
      char line[32];
      std::snprintf(line, sizeof line, "Bound to vPort %d", id);
      print_line(line);
      any = true;
    }
  }
  if (!any) print_line("No Bound vPorts");
}

// Scans cover indices 0 to 125 in full, since a failing slot may be followed by a used one. The
// index is not the VF's ID; that comes from the record read.
constexpr std::uint32_t kDriverSlots = 126;

// The driver requests hold the engine's critical section; one that was
// never set up is not left as if it had been taken.
class Critical {
 public:
  Critical() : held_(OSSEnterCriticalSection() == 0) {}
  ~Critical() {
    if (held_) OSSLeaveCriticalSection();
  }
  // A copy would leave the critical section a second time when it is destroyed.
  Critical(const Critical&) = delete;
  Critical& operator=(const Critical&) = delete;

 private:
  bool held_;
};

std::int32_t handle_of(const SDMDevice* d) { return static_cast<std::int32_t>(d->DeviceHandle); }

SDMDevice* device_of(std::int32_t instance) { return FindDeviceInDeviceListByDeviceNumber(instance); }

// Takes the whole chain; null is an empty chain.
void free_ports(RemoteHBAVirtualPortInfo* p) {
  while (p != nullptr) {
    RemoteHBAVirtualPortInfo* next = p->pNextEntry;
    CoreFree(p);
    p = next;
  }
}

// Appends a zero-filled port record to the entry's chain; null without memory.
RemoteHBAVirtualPortInfo* append_port(RemoteVirtualSANInfo* entry) {
  // Holds the address of the link to fill, so the first record and later ones are attached by the
  // same store. The entry's chain must start as null, which the zero-filled allocation provides.
  RemoteHBAVirtualPortInfo** tail = &entry->pVirtualPort;
  while (*tail != nullptr) tail = &(*tail)->pNextEntry;
  auto* p = static_cast<RemoteHBAVirtualPortInfo*>(CoreZMalloc(sizeof(RemoteHBAVirtualPortInfo)));
  if (p == nullptr) {
    TCLILogMessage(3, entry->pVirtualPort == nullptr
                          ? "CopySdmToRpcVSANInfo: Unable to allocate memory for pRpc->pVirtualPort!"
                          : "CopySdmToRpcVSANInfo: Unable to allocate memory for pRemoteHBAVirtualPortInfo ->pNextEntry!");
    return nullptr;
  }
  *tail = p;
  return p;
}

const char* error_kind(std::uint32_t status) { return status == 1 ? "Fatal" : "Unknown"; }

}  // namespace

extern "C" {

// Returns 0 when the text is accepted and -1 when it is refused. Commands without a case here
// accept any text and store nothing.
int ParseVSANParameters(int cmdType, const char* text) {
  const int n = CheckNumber(text);
  switch (cmdType) {
    case ZV_VPORT_CMD_QOS_LIST:
      // Tested before the range check because the word is not a number in range. g_vSANNumber
      // keeps its earlier value in this case.
      if (text != nullptr && striscmp(text, "all") == 0) {
        bAllVF = 1;
        return 0;
      }
      if (n < 0 || n > ZV_VF_MAX_ID) return -1;
      g_vSANNumber = n;
      return 0;
    case ZV_VPORT_CMD_BIND:
    case ZV_VPORT_CMD_UNBIND:
      if (n < 0 || n > ZV_VF_MAX_ID) return -1;
      // The fabric belongs to the virtual port command being parsed.
      if (g_UserVPortOption == nullptr && AddUserVPortParameters(cmdType, 1, nullptr) != 0) return -1;
      g_UserVPortOption->VFNumber = n;
      TCLILogMessage(100, "Add VSAN number to User vPort parameters: %d", n);
      return 0;
    default: return 0;
  }
}

// Finds the VF or creates it, then applies the command. Returns -1 for a value above its limit,
// 115 without memory, otherwise 0 or a VF_STATUS code. An unbind on an unknown ID therefore still
// adds the VF, then finds only empty slots and returns VF_STATUS_NOT_BOUND.
int AddUserVSANParameters(int vSANId, int priority, const std::int32_t* ids, int command) {
  TCLILogMessage(100, "AddUserVSANParameters: iUserCmd=%d vSANid=%d QoS=%d", command, vSANId, priority);
  if (vSANId > ZV_VF_MAX_ID || priority > ZV_VF_MAX_PRIORITY) return -1;
  UserVSANOption* vf = find(vSANId);
  if (vf == nullptr) {
    vf = static_cast<UserVSANOption*>(CoreZMalloc(sizeof(UserVSANOption)));
    if (vf == nullptr) return 115;
    vf->vSANId = vSANId;
    vf->QoSPriority = priority;
    // The zero-filled memory would read as vPort 0 bound in every slot; -1 is what marks a slot as
    // free.
    for (std::int32_t& slot : vf->iVPortBoundIdList) slot = -1;
    UserVSANOption** tail = &g_UserVSANOption;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = vf;
    // A bind or unbind on a fabric made just now goes on below: its result
    // tells what became of the listed ports, not only that the fabric exists.
    if (command != ZV_VF_CMD_BIND && command != ZV_VF_CMD_UNBIND) return 0;
  }
  switch (command) {
    case ZV_VF_CMD_CREATE:
    // Reached only when the VF already exists. Creating it again succeeds and keeps the old
    // priority.
    case ZV_VF_CMD_CREATE_ONLY: return 0;
    case ZV_VF_CMD_PRIORITY: vf->QoSPriority = priority; return 0;
    // The ids array must have ZV_VF_SLOTS elements, with -1 for unused ones. If the VF holds 5 and
    // the list gives 5 and 7, 7 is still stored when a slot is free, but the result is
    // VF_STATUS_ALREADY_BOUND.
    case ZV_VF_CMD_BIND: {
      if (ids == nullptr) return VF_STATUS_NOTHING_STORED;
      // 0 only when every listed ID was stored: an ID already bound (290) or
      // one without a free slot (288) stays the result, whatever follows.
      bool stored = false;
      int failure = 0;
      for (int i = 0; i < ZV_VF_SLOTS; ++i) {
        const std::int32_t id = ids[i];
        if (id == -1) continue;
        bool bound = false;
        // Compares with the slots as they are now, including those filled earlier in this loop, so
        // an ID listed twice is reported as already bound the second time.
        for (std::int32_t held : vf->iVPortBoundIdList) bound = bound || held == id;
        if (bound) {
          if (failure == 0) failure = VF_STATUS_ALREADY_BOUND;
          continue;
        }
        bool placed = false;
        for (std::int32_t& slot : vf->iVPortBoundIdList) {
          if (slot != -1) continue;
          slot = id;
          placed = true;
          break;
        }
        if (placed)
          stored = true;
        else if (failure == 0)
          failure = VF_STATUS_NOTHING_STORED;
      }
      if (failure != 0) return failure;
      // A list holding nothing but -1 has no failure but stored nothing either, so it does not
      // count as success.
      return stored ? 0 : VF_STATUS_NOTHING_STORED;
    }
    case ZV_VF_CMD_UNBIND: {
      if (ids == nullptr) return VF_STATUS_NOT_BOUND;
      for (int i = 0; i < ZV_VF_SLOTS; ++i) {
        if (ids[i] == -1) continue;
        for (int s = 0; s < ZV_VF_SLOTS; ++s) {
          TCLILogMessage(100, "AddUserVSANParameters: Trying to unbind vport id %d at offset %d", ids[i], s);
          TCLILogMessage(100, "AddUserVSANParameters: VF %d: pUservSANIterNode->iVPortBoundIdList[%d]=%d", vSANId, s,
                         vf->iVPortBoundIdList[s]);
          if (vf->iVPortBoundIdList[s] == ids[i]) {
            // Frees the slot in place without moving the others. A later bind takes the lowest
            // free slot, so slot order need not be binding order.
            vf->iVPortBoundIdList[s] = -1;
            return 0;
          }
        }
        return VF_STATUS_NOT_BOUND;
      }
      return VF_STATUS_NOT_BOUND;
    }
    default: return VF_STATUS_NOTHING_STORED;
  }
}

// Goes on after a failure and returns the last non-zero result. VFs that already exist are left as
// they are.
int CreateUservSANs(void) {
  int rc = 0;
  for (int id = 0; id < kDefaultVFs; ++id) {
    const int r = AddUserVSANParameters(id, id / 2, nullptr, ZV_VF_CMD_CREATE);
    if (r != 0) rc = r;
  }
  TCLILogMessage(100, "Total vSANs created: %d", GetTotalvSANCount());
  return rc;
}

UserVSANOption* GetUserVSANList(void) { return g_UserVSANOption; }

int GetTotalvSANCount(void) {
  int n = 0;
  for (UserVSANOption* v = g_UserVSANOption; v != nullptr; v = v->next) ++n;
  return n;
}

int DoesVSANExist(int vSANId) { return find(vSANId) != nullptr ? 1 : 0; }

void FreeUservSANList(void) { free_list(&g_UserVSANOption, "FreeUservSANList"); }
void FreeParsingvSANList(void) { free_list(&g_ParsingVSANList, "FreeParsingvSANList"); }

void DisplayUservSANInfo(int vSANId) { print_bound(find(vSANId)); }

int PrintVSANInfo(const UserVSANOption* vf) {
  if (vf == nullptr) return -1;
  char line[48];
  std::snprintf(line, sizeof line, "VF (%d), QoS %d", vf->vSANId, vf->QoSPriority);
  print_line(line);
  print_bound(vf);
  return 0;
}

int ListAllvSANs(void) {
  int rc = 0;
  for (UserVSANOption* v = g_UserVSANOption; v != nullptr; v = v->next) rc = PrintVSANInfo(v);
  return rc;
}


// Returns -1 without a request or device, otherwise the driver's status, where 0 is success.
// UnbindHBAVportFromVSAN follows the same contract.
int BindHBAVportToVSAN(const VirtualSANRequest* request) {
  if (request == nullptr) return -1;
  // Taken before the device lookup, so the device pointer is found and used under the same hold.
  Critical lock;
  SDMDevice* d = device_of(request->HBAInstance);
  if (d == nullptr) return -1;
  const std::uint32_t status =
      zvfabric::vport_driver().vsan_bind(handle_of(d), static_cast<std::uint32_t>(request->VSANId),
                                         static_cast<std::uint32_t>(request->VPortId));
  if (status != 0)
    TCLILogMessage(3, "Failed to bind Vport %d to VSAN %d, error 0x%x (%s)", request->VPortId, request->VSANId, status,
                   SDGetErrorString(status));
  return static_cast<int>(status);
}

int UnbindHBAVportFromVSAN(const VirtualSANRequest* request) {
  if (request == nullptr) return -1;
  Critical lock;
  SDMDevice* d = device_of(request->HBAInstance);
  if (d == nullptr) return -1;
  const std::uint32_t status =
      zvfabric::vport_driver().vsan_unbind(handle_of(d), static_cast<std::uint32_t>(request->VSANId),
                                           static_cast<std::uint32_t>(request->VPortId));
  if (status != 0)
    TCLILogMessage(3, "Failed to unbind Vport %d to VSAN %d, error 0x%x (%s)", request->VPortId, request->VSANId,
                   status, SDGetErrorString(status));
  return static_cast<int>(status);
}

// Returns a record the caller must release with CoreFree, or null when there is no device, memory
// or match. It does not enter the critical section itself; CreateVirtualSAN calls it while holding
// it.
VSAN_INFO* FindVSANByVSANID(std::uint32_t instance, std::uint32_t vSANId) {
  SDMDevice* d = device_of(static_cast<std::int32_t>(instance));
  if (d == nullptr) return nullptr;
  auto* info = static_cast<VSAN_INFO*>(CoreZMalloc(sizeof(VSAN_INFO)));
  if (info == nullptr) {
    TCLILogMessage(3, "FindVSANByVSANID: Memory error allocating for pVirtualSANInfoStruct, returning!");
    return nullptr;
  }
  for (std::uint32_t i = 0; i < kDriverSlots; ++i) {
    // One buffer serves every slot, so it is cleared to keep values of the previous slot out of
    // the next comparison.
    std::memset(info, 0, sizeof *info);
    if (zvfabric::vport_driver().vsan_getinfo(handle_of(d), i, info) == 0 && info->id == vSANId) return info;
  }
  TCLILogMessage(2, "FindVSANByVSANID: Could not find a matching VSAN from SDVSANGetInfo call!");
  CoreFree(info);
  return nullptr;
}

// Returns null only when the result record cannot be allocated. On failure just Status is written,
// so the other fields may belong to an earlier call and mean something only when Status is 0.
CreateVirtualSANResult* CreateVirtualSAN(const VirtualSANRequest* request) {
  Critical lock;
  if (g_ptrCreateVirtualSAN == nullptr)
    g_ptrCreateVirtualSAN = static_cast<CreateVirtualSANResult*>(CoreZMalloc(sizeof(CreateVirtualSANResult)));
  CreateVirtualSANResult* result = g_ptrCreateVirtualSAN;
  if (result == nullptr) return nullptr;
  SDMDevice* d = request != nullptr ? device_of(request->HBAInstance) : nullptr;
  if (d == nullptr) {
    result->Status = -1;
    return result;
  }
  std::uint32_t id = 0;
  const std::uint32_t status = zvfabric::vport_driver().vsan_create(handle_of(d), &id);
  if (status != 0) {
    result->Status = static_cast<std::int32_t>(status);
    return result;
  }
  // The create call yields only the ID, so the VF is read back for its free and used counts. The
  // driver has already made the VF here; a -1 from this step does not mean that none exists.
  VSAN_INFO* info = FindVSANByVSANID(d->DeviceNumber, id);
  if (info == nullptr) {
    result->Status = -1;
    return result;
  }
  result->VSANId = id;
  result->Available = info->free;
  result->Used = info->used;
  TCLILogMessage(100, "Available VSANs: %d, Used VSANs: %d\n", static_cast<int>(info->free),
                 static_cast<int>(info->used));
  result->Status = 0;
  CoreFree(info);
  return result;
}

int DeleteVirtualSAN(const VirtualSANRequest* request) {
  if (request == nullptr) return -1;
  Critical lock;
  SDMDevice* d = device_of(request->HBAInstance);
  if (d == nullptr) return -1;
  const auto vf = static_cast<std::uint32_t>(request->VSANId);
  // A VF is emptied before it goes; ports it does not hold refuse quietly.
  for (std::uint32_t vp = 1; vp < 126; ++vp) zvfabric::vport_driver().vsan_unbind(handle_of(d), vf, vp);
  // Only this status is returned. If the delete fails, the ports released above stay unbound.
  const std::uint32_t status = zvfabric::vport_driver().vsan_delete(handle_of(d), vf);
  if (status != 0)
    TCLILogMessage(3, "Failed to delete VSAN id %d, error 0x%x (%s)", request->VSANId, status, SDGetErrorString(status));
  return static_cast<int>(status);
}

// Leaves pNextEntry alone, so a record can be filled after it has been linked. A null argument
// copies nothing and still returns 0.
int CopySdmToRpcVPortInfo(std::uint32_t instance, RemoteHBAVirtualPortInfo* port, const VPORT_INFO* info) {
  if (port == nullptr || info == nullptr) return 0;
  port->HBAInstance = static_cast<std::int32_t>(instance);
  port->VPortId = info->id;
  port->Available = info->free;
  port->Used = info->used;
  std::memcpy(port->WWNN, info->wwnn, 8);
  std::memcpy(port->WWPN, info->wwpn, 8);
  return 0;
}

// With info, fills the entry from that VF and its ports; with null, collects the ports bound to no
// VF under ZV_VF_UNBOUND_ID. The entry must arrive zero-filled, as ports are appended and counted
// onto it. After -1, ports added so far remain on the entry and are freed with it.
int CopySdmToRpcVSANInfo(std::uint32_t instance, RemoteVirtualSANInfo* entry, const VSAN_INFO* info) {
  if (entry == nullptr) {
    TCLILogMessage(100, "CopySdmToRpcVSANInfo: copy skipped, Rpc and Sdm are NULL!\n");
    return 0;
  }
  entry->HBAInstance = instance;
  if (info != nullptr) {
    TCLILogMessage(100, "The Vport count is: %u", info->vp_count);
    entry->VSANId = info->id;
    entry->Available = info->free;
    entry->Used = info->used;
    // Keeps the driver's own figure, while the loop below is capped: a count of 130 is stored as
    // 130 but at most 126 ports are chained. Walk the ports by pNextEntry, not by this number.
    entry->NumberOfVPorts = info->vp_count;
    // The driver's count is not trusted past its array.
    const std::uint32_t n = info->vp_count < 126 ? info->vp_count : 126;
    for (std::uint32_t i = 0; i < n; ++i) {
      VPORT_INFO* vp = FindVPortByVPortID(instance, info->vp_id[i]);
      if (vp == nullptr) {
        TCLILogMessage(3, "CopySdmToRpcVSANInfo: Error finding matching VPORT_INFO for VPort ID (pSdm->vp_id[iter]): %u",
                       info->vp_id[i]);
        return -1;
      }
      RemoteHBAVirtualPortInfo* port = append_port(entry);
      if (port != nullptr) CopySdmToRpcVPortInfo(instance, port, vp);
      // Released before the null test, so the failing path does not leak the looked-up record.
      CoreFree(vp);
      if (port == nullptr) return -1;
    }
  } else {
    entry->VSANId = ZV_VF_UNBOUND_ID;
    SDMDevice* d = device_of(static_cast<std::int32_t>(instance));
    auto* vp = static_cast<VPORT_INFO*>(CoreZMalloc(sizeof(VPORT_INFO)));
    if (vp == nullptr) {
      TCLILogMessage(3, "CopySdmToRpcVSANInfo: Unable to allocate memory for pVirtualPortInfo!");
      return -1;
    }
    // Without a device the loop is skipped, and the entry stays empty with result 0.
    for (std::uint32_t i = 0; d != nullptr && i < kDriverSlots; ++i) {
      std::memset(vp, 0, sizeof *vp);
      const std::uint32_t status = zvfabric::vport_driver().vport_getinfo(handle_of(d), i, vp);
      if (status != 0) {
        if (status == 1)
          TCLILogMessage(3, "Fatal error (%u) from SDVportGetinfo call (fake), VPort ID: %d", status, static_cast<int>(i));
        else
          TCLILogMessage(3, "Unknown error (%u) from SDVportGetinfo call, VPort ID: %d", status, static_cast<int>(i));
        continue;
      }
      // A bound port belongs under its own VF's entry, not in this one.
      if (vp->bound != 0) continue;
      RemoteHBAVirtualPortInfo* port = append_port(entry);
      if (port == nullptr) {
        CoreFree(vp);
        return -1;
      }
      CopySdmToRpcVPortInfo(instance, port, vp);
      // Counted only after the append succeeded, so here the number matches the chain.
      ++entry->NumberOfVPorts;
    }
    CoreFree(vp);
  }
  if (entry->pVirtualPort == nullptr) TCLILogMessage(100, "No VPorts returned on this physical HBA...\n");
  return 0;
}

// Returns null only when the report itself cannot be allocated. Any other report goes back to
// FreeVirtualSANInfo, also one with Status -1, which may hold the entries made before memory ran
// out.
GetVirtualSANInfoResult* GetVirtualSANInfo(const VirtualSANRequest* request) {
  Critical lock;
  auto* report = static_cast<GetVirtualSANInfoResult*>(CoreZMalloc(sizeof(GetVirtualSANInfoResult)));
  if (report == nullptr) return nullptr;
  g_ptrGetVirtualSANInfo = report;
  SDMDevice* d = request != nullptr ? device_of(request->HBAInstance) : nullptr;
  auto* info = static_cast<VSAN_INFO*>(CoreZMalloc(sizeof(VSAN_INFO)));
  if (info == nullptr || d == nullptr) {
    CoreFree(info);
    report->Status = -1;
    return report;
  }
  const std::uint32_t instance = d->DeviceNumber;
  // Always the address of the last link, moved on by append, so each entry is added without
  // walking the chain.
  RemoteVirtualSANInfo** tail = &report->pFirst;
  // Appends a VF entry; null (and the report failed) without memory.
  auto append = [&]() -> RemoteVirtualSANInfo* {
    auto* e = static_cast<RemoteVirtualSANInfo*>(CoreZMalloc(sizeof(RemoteVirtualSANInfo)));
    if (e == nullptr) {
      TCLILogMessage(3, report->pFirst == nullptr ? "Error allocating memory for RemoteVirtualSANInfo, returning!"
                                                   : "Error allocating memory for RemoteVirtualSANInfo (2), returning!");
      report->Status = -1;
      return nullptr;
    }
    *tail = e;
    tail = &e->pNextEntry;
    return e;
  };
  bool any = false;
  for (std::uint32_t i = 0; i < kDriverSlots; ++i) {
    std::memset(info, 0, sizeof *info);
    const std::uint32_t status = zvfabric::vport_driver().vsan_getinfo(handle_of(d), i, info);
    if (status != 0) {
      TCLILogMessage(3, "%s error (%u) from SDVsanGetinfo call, VSAN ID: %d", error_kind(status), status,
                     static_cast<int>(i));
      continue;
    }
    TCLILogMessage(100, "Call to _SDGetVSANInfo (VSAN: %d) returned %u.", static_cast<int>(i), status);
    RemoteVirtualSANInfo* e = append();
    if (e == nullptr) {
      CoreFree(info);
      return report;
    }
    any = true;
    // A failed copy is logged and the entry kept with what it has, so a final Status of 0 means
    // the chain was built, not that every port could be read.
    if (CopySdmToRpcVSANInfo(instance, e, info) != 0)
      TCLILogMessage(3, "Error copying from Sdm to Rpc for VSAN: %d", static_cast<int>(i));
  }
  if (!any) TCLILogMessage(100, "No VSAN found on HBA %d!\n", static_cast<int>(instance));
  TCLILogMessage(100, report->pFirst == nullptr ? "bFirst = true; creating fictitious VSAN with ID 999"
                                                : "bFirst = false; creating fictitious VSAN with ID 999");
  // Comes last and is added even when no VF was found, so a report with Status 0 has at least one
  // entry. Readers can tell it by its VSANId.
  RemoteVirtualSANInfo* unbound = append();
  if (unbound == nullptr) {
    CoreFree(info);
    return report;
  }
  if (CopySdmToRpcVSANInfo(instance, unbound, nullptr) != 0)
    TCLILogMessage(3, "Error copying from Sdm to Rpc for VSAN (fake): %d", ZV_VF_UNBOUND_ID);
  CoreFree(info);
  report->Status = 0;
  return report;
}

void FreeVirtualSANInfo(GetVirtualSANInfoResult* report) {
  if (report == nullptr) return;
  for (RemoteVirtualSANInfo* e = report->pFirst; e != nullptr;) {
    RemoteVirtualSANInfo* next = e->pNextEntry;
    // The port chain hangs from the entry, so it has to go first.
    free_ports(e->pVirtualPort);
    CoreFree(e);
    e = next;
  }
  // Cleared only for the report being freed; releasing an older one leaves the pointer to the
  // newer report intact.
  if (g_ptrGetVirtualSANInfo == report) g_ptrGetVirtualSANInfo = nullptr;
  CoreFree(report);
}

}  // extern "C"
