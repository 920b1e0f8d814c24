/*
 * Answers driver callbacks from a borrowed input buffer. feed sets a cursor that standin_answer
 * advances past the bytes it copies into each record, logging the record's final status until the
 * next feed clears the log.
 */
#include "answer_driver.h"

#include <algorithm>

#include "sdmapi.h"
#include "standin_driver.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"
#include "sd/zv_sdmapi_call.h"

namespace fuzzdrv {
namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_left = 0;
std::vector<std::uint32_t> g_statuses;

}  // namespace

// Keeps only the pointer, so data must outlive the callbacks it answers.
void feed(const std::uint8_t* data, std::size_t size) {
  g_data = data;
  g_left = size;
  g_statuses.clear();
}

const std::vector<std::uint32_t>& statuses() { return g_statuses; }

bool failed_with(std::uint32_t rc, std::uint32_t driver_status) {
  return rc != SDMGT_NONE && rc == zv::fcdrv::sdm_status(driver_status);
}

std::int32_t open_port(std::uint16_t device_id, std::uint16_t interface_type, std::uint64_t running_fw_attributes) {
  zv_priv_db* pdb = zvfcapi_alloc_pdb();
  zv_hw_info* hw = zvfcapi_alloc_hw_info();
  check(pdb != nullptr && hw != nullptr);
  pdb->host_no = 7;
  pdb->interface_type = interface_type;
  pdb->hw_info = hw;
  hw->device_id = device_id;
  hw->running_fw_attributes = running_fw_attributes;
  // Eight bytes include the terminator after the seven characters.
  std::memcpy(hw->serial_num, "SN-FUZZ", 8);
  std::uint32_t handle = 0;
  check(zvfcapi_open_adapter(pdb, 0, &handle) == 0);
  return static_cast<std::int32_t>(handle);
}

void close_port() {
  check(zvfcapi_free_all_pdb() == 0);
  check(zvfcapi_free_all_hw_info() == 0);
}

}  // namespace fuzzdrv

bool standin_answer(std::uint64_t id, void* record) {
  const std::uint32_t size = zv_callback_size({zv_channel::fc, id});
  // Below 12 bytes the status would overlap the 8-byte host number, or size - 8 would wrap.
  if (size < 12) return false;
  auto* bytes = static_cast<std::uint8_t*>(record);
  const std::size_t n = std::min<std::size_t>(size - 8, fuzzdrv::g_left);
  std::memcpy(bytes + 8, fuzzdrv::g_data, n);
  fuzzdrv::g_data += n;
  fuzzdrv::g_left -= n;
  std::uint32_t status = 0;
  // Read after the copy: with size 20 and 5 input bytes left, bytes 8 to 12 are filled and the
  // status at 16 stays as the library set it.
  std::memcpy(&status, bytes + size - 4, sizeof status);
  fuzzdrv::g_statuses.push_back(status);
  return true;
}
