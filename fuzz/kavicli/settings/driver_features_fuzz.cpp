// The driver settings' outside input: the feature list a driver answers
// (counts it claims, entries it fills), feature names and values from the
// command line, and link speed texts read as hexadecimal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/fuzz_support.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/stores/features.h"
#include "settings/driverparameters.h"
#include "settings/iidma.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;
int g_calls = 0;

// The first call claims a count from the input; the second fills what the
// input holds into the room it was given.
std::uint32_t answer(std::uint32_t, FEATURE_GET_LIST* list) {
  std::uint32_t claim = 0;
  std::memcpy(&claim, g_data, g_size < 4 ? g_size : 4);
  if (g_calls++ == 0 && claim > list->NoOfEntries) {
    list->NoOfEntries = claim;
    return 0x20000072;
  }
  const std::size_t room = list->NoOfEntries * sizeof(FEATURE_GET_ENTRY);
  const std::size_t bytes = g_size > 4 ? g_size - 4 : 0;
  std::memcpy(reinterpret_cast<unsigned char*>(list) + offsetof(FEATURE_GET_LIST, Entry), g_data + 4,
              bytes < room ? bytes : room);
  list->NoOfEntries = claim;  // may claim more than it filled
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  bSilent = 1;
  zvfcmodel::set_feature_list_query(answer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_data = data;
  g_size = size;
  g_calls = 0;
  static SDMDevice port{};
  port.DeviceNumber = 7;
  SDMDeviceList* list = GetMyDeviceList();
  const SDMDeviceList saved = *list;
  list->firstDevice = list->lastDevice = &port;
  list->count = 1;
  const std::uint32_t instance = 7;
  GetFeatures(&instance);
  FreeGetFeatureResultList();
  *list = saved;

  const std::string text(reinterpret_cast<const char*>(data), size);
  const int index = ValidateFeatureName(text.c_str());
  if (index < -1 || index > 4) std::abort();
  ValidateFeatureValue(size > 0 ? data[0] % 7 - 1 : 0, static_cast<int>(size % 5) - 1);
  const unsigned code = hexToDec(text.c_str());
  zvsettings::iidma_gbps(code);
  zvsettings::iidma_code_allowed(static_cast<int>(size % 30), code);
  return 0;
}
