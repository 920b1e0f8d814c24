// The driver property from whatever the driver answers about itself: the
// version is its first 32 bytes, whatever they hold.
#include <cstring>

#include "answer_driver.h"
#include "sdmapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzdrv;
  const std::int32_t h = open_port(0x2532, EXT_DEF_FC_INTF_TYPE, 0);
  feed(data, size);
  DRIVERPROPERTY r = marked<DRIVERPROPERTY>();
  const SDMGT_STATUS rc = SDGetHbaDeviceDriverProperty(h, &r);
  const std::vector<std::uint32_t>& st = statuses();
  check(st.size() == 1);
  if (st[0] != 0) {
    check(failed_with(rc, st[0]) && unwritten(&r, sizeof r));
  } else {
    std::uint8_t version[32] = {};
    std::memcpy(version, data, size < sizeof version ? size : sizeof version);
    check(rc == SDMGT_NONE && std::memcmp(r.Version, version, sizeof version) == 0);
    check(unwritten(r.Reserved, sizeof r.Reserved));
  }
  close_port();
  return 0;
}
