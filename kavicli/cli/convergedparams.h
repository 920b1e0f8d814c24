#pragma once
// The word-pair parsers of the converged-adapter commands and the user tables
// they fill: the FCoE engine parameters (-fcoe --setparam), the converged
// port's DCB parameters (-cna --dcb --set) and the FCF VLAN settings
// (-cna --fcf --set). Refusals write g_statusMsg and set bParseErr.
#include <cstddef>
#include <cstdint>

#include "fcmodel/engine/drivertests.h"
#include "settings/fcfvlan.h"

extern "C" {

// ---- FCoE engine parameters: PortSelection, PortType, PauseType, COS,
// RetryCount, FwUpdateTimeOut, AlderTimeOut, PriorityPauseMask, FCoEConfig,
// FCoEConfigMin, FCoEConfigMax, FCoEConfigEnable, FCMap.
#define ZV_USER_ALDER_ENTRIES 13
extern UserParamEntry User_AlderParam_Entry[ZV_USER_ALDER_ENTRIES];
void InitializeAlderParamTable(void);
void AddUserAlderParamConfig(const char* name, int value);
int GetUserInputForAlderParams(const char* name);
// 0 to 12, or -1 (also for a row its preference keeps hidden).
int ValidateAlderParamName(const char* word);
int ValidateAlderParamValue(int index, int value);
int ParseAlderParameterInputs(const char* name, const char* value);

// ---- DCB parameters, in this order: PortAccessNo, DCBXEnable,
// SANPriorityCoS, FCPriorityCoS, PortPauseType, PriorityTxtMode,
// SANBandwidthPerc, SANUnusedBwToLAN, LANUnusedBwToSAN, Willing; -1 where
// the user gave none. Willing is not settable from the command line.
#define ZV_USER_MPI_ENTRIES 10
extern UserParamEntry User_MpiParam_Entry[ZV_USER_MPI_ENTRIES];
void InitializeNicMpiParamTable(void);
void AddUserNicMpiParamConfig(const char* name, int value);
int ValidateNicMpiParamName(const char* word);
int ValidateNicMpiParamValue(int index, int value);
int ParseNicMpiParameterInputs(const char* name, const char* value);

// ---- FCF VLAN settings: SelectionEnable (SE), VlanId (VI).
typedef struct UserFCFParam {
  char Alias[4];
  char Name[28];
  std::int32_t Value;
} UserFCFParam;
#define ZV_USER_FCF_ENTRIES 3
extern UserFCFParam UserFCFParamEntry[ZV_USER_FCF_ENTRIES];

void InitUserFcFParamConfig(void);
void AddUserFcFParamConfig(const char* name, int value);
int RetrieveValueFromUserFcFParamConfig(const char* name);
int ValidateFCFVLANParamName(const char* word);
int ValidateFCFVLANParamValue(int index, int value);
int ParseFCFVLANParameterInputs(const char* name, const char* value);
// The selection bit (bit 0 of byte 130) and the VLAN id (bytes 134-135,
// little-endian) of an NVRAM image of at least 136 bytes, each replaced by
// the user's value where one was given; -1 when a pointer is missing.
int PopulateUserPrimFCFVLANIdConfig(const std::uint8_t* nvram, FCFVLANOption* option);

}  // extern "C"

static_assert(sizeof(UserFCFParam) == 36, "UserFCFParam");
