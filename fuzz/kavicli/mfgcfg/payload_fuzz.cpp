// Payload file names of any length against the 260-byte path buffer (and a
// smaller one), and PEP board configuration images of any signature and
// version bytes through both version readers. The first byte picks the
// buffer size; the next four are the subsystem IDs; the rest is the name,
// then laid at the start of a 128 KB image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/prefs.h"
#include "mfgcfg/board/payload.h"
#include "mfgcfg_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  // A directory that holds no boards: the lookup is exercised, never found.
  const char* install = "/nonexistent-zv-install";
  TCLISetInstallationDir(install, static_cast<int>(std::strlen(install)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const int room = data[0] & 1 ? 260 : 1 + data[0] % 64;
  const auto ssvid = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  const auto ssdid = static_cast<std::uint16_t>(data[3] | data[4] << 8);
  const std::string name(reinterpret_cast<const char*>(data + 5), size - 5);
  std::vector<char> path(static_cast<std::size_t>(room) + 16, '\x7F');
  FindMatchingPayloadFile(name.c_str(), path.data(), room, ssdid, ssvid);
  // Terminated inside the room the caller gave, nothing written past it.
  if (std::memchr(path.data(), 0, static_cast<std::size_t>(room)) == nullptr) __builtin_trap();
  for (std::size_t i = static_cast<std::size_t>(room); i < path.size(); ++i)
    if (path[i] != '\x7F') __builtin_trap();

  std::vector<std::uint8_t> image(0x20000, 0);
  std::memcpy(image.data(), data + 5, std::min(image.size(), size - 5));
  PEPBrdCfgVersion v{};
  GetAdapterPEPBrdCfgVersion(image.data(), &v, 0);
  GetPEPBrdCfgVersionFromFile(image.data(), &v, 0);
  return 0;
}
