// An ELS ECHO whose reply comes from the input: any reply code and bytes,
// read back into the caller's buffer of the echo's size. The input: the echo
// size (2 bytes), then the reply.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fake_driver.h"
#include "sdmapi.h"
#include "fabric/zv_api_ct.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fake::open_port();
  fake::Input in(data, size);
  const std::uint32_t echo = in.take<std::uint16_t>() % 4096;
  const auto reply = in.bytes(ZV_MSIOCB_DATA_SIZE);
  fake::answer = [&](std::uint64_t, std::span<std::uint8_t> record) {
    auto& r = *reinterpret_cast<zv_msiocb_passthru_cb*>(record.data());
    std::memcpy(r.pt.data_buffer, reply.data(), reply.size());
    r.pt.response_length = static_cast<std::uint16_t>(reply.size());
  };
  std::vector<std::uint8_t> req(echo, 0x5A), resp(echo);
  std::uint32_t resp_size = echo;
  DESTINATIONADDRESS d{};
  d.AddressType = SDMGT_ADDRESSTYPE_PORT;
  const SDMGT_STATUS rc = SDSendElsEcho(1, 0, &d, req.data(), echo, resp.data(), &resp_size);
  const std::uint8_t code = reply.empty() ? 0 : reply[0];
  if (code == ELS_LS_ACC) {
    fake::check(rc == SDMGT_NONE && resp_size == echo);
  } else if (code == ELS_LS_RJT) {
    fake::check(rc == SDMGT_ELS_REJECT && resp_size == std::min<std::uint32_t>(echo, 8));
  } else {
    fake::check(rc == SDMGT_UNKNOWN && resp_size == echo);
  }
  return 0;
}
