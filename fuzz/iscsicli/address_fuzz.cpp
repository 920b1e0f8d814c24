// Address texts typed by operators and read from files: the parse with each
// protocol choice, and what is shown of an accepted address reading back as
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "commands/options.h"
#include "fuzz_support.h"
#include "port_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  for (int type : {0, 4, 6}) {
    std::uint8_t out[16];
    int found = 0;
    const int rc = IPaddStrToUintWithProtType(text.c_str(), out, type, &found);
    if (rc != 0) {
      if (found != -1) __builtin_trap();
      for (std::uint8_t b : out)
        if (b != 0) __builtin_trap();
      continue;
    }
    if (found != 4 && found != 6) __builtin_trap();
    if (type != 0 && found != type) __builtin_trap();
    char shown[48];
    std::memset(shown, 0x7f, sizeof shown);
    IPaddToStr(out, shown, found);
    if (std::memchr(shown, '\0', 40) == nullptr) __builtin_trap();
    std::uint8_t back[16];
    int again = 0;
    if (IPaddStrToUintWithProtType(shown, back, found, &again) != 0) __builtin_trap();
    // A 16-number dotted text shows only its first four bytes.
    const std::size_t n = found == 4 ? 4 : 16;
    if (std::memcmp(back, out, n) != 0) __builtin_trap();
  }
  return 0;
}
