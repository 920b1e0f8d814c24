// VPD walks over random buffers of their own length: the display, the
// lookups, the checksum, the keyword rewrite and the in-place version
// rewrite, each on a heap copy so a read past the length is seen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/print.h"
#include "optrom/vpd.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;  // the display's lines are not the point
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const int len = static_cast<int>(size);
  std::vector<std::uint8_t> vpd(data, data + size);
  DisplayVpdInfo(nullptr, vpd.data(), len);
  char text[64];
  getSerialNoFromVPD(vpd.data(), len, text, sizeof text);
  verifyVpdStartTag(vpd.data(), len);
  verifyVpdEndTag(vpd.data(), len);
  IsBlankVpd(vpd.data(), len);
  verifyVpdChecksum(vpd.data(), len);
  // The new field text is as long as any field can be.
  const std::vector<std::uint8_t> field(255, 'x');
  std::vector<std::uint8_t> copy = vpd;
  if (UpdateVpdField(copy.data(), len, "SN", field.data()) == 0 && verifyVpdChecksum(copy.data(), len) != 0)
    __builtin_trap();
  copy = vpd;
  UpdateVpdField(copy.data(), len, "YA", field.data());
  copy = vpd;
  parseVPD(copy.data(), len);
  return 0;
}
