// Option lists of a port as the switch sends them (any length, any items,
// any separators): the reader keeps to the capacity it is given and every
// item converts to a value of its list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zsw_portconfig.h"

namespace {

std::int32_t speed(const char* t) { return zsw_smlCnvToZSWLinkSpeed(t); }
std::int32_t guard(const char* t) { return zsw_smlCnvRSCNToZSWIOStreamGuardMode(t); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int capacity = size > 0 ? data[0] % 17 : 0;
  // One guard past the capacity: the reader must never write it.
  std::int32_t out[17];
  out[capacity] = 0x5A5A5A5A;
  int n = zsw_smlReadOptionList(text.c_str(), speed, out, capacity);
  if (n < 0 || n > capacity || (capacity < 17 && out[capacity] != 0x5A5A5A5A)) std::abort();
  for (int i = 0; i < n; ++i)
    if (out[i] < 0 || out[i] > 255) std::abort();
  n = zsw_smlReadOptionList(text.c_str(), guard, out, capacity);
  if (n < 0 || n > capacity) std::abort();
  return 0;
}
