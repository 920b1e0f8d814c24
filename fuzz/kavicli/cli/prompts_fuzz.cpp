// The keyboard prompts on typed bytes: overlong lines, NUL, no newline. The
// bytes go on standard input for the line prompts and, again, as the keys of
// the keystroke prompts.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/interactive.h"
#include "cli/osd.h"
#include "fuzz_cli.h"

namespace {

const std::uint8_t* g_keys = nullptr;
std::size_t g_key_count = 0;
std::size_t g_next = 0;
int scripted_key() { return g_next < g_key_count ? g_keys[g_next++] : -1; }

bool put_on_stdin(const std::uint8_t* data, std::size_t size) {
  const std::string path = clifuzz::scratch_dir() + "/typed";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  dup2(fd, 0);
  close(fd);
  __fpurge(stdin);
  clearerr(stdin);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clifuzz::quiet();
  zvcli::set_key_source(scripted_key);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!put_on_stdin(data, size)) return 0;
  // Each prompt takes what it reads; at the end of input each still returns.
  std::int32_t number = 0;
  std::int32_t values[4] = {};
  std::int32_t count = 0;
  float fraction = 0;
  std::uint32_t hex = 0;
  char text[512];
  TCFX_GetMenuUserInput(&number);
  TCFX_GetLimitedMenuUserInput(&number, 512);
  const int taken = TCFX_GetMultipleMenuUserInput(values, 4, &count);
  if (taken > 4) std::abort();
  TCFX_GetDefaultMenuUserInput(&number, 5, 6);
  TCFX_GetDefaultMenuUserInputFloat(&fraction, 1.0F, 8);
  TCFX_GetDefaultMenuUserHexInput(&hex, 1, 9);
  TCFX_GetStandardUserInput(text, 21);
  if (std::memchr(text, '\0', 21) == nullptr) std::abort();
  std::strcpy(text, "default");
  TCFX_GetDefaultString(text, 16, "");
  if (std::memchr(text, '\0', 16) == nullptr) std::abort();
  TCFX_GetFilename(text, sizeof text);
  TCFX_GetEnterKeystroke();

  g_keys = data;
  g_key_count = size;
  g_next = 0;
  char secret[21] = "";
  TCFX_GetPasswordString(secret, sizeof secret, "");
  if (std::memchr(secret, '\0', sizeof secret) == nullptr) std::abort();
  char bits[9] = "";
  TCFX_GetBinaryString(bits, sizeof bits);
  if (std::memchr(bits, '\0', sizeof bits) == nullptr) std::abort();
  return 0;
}
