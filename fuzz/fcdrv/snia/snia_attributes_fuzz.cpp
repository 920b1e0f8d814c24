// The SNIA attribute records from driver answers of any content: the node
// answer with its unterminated texts, the port and discovered-port answers,
// and the driver's VPD with its keyword and tag lengths. The input: the node
// (800 bytes), port (50) and discovered-port (60) answers, the VPD length
// the driver claims (8), then the VPD bytes.
#include <cstdint>
#include <cstring>

#include "fake_driver.h"
#include "nvram/zv_api_vpd.h"
#include "snia/zv_csup.h"

namespace {

// Every text the attributes hold ends within its field.
template <std::size_t N>
void check_terminated(const char (&field)[N]) {
  fake::check(std::memchr(field, 0, N) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv_priv_db* pdb = fake::open_port();
  static zv_hw_info hw = [] {
    zv_hw_info h{};
    h.device_id = 0x2532;  // VPD through the driver
    std::memcpy(h.serial_num, "ZV25A10001", 10);
    return h;
  }();
  pdb->hw_info = &hw;
  fake::Input in(data, size);
  const auto node = in.take<zv_hba_node>();
  const auto port = in.take<zv_hba_port>();
  const auto disc = in.take<zv_disc_port_op_data>();
  const auto claimed = in.take<std::uint64_t>();
  const auto vpd = in.bytes(ZV_VPD_DATA_SIZE);
  fake::answer = [&](std::uint64_t id, std::span<std::uint8_t> record) {
    if (id != ZV_READ_VPD) return;
    auto& r = *reinterpret_cast<zv_vpd_cb*>(record.data());
    r.vpd.len = claimed;
    std::memcpy(r.vpd.data, vpd.data(), vpd.size());
  };

  HBA_ADAPTERATTRIBUTES a;
  std::memset(&a, 0xEE, sizeof a);
  zvfccapi_copy_hbanode_attributes(pdb, &node, &a);
  check_terminated(a.SerialNumber);
  check_terminated(a.ModelDescription);
  check_terminated(a.NodeSymbolicName);
  check_terminated(a.HardwareVersion);
  check_terminated(a.DriverVersion);
  check_terminated(a.OptionROMVersion);
  check_terminated(a.FirmwareVersion);
  check_terminated(a.DriverName);

  HBA_PORTATTRIBUTES p;
  std::memset(&p, 0xEE, sizeof p);
  zvfccapi_copy_hbaport_attributes(pdb, &port, &p);
  check_terminated(p.OSDeviceName);
  fake::check((p.PortSpeed & (p.PortSpeed - 1)) == 0);  // one speed at most
  fake::check(p.PortState >= 1 && p.PortState <= 6);
  zvfccapi_copy_discport_attributes(pdb, &disc, &p);
  fake::check(p.PortSpeed == HBA_PORTSPEED_1GBIT && p.NumberofDiscoveredPorts == 0);

  // The keyword lookup on the raw VPD bytes, as short as the input.
  std::uint8_t out[255];
  const std::uint8_t tags[][2] = {{'E', 'C'}, {'M', 'N'}, {ZV_VPD_TAG_ID, 0}};
  for (const auto& t : tags) {
    const std::size_t tag_len = t[0] == ZV_VPD_TAG_ID ? 1 : 2;
    zv::fcdrv::field_from_vpd(vpd, {t, tag_len}, out);
  }
  fake::answer = nullptr;
  return 0;
}
