// Counter texts from a switch: the 64-bit counter text of a port, and the
// decimal and hexadecimal counter values. The readers take any text, stay
// inside it, and mark every counter the text is too short to hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zsw_counters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the input and its terminator, so a read past it is caught.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  ZSW_PORT_COUNTERS_T counters;
  std::memset(&counters, 0, sizeof counters);
  zsw_smlReadCounterText(text.get(), &counters);
  // The last field (38) needs 38 * 17 + 16 characters; without an early
  // terminator a shorter input leaves it marked.
  std::uint64_t last;
  std::memcpy(&last, &counters.NumberOfflineSequences, sizeof last);
  if (strnlen(text.get(), size) < 38 * 17 + 16 && last != ZSW_COUNTER_NOT_AVAILABLE) std::abort();
  ZSW_INT64 value;
  zsw_DecToUINT64(&value, text.get());
  zsw_HexToUINT64(&value, text.get());
  return 0;
}
