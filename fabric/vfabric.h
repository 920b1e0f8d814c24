#pragma once
// The engine's virtual fabric (VF) list: the default VFs made with the
// device list, their QoS priorities and the virtual port IDs bound to each,
// and the parser of a VF argument.
#include <cstdint>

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

}  // extern "C"
