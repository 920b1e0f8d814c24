// Zoneset files read element by element: the reader stays within the length
// it is given (the data is not terminated) and always moves forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zsw_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  // An exact-size copy: a read past the end is caught.
  std::vector<char> copy(data, data + size);
  const int length = static_cast<int>(size);
  for (const char* name : {"zone", "zoneset", "member"}) {
    int offset = 0;
    while (char* value = zsw_xmlReadElement(copy.data(), length, &offset, name)) {
      if (offset > length || std::strlen(value) > size) std::abort();
      std::free(value);
    }
  }
  return 0;
}
