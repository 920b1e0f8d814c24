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

// The manufacturing mode's wrappers of the four areas: one port by the
// chip family selector, one port of a family, every adapter by selector and
// every adapter of a family (each multi-port adapter through one port).
// FeatureConfig: failure code 1802.
int ZMFGUpdateFeatureConfigAreaFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateFeatureConfigAreaFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateFeatureConfigAreaFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateFeatureConfigAreaFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateFeatureConfigAreaFromFileToAllBirchHBAPort(const char* path, int selector);
int ZMFGUpdateFeatureConfigAreaFromFileToAllCedarHBAPort(const char* path, int selector);
// UserInfo: failure code 1600.
int ZMFGUpdateUserInfoRegionFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateUserInfoRegionFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateUserInfoRegionFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateUserInfoRegionFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateUserInfoRegionFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateUserInfoRegionFromFileToAllK7XHBAs(const char* path, int selector);
int ZMFGUpdateUserInfoRegionFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateUserInfoRegionFromFileToAllCedarHBAs(const char* path, int selector);
// ActiveCfg: failure code 1803.
int ZMFGUpdateActiveCfgFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateActiveCfgFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateActiveCfgFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateActiveCfgFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateActiveCfgFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateActiveCfgFromFileToAllK7XHBAs(const char* path, int selector);
int ZMFGUpdateActiveCfgFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateActiveCfgFromFileToAllCedarHBAs(const char* path, int selector);
// DefaultCfg: failure code 1804.
int ZMFGUpdateDefaultCfgFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateDefaultCfgFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateDefaultCfgFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateDefaultCfgFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateDefaultCfgFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateDefaultCfgFromFileToAllK7XHBAs(const char* path, int selector);
int ZMFGUpdateDefaultCfgFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateDefaultCfgFromFileToAllCedarHBAs(const char* path, int selector);

}  // extern "C"
