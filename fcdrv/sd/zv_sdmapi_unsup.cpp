// Entry points the callers link or bind against but that have no driver
// support on this platform: each answers its fixed status and touches none
// of its arguments.
#include "sdmapi.h"
#include "sd/zv_compat.h"

namespace {

// Non-zero, so a caller that merely compares with SDMGT_NONE also sees a failure.
constexpr SDMGT_STATUS kNotSupported = SDMGT_COMMAND_NOT_SUPPORTED;
// What the older ioctl-based calls answer; their callers test for non-zero.
constexpr std::uint32_t kIoctlFailed = 1;

}  // namespace

// These definitions take their C linkage from the declarations in sdmapi.h. Their parameter types
// must match those exactly: a changed type would define a separate C++ overload and leave the
// declared name undefined.
SDMGT_STATUS SDGetHbaDevicePortLunMask(int32_t, uint16_t, TARGETINFORMATION*, uint32_t, void*, uint32_t) {
  return kNotSupported;
}
SDMGT_STATUS SDUpdateHbaDevicePortLunMask(int32_t, uint16_t, TARGETINFORMATION*, uint32_t, void*, uint32_t) {
  return kNotSupported;
}
SDMGT_STATUS SDGetPositionalMap(int32_t, uint16_t, void*, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDSetMgmtAddress(int32_t, void*) { return kNotSupported; }
SDMGT_STATUS SDGetMgmtAddress(int32_t, void*, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDGetDriverParameters(int32_t, uint16_t, void*) { return kNotSupported; }
SDMGT_STATUS SDGetFirmWare(int32_t, uint16_t, uint32_t, void*) { return kNotSupported; }
SDMGT_STATUS SDGetFirmWareParameter(int32_t, uint16_t, uint32_t, void*) { return kNotSupported; }
SDMGT_STATUS SDGetFlash(int32_t, uint16_t, uint32_t, void*) { return kNotSupported; }
SDMGT_STATUS SDMapScsiTargetToVolumes(uint16_t, TARGETINFORMATION*, void*, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDEnableDebugTrace(int32_t*, const char*, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDGetFirmwareCode(int32_t, uint16_t, void*, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDMapVolumeToScsiTarget(void*, uint16_t*, TARGETINFORMATION*) { return kNotSupported; }
SDMGT_STATUS SDGetFirmwareParameters(int32_t, uint16_t, void*) { return kNotSupported; }
SDMGT_STATUS SDSendElsRnid(int32_t, void*, uint32_t, void*, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDSwapTargetDevice(int32_t, DEVICEINFOENTRY*, DEVICEINFOENTRY*) { return kNotSupported; }
SDMGT_STATUS SDGetOptionRomOffset(int32_t, uint16_t, void*, uint32_t, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDUpdateOptionRomOffset(int32_t, uint16_t, void*, uint32_t, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDSetLunUdevName(int32_t, uint16_t, uint16_t, uint16_t, char*) { return kNotSupported; }
SDMGT_STATUS SDDeleteLunUdevName(int32_t, uint16_t, uint16_t, uint16_t, char*) { return kNotSupported; }
// The name buffer is neither filled nor terminated, so a caller must test the status before
// reading it as a string.
SDMGT_STATUS SDGetLunUdevName(int32_t, uint16_t, uint16_t, uint16_t, char*) { return kNotSupported; }
SDMGT_STATUS SDGetOptionRom(int32_t, uint16_t, void*, uint32_t) { return kNotSupported; }
SDMGT_STATUS SDUpdateOptionRom(int32_t, uint16_t, void*, uint32_t) { return kNotSupported; }
SDMGT_STATUS zva_get_os_device_name_by_handle(int32_t, uint16_t, uint16_t, char*) { return kNotSupported; }
SDMGT_STATUS SDDiagIO(int32_t, void*, uint32_t, void*, uint32_t, uint32_t, uint32_t, uint32_t) {
  return kNotSupported;
}
SDMGT_STATUS SDEnableSmartSANFC(int32_t, uint16_t) { return kNotSupported; }
SDMGT_STATUS SDDisableSmartSANFC(int32_t, uint16_t) { return kNotSupported; }
SDMGT_STATUS SDGetSmartSANStatusFC(int32_t, uint16_t, void*) { return kNotSupported; }

// The result is a plain 1, not an SDMGT_ code, and no status is left in the response or in the
// last argument; the return value is the only sign of failure.
uint32_t zvapi_init_ext_ioctl_n(uint16_t, uint16_t, void*, uint32_t, void*, uint32_t, void*, void*) {
  return kIoctlFailed;
}
uint32_t zvapi_init_ext_ioctl_o(uint16_t, uint16_t, void*, uint32_t, void*, uint32_t, void*, void*) {
  return kIoctlFailed;
}
// The constant converts to a positive 1, so callers of these signed variants must test for
// non-zero, not for a negative value.
int32_t sdm_ioctl(int, int, void*, void*) { return kIoctlFailed; }
int32_t zvapi_get_api_inst_by_handle(int32_t, uint16_t*) { return kIoctlFailed; }
int32_t zvapi_get_driver_specifics(int32_t, void*, uint8_t*, uint32_t*) { return kIoctlFailed; }

// Returns 1 only when all eight bytes are zero and stops at the first that is not: 00 00 00 00 00
// 00 00 01 gives 0. The array parameter is really a pointer, so the caller must supply eight
// readable bytes.
std::uint32_t zvfcapi_is_wwn_zero(const std::uint8_t wwn[8]) {
  for (int i = 0; i < 8; ++i)
    if (wwn[i] != 0) return 0;
  return 1;
}

// Decodes the first level of a SCSI LUN from its first two bytes; the deeper levels are not looked
// at. The top two bits of byte 0 select the addressing method. plun must not be null.
std::uint32_t zvfcapi_get_lun_addr(const lun_8byte_t* plun) {
  const std::uint8_t b0 = plun->first[0];
  const std::uint8_t b1 = plun->first[1];
  switch (b0 >> 6) {
    case 0:  // peripheral
      // The low six bits of byte 0 are dropped, so 00 05 and 01 05 both give 5.
      return b1;
    case 1:  // flat space
      // A 14-bit number with its high six bits in byte 0: 41 02 gives 0x01 << 8 | 0x02 = 258, and
      // the largest is 0x3FFF.
      return static_cast<std::uint32_t>(b0 & 0x3F) << 8 | b1;
    case 2:  // logical unit
      // Only the low five bits of byte 1 are the LUN; the upper three are a bus number. 80 65
      // gives 5.
      return b1 & 0x1Fu;
    default:  // extended
      // Reached only for method 3. The marker cannot be mistaken for a decoded LUN, as the other
      // methods give at most 0x3FFF.
      return 0xFFFFFFFFu;
  }
}
