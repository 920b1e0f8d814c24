// The iSCSI exports: each brackets its layer call with the profiler's lines
// and keeps the layer's exceptions inside the library.
#include "uapi/exports/iscsi_exports.h"

#include "uapi/exports/export_support.h"
#include "uapi/exports/layer_call.h"
#include "uapi/iscsi/iscsi_ops.h"

using zuapi_export::layer_call;
using zuapi_export::Profile;

extern "C" {

// Both guards are named locals, so they live until the return value has been computed; as unnamed
// temporaries they would be gone before the layer call began. They are destroyed in reverse order,
// so the flash update stops counting before the profile ends. A throwing layer does not change
// that: layer_call turns the exception into -1 and the function returns normally.
int ZUAPI_UpdateiSCSIFW(std::uint32_t instance, const char* imagePath, std::uint16_t option, std::uint32_t resetFlag) {
  const Profile profile(__func__);
  // The change poller stays quiet while the flash is written.
  const zuapi_export::FlashUpdate updating;
  // No file test and no code mapping happen here, unlike in ZUAPI_UpdateFlash: the layer's own
  // failure number reaches the caller.
  return layer_call(__func__, ISCSI_SDUpdateiSCSIFW, instance, imagePath, option, resetFlag);
}

int ZUAPI_GetHbaDevicePortalPropertyiSCSI(std::uint32_t instance, std::uint16_t portal,
                                          ZUAPI_HBAISCSIPORTAL* properties) {
  const Profile profile(__func__);
  // __func__ has to be written in the export's body. Inside layer_call it would read "layer_call"
  // for every export, and the failure line could not tell them apart.
  return layer_call(__func__, ISCSI_SDGetHbaDevicePortalPropertyiSCSI, instance, portal, properties);
}

// instance and earliest are both integers, so swapping them in the layer call would still compile
// and would cut the 64-bit time stamp to 32 bits.
int ZUAPI_SDGetCoreDump(std::uint32_t instance, std::uint64_t earliest, const char* outputPath) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SDGetCoreDump, instance, earliest, outputPath);
}

// layer_call does not touch output arguments when it catches an exception, so after a -1 from that
// path *flags may hold whatever the caller had in it.
int ZUAPI_GetiSCSIBootcodeDataFlags(std::uint32_t instance, std::uint16_t* flags) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetiSCSIBootcodeDataFlags, instance, flags);
}

int ZUAPI_GetiSCSITCPOptions(std::uint32_t instance, std::uint16_t* options) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetiSCSITCPOptions, instance, options);
}

int ZUAPI_IsBootCodeSupported(std::uint32_t instance, std::uint8_t* supported) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_IsBootCodeSupported, instance, supported);
}

int ZUAPI_GetiSCSIHBAVersionCheckBootcodeDhcp(std::uint32_t instance, std::uint32_t* value) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetiSCSIHBAVersionCheckBootcodeDhcp, instance, value);
}

// The value of on goes down as given; it is not reduced to 0 or 1 here.
int ZUAPI_SetBeaconing(std::uint32_t instance, std::uint32_t on) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SetBeaconing, instance, on);
}

int ZUAPI_PerformLoopBackTest(std::uint32_t instance, std::uint32_t loopbackType) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_PerformLoopBackTest, instance, loopbackType);
}

// One layer call receives both output records. If it throws after writing one of them, nothing
// here undoes that write.
int ZUAPI_SDGetiDCBXData(std::uint32_t instance, ZUAPI_ISCSI_DCBX_CNTRL_PARAM* control,
                         ZUAPI_ISCSI_DCBX_TLV_DATA* tlvs) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SDGetiDCBXData, instance, control, tlvs);
}

int ZUAPI_SDGetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SDGetiDCBXConfig, instance, config);
}

// config is a pointer to non-const even though this is the set call, so the signature lets the
// layer write into the caller's record.
int ZUAPI_SDSetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SDSetiDCBXConfig, instance, config);
}

int ZUAPI_SDIGetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SDIGetMiniDumpConfig, instance, config);
}

int ZUAPI_SDISetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SDISetMiniDumpConfig, instance, config);
}

// Needs no instance, because only the address is converted. The signature carries no buffer size,
// so the caller must provide room for the longest text the layer writes.
int ZUAPI_ConvertIPAddressToString(ZUAPI_ISCSIIPADDR address, char* buffer) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_ConvertIPAddressToString, address, buffer);
}

// packetSize is 16 bits wide, so a larger number is reduced before the export sees it: 65537
// arrives as 1.
int ZUAPI_SDDiagPing(std::uint32_t instance, ZUAPI_ISCSIIPADDR destination, std::uint16_t packetSize,
                     std::uint32_t ipv6Flag) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SDDiagPing, instance, destination, packetSize, ipv6Flag);
}

int ZUAPI_GetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetiSCSIHBAParams, instance, params);
}

int ZUAPI_SetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SetiSCSIHBAParams, instance, params);
}

int ZUAPI_GetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG* config) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetiSCSIPortConfig, instance, config);
}

// Takes the record by value where the matching get call takes a pointer. Changing either form
// would break hosts already built against the C signature.
int ZUAPI_SetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG config) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SetiSCSIPortConfig, instance, config);
}

int ZUAPI_GetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetiSCSIBiosBootParams, instance, params);
}

int ZUAPI_SetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_SetiSCSIBiosBootParams, instance, params);
}

int ZUAPI_GetiSCSIStatistics(std::uint32_t instance, ZUAPI_ISCSI_STAT_ENTRY** rows, std::uint32_t* count) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetiSCSIStatistics, instance, rows, count);
}

// The layer function is ISCSI_GetVpd, but a caught exception is logged under this export's name.
int ZUAPI_iSCSIGetVpd(std::uint32_t instance, char** text, std::uint32_t* length) {
  const Profile profile(__func__);
  return layer_call(__func__, ISCSI_GetVpd, instance, text, length);
}

}  // extern "C"
