// NPAR and embedded-switch settings through the NPAR block's interface.
#include "uapi/nic/npar_config.h"

#include <climits>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "uapi/nic/nic_inventory.h"

// Carries each setting or region call to the CNA library under the interface name in the adapter's
// NPAR block. Apart from NparK7XReadActiveNparRegion_V2, the functions hand a lambda to
// through_npar, which opens the port, runs the lambda, logs and maps the status, and closes the
// port. The V2 read does these steps itself around two library calls, the first for the size and
// the second for the data. Both read functions also keep kNparActiveRegion in the adapter's
// ValidFlags; the writing functions leave it alone.
#define NIC_DEBUG(...) LogDebug("NPARConfig", __LINE__, __VA_ARGS__)
#define NIC_ERROR(...) LogError("NPARConfig", __LINE__, __VA_ARGS__)

namespace nic {
namespace {

// The block's interface, terminated even when the name fills its field.
struct NparIfName {
  // One byte longer than the field and zeroed, which supplies the terminator.
  char text[sizeof(ZUAPI_NPARInfo::IfName) + 1] = {};
  explicit NparIfName(const ZUAPI_AdapterEntry* a) {
    std::memcpy(text, a->NparInfo.IfName, strnlen(a->NparInfo.IfName, sizeof a->NparInfo.IfName));
  }
};

// Verify that the interface answers, make the call, map any refusal to 5.
template <typename Call>
int through_npar(ZUAPI_AdapterEntry* adapter, const char* succeeded, const char* failed, Call call) {
  // Checked here for all callers, before the name is read and before a lambda can touch the
  // adapter.
  if (adapter == nullptr) return kNicMissingArgument;
  const NparIfName name(adapter);
  CNA_HANDLE port = 0;
  // The handle serves only to show that the interface answers; the call itself goes by name while
  // the port is open.
  if (cnaOpenPortByIfName(name.text, &port) != CNA_STATUS_OK) {
    NIC_ERROR("cnaOpenPortByIfName call failed");
    return kNicNoInterface;
  }
  const CNA_STATUS s = call(name.text);
  int result = 0;
  if (s != CNA_STATUS_OK) {
    // The failed text is used as the format, so it must hold exactly one conversion, for the
    // status.
    NIC_ERROR(failed, s);
    result = kNicNparFailed;
  } else if (succeeded != nullptr) {
    NIC_DEBUG("%s", succeeded);
  }
  // Reached on success and refusal alike; a return added between the open and this line would leak
  // the port.
  cnaClosePort(port);
  return result;
}

}  // namespace

int NparSetNparConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_CFG_T* config) {
  if (config == nullptr) return kNicMissingArgument;
  // The library is given this copy, not the caller's record. Capturing it by reference holds
  // because through_npar runs the lambda before it returns.
  const CNA_NPAR_CFG_T copy = *config;
  return through_npar(adapter, "cnaNparSetNparConfig() call succeeded",
                      "cnaNparSetNparConfig() failed with error code = %u",
                      [&](const char* n) { return cnaNparSetNparConfig(n, &copy); });
}

// The arguments go to the library as given, without a copy, so the memory behind data must stay
// valid until the call returns.
int NparSetNparConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func, std::uint32_t size_buff,
                         const CNA_NPAR_CFG_V2* data) {
  return through_npar(adapter, "cnaNparSetNparConfig_V2() call succeeded",
                      "cnaNparSetNparConfig() failed with error code = %u",
                      [&](const char* n) { return cnaNparSetNparConfig_V2(n, max_pci_func, size_buff, data); });
}

int NparSetESwitchConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_ESW_CFG_T* config) {
  if (config == nullptr) return kNicMissingArgument;
  const CNA_NPAR_ESW_CFG_T copy = *config;
  return through_npar(adapter, "cnaNparSetESwitchConfig() call succeeded",
                      "cnaNparSetESwitchConfig() failed with error code = %u",
                      [&](const char* n) { return cnaNparSetESwitchConfig(n, &copy); });
}

int NparSetESwitchConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func, std::uint32_t size_buff,
                            const CNA_NPAR_ESW_CFG_T_V2* data) {
  return through_npar(adapter, "cnaNparSetESwitchConfig_V2() call succeeded",
                      "cnaNparSetESwitchConfig_V2() failed with error code = %u",
                      [&](const char* n) { return cnaNparSetESwitchConfig_V2(n, max_pci_func, size_buff, data); });
}

int NparSetPortMirrorConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_PM_T* config) {
  if (config == nullptr) return kNicMissingArgument;
  const CNA_NPAR_PM_T copy = *config;
  return through_npar(adapter, "cnaNparSetPortMirrorConfig() call succeeded",
                      "cnaNparSetPortMirrorConfig() failed with error code = %u",
                      [&](const char* n) { return cnaNparSetPortMirrorConfig(n, &copy); });
}

