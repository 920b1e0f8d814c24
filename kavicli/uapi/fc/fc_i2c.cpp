// The Fibre Channel layer's I2C VPD, EDC chip, FEC and BB-credit recovery
// operations. The port is the engine's device with the copy's names; the
// texts and buffers handed to the host come from the core allocator, so the
// host releases them with ZUAPI_FreeMem whatever the result.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "core/utils.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/fecbbcr.h"
#include "uapi/fc/fc_layer.h"

// Reads a port's VPD texts and EDC chip data over I2C, and reads or writes its FEC and BB-credit
// recovery settings. The device operations find the engine's device through GetSDMDevice, turn
// away ports that cannot serve the request, then make one or more driver reads or an engine call.
// The I2C operations hand their buffer to the host before the first read, so a failing return can
// still leave the host a buffer to release. The FEC operations and the BB-credit read instead fill
// a temporary record that names the port, pass it to the engine and free it before returning.
// Nothing is kept between calls.
#define FCI2C_DEBUG(...) LogDebug("FCI2C", __LINE__, __VA_ARGS__)
#define FCI2C_ERROR(...) LogError("FCI2C", __LINE__, __VA_ARGS__)

namespace {

// Two sets of codes reach the host for the same conditions. A virtual port is 29 from the VPD, FEC
// and BB-credit operations but 286 from the EDC ones, and a port that is not found is 8 only in
// the EDC ones. Keep them apart: a caller may tell the cases by number.
constexpr int kI2cNullArgument = 2;
constexpr int kI2cEngineNoDevice = 8;
constexpr int kI2cVirtualPort = 29;
constexpr int kI2cEngineVirtualPort = 286;
constexpr int kI2cNoMemory = 40;
constexpr int kI2cNoEdcChip = 434;
constexpr int kI2cEdcErrorCount = 435;
constexpr int kI2cEdcVersionRead = 439;
constexpr int kI2cEdcStatusRead = 440;

constexpr std::uint16_t kI2cVpdDevice = 0xA0;
constexpr std::uint16_t kI2cUuidAt = 0x9F;
constexpr std::uint32_t kI2cUuidBytes = 16;
// Size reported for the UUID text. Sixteen bytes become 32 digits and a terminator, so 33 of the
// 128 bytes are used.
constexpr std::uint32_t kI2cUuidText = 128;
constexpr std::uint16_t kI2cMbiAt = 0x406;
constexpr std::uint32_t kI2cMbiBytes = 36;
constexpr std::uint32_t kI2cEdcText = 64;
// Size reported for the status buffer. The read asks for three bytes, so the host should not take
// the reported size as the amount of data read.
constexpr std::uint32_t kI2cEdcStatusBytes = 68;
constexpr int kI2cChip16Gb = 24;
constexpr int kI2cChip32Gb = 25;

// A null device counts as not virtual, so an unknown port passes this test and must be answered by
// a later one.
bool i2c_is_virtual(const SDMDevice* d) { return d != nullptr && isVirtualPortHBA(d) != 0; }

// The I2C option of the two families that carry the VPD device; 0 for any
// other port (also none).
std::uint16_t i2c_vpd_option(SDMDevice* d) {
  if (d == nullptr) return 0;
  // The order decides for a port that both tests accept: it gets 0x2000. The value goes unchanged
  // to SDReadSFPData as its option argument.
  if (isKestineHBA(d) != 0) return 0x2000;
  if (CoreGetKXC16GbTallisType(d) != 0) return 0x1000;
  return 0;
}

// The engine keeps the port's hardware port number in the low byte.
std::uint8_t i2c_port_number(std::uint32_t flashSequence) { return static_cast<std::uint8_t>(flashSequence & 0xFF); }

// Finds the byte that belongs to one port, as a pointer so that the same lookup serves the read
// and the write. Port 3 gives FECPort3; 0 or anything above 4 gives null, which callers must test
// before using it.
std::uint8_t* i2c_fec_slot(AdapterFECInfo& info, std::uint8_t port) {
  switch (port) {
    case 1: return &info.FECPort1;
    case 2: return &info.FECPort2;
    case 3: return &info.FECPort3;
    case 4: return &info.FECPort4;
    default: return nullptr;
  }
}

// Copies no more than the smaller of the two sizes and adds no terminator. A 16-byte source into
// an 8-byte array copies 8 bytes; a shorter source leaves the tail of the array as it was.
template <std::size_t N>
void i2c_copy_text(char (&to)[N], const void* from, std::size_t fromSize) {
  std::memcpy(to, from, fromSize < N ? fromSize : N);
}

// Gives the chip type for the two types that the FEC operations accept and 0 for the rest. A null
// device also gives 0, so one comparison in the caller covers both an unknown port and an
// unsuitable chip.
int i2c_fec_chip(SDMDevice* d) {
  const int chip = d != nullptr ? CoreGetKXCType(d) : 0;
  return chip == kI2cChip16Gb || chip == kI2cChip32Gb ? chip : 0;
}

}  // namespace

