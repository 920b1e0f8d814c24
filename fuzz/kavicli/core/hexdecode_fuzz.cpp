// Hex text into bytes, and the hex-buffer decryption on top of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/corecrypt.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int count = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<unsigned char> out(static_cast<std::size_t>(count));
  ConvertEncodedStringToByteArray(out.data(), text.c_str(), count);
  // The caller's block: half the hex length, rounded down to whole blocks.
  int hex_length = static_cast<int>(text.size());
  int block = static_cast<std::int16_t>(hex_length) / 2 / 8 * 8;
  std::vector<unsigned char> plain(static_cast<std::size_t>(block > 0 ? block : 0) + 1);
  CoreDecryptHexBuffer(plain.data(), text.c_str(), hex_length);
  return 0;
}
