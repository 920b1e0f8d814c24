// The distribution release file read for the OS name, with the size
// protocol a host follows: ask with no room, then with the size answered.
// The name must then fit, terminated, in exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ossimpl.h"
#include "uapi/zuapi.h"
#include "zv/paths.h"

namespace {

std::string release_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  const std::string root = zv::sysroot().empty() ? "/tmp/uapi-release-fuzz" : zv::sysroot();
  setenv("ZV_SYSROOT", root.c_str(), 1);
  std::filesystem::create_directories(root + "/etc");
  release_path = root + "/etc/redhat-release";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(release_path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::int32_t length = 0;
  int rc = ZUAPI_GetOSName(nullptr, &length);
  if (rc != 4) return 0;
  if (length <= 0) std::abort();
  std::vector<char> buffer(static_cast<std::size_t>(length), '#');
  std::int32_t given = length;
  if (ZUAPI_GetOSName(buffer.data(), &given) != 0) std::abort();
  if (std::memchr(buffer.data(), '\0', buffer.size()) == nullptr) std::abort();
  return 0;
}
