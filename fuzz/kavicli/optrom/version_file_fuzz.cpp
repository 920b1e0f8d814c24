// The version-control text of version-driven updates, read from a file in
// memory, and the version texts its fields become.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "optrom/policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("versions", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (BuildFlashCtrListFromFile(path.c_str()) == 0)
      for (const FlashCtrEntry* e = g_VersionCtrEntryList; e != nullptr; e = e->next)
        if (e->ssdid[sizeof e->ssdid - 1] != '\0' || e->image[sizeof e->image - 1] != '\0') __builtin_trap();
    DeleteFlashCtrVersionList();
  }
  close(fd);
  std::string text(data, data + size);
  std::uint8_t bytes[3] = {};
  FillVersion(text.data(), bytes, 3);
  return 0;
}