extern "C" {

// Two hexadecimal digits per byte into out[*position + i]; 1 when all n
// convert and the position stays within the limit.
int fillHexValue(int n, const char* text, std::uint8_t* out, int* position, int limit) {
  int converted = 0;
  for (int i = 0; i < n; ++i) {
    // Each conversion takes at most two digits and stores one byte. The position moves on even
    // when a pair does not convert, so later bytes keep their places. The caller provides room for
    // n bytes from *position on; the limit only affects the result.
    if (std::sscanf(text + 2 * i, "%02hhX", &out[*position]) == 1) ++converted;
    ++*position;
  }
  // With n = 16, a start at 0 and a limit of 16, the position ends at 16 and passes. A start at 1
  // would end at 17 and give 0, even with all pairs converted.
  return converted == n && *position <= limit ? 1 : 0;
}

// Reads the raw UUID bytes, writes them as upper-case hexadecimal text and converts that text back
// with fillHexValue as a check. A failed read returns the driver's own status, not one of the
// codes above.
int FC_GetUUIDFromI2CVPD(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size) {
  ProfilerBracket profile("FC_GetUUIDFromI2CVPD");
  if (device == nullptr || text == nullptr || size == nullptr) return kI2cNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  // Tested before the option, so that a virtual port gets its own code instead of the
  // not-applicable one.
  if (i2c_is_virtual(d)) return kI2cVirtualPort;
  const std::uint16_t option = i2c_vpd_option(d);
  if (option == 0) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  auto* out = static_cast<char*>(CoreZMalloc(kI2cUuidText));
  if (out == nullptr) return kI2cNoMemory;
  *text = out;
  *size = kI2cUuidText;
  // The raw bytes need their own array because the host's buffer receives the text, which is twice
  // as long.
  std::uint8_t bytes[kI2cUuidBytes] = {};
  std::uint16_t exitValue = 0;
  const SDMGT_STATUS st = SDReadSFPData(static_cast<int>(device->DeviceHandle), 0, kI2cVpdDevice, bytes, kI2cUuidBytes,
                                        kI2cUuidAt, option, &exitValue);
  if (st != SDMGT_NONE) {
    FCI2C_ERROR("FC_GetUUIDFromI2CVPD(): SDReadSFPData: Failed to get VPD buffer, status=%d", static_cast<int>(st));
    return static_cast<int>(st);
  }
  // Each call writes two digits and a terminator, and the next call overwrites that terminator.
  // For i = 1 the digits go to out[2] and out[3]; the last terminator lands in out[32].
  for (std::uint32_t i = 0; i < kI2cUuidBytes; ++i) std::snprintf(out + 2 * i, 3, "%02X", bytes[i]);
  FCI2C_DEBUG("FC_GetUUIDFromI2CVPD(): UUID = %s", out);
  std::uint8_t back[kI2cUuidBytes] = {};
  int position = 0;
  // The outcome of the cross check is only logged. A mismatch leaves out the debug line and the
  // host still gets the text and 0.
  if (fillHexValue(kI2cUuidBytes, out, back, &position, kI2cUuidBytes) != 0 && std::memcmp(back, bytes, kI2cUuidBytes) == 0)
    FCI2C_DEBUG("FC_GetUUIDFromI2CVPD(): UUID Cross check successful");
  return 0;
}

// Follows the same checks as the UUID read, but the bytes go straight into the host's buffer as
// text, with no conversion. The reported size is the 36 bytes asked for and does not count the
// extra terminator byte.
int FC_GetMBIVersionString(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size) {
  ProfilerBracket profile("FC_GetMBIVersionString");
  if (device == nullptr || text == nullptr || size == nullptr) return kI2cNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (i2c_is_virtual(d)) return kI2cVirtualPort;
  const std::uint16_t option = i2c_vpd_option(d);
  if (option == 0) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  // One byte more than the read, so the host always gets a terminated text.
  auto* out = static_cast<char*>(CoreZMalloc(kI2cMbiBytes + 1));
  if (out == nullptr) return kI2cNoMemory;
  *text = out;
  *size = kI2cMbiBytes;
  std::uint16_t exitValue = 0;
  const SDMGT_STATUS st = SDReadSFPData(static_cast<int>(device->DeviceHandle), 0, kI2cVpdDevice,
                                        reinterpret_cast<std::uint8_t*>(out), kI2cMbiBytes, kI2cMbiAt, option, &exitValue);
  if (st != SDMGT_NONE) {
    FCI2C_ERROR("FC_GetMBIVersion(): SDReadSFPData: Failed to get MBI Version, status=%d", static_cast<int>(st));
    return static_cast<int>(st);
  }
  FCI2C_DEBUG("FC_GetMBIVersion(): SDReadSFPData: Successfully got MBI Version =%s!", out);
  return 0;
}

// Reads two version pairs, the one at offset 1 into textA and the one at 0x37 into textB. Both
// buffers are allocated and handed over before the device is looked up, so the host holds them
// even when the port is unknown or has no EDC chip.
int FC_GetEDCChipsetVersion(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress, char** textA, std::uint32_t* sizeA,
                            char** textB, std::uint32_t* sizeB) {
  ProfilerBracket profile("FC_GetEDCChipsetVersion");
  if (textA == nullptr || sizeA == nullptr || textB == nullptr || sizeB == nullptr) return kI2cNullArgument;
  auto* a = static_cast<char*>(CoreZMalloc(kI2cEdcText));
  auto* b = static_cast<char*>(CoreZMalloc(kI2cEdcText));
  // Both buffers or none: when either is missing the other is given back, and the host's pointers
  // are not touched.
  if (a == nullptr || b == nullptr) {
    CoreFree(a);
    CoreFree(b);
    return kI2cNoMemory;
  }
  *textA = a;
  *sizeA = kI2cEdcText;
  *textB = b;
  *sizeB = kI2cEdcText;
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr) return kI2cEngineNoDevice;
  // The chip test comes before the virtual-port test, so a virtual port that fails both is
  // answered with 434, not 286.
  if (isVitesseEDCUpdateSupported(d) == 0) return kI2cNoEdcChip;
  if (i2c_is_virtual(d)) return kI2cEngineVirtualPort;
  const int instance = static_cast<int>(d->DeviceNumber);
  // Reads two bytes and formats them before looking at the status, so the target holds a text even
  // after a failed read. Bytes 0x01 and 0x2C give 01.2c.
  auto read = [&](std::uint16_t at, char* into) {
    std::uint8_t v[2] = {};
    std::uint16_t exitValue = 0;
    const SDMGT_STATUS st =
        SDReadSFPData(static_cast<int>(d->DeviceHandle), 0, i2cAddress, v, sizeof v, at, 0xC000, &exitValue);
    std::snprintf(into, kI2cEdcText, "%02x.%02x", v[0], v[1]);
    if (st != SDMGT_NONE)
      FCI2C_ERROR("HBA instance %d: Failed to read Vitesse edc firmware version: error 0x%x", instance,
                  static_cast<unsigned>(st));
    return st == SDMGT_NONE;
  };
  // The second text is read first. If that read fails, the other one is not attempted and textA
  // keeps its buffer as allocated.
  if (!read(0x37, b) || !read(1, a)) return kI2cEdcVersionRead;
  FCI2C_DEBUG("HBA instance %d:Read edc firmware version completed successfully.", instance);
  return 0;
}