// The region must have room for CNA_NPAR_REGION_SIZE bytes, since that is the size the library is
// told. If the port does not open, the lambda does not run and the flag keeps its earlier value.
int NparK7XReadActiveNparRegion(ZUAPI_AdapterEntry* adapter, std::uint8_t* region) {
  if (region == nullptr) return kNicMissingArgument;
  return through_npar(adapter, nullptr, "cnaNparK7XReadActiveNparRegion() failed with error code = %u",
                      [&](const char* n) {
                        const CNA_STATUS s = cnaNparK7XReadActiveNparRegion(n, CNA_NPAR_REGION_SIZE, region);
                        if (s == CNA_STATUS_OK)
                          adapter->NparInfo.ValidFlags |= kNparActiveRegion;
                        else
                          adapter->NparInfo.ValidFlags &= ~kNparActiveRegion;
                        return s;
                      });
}

int NparK7XWriteActiveNparRegion(ZUAPI_AdapterEntry* adapter, const std::uint8_t* region) {
  if (region == nullptr) return kNicMissingArgument;
  return through_npar(adapter, nullptr, "cnaNparK7XWriteActiveNparRegion() failed with error code = %u",
                      [&](const char* n) { return cnaNparK7XWriteActiveNparRegion(n, CNA_NPAR_REGION_SIZE, region); });
}

// Takes the record in the form NparK7XReadActiveNparRegion_V2 fills it, with Count, Size and Data
// passed on unchanged. The data stays the caller's.
int NparK7XWriteActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, const ZUAPI_NPARBuffer* region) {
  if (region == nullptr) return kNicMissingArgument;
  return through_npar(adapter, nullptr, "cnaNparK7XWriteActiveNparRegion_V2() failed with error code = %u",
                      [&](const char* n) {
                        return cnaNparK7XWriteActiveNparRegion_V2(
                            n, region->Count, region->Size, static_cast<const CNA_NPAR_ROM_SETTINGS_T*>(region->Data));
                      });
}

int NparK7XReadActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, ZUAPI_NPARBuffer* region) {
  if (adapter == nullptr || region == nullptr) return kNicMissingArgument;
  // Data must be null or a block CoreFree can take, so a new record has to be zeroed before its
  // first use. Emptying it before the port is opened means that a later failure leaves no stale
  // pointer.
  if (region->Data != nullptr) CoreFree(region->Data);
  *region = ZUAPI_NPARBuffer{};
  const NparIfName name(adapter);
  CNA_HANDLE port = 0;
  if (cnaOpenPortByIfName(name.text, &port) != CNA_STATUS_OK) {
    NIC_ERROR("cnaOpenPortByIfName call failed");
    return kNicNoInterface;
  }
  int result = 0;
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  // Called without a buffer to learn the count and size. A "too small" status is the expected
  // answer here and counts as success.
  CNA_STATUS s = cnaNparK7XReadActiveNparRegion_V2(name.text, &count, &size, nullptr);
  if (s != CNA_STATUS_OK && s != CNA_STATUS_BUFFER_TOO_SMALL) {
    NIC_ERROR("1.cnaNparK7XReadActiveNparRegion_V2 call failed with error code = %d\n", static_cast<int>(s));
    result = kNicNparFailed;
  } else {
    void* data = size != 0 && size <= static_cast<std::uint32_t>(INT_MAX) ? CoreZMalloc(static_cast<int>(size)) : nullptr;
    // The second call gets its own copies, so that size still tells how much was allocated when
    // the answer is clamped.
    std::uint32_t count2 = count;
    std::uint32_t size2 = size;
    // With no buffer, because the size was 0, too large for an int or not to be had, a made-up
    // status sends control down the failure branch without a second call.
    s = data == nullptr ? static_cast<CNA_STATUS>(-1)
                        : cnaNparK7XReadActiveNparRegion_V2(name.text, &count2, &size2,
                                                            static_cast<CNA_NPAR_ROM_SETTINGS_T*>(data));
    if (s == CNA_STATUS_OK) {
      // Never describe more than was allocated.
      if (size2 > size) size2 = size;
      // Count is held to the whole entries that fit: if an entry took 300 bytes and size2 were
      // 1000, room would be 3 and a reported count of 5 would become 3.
      const auto room = static_cast<std::uint32_t>(size2 / sizeof(CNA_NPAR_ROM_SETTINGS_T));
      region->Count = count2 < room ? count2 : room;
      region->Size = size2;
      // From here the record owns the block, and the next read into it releases it.
      region->Data = data;
      adapter->NparInfo.ValidFlags |= kNparActiveRegion;
    } else {
      if (data != nullptr) CoreFree(data);
      adapter->NparInfo.ValidFlags &= ~kNparActiveRegion;
      NIC_ERROR("2.cnaNparK7XReadActiveNparRegion_V2 call failed with error code = %d\n", static_cast<int>(s));
      result = kNicNparFailed;
    }
  }
  cnaClosePort(port);
  return result;
}

}  // namespace nic
