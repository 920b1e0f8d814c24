// The node property from whatever the driver answers to the node and
// extended node queries. The first input byte picks the chip and whether
// the port is virtual; the rest are the answers.
#include <cstring>

#include "answer_driver.h"
#include "sdmapi.h"
#include "ports/zv_api_props.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzdrv;
  if (size == 0) return 0;
  static const std::uint16_t kDevices[] = {0x2532, 0x2071, 0x2261, 0x8021};
  const std::uint16_t device = kDevices[data[0] & 3];
  const std::int32_t h = open_port(device, (data[0] & 4) ? EXT_DEF_VIRTUAL_FC_INTF_TYPE : EXT_DEF_FC_INTF_TYPE, 0);
  feed(data + 1, size - 1);
  DEVICENODEPROPERTY r = marked<DEVICENODEPROPERTY>();
  const SDMGT_STATUS rc = SDGetHbaDeviceNodeProperty(h, &r);
  const std::vector<std::uint32_t>& st = statuses();
  const bool mpi_pep = zv::fcdrv::has_mpi_pep(device);
  check(!st.empty());
  if (st[0] != 0) {
    check(failed_with(rc, st[0]) && unwritten(&r, sizeof r));
  } else {
    check(strnlen(r.Model, 16) < 16 && unwritten(r.Model + 16, 16));
    check(std::memcmp(r.SerialNumber, "SN-FUZZ\0", 8) == 0);
    check(r.InterfaceType != EXT_DEF_FC_INTF_TYPE || r.NumberOfPorts == 1);
    check(r.DriverAttributes == 0 && r.FirmwareAttributes == 0);
    check(unwritten(r.Reserved, sizeof r.Reserved));
    const bool ex_answered = mpi_pep && st.size() > 1 && st[1] == 0;
    check(r.BIValid == (0xEEEEEEEEu | 0x7u | (ex_answered ? 0x60u : 0u)));
    check(mpi_pep && !ex_answered ? failed_with(rc, st.at(1)) : rc == SDMGT_NONE);
    if (!ex_answered) check(unwritten(r.MpiFwVersion, 16));
  }
  close_port();
  return 0;
}
