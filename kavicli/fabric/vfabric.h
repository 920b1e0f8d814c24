#pragma once
// The engine's virtual fabric (VF) list: the default VFs made with the
// device list, their QoS priorities and the virtual port IDs bound to each,
// and the parser of a VF argument.
#include <cstdint>

#include "fabric/vport_ops.h"

extern "C" {

#define ZV_VF_MAX_ID 127
#define ZV_VF_MAX_PRIORITY 7
#define ZV_VF_SLOTS 126

// Commands of AddUserVSANParameters.
#define ZV_VF_CMD_CREATE 0
#define ZV_VF_CMD_CREATE_ONLY 1
#define ZV_VF_CMD_PRIORITY 2
#define ZV_VF_CMD_BIND 4
#define ZV_VF_CMD_UNBIND 5

enum {
  VF_STATUS_NOTHING_STORED = 288,
  VF_STATUS_NOT_BOUND = 289,
  VF_STATUS_ALREADY_BOUND = 290,
};

typedef struct UserVSANOption {
  std::int32_t vSANId;
  std::int32_t QoSPriority;
  // -1 marks a free slot.
  std::int32_t iVPortBoundIdList[ZV_VF_SLOTS];
  struct UserVSANOption* next;
} UserVSANOption;

extern UserVSANOption* g_UserVSANOption;
extern UserVSANOption* g_ParsingVSANList;

int ParseVSANParameters(int cmdType, const char* text);
// ids: 126 virtual port IDs (-1 unused), or null where the command needs none.
int AddUserVSANParameters(int vSANId, int priority, const std::int32_t* ids, int command);
int CreateUservSANs(void);
UserVSANOption* GetUserVSANList(void);
int GetTotalvSANCount(void);
int DoesVSANExist(int vSANId);
void FreeUservSANList(void);
void FreeParsingvSANList(void);
void DisplayUservSANInfo(int vSANId);
int PrintVSANInfo(const UserVSANOption* vf);
int ListAllvSANs(void);

// ---- the driver's virtual fabrics

// The VF that collects the virtual ports bound to none in a VF report.
#define ZV_VF_UNBOUND_ID 999

// Bind and unbind use all three fields, create the first, delete two.
typedef struct VirtualSANRequest {
  std::int32_t HBAInstance;
  std::int32_t VSANId;
  std::int32_t VPortId;
} VirtualSANRequest;

// What the last creation got; kept for the process.
typedef struct CreateVirtualSANResult {
  std::uint32_t VSANId;
  std::uint32_t Available;
  std::uint32_t Used;
  std::int32_t Status;
} CreateVirtualSANResult;

typedef struct RemoteVirtualSANInfo {
  std::uint32_t HBAInstance;
  std::uint32_t VSANId;
  std::uint32_t NumberOfVPorts;
  std::uint32_t Available;
  std::uint32_t Used;
  RemoteHBAVirtualPortInfo* pVirtualPort;
  struct RemoteVirtualSANInfo* pNextEntry;
} RemoteVirtualSANInfo;

// Status 0 complete, -1 failed.
typedef struct GetVirtualSANInfoResult {
  std::int32_t Status;
  RemoteVirtualSANInfo* pFirst;
} GetVirtualSANInfoResult;

extern CreateVirtualSANResult* g_ptrCreateVirtualSAN;
extern GetVirtualSANInfoResult* g_ptrGetVirtualSANInfo;

// The device-management status, -1 when no port has the instance number.
int BindHBAVportToVSAN(const VirtualSANRequest* request);
int UnbindHBAVportFromVSAN(const VirtualSANRequest* request);
CreateVirtualSANResult* CreateVirtualSAN(const VirtualSANRequest* request);
int DeleteVirtualSAN(const VirtualSANRequest* request);
// A new record the caller frees with CoreFree, or null.
VSAN_INFO* FindVSANByVSANID(std::uint32_t instance, std::uint32_t vSANId);
// A new report each time, owned by the caller (FreeVirtualSANInfo).
GetVirtualSANInfoResult* GetVirtualSANInfo(const VirtualSANRequest* request);
void FreeVirtualSANInfo(GetVirtualSANInfoResult* report);
int CopySdmToRpcVSANInfo(std::uint32_t instance, RemoteVirtualSANInfo* entry, const VSAN_INFO* info);
int CopySdmToRpcVPortInfo(std::uint32_t instance, RemoteHBAVirtualPortInfo* port, const VPORT_INFO* info);

}  // extern "C"
