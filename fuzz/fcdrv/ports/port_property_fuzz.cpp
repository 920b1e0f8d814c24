// The port property from whatever the driver answers to the port and
// extended port queries: codes the record has no value for leave its
// fields alone, and overrun and underrun still carry an answer.
#include "answer_driver.h"
#include "sdmapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzdrv;
  const std::int32_t h = open_port(0x2532, EXT_DEF_FC_INTF_TYPE, 0);
  feed(data, size);
  DEVICEPORTPROPERTY r = marked<DEVICEPORTPROPERTY>();
  const SDMGT_STATUS rc = SDGetHbaDevicePortProperty(h, 0, &r);
  const std::vector<std::uint32_t>& st = statuses();
  check(!st.empty());
  if (!port_answered(st[0])) {
    check(failed_with(rc, st[0]) && unwritten(&r, sizeof r));
  } else {
    check(r.PortType == 1 || r.PortType == 2 || r.PortType == 0xEE);
    check(r.PortState >= 1 && r.PortState <= 3);
    check(r.ConnectionMode == 1 || r.ConnectionMode == 2 || r.ConnectionMode == 0xEE);
    check(unwritten(r.DeviceName, sizeof r.DeviceName) && unwritten(r.Reserved, sizeof r.Reserved));
    check(st.size() == 2);
    if (port_answered(st[1])) {
      check(rc == SDMGT_NONE);
    } else {
      check(failed_with(rc, st[1]) && unwritten(&r.LinkState1, 2) && unwritten(&r.LinkState6, 2));
    }
  }
  close_port();
  return 0;
}
