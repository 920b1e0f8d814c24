#pragma once
// Agent settings kept in the agent configuration file, the host information
// record and the forwarding of host notifications to the unified API.
#include <cstdint>

extern "C" {

extern int g_inUserMode;
extern int g_configChange;
extern int g_coreFabricScanningEnable;
extern int g_SecuredFlashUpdateEnable;
extern int g_coreQuietModeEnable;
extern int g_corePollingInterval;

typedef struct HostInformation {
  char HostName[64];
  char HostType[64];
  char HostVersion[64];
  char AgentVersion[64];
  std::int32_t bViewVyPortName;
  char SdmApiVersion[64];
  std::int32_t FoApiCapabilities;
  char FoApiVersion[64];
  char FoDriverVersion[64];
  std::int32_t bOEM_AlternateFailoverProcessDetected;
} HostInformation;

void CoreBeginSingleUserMode(void);
void CoreEndSingleUserMode(void);
int CoreInSingleUserMode(void);

HostInformation* CreateNewHostInformation(void);
int DeleteHostInformation(HostInformation* info);
int GetHostInformation(HostInformation* info);

// The password is stored as a salted SHA-512 crypt hash.
int CoreValidateConfigurationPassword(const char* password);
int CoreUpdateConfigurationPassword(const char* password);

int CoreLoadFabricScanning(void);
int CoreGetFabricScanning(void);
int CoreGetFlashUpdateConfig(void);
int CoreLoadQuietMode(void);
int CoreGetQuietMode(void);
int CoreSetQuietMode(int value);
int CoreLoadPollingInterval(void);
int CoreGetPollingInterval(void);
int CoreSetPollingInterval(int seconds);

// Key buffers hold 256 characters.
int CoreBuildTargetBeaconKey(char* key, int instance, const std::uint8_t* targetPortName);
int CoreGetTargetBeaconState(const char* key, int* state);
int CoreSetTargetBeaconState(const char* key, int state);
int CoreBuildiiDMAKey(char* key, const std::uint8_t* adapterPortName, const std::uint8_t* targetPortName);
int CoreGetiiDMAValue(const char* key, int* value);
int CoreSetiiDMAValue(const char* key, int value);

int CoreGenerateHostNotificationAlarm(int adapter, int event, int detail, const char* text);

}  // extern "C"
