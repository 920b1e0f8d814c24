// The target settings rows on arbitrary operator text: the first byte picks
// the row and the entry's family, the rest is the text. What a row accepts is
// converted into an entry and shown again, within the display buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/tgtparam.h"
#include "fuzz_support.h"
#include "tcix/tcix_frame.h"

namespace {

// The 0x4022 port, current, so the model rows take their values too.
void the_port() {
  static hbaEntry_t entry{};
  static hbaIFW_t ifw{};
  entry.hbaModel = 0x4022;
  entry.IFW = &ifw;
  HBA_hbaTable[0] = &entry;
  HBA_setCurrentInstance(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tcixfuzz::capture_console();
  the_port();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int r = (data[0] & 0x7F) % kTgtParamRows;
  static DEVICEENTRYISCSI entry;
  entry.Options = (data[0] & 0x80) != 0 ? 0x0100 : 0;
  static HBATgtEntry_t element;
  element.dev = &entry;
  paramEntry_t& row = TgtParam[r];
  if (row.set(text.data()) == 0 && row.check() == 0) row.convert(&entry, 0);
  char out[256];
  std::memset(out, 'x', sizeof out);
  if ((row.type & 0xF) == 1 || r == TGTP_TargetIPAddress || r == TGTP_IPv6_Address) {
    row.get(r == TGTP_Redirect_IPAddr ? static_cast<void*>(&element) : static_cast<void*>(&entry), out);
    if (std::memchr(out, '\0', sizeof out) == nullptr) std::abort();
  }
  FW_clearParamTbl(TgtParam);
  return 0;
}
