#pragma once
// The adapter sub-system list read from the adapters properties file: one
// entry per line "SSDID,SSVID,chip,description,supported[,sixth[,seventh]]".

extern "C" {

typedef struct SUBSYSTEM_ID_ENTRY {
  char SSDID[20];
  char SSVID[20];
  char KXC[10];
  char Desc[128];
  char Supported[10];
  char SixthColumn[10];
  char SeventhColumn[58];
  struct SUBSYSTEM_ID_ENTRY* next;
} SUBSYSTEM_ID_ENTRY;

SUBSYSTEM_ID_ENTRY* CreateNewSubSystemID(void);
// Absent (null or empty) sixth and seventh texts become "FALSE".
SUBSYSTEM_ID_ENTRY* AddSubSystemToSubSystemList(SUBSYSTEM_ID_ENTRY** list, const char* ssdid, const char* ssvid,
                                                const char* kxc, const char* desc, const char* supported,
                                                const char* sixth, const char* seventh);
SUBSYSTEM_ID_ENTRY* FindSubSystemInSubSystemList(SUBSYSTEM_ID_ENTRY* list, unsigned int ssdid, unsigned int ssvid);
void PrintSubSystemIDList(SUBSYSTEM_ID_ENTRY* list);
int CountSubSystemID(SUBSYSTEM_ID_ENTRY* list);
void DeleteSubSystemIDList(SUBSYSTEM_ID_ENTRY** list);
int PopulateSubSystemData(SUBSYSTEM_ID_ENTRY* entry, const char* line);
SUBSYSTEM_ID_ENTRY* BuildSubSystemListFromFile(const char* path);
SUBSYSTEM_ID_ENTRY* BuildSubSystemListFromEncryptedFile(const char* path, const unsigned char* key, int keyLength);

}  // extern "C"
