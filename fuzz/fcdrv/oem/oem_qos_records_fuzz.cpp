// The OEM QoS records as a caller may hand them in: an "HQOS" record is
// taken only with a header that fits, at most 32768 bytes, the right
// signature and version, a checksum length inside it and a zero word sum;
// an "HQVP" list only with 1 to 256 entries. The input is the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zv/bytes.h"
#include "flash/zv_api_flash.h"
#include "oem/zv_cpqapi.h"
#include "oem/zv_cpqapi_qos.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> record(data, size);
  const char* why = nullptr;
  if (zv::fcdrv::check_oem_qos_record(record, &why) == HBA_STATUS_OK) {
    std::uint16_t version = 0, length = 0;
    check(size >= 16 && size <= CPQFC_QOS_MAX_CONFIG_SIZE);
    check(std::memcmp(data, "HQOS", 4) == 0);
    check(zv::read_u16_le(record, 4, version) && version == 1);
    check(zv::read_u16_le(record, 6, length) && length <= size);
    check(length < 2 || zv::fcdrv::word_sum16(record.first(length)) == 0);
  } else {
    check(why != nullptr);
  }

  // No port answers handle 0: a list that passes its checks gets as far as
  // the port lookup (3), one that does not is refused (4).
  std::vector<std::uint8_t> list(std::max<std::size_t>(size, sizeof(HP_NPIV_QOS_LIST)), 0);
  std::memcpy(list.data(), data, size);
  auto* l = reinterpret_cast<HP_NPIV_QOS_LIST*>(list.data());
  const bool good = std::memcmp(l->Signature, "HQVP", 4) == 0 && l->Version == 1 && l->NumOfEntries >= 1 &&
                    l->NumOfEntries <= CPQFC_NPIV_QOS_MAX_ENTRIES;
  const HBA_STATUS rc = CPQFC_NpivQosGetList(0, l);
  check(rc == (good ? HBA_STATUS_ERROR_INVALID_HANDLE : HBA_STATUS_ERROR_ARG));
  return 0;
}
