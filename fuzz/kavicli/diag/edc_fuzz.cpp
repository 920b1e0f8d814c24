// An EDC firmware file as the user hands it over: its lines through the
// block builder with its state kept between them, the first-line check,
// the image check over the blocks built, and the converter over the whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/print.h"
#include "diag/sfp/edc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zvedc::reset_builder();
  std::vector<std::uint8_t> image;
  std::uint8_t block[68] = {};
  int count = 0, flush = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (parseline(line.c_str(), block + count, &count, &flush) != 0) break;
    if (count >= 68) {
      image.insert(image.end(), block, block + 68);
      count = 0;
    }
    if (flush == 0) at = end == std::string::npos ? text.size() : end + 1;
  }
  ValidateSFPBuffer(image.data(), static_cast<std::uint32_t>(image.size()));

  // The file forms: the first-line check and the converter.
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::rewind(f);
  parsefile(nullptr, f);
  std::fclose(f);
  return 0;
}
