#pragma once
// The host block of the engine's reports and the cached OS type and version
// that the rest of the engine tests with isHostSystemType.

extern "C" {

// Empty until getHostSystemType has run.
extern char g_HostType[128];
extern char g_HostVersion[128];

void ShowHostInfo(void);
// Each buffer may be null; each filled one is cut to size.
int GetHostInfo(char* hostName, char* osType, char* osVersion, int size);
int getHostSystemType(void);
int isHostSystemType(const char* word);
char* OSSGetHostType(void);
char* OSSGetHostVersion(void);

}  // extern "C"
