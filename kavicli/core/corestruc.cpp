#include "core/corestruc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/corelog.h"
#include "core/coreutil.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "zv/maker.h"

namespace {

// The chip code of every PCI device ID the core knows; the family questions
// below are answered from it where a family is exactly one code.
struct ChipCode {
  std::uint16_t device_id;
  int code;
};
constexpr ChipCode kChipCodes[] = {
    {0x2100, 0},  {0x2200, 1},  {0x2300, 2},  {0x2310, 3},  {0x2312, 4},  {0x2322, 5},  {0x6312, 6},
    {0x6322, 7},  {0x5422, 8},  {0x5432, 9},  {0x2422, 10}, {0x2432, 11}, {0x2532, 12}, {0x2533, 12},
    {0x8432, 13}, {0x8000, 14}, {0x8001, 15}, {0x8020, 16}, {0x8021, 17}, {0x8022, 18}, {0x8023, 19},
    {0x8030, 20}, {0x8031, 21}, {0x8831, 21}, {0x8032, 22}, {0x8033, 23}, {0x2031, 24}, {0x2831, 24},
    {0x2061, 25}, {0x2071, 25}, {0x2171, 25}, {0x2261, 25}, {0x2271, 25}, {0x2371, 25}, {0x8041, 26},
    {0x8044, 26}};
constexpr int kUnknownChip = 100;

constexpr int kCode5422 = 8;
constexpr int kCode5432 = 9;
constexpr int kCode2422 = 10;
constexpr int kCode2432 = 11;
constexpr int kCode25xx = 12;
constexpr int kCode8000 = 14;  // the converged codes run 14 (0x8000) to 23 (0x8033)
constexpr int kCode8021 = 17;
constexpr int kCode8033 = 23;
constexpr int kCode8031 = 21;
constexpr int kCode2031 = 24;
constexpr int kCode27xx = 25;
constexpr int kCode8044 = 26;

std::uint16_t device_id(const SDMDevice* device) { return device->DeviceChipProperty.DeviceID; }

template <std::size_t N>
bool one_of(const SDMDevice* device, const std::uint16_t (&ids)[N]) {
  if (device == nullptr) return false;
  for (std::uint16_t id : ids)
    if (device_id(device) == id) return true;
  return false;
}

// Whether the host's type text, as the host information gives it, holds
// any of the parts.
bool host_type_contains(std::initializer_list<const char*> parts) {
  HostInformation* info = CreateNewHostInformation();
  if (info == nullptr) return false;
  bool found = false;
  if (GetHostInformation(info) == 0)
    for (const char* part : parts) found = found || std::strstr(info->HostType, part) != nullptr;
  DeleteHostInformation(info);
  return found;
}

// The text a unit of the core writes is at most this long, terminator included.
constexpr std::size_t kReplaceMax = 512;

}  // namespace

