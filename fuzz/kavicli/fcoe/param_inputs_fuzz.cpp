// The user's texts for the engine parameters: the pause priority list, and
// keyword values as the parser or the menus leave them, checked against a
// record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cli/convergedparams.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcoe/params.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  GetAlderPauseBitMask(text.c_str());
  // Thirteen values of four bytes each, -1 and out-of-range ones included.
  InitializeAlderParamTable();
  for (std::size_t i = 0; i < ZV_USER_ALDER_ENTRIES && 4 * i + 4 <= size; ++i) {
    std::int32_t value = 0;
    std::memcpy(&value, data + 4 * i, 4);
    User_AlderParam_Entry[i].Value = value;
  }
  static SDMDevice device{};
  AlderParams params{};
  IsAlderConfigChanged(&device, &params);
  UpdateUserAlderParamsConfig(&device, &params, ZV_USER_ALDER_ENTRIES);
  InitializeAlderParamTable();
  return 0;
}
