#pragma once
// The manufacturing-mode updates of the feature-configuration, user-info and
// active/default-configuration areas from a template: read the area from
// the port, build it, write it back, and report.
#include <cstdint>

struct SDMDevice;

inline constexpr int kFeatureCfgRegion = 0xA6;
inline constexpr int kUserInfoRegion = 0x80;
inline constexpr int kActiveCfgRegion = 0x93;
inline constexpr int kDefaultCfgRegion = 0x91;

extern "C" {

// Each: 0, or 8, 286, 121, 1, 13, 115, a region read's status, the builder's
// result, or the area's write failure (1802 feature, 1600 user info, 1803
// active, 1804 default).
int UpdateBirchAdapterFeatureConfigAreaFromFile(SDMDevice* port, const char* path);
int UpdateCedarAdapterFeatureConfigAreaFromFile(SDMDevice* port, const char* path);
int UpdateAdapterUserInfoAreaFromFile(SDMDevice* port, const char* path);
int UpdateAdapterUserInfoAreaFromFileForK7X(SDMDevice* port, const char* path);
int UpdateAdapterActiveConfigAreaFromFile(SDMDevice* port, const char* path, int region);
int UpdateAdapterActiveConfigAreaFromFileForK7X(SDMDevice* port, const char* path, int region);

}  // extern "C"