// Reads three status bytes into the host's buffer and judges the port by the first one, taken as
// an error count.
int FC_GetAdapterEDCChipsetStatus(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress, std::uint8_t** buffer,
                                  std::uint32_t* size) {
  ProfilerBracket profile("FC_GetAdapterEDCChipsetStatus");
  if (buffer == nullptr || size == nullptr) return kI2cNullArgument;
  auto* out = static_cast<std::uint8_t*>(CoreZMalloc(kI2cEdcStatusBytes));
  if (out == nullptr) return kI2cNoMemory;
  *buffer = out;
  *size = kI2cEdcStatusBytes;
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr) return kI2cEngineNoDevice;
  if (isVitesseEDCUpdateSupported(d) == 0) return kI2cNoEdcChip;
  if (i2c_is_virtual(d)) return kI2cEngineVirtualPort;
  const int instance = static_cast<int>(d->DeviceNumber);
  SDMGT_STATUS st = SDMGT_NONE;
  // A non-zero error count may be a transient: look once more a moment later.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt != 0) OSSMSleep(100);
    std::uint16_t exitValue = 0;
    st = SDReadSFPData(static_cast<int>(d->DeviceHandle), 0, i2cAddress, out, 3, 0, 0x8000, &exitValue);
    // Stops on a failed read, which is not repeated, or on a zero count. A count of 3 followed by
    // 0 ends as success, while 3 followed by 3 ends as 435. The second read lands in the same
    // buffer, so the host sees the latest bytes.
    if (st != SDMGT_NONE || out[0] == 0) break;
  }
  if (st != SDMGT_NONE) {
    FCI2C_ERROR("HBA instance %d: Failed to read Vitesse edc firmware status: error 0x%x", instance,
                static_cast<unsigned>(st));
    return kI2cEdcStatusRead;
  }
  if (out[0] != 0) {
    FCI2C_ERROR("Status error count is nonzero  %x (%x %x)!", out[0], out[1], out[2]);
    return kI2cEdcErrorCount;
  }
  return 0;
}

