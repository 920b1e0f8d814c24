// REPORT LUNS against a target whose every answer comes from the input: the
// refusal that starts the LUN probe, then each INQUIRY and READ CAPACITY of
// the probe, into a caller buffer of any size. The input: the caller's size
// (2 bytes), then per command a status byte and an answer byte (INQUIRY byte
// 0, or the sense key of REPORT LUNS). An input that runs out ends the probe.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fake_driver.h"
#include "sdmapi.h"
#include "fabric/zv_api_scsi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fake::open_port();
  fake::Input in(data, size);
  const std::uint32_t buf_size = in.take<std::uint16_t>() % 2200;
  fake::answer = [&](std::uint64_t, std::span<std::uint8_t> record) {
    auto& r = *reinterpret_cast<zv_scsi_passthru_cb*>(record.data());
    const bool out = in.empty();
    const std::uint8_t status = in.take<std::uint8_t>();
    const std::uint8_t byte = in.take<std::uint8_t>();
    switch (r.pt.Cdb[0]) {
      case 0xA0:  // a check condition with the input's sense key
        r.status = 15;
        r.detailStatus = 2;
        r.pt.SenseData[0] = 0x70;
        r.pt.SenseData[2] = byte;
        r.pt.SenseLength = 18;
        r.pt.length = 0;
        break;
      case 0x12:
        r.status = out ? 0 : status % 16;
        r.pt.data_buffer[0] = out ? 0x7F : byte;
        r.pt.length = std::min<std::uint32_t>(r.pt.length, 36);
        break;
      default:
        r.status = out ? 1 : status % 16;
        r.pt.length = std::min<std::uint32_t>(r.pt.length, 8);
        break;
    }
  };
  std::vector<std::uint8_t> list(buf_size, 0xEE);
  DESTINATIONADDRESS d{};
  d.AddressType = SDMGT_ADDRESSTYPE_PORT;
  std::uint8_t sense[32];
  const SDMGT_STATUS rc = SDSendScsiReportLunsCmdFC(1, &d, list.data(), buf_size, sense, sizeof sense);
  fake::check(d.LunNumber <= 255);
  if (rc != SDMGT_API_BUILT_DATA || buf_size < 4) return 0;
  const std::uint32_t length = std::uint32_t{list[0]} << 24 | list[1] << 16 | list[2] << 8 | list[3];
  // The length counts every LUN found; only the whole entries that fit are
  // written, and nothing after them.
  fake::check(length % 8 == 0 && length <= 8 * 256);
  const std::uint32_t written = buf_size < 8 ? 0 : std::min(length, (buf_size - 8) / 8 * 8);
  for (std::uint32_t at = 8 + written; at < buf_size; ++at) fake::check(list[at] == 0xEE);
  int previous = -1;
  for (std::uint32_t at = 8; at < 8 + written; at += 8) {
    const int lun = (list[at] & 0x3F) << 8 | list[at + 1];
    fake::check(lun > previous && lun <= d.LunNumber);
    previous = lun;
  }
  return 0;
}
