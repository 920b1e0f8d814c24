// What the opening handshake reads from a switch: the identification record
// and the "value#status;" items of the feature and address replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zsw_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size heap copy, so a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  const int n = static_cast<int>(size > 4096 ? 4096 : size);
  ZSW_IDENTITY_T id{};
  const ZSW_RESULT_T rc = zsw_sessionReadIdentity(bytes.empty() ? nullptr : bytes.data(), n, &id);
  if (rc == ZSW_SUCCESS && id.platform == ZSW_PFM_INITIALIZING) std::abort();
  const char* text = reinterpret_cast<const char*>(bytes.data());
  int pos = 0;
  char value[64];
  for (int items = 0; items < 64 && pos < n; ++items) {
    const int before = pos;
    zsw_sessionParseItem(text, n, &pos, value, sizeof value);
    if (pos <= before || pos > n) std::abort();
  }
  return 0;
}
