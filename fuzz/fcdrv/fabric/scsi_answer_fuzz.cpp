// A driver's answer to a SCSI pass-through: any status, detail, direction,
// data and sense lengths, read back into caller buffers of any size through
// both wrappers. The input: status (1 byte), detail status (4), direction
// (1), data length (4), sense length (2), the caller's response size (2) and
// sense size (2), the wrapper (1), then data and sense bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fake_driver.h"
#include "fabric/zv_api_scsi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv_priv_db* pdb = fake::open_port();
  fake::Input in(data, size);
  const std::uint32_t status = in.take<std::uint8_t>() % 34;
  const auto detail = in.take<std::uint32_t>();
  const auto direction = in.take<std::uint8_t>();
  const auto length = in.take<std::uint32_t>();
  const auto sense_length = in.take<std::uint16_t>();
  const std::uint32_t resp_size = in.take<std::uint16_t>() % 8192;
  const std::uint32_t sense_size = in.take<std::uint16_t>() % 600;
  const bool by_name = (in.take<std::uint8_t>() & 1) != 0;
  const auto bytes = in.bytes(ZV_SCSI_DATA_SIZE);
  fake::answer = [&](std::uint64_t, std::span<std::uint8_t> record) {
    auto& r = *reinterpret_cast<zv_scsi_passthru_cb*>(record.data());
    r.status = status;
    r.detailStatus = detail;
    r.pt.Direction = direction;
    r.pt.length = length;
    r.pt.SenseLength = sense_length;
    std::memcpy(r.pt.data_buffer, bytes.data(), bytes.size());
    std::memcpy(r.pt.SenseData, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof r.pt.SenseData));
  };
  // Exactly the sizes given, so a copy past them shows.
  std::vector<std::uint8_t> resp(resp_size), sense(sense_size);
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0xFF, 0};
  std::uint32_t sense_back = sense_size;
  std::uint32_t got;
  if (by_name) {
    EXT_FC_SCSI_ADDR addr{};
    std::uint32_t scsi_stat = 0;
    got = zvfcapi_send_fc_scsipt_n(pdb, &addr, cdb, sizeof cdb, nullptr, 0, resp.data(), resp_size, sense.data(),
                                   &sense_back, &scsi_stat);
  } else {
    const EXT_SCSI_ADDR addr{};
    std::uint32_t resp_back = resp_size;
    std::uint8_t scsi_stat = 0;
    got = zvfcapi_send_scsipt_n(pdb, &addr, cdb, sizeof cdb, nullptr, 0, resp.data(), &resp_back, sense.data(),
                                &sense_back, &scsi_stat);
    fake::check(resp_back <= resp_size);
  }
  fake::check(got == status);
  fake::check(sense_back <= std::min<std::uint32_t>(sense_size, ZV_MAX_SENSE_LEN) || sense_back == sense_size);
  return 0;
}
