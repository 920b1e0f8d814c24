#include "memory_driver.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "records_nvram.h"
#include "zv/bytes.h"
#include "zvsim/answer.h"
#include "store.h"
#include "zvsim/memories.h"

namespace zvsim::fc {
namespace {

template <typename T>
T field(std::span<const std::uint8_t> record, std::size_t off) {
  return read_at<T>(record, off);
}

// The port the record names; for a host number no port has, the record
// answers error.
const FcPort* port_of(const Host& host, std::span<std::uint8_t> record, std::size_t status_offset) {
  const FcPort* p = host.fc_port_by_host_no(field<std::uint64_t>(record, 0));
  if (p == nullptr) set_status(record, status_offset, kStatusError);
  return p;
}

// A read gives what was asked for, as far as the memory goes, and says how
// much; a write larger than the memory is refused.
void transfer(const Host& host, std::span<std::uint8_t> record, Memory m, bool write) {
  using R = rec::MemoryTransfer;
  const FcPort* p = port_of(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const std::uint64_t len = field<std::uint64_t>(record, offsetof(R, len));
  if (len > rec::kMemoryData || (write && len > memory_size(m))) {
    set_status(record, offsetof(R, status), kStatusInvalidParam);
    return;
  }
  if (write) {
    write_memory(host, *p, m, 0, record.subspan(offsetof(R, data), static_cast<std::size_t>(len)));
  } else {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), memory_size(m));
    const std::vector<std::uint8_t> bytes = read_memory(host, *p, m, 0, n);
    std::memcpy(record.data() + offsetof(R, data), bytes.data(), bytes.size());
    zv::write_le<std::uint64_t>(record, offsetof(R, len), n);
  }
  set_status(record, offsetof(R, status), kStatusOk);
}

// The device an I2C address (and option) reaches; none answers elsewhere.
std::optional<Memory> i2c_device(std::uint16_t device, std::uint16_t option) {
  switch (device) {
    case 0xA0: return option == kFruOption || option == kFruOverAllOption ? Memory::fru : Memory::sfp_a0;
    case 0xA2: return Memory::sfp_a2;
    case 0xE0: return Memory::fru_status;
    default: return std::nullopt;
  }
}

// The board's EDC chip: with option 0xC000 its version bytes (version A at
// 1, B at 0x37), with 0x8000 its status (the error count, then two zero
// bytes), each read of the status taking the next count. Nothing is written.
constexpr std::uint16_t kEdcVersionOption = 0xC000;
constexpr std::uint16_t kEdcStatusOption = 0x8000;
constexpr std::size_t kEdcBytes = 0x100;

void answer_edc(const FcPort& p, const EdcChip& edc, std::span<std::uint8_t> record, std::uint32_t sub_code,
                std::uint16_t option, std::uint16_t offset, std::uint16_t length) {
  using R = rec::I2cOp;
  if (sub_code != rec::kI2cRead || (option != kEdcVersionOption && option != kEdcStatusOption)) {
    set_status(record, offsetof(R, status), kStatusError);
    return;
  }
  if (length > rec::kI2cPiece || offset + std::size_t{length} > kEdcBytes) {
    set_status(record, offsetof(R, status), kStatusInvalidParam);
    return;
  }
  std::vector<std::uint8_t> chip(kEdcBytes, 0);
  if (option == kEdcVersionOption) {
    std::copy(edc.version_a.begin(), edc.version_a.end(), chip.begin() + 1);
    std::copy(edc.version_b.begin(), edc.version_b.end(), chip.begin() + 0x37);
  } else {
    detail::Store store;
    nlohmann::json& kept = store.of(p.id)["edc_status_reads"];
    const std::uint64_t reads = kept.is_number_unsigned() ? kept.get<std::uint64_t>() : 0;
    chip[0] = edc.error_counts[std::min<std::size_t>(reads, edc.error_counts.size() - 1)];
    kept = reads + 1;
    store.save();
  }
  std::copy_n(chip.begin() + offset, length, record.begin() + offsetof(R, buffer));
  set_status(record, offsetof(R, status), kStatusOk);
}

}  // namespace

void answer_read_nvram(const Host& host, std::span<std::uint8_t> record) {
  transfer(host, record, Memory::nvram, false);
}
void answer_write_nvram(const Host& host, std::span<std::uint8_t> record) {
  transfer(host, record, Memory::nvram, true);
}
void answer_read_vpd(const Host& host, std::span<std::uint8_t> record) { transfer(host, record, Memory::vpd, false); }
void answer_write_vpd(const Host& host, std::span<std::uint8_t> record) { transfer(host, record, Memory::vpd, true); }

void answer_i2c(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::I2cOp;
  const FcPort* p = port_of(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const auto sub_code = field<std::uint32_t>(record, offsetof(R, sub_code));
  const auto offset = field<std::uint16_t>(record, offsetof(R, offset));
  const auto length = field<std::uint16_t>(record, offsetof(R, length));
  const auto device = field<std::uint16_t>(record, offsetof(R, device));
  const auto option = field<std::uint16_t>(record, offsetof(R, option));
  if (const std::optional<EdcChip>& edc = host.adapter_of(*p).edc; edc && device == edc->address)
    return answer_edc(*p, *edc, record, sub_code, option, offset, length);
  const std::optional<Memory> m = i2c_device(device, option);
  if (sub_code != rec::kI2cRead && sub_code != rec::kI2cWrite) {
    set_status(record, offsetof(R, status), kStatusUnsupportedSubcode);
    return;
  }
  if (!m) {
    set_status(record, offsetof(R, status), kStatusError);
    return;
  }
  if (length > rec::kI2cPiece || offset + std::size_t{length} > memory_size(*m)) {
    set_status(record, offsetof(R, status), kStatusInvalidParam);
    return;
  }
  const std::span<std::uint8_t> buffer = record.subspan(offsetof(R, buffer), length);
  if (sub_code == rec::kI2cRead) {
    const std::vector<std::uint8_t> bytes = read_memory(host, *p, *m, offset, length);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
  } else {
    write_memory(host, *p, *m, offset, buffer);
    if (*m == Memory::fru_status)
      for (std::uint16_t k = 0; k < length; ++k)
        StatusLog::add({p->host_no, static_cast<std::uint16_t>(offset + k), buffer[k]});
  }
  set_status(record, offsetof(R, status), kStatusOk);
}

}  // namespace zvsim::fc