extern "C" {

void* CoreMalloc(int size) {
  if (size == 0) {
    CoreLogMessage(2, "CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
    return nullptr;
  }
  if (size < 0) return nullptr;
  return std::malloc(static_cast<std::size_t>(size));
}

void* CoreZMalloc(int size) {
  if (size == 0) {
    CoreLogMessage(2, "CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
    return nullptr;
  }
  if (size < 0) return nullptr;
  return std::calloc(1, static_cast<std::size_t>(size));
}

void CoreFree(void* block) {
  if (block == nullptr) {
    CoreLogMessage(2, "CoreFree: Attempted to free NULL pointer...");
    return;
  }
  std::free(block);
}

// ---- chip identification

int CoreGetKXCType(const SDMDevice* device) {
  if (device == nullptr) return 0;
  for (const ChipCode& c : kChipCodes)
    if (c.device_id == device_id(device)) return c.code;
  return kUnknownChip;
}

int CoreGetKXC4GbType(const SDMDevice* device) {
  int code = CoreGetKXCType(device);
  if (code == kCode2422 || code == kCode2432) return 1;
  if (code == kCode5422 || code == kCode5432) return 2;
  return 0;
}

int CoreGetKXC8GbType(const SDMDevice* device) { return CoreGetKXCType(device) == kCode25xx ? 1 : 0; }

int CoreGetKXC16GbType(const SDMDevice* device) { return CoreGetKXCType(device) == kCode2031 ? 1 : 0; }

int CoreGetKXC32GbType(const SDMDevice* device) {
  static constexpr std::uint16_t kIds[] = {0x2071, 0x2261};
  return one_of(device, kIds) ? 1 : 0;
}

int CoreGetKXC80xxType(const SDMDevice* device) {
  int code = CoreGetKXCType(device);
  return code >= kCode8000 && code <= kCode8033 ? code - kCode8000 + 1 : 0;
}

int CoreGetCNAType(const SDMDevice* device) {
  static constexpr std::uint16_t kIds[] = {0x8432, 0x8001, 0x8021, 0x8031, 0x8831, 0x8044};
  if (one_of(device, kIds)) return 1;
  // One OEM's converged adapter carries the 4 Gb chip.
  return device != nullptr && device_id(device) == 0x2432 && device->DeviceChipProperty.SubVendorID == 0x1137 ? 1 : 0;
}

int CoreGetKXC16GbTallisType(SDMDevice* device) {
  if (device == nullptr || device_id(device) != 0x2031) return 0;
  const auto handle = static_cast<std::int32_t>(device->DeviceHandle);
  std::uint32_t ssdid = SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1);
  if (ssdid != 0x240) return 0;
  std::uint32_t ssvid = SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1);
  return ssvid == zv::kMakerPciVendorId ? 1 : 0;
}

int CoreIsK7X(const SDMDevice* device) { return CoreGetKXCType(device) == kCode8021 ? 1 : 0; }

int CoreIsBirch(const SDMDevice* device) {
  int code = CoreGetKXCType(device);
  return code == kCode8031 || code == kCode2031 ? 1 : 0;
}

int CoreIsCedar(const SDMDevice* device) { return CoreGetKXCType(device) == kCode8044 ? 1 : 0; }

int CoreIsCedra(const SDMDevice* device) { return CoreIsCedar(device); }

// Every 32 Gb family chip is a Dorrit, the Morrow chips included.
int CoreIsDorrit(const SDMDevice* device) { return CoreGetKXCType(device) == kCode27xx ? 1 : 0; }

int CoreIsMorrow(const SDMDevice* device) {
  static constexpr std::uint16_t kIds[] = {0x2261, 0x2061};
  return one_of(device, kIds) ? 1 : 0;
}

// ---- LUN size

std::uint32_t CoreCalcLunSize(std::uint64_t blocks, std::uint32_t bytesPerBlock) {
  if (bytesPerBlock == 0) return 0;
  if (bytesPerBlock <= 0xFFFF) return static_cast<std::uint32_t>(blocks / (0x100000u / bytesPerBlock));
  // The whole MiB of blocks x bytes: a block of 64 KiB up to 1 MiB holds part
  // of a MiB, which whole-MiB block sizes alone would count as nothing. The
  // product is taken in parts so that no part overflows before the low 32
  // bits are kept.
  const std::uint64_t whole = bytesPerBlock >> 20;
  const std::uint64_t part = bytesPerBlock & 0xFFFFFu;
  return static_cast<std::uint32_t>(blocks * whole + (blocks >> 20) * part + (((blocks & 0xFFFFFu) * part) >> 20));
}

// ---- host identification

int CoreIsHostSystemType(const char* text) {
  if (text == nullptr) return 0;
  return host_type_contains({text}) ? 1 : 0;
}

int CoreIsHostSystemEFISupportedType(void) { return host_type_contains({"IA64", "ia64", "Mac OS X i386"}) ? 1 : 0; }

int CoreIsOnlineFlashUpdateSupportedSDMAPI(void) {
  HostInformation host{};
  OSSGetHostInformation(&host);
  char version[128] = {0};
  std::uint32_t status = SDGetVersion(version, sizeof version);
  version[sizeof version - 1] = '\0';
  if (version[0] == '\0') {
    CoreLogMessage(100, "CoreIsOnlineFlashUpdateSupportedSDMAPI: SDGetVersion failed status = %lx\n",
                   static_cast<unsigned long>(status));
    return 0;
  }
  // "v1.03 build11": the first word, split at its first point.
  char* word = version + std::strspn(version, " ");
  word[std::strcspn(word, " ")] = '\0';
  char* point = std::strchr(word, '.');
  const char* minor = "";
  if (point != nullptr) {
    *point = '\0';
    minor = point + 1;
  }
  unsigned versionMajor = 0;
  unsigned versionMinor = 0;
  if (*word != '\0') {
    const char* major = word + 1;  // past the letter v
    CoreLogMessage(100, "CoreIsOnlineFlashUpdateSupportedSDMAPI: after remove letter v :versionMajor %s\n", major);
    versionMajor = static_cast<unsigned>(std::atoi(major));
  }
  if (*minor != '\0') {
    CoreLogMessage(100, "CoreIsOnlineFlashUpdateSupportedSDMAPI: versionMinor %s\n", minor);
    versionMinor = static_cast<unsigned>(std::atoi(minor));
  }
  CoreLogMessage(100, "CoreIsOnlineFlashUpdateSupportedSDMAPI: versionMajor = %d , versionMinor = %d\n",
                 static_cast<int>(versionMajor), static_cast<int>(versionMinor));
  // The hypervisor's own library numbers its versions from 1.
  const bool vmkernel = std::strstr(host.HostType, "VMkernel") != nullptr;
  const unsigned base = vmkernel ? 1 : 6;
  const unsigned base_minor = vmkernel ? 2 : 3;
  if (versionMajor > base || (versionMajor == base && versionMinor > base_minor)) {
    CoreLogMessage(100, "SecuredFlashUpdateEndProcess: SDOnlineActivateFlashUpdate SDMAPI supported!\n");
    return 1;
  }
  CoreLogMessage(100,
                 "SecuredFlashUpdateEndProcess: SDOnlineActivateFlashUpdate SDMAPI not supported! versionMajor = %d "
                 "versionMinor = %d  versionBuild = %d \n",
                 static_cast<int>(versionMajor), static_cast<int>(versionMinor), 0);
  return 0;
}

// ---- text replacement

int CoreReplaceString(const char* source, const char* search, const char* replacement, char* destination) {
  if (source == nullptr || search == nullptr || replacement == nullptr || destination == nullptr) return -1;
  const std::size_t source_len = strnlen(source, kReplaceMax + 1);
  if (source_len == 0 || source_len > kReplaceMax || strnlen(destination, kReplaceMax) >= kReplaceMax) {
    CoreLogMessage(100, "ReplaceString: search for string to strWanted %s\n", search);
    CoreLogMessage(100, "ReplaceString: strWanted with string %s\n", replacement);
    return -1;
  }
  const std::size_t search_len = std::strlen(search);
  const std::size_t replacement_len = std::strlen(replacement);
  const long growth = static_cast<long>(replacement_len) - static_cast<long>(search_len);
  // The whole result with its terminator must fit: checked before every
  // occurrence is copied and once more for the result as a whole.
  auto fits = [&](long occurrences) {
    return growth * occurrences + static_cast<long>(source_len) + 1 <= static_cast<long>(kReplaceMax);
  };
  char result[kReplaceMax] = {0};
  std::size_t out = 0;
  long occurrences = 0;
  const char* rest = source;
  // An empty search text has nothing to replace.
  for (const char* hit; search_len > 0 && (hit = std::strstr(rest, search)) != nullptr; rest = hit + search_len) {
    if (!fits(++occurrences)) return -1;
    std::size_t before = static_cast<std::size_t>(hit - rest);
    std::memcpy(result + out, rest, before);
    out += before;
    std::memcpy(result + out, replacement, replacement_len);
    out += replacement_len;
  }
  if (!fits(occurrences)) return -1;
  std::memcpy(result + out, rest, std::strlen(rest));
  CoreLogMessage(100, "ReplaceString: newStr = %s\n", result);
  std::memcpy(destination, result, std::strlen(result) + 1);
  return 0;
}

}  // extern "C"
