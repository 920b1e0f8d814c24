// The memory-access settings the command line hands over: a name and a
// value text (split at the first NUL of the input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/print.h"
#include "core/utils.h"
#include "fcoe/memdiag.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t split = all.find('\0');
  const std::string name = all.substr(0, split);
  const std::string value = split == std::string::npos ? std::string() : all.substr(split + 1);
  ParseAlderDiagnosticsUserInputs(name.c_str(), value.c_str());
  for (int index = -1; index <= 4; ++index) ValidateAlderDiagParamValue(index, value.c_str());
  TrimHexString(value.c_str());
  return 0;
}
