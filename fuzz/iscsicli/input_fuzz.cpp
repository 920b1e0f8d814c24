// Operator input on standard input: arbitrary bytes (over-long lines, NUL,
// no final line feed) read as lines of several sizes and as menu choices,
// until the end of input.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "tcix/tcix_frame.h"
#include "zv/clock.h"

namespace {

cmdEntry_t item(int id, const char* sw) {
  cmdEntry_t c{};
  c.id = id;
  c.cmdSwitch = sw;
  c.description = sw;
  c.required[0] = c.optional[0] = -1;
  c.flags = 0x3f;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zv::VirtualClock clock;
  zv::set_clock(&clock);
  tcixfuzz::capture_console();
  cfg_init_trace_cfg_values();
  std::string path = tcixfuzz::write_file(tcixfuzz::scratch_dir() + "/stdin", data, size);
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  // Descriptor 0 now reads the input file, and the spare descriptor is closed so that runs do not
  // use them up.
  dup2(fd, 0);
  close(fd);
  // The stdin stream outlives each run: unread buffered bytes and the end-of-file mark of the
  // previous input would otherwise carry over into this one.
  __fpurge(stdin);
  clearerr(stdin);

  static cmdEntry_t items[] = {item(1, "notUsed"), item(0, "NOTus"), item(2, "E"), item(-1, "NULL CMD")};
  menu_t menu{"t", "s", "enter selection", 1, 1, nullptr, items};
  const int sizes[] = {1, 2, 8, 32, 128, 512};
  for (int round = 0; round < 64; ++round) {
    char buf[512];
    int n = sizes[round % 6];
    // Rounds 6, 13, 20 and so on read a menu choice; the others cycle through the line sizes.
    if (round % 7 == 6) {
      cmdEntry_t* chosen = nullptr;
      int rc = ui_readMenuInput(&menu, &chosen);
      if ((rc == 0) != (chosen != nullptr)) std::abort();
      if (rc == 100) break;
      continue;
    }
    int rc = ui_readUserInput(buf, n);
    // The text and its terminator must fit in n bytes, so size 1 allows only an empty string. This
    // is checked before the exit, so it also holds at end of input.
    if (std::strlen(buf) >= static_cast<std::size_t>(n)) std::abort();
    if (rc == 100) break;
  }
  zv::set_clock(nullptr);
  return 0;
}
