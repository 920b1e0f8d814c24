// A module's options line as the HBA feature store reads it: the "Bind="
// and "ConfigRequired=" tokens and their numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ossimpl.h"
#include "fcmodel/stores/features.h"
#include "fcmodel/stores/optline.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= ZV_OPT_LINE_SIZE) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  INT_FEATURE settings[2];
  std::memcpy(settings, int_features, sizeof settings);
  zvfcmodel::stores::read_feature_options(line.c_str(), settings);
  return 0;
}