// Names the port in a record, lets the engine fill in the FEC bytes and picks the one for this
// port. A port number outside 1 to 4 leaves *option as the caller set it, with result 0.
int FC_GetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t* option) {
  ProfilerBracket profile("FC_GetFECSupportInfo");
  if (device == nullptr || option == nullptr) return kI2cNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (i2c_is_virtual(d)) return kI2cVirtualPort;
  if (i2c_fec_chip(d) == 0) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  auto* info = static_cast<AdapterFECInfo*>(CoreZMalloc(sizeof(AdapterFECInfo)));
  if (info == nullptr) return kI2cNoMemory;
  info->Instance = device->DeviceNumber;
  info->ChipType = device->DeviceChipProperty.ChipType;
  std::memcpy(info->WWPN, device->DevicePortProperty.WWN, sizeof info->WWPN);
  i2c_copy_text(info->Model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  // Zero marks a read here; FC_SetFECSupportInfo puts 1 in the same field for a write.
  info->CmdType = 0;
  info->PortNumber = i2c_port_number(device->DeviceFlashSequenceNumber);
  int result = 0;
  // The engine's code goes to the log and the host gets -1. The result is held in a variable so
  // that the record is freed on both paths.
  if (const int rc = GetAdapterFECSupportInfo(d, info); rc != 0) {
    FCI2C_ERROR("GetAdapterFECSupportInfo(): Failed, status=%d", rc);
    result = -1;
  } else if (const std::uint8_t* slot = i2c_fec_slot(*info, info->PortNumber); slot != nullptr) {
    *option = *slot;
  }
  CoreFree(info);
  return result;
}

// Builds the same kind of record as the read, with the command type for a write. Any non-zero
// option is stored as 2, so an option of 1 and one of 7 ask for the same setting.
int FC_SetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t option) {
  ProfilerBracket profile("FC_SetFECSupportInfo");
  if (device == nullptr) return kI2cNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (i2c_is_virtual(d)) return kI2cVirtualPort;
  if (i2c_fec_chip(d) == 0) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  auto* info = static_cast<AdapterFECInfo*>(CoreZMalloc(sizeof(AdapterFECInfo)));
  if (info == nullptr) return kI2cNoMemory;
  info->Instance = d->DeviceNumber;
  info->ChipType = d->DeviceChipProperty.ChipType;
  std::memcpy(info->WWPN, device->DevicePortProperty.WWN, sizeof info->WWPN);
  i2c_copy_text(info->Model, d->DeviceNodeProperty.Model, sizeof d->DeviceNodeProperty.Model);
  info->CmdType = 1;
  info->PortNumber = i2c_port_number(d->DeviceFlashSequenceNumber);
  // Port number 0 would make the write reach every port of the adapter with
  // option bytes of 0, switching FEC off on all of them: not this port's.
  std::uint8_t* slot = i2c_fec_slot(*info, info->PortNumber);
  if (slot == nullptr) {
    FCI2C_ERROR("FC_SetFECSupportInfo(): port number %u names no single port", static_cast<unsigned>(info->PortNumber));
    CoreFree(info);
    return ZUAPI_FUNCTION_NOT_APPLICABLE;
  }
  *slot = option != 0 ? 2 : 0;
  int result = 0;
  if (const int rc = ConfigureAdapterFECSupport(d, info); rc != 0) {
    FCI2C_ERROR("ConfigureAdapterFECSupport(): Failed, status=%d", rc);
    result = -1;
  }
  CoreFree(info);
  return result;
}

