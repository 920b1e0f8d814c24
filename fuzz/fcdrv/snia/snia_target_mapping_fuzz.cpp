// The FCP target mapping from a driver target list and REPORT LUNS data of
// any content. The input: the caller's capacity (2 bytes), the number of
// targets the list claims (2), one target entry's first 32 bytes (names,
// LUN count, numbers, device type, loop ID, address), its LUN data (4096),
// then the REPORT LUNS answer every target gives.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fake_driver.h"
#include "fabric/zv_api_scsi.h"
#include "snia/zv_sniaapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fake::open_port();
  fake::Input in(data, size);
  const std::uint32_t capacity = in.take<std::uint16_t>() % 600;
  const auto claimed = in.take<std::uint16_t>();
  TGT_LUN_DATA_ENTRY entry{};
  const auto head = in.bytes(offsetof(TGT_LUN_DATA_ENTRY, Data));
  std::memcpy(&entry, head.data(), head.size());
  const auto lun_data = in.bytes(sizeof entry.Data);
  std::memcpy(entry.Data, lun_data.data(), lun_data.size());
  const auto report = in.bytes(40000);

  fake::answer = [&](std::uint64_t id, std::span<std::uint8_t> record) {
    if (id == ZV_WWPN_TO_SCSIADDR) {
      reinterpret_cast<zv_wwpn_to_scsiaddr_cb*>(record.data())->status = 0;
    } else if (id == ZV_GET_LUN_BY_Q) {
      auto& r = *reinterpret_cast<zv_get_lun_by_q_cb*>(record.data());
      auto* list = reinterpret_cast<TGT_LUN_DATA_LIST*>(r.response_buffer);
      list->EntryCount = claimed;
      // As many copies of the entry as the driver's record holds.
      const std::size_t room = (sizeof r.response_buffer - 32) / sizeof entry;
      for (std::size_t k = 0; k < room && k < claimed; ++k)
        std::memcpy(r.response_buffer + 32 + k * sizeof entry, &entry, sizeof entry);
      r.status = 0;
    } else if (id == ZV_SCSI_PASSTHRU) {
      auto& r = *reinterpret_cast<zv_scsi_passthru_cb*>(record.data());
      const std::uint32_t n = std::min<std::uint32_t>(r.pt.length, static_cast<std::uint32_t>(report.size()));
      if (n != 0) std::memcpy(r.pt.data_buffer, report.data(), n);
      r.pt.length = n;
      r.status = 0;
    }
  };

  // Exactly the caller's capacity: a write past it is caught.
  std::vector<std::uint8_t> raw(offsetof(HBA_FCPTARGETMAPPING, entry) + capacity * sizeof(HBA_FCPSCSIENTRY) +
                                (capacity == 0 ? sizeof(HBA_UINT32) : 0));
  auto* m = reinterpret_cast<HBA_FCPTARGETMAPPING*>(raw.data());
  m->NumberOfEntries = capacity;
  const HBA_STATUS rc = zvhba_GetFcpTargetMapping(1, m);
  fake::check(rc == HBA_STATUS_OK || rc == HBA_STATUS_ERROR_MORE_DATA);
  fake::check(rc == HBA_STATUS_ERROR_MORE_DATA || m->NumberOfEntries <= capacity);
  // Every target (at most 256) contributes at most 4096 LUNs.
  fake::check(m->NumberOfEntries <= 256u * 4096u);
  for (HBA_UINT32 k = 0; k < std::min(capacity, m->NumberOfEntries); ++k)
    fake::check(m->entry[k].ScsiId.OSDeviceName[0] == 0);
  fake::answer = nullptr;
  return 0;
}
