// Files of the option-ROM updates as their checks read them: a multi-boot,
// boot-code or firmware file under each request region, a single BIOS file
// read through its stream, on heap copies of their own length (a boot-code
// request's buffer is the file padded to the region).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "optrom/bootimage.h"
#include "optrom/multiboot.h"
#include "optrom/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x40000) return 0;
  for (const char* region : {"0x1", "0x7"}) {
    addUserOptionROMRequest("region", region);
    std::vector<std::uint8_t> file(data, data + size);
    if (std::strcmp(region, "0x7") == 0) file.resize(0x40000, 0);
    const int rc = validateUpdateMultibootOptionROM(0x0141, 0x1E5A, file.data(), static_cast<std::uint32_t>(file.size()),
                                                    "ZV2562", 0x2532, 0);
    if (rc < 0) __builtin_trap();
    ReadImagePciHeader(nullptr, file.data(), static_cast<std::uint32_t>(file.size()));
  }
  addUserOptionROMRequest("region", "0x7");
  std::vector<std::uint8_t> stream(data, data + size);
  std::vector<std::uint8_t> buffer(0x20000, 0);
  std::memcpy(buffer.data(), data, size < buffer.size() ? size : buffer.size());
  if (std::FILE* f = fmemopen(stream.empty() ? nullptr : stream.data(), stream.size(), "rb")) {
    validateUpdateOptionROM(f, 0x0141, 0x1E5A, buffer.data(), static_cast<std::uint32_t>(buffer.size()), "ZV2312",
                            0x2312, 0);
    std::fclose(f);
  }
  freeUserOptionROMReq();
  return 0;
}
