#pragma once
// The driver's two target-handling choices (which targets it presents, how
// it binds them) as five user features: the table of what the user asked
// for and its consistency rules, the driver's current feature list, the
// change list built from both, the write-back and the report.
#include <cstdint>

struct SDMDevice;

extern "C" {

// One user feature; Value -1 is "not given".
typedef struct UserFeatureEntry {
  char Alias[3];
  char Name[41];
  std::int32_t Feature;
  std::int32_t Value;
} UserFeatureEntry;

// PO, PN, BW, BP, NO in this order.
extern UserFeatureEntry User_Feature_Entry[5];
extern int g_SetFromCmdLine;

// One entry of the driver's feature list; the head carries the read's
// status and its text. In-process records only.
typedef struct GetFeatureResult {
  std::uint32_t Version;
  std::uint32_t Size;
  std::uint32_t Feature;
  std::uint32_t Group;
  std::uint32_t Minimum;
  std::uint32_t Maximum;
  std::uint32_t Default;
  std::uint32_t Current;
  std::uint32_t Attribute;
  std::uint32_t Operation;
  char BriefDesc[16];
  std::int32_t iStatus;
  char acStatus[256];
  struct GetFeatureResult* next;
} GetFeatureResult;

// One change for the driver.
typedef struct SetFeatureResult {
  std::int32_t iFeature;
  std::int32_t iCurrent;
  std::int32_t iOperation;
  char acFeature[41];
  struct SetFeatureResult* next;
} SetFeatureResult;

typedef struct FeatureStatus {
  std::int32_t iStatus;
  char acStatus[256];
  char reserved[64];
  std::int32_t reserved2;
} STATUS;

typedef struct SetFeatureRequest {
  std::uint32_t Instance;
  std::uint32_t reserved[16];
  SetFeatureResult* List;
} SetFeatureRequest;

// The request state's heads (the command line frees them at clean-up).
extern GetFeatureResult* g_ptrGetFeatureList;
extern SetFeatureResult* g_ptrSetFeatureList;
extern STATUS* g_ptrSetFeatureStatus;

// ---- the user table

void InitializeFeatureTable(void);
int ValidateFeatureName(const char* text);
int ValidateFeatureValue(int index, int value);
void AddUserFeatureConfig(const char* name, int value);
// 0 accepted, 100 refused.
int CheckUserFeatureConfigData(void);
int RetrieveSpecificUserFeatureConfigData(const char* alias);
int GetDriverSettingState(void);
int SetDriverSettingState(int state);
void PrintUserFeatureConfigData(void);

// ---- the driver's lists

// The driver's list of the port with that instance number; the head's
// iStatus says whether the read worked (null when no head could be had).
GetFeatureResult* GetFeatures(const std::uint32_t* instance);
GetFeatureResult* FindFeatureInFeatureGetList(GetFeatureResult* list, std::uint32_t feature);
int GetFeatureConfig(SDMDevice* device, std::uint32_t feature);
void FreeGetFeatureResultList(void);
void FreeSetFeatureResultList(void);
int UpdateFeatureFromUser(SDMDevice* device, SetFeatureRequest* request);
STATUS* SetFeatures(SetFeatureRequest* request);
int PopulateUserFeaturesTable(SDMDevice* device, int useCurrent);
int SetHBAFeatureList(SDMDevice* device);
int GetHBAFeatureList(SDMDevice* device);
void PrintHBAFeatureList(SDMDevice* device, GetFeatureResult* list);
void PrintFeatureConfigTable(SDMDevice* device, SetFeatureRequest* request);
void PrintHBAFeatureSetList(SDMDevice* device, SetFeatureResult* list);
void PrintHBAFeatureSetRequestList(SDMDevice* device, SetFeatureRequest request);

}  // extern "C"

namespace zvsettings {

// The driver's current value of one feature into *value (0 when the driver
// does not list it): 0, 8 without a port, or 101 when the driver's list
// could not be read. GetFeatureConfig answers 0 for the last two, which a
// caller deciding on a change must not take for the driver's value.
int driver_feature_value(SDMDevice* device, std::uint32_t feature, int* value);

}  // namespace zvsettings
