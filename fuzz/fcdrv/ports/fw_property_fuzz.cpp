// The firmware property from whatever the driver answers about the running
// firmware: three version bytes, and attributes from the cached capability
// word, never from the answer. The first 8 input bytes are that word.
#include <cstring>

#include "answer_driver.h"
#include "sdmapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzdrv;
  std::uint64_t caps = 0;
  if (size < sizeof caps) return 0;
  std::memcpy(&caps, data, sizeof caps);
  const std::int32_t h = open_port(0x2071, EXT_DEF_FC_INTF_TYPE, caps);
  feed(data + sizeof caps, size - sizeof caps);
  FIRMWAREPROPERTY r = marked<FIRMWAREPROPERTY>();
  const SDMGT_STATUS rc = SDGetHbaDeviceFirmwareProperty(h, &r);
  const std::vector<std::uint32_t>& st = statuses();
  check(st.size() == 1);
  if (st[0] != 0) {
    check(failed_with(rc, st[0]) && unwritten(&r, sizeof r));
  } else {
    check(rc == SDMGT_NONE && unwritten(r.Version + 3, 29) && unwritten(r.Reserved, sizeof r.Reserved));
    check(r.Attributes == static_cast<std::uint32_t>(caps) && r.AttributesExtended == caps >> 32);
  }
  close_port();
  return 0;
}
