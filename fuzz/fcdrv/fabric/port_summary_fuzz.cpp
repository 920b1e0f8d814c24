// A driver's port summary with any counts and entries, read into a caller's
// port database of any size. The input: the driver's TotalDevices (4 bytes),
// the caller's size (2 bytes, in entries past the declared one), then the
// start of the driver's entry list.
#include <cstdint>
#include <vector>

#include "fake_driver.h"
#include "sdmapi.h"
#include "fabric/zv_api_disc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fake::open_port();
  fake::Input in(data, size);
  const auto total = in.take<std::uint32_t>();
  const std::uint32_t extra = in.take<std::uint16_t>() % ZV_PORT_SUMMARY_MAX_ENTRIES;
  const auto entries = in.bytes(ZV_PORT_SUMMARY_BUF_SIZE);
  fake::answer = [&](std::uint64_t, std::span<std::uint8_t> record) {
    auto& r = *reinterpret_cast<zv_get_port_summary_cb*>(record.data());
    r.get_port_summary.TotalDevices = total;
    r.get_port_summary.ReturnListEntryCount = total;
    std::memcpy(r.get_port_summary.response_buffer, entries.data(), entries.size());
  };
  // Exactly the caller's size, so a write past it shows.
  const std::uint32_t bytes = static_cast<std::uint32_t>(sizeof(DEVICEINFO) + extra * sizeof(DEVICEINFOENTRY));
  std::vector<std::uint8_t> buf(bytes, 0xEE);
  auto* info = reinterpret_cast<DEVICEINFO*>(buf.data());
  const SDMGT_STATUS rc = SDGetPortDatabase(1, 0, info, bytes);
  fake::check(info->TotalDevices <= ZV_PORT_SUMMARY_MAX_ENTRIES && info->TotalDevices <= total);
  fake::check(info->ReturnListEntryCount <= extra + 1 && info->ReturnListEntryCount <= info->TotalDevices);
  fake::check((rc == SDMGT_BUFFER_TOO_SMALL) == (info->ReturnListEntryCount < info->TotalDevices));
  fake::check(rc == SDMGT_NONE || rc == SDMGT_BUFFER_TOO_SMALL);
  for (std::uint32_t i = 0; i < info->ReturnListEntryCount; ++i) {
    DEVICEINFOENTRY e;
    std::memcpy(&e, buf.data() + offsetof(DEVICEINFO, EntryList) + i * sizeof e, sizeof e);
    // A completed address is only ever the AL_PA byte of a loop device.
    if (e.PortID[0] == 0 && e.PortID[1] == 0 && e.PortID[2] != 0 && entries.size() >= (i + 1) * 164) {
      const std::uint8_t* d = entries.data() + i * sizeof(EXT_DEVICEDATAENTRY);
      const bool given = d[16] != 0 || d[17] != 0 || d[18] != 0;
      fake::check(given || ((e.ControlFlags & EXT_DEF_FABRIC_DEV) == 0 && e.LoopID <= ZV_MAX_LOOP_ID &&
                            e.PortID[2] == zv_alpa_table[e.LoopID]));
    }
  }
  return 0;
}
