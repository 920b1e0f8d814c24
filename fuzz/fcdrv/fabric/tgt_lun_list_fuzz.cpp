// A driver's TGT_LUN_DATA_LIST with any length it claims, copied into a
// caller buffer of any size. The input: the length the driver claims (4
// bytes), the caller's size (4), then the start of the list.
#include <cstdint>
#include <vector>

#include "fake_driver.h"
#include "fabric/zv_api_scsi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv_priv_db* pdb = fake::open_port();
  fake::Input in(data, size);
  const auto claimed = in.take<std::uint32_t>();
  const std::uint32_t asked = in.take<std::uint32_t>() % (ZV_LUN_DATA_SIZE + 4096);
  const auto list = in.bytes(ZV_LUN_DATA_SIZE);
  std::uint32_t offered = 0;
  fake::answer = [&](std::uint64_t, std::span<std::uint8_t> record) {
    auto& r = *reinterpret_cast<zv_get_lun_by_q_cb*>(record.data());
    offered = r.response_length;
    r.response_length = claimed;
    std::memcpy(r.response_buffer, list.data(), list.size());
  };
  std::vector<std::uint8_t> out(asked);
  const std::uint32_t status = zvfcapi_get_tgt_lun_data_list(pdb, out.data(), asked);
  fake::check(asked == 0 ? status == 6 : status == 0 && offered <= ZV_LUN_DATA_SIZE && offered <= asked);
  return 0;
}