// Accepts one chip type, where the FEC operations accept two. Both outputs are written only after
// a successful engine read.
int FC_GetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t* option, std::uint8_t* configured) {
  ProfilerBracket profile("FC_GetBBCSupportInfo");
  if (device == nullptr || option == nullptr || configured == nullptr) return kI2cNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (i2c_is_virtual(d)) return kI2cVirtualPort;
  if (d == nullptr || CoreGetKXCType(d) != kI2cChip32Gb) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  auto* info = static_cast<AdapterBBCreditsInfo*>(CoreZMalloc(sizeof(AdapterBBCreditsInfo)));
  if (info == nullptr) return kI2cNoMemory;
  info->Instance = device->DeviceNumber;
  info->ChipType = device->DeviceChipProperty.ChipType;
  std::memcpy(info->WWPN, device->DevicePortProperty.WWN, sizeof info->WWPN);
  i2c_copy_text(info->SerialNumber, device->DeviceNodeProperty.SerialNumber,
            sizeof device->DeviceNodeProperty.SerialNumber);
  i2c_copy_text(info->Model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  info->PortNumber = i2c_port_number(device->DeviceFlashSequenceNumber);
  info->CmdType = 0;
  int result = 0;
  if (const int rc = GetAdapterBBCRInfo(d, info, 0); rc != 0) {
    FCI2C_ERROR("GetAdapterBBCRInfo(): Failed, status=%d", rc);
    result = -1;
  } else if (info->PortNumber >= 1 && info->PortNumber <= 4) {
    // Port numbers start at 1 and the array at 0, so port 3 is Port[2]. The range test above keeps
    // a port number of 0 from giving index -1.
    const BBCRPortBlock& block = info->Port[info->PortNumber - 1];
    *option = block.Enable;
    *configured = block.ConfiguredBBSCN;
  }
  CoreFree(info);
  return result;
}

// Needs no record, because the engine call takes the device and both values directly. An engine
// failure is logged with its code and returned as -1.
int FC_SetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t option, std::uint8_t configured) {
  ProfilerBracket profile("FC_SetBBCSupportInfo");
  if (device == nullptr) return kI2cNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (i2c_is_virtual(d)) return kI2cVirtualPort;
  if (d == nullptr || CoreGetKXCType(d) != kI2cChip32Gb) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  if (const int rc = ConfigureAdapterBBCRSCN(d, option, configured, 0); rc != 0) {
    FCI2C_ERROR("ConfigureAdapterBBCRSCN(): Failed, status=%d", rc);
    return -1;
  }
  return 0;
}

}  // extern "C"
