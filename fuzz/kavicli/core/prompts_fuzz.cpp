// The switch login prompts fed a key sequence, and the kernel release texts.
// The input is the output size (first byte), the keys up to the first NUL
// (0xFF stands for a key that cannot be read), then a release text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/print.h"
#include "core/utils_adapter.h"
#include "fuzz_support.h"

namespace {

const std::uint8_t* g_keys = nullptr;
std::size_t g_left = 0;

int next_key() {
  if (g_left == 0) return -1;
  --g_left;
  const std::uint8_t k = *g_keys++;
  return k == 0xFF ? -1 : k;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  bSilent = 1;
  zvcore::set_key_reader(next_key);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int out_size = data[0] % 80 + 1;
  const std::uint8_t* keys = data + 1;
  const std::uint8_t* end = data + size;
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(keys, 0, static_cast<std::size_t>(end - keys)));
  const std::size_t n = static_cast<std::size_t>((nul != nullptr ? nul : end) - keys);
  for (char* (*prompt)(char*, int) : {getUserName, GetPassword}) {
    std::vector<char> out(static_cast<std::size_t>(out_size), '\0');
    g_keys = keys;
    g_left = n;
    prompt(out.data(), out_size);
  }
  if (nul != nullptr) {
    std::string release(reinterpret_cast<const char*>(nul + 1), static_cast<std::size_t>(end - nul - 1));
    zvcore::esx_release_class(release.c_str());
  }
  return 0;
}
