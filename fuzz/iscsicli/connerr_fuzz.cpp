// Connection-error entries of any codes through the log's decoders: every
// text is terminated inside its buffer and carries its code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diag/connerr/decode.h"
#include "fuzz_support.h"

namespace {

std::uint32_t word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void check(const char* text, std::uint32_t code) {
  const std::size_t n = strnlen(text, 512);
  if (n >= 511) __builtin_trap();
  char tail[24];
  std::snprintf(tail, sizeof tail, "(0x%x)", code);
  const std::size_t t = std::strlen(tail);
  if (n < t || std::memcmp(text + n - t, tail, t) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  // Entries of three words (entry type, error type, detail); at most 200.
  const std::size_t count = size / 12 > 200 ? 200 : size / 12;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data + 12 * i;
    const std::uint32_t entryType = word(e), errorType = word(e + 4), detail = word(e + 8);
    check(getErrorTypeString(entryType, errorType), errorType);
    check(getDetailCode(entryType, errorType, detail), detail);
    (void)get_error_log_table_desc(orig_state_table, static_cast<std::int32_t>(detail));
    (void)checkStandardDetail(errorType, detail);
  }
  return 0;
}
