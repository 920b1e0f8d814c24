#pragma once
// The low-level iSCSI driver API as this stub library provides it: it answers
// success and does nothing, so the system links and runs where the real
// library is absent.
#include <cstdint>

#include "zv/export.h"

struct ILD_API_FEATURES {
  std::uint32_t DriverFeatureMaskActive;
  std::uint32_t CommandedFeatures1;
  std::uint32_t CommandedFeatures2;
  std::uint32_t DriverSupported1;
  std::uint32_t DriverSupported2;
};
static_assert(sizeof(ILD_API_FEATURES) == 20);

extern "C" {
ZV_EXPORT extern ILD_API_FEATURES g_DrvapiFeatures;
ZV_EXPORT extern std::uint8_t ILD_FW_MAILBOXES[64];

ZV_EXPORT std::int32_t ILDInit(void* init_params);
ZV_EXPORT std::int32_t ILDCleanUp(std::uint32_t value);
ZV_EXPORT std::int32_t ILDOpenDeviceiSCSI(std::uint32_t instance, std::uint32_t* handle, void* device_info);
ZV_EXPORT std::int32_t ILDCloseDeviceiSCSI(std::uint32_t handle);
ZV_EXPORT std::int32_t ILDGetAPIFeatures(ILD_API_FEATURES* features);
ZV_EXPORT std::int32_t ILDSetAPIFeatures(const ILD_API_FEATURES* features);
ZV_EXPORT std::int32_t ILDGetVersion(char* buffer, std::uint32_t length);
ZV_EXPORT std::int32_t ILDDisableACB(std::uint32_t handle, std::uint32_t options);
ZV_EXPORT std::int32_t ILDSetACB(std::uint32_t handle, std::uint32_t options, void* acb);
ZV_EXPORT std::int32_t ILDGetACB(std::uint32_t handle, std::uint32_t options, void* acb);
ZV_EXPORT std::int32_t ILDSetInteractiveSendTarget(std::uint32_t handle, void* request, std::uint32_t out_len,
                                                   std::uint32_t* returned, std::uint32_t* status, void* out);
}
