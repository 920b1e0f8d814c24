#include "memory_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "records_nvram.h"
#include "zv/bytes.h"
#include "zvsim/answer.h"
#include "store.h"
#include "zvsim/board.h"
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
// bytes). Writing 0xAA, 0x55, 0x12 to 0x7F with option 0xC001, in that
// order, enters its boot loader; there it erases (0x03), validates (0x04)
// and starts (0x05) on command at 0 with option 0x8001, and takes 68-byte
// blocks at 0 with option 0x8000, which arrive as 64 bytes at 0 and 4 at
// 64. A block whose last byte is not the sum of bytes 1-66 counts an error
// that the status reports; without errors the status takes the described
// counts, one per read. The flashed blocks and the transfers by step are
// kept in the state directory.
constexpr std::uint16_t kEdcVersionOption = 0xC000;
constexpr std::uint16_t kEdcStatusOption = 0x8000;
constexpr std::uint16_t kEdcEntryOption = 0xC001;
constexpr std::uint16_t kEdcCommandOption = 0x8001;
constexpr std::uint16_t kEdcEntryAddress = 0x7F;
constexpr std::uint8_t kEdcEntry[3] = {0xAA, 0x55, 0x12};
constexpr std::size_t kEdcBytes = 0x100;
constexpr std::size_t kEdcBlock = 68;

std::string hex_of(std::span<const std::uint8_t> bytes) {
  std::string out;
  char h[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(h, sizeof h, "%02x", b);
    out += h;
  }
  return out;
}

void count_transfer(nlohmann::json& kept, const char* step) {
  if (!kept["edc"].is_object()) kept["edc"] = nlohmann::json::object();
  nlohmann::json& t = kept["edc"]["transfers"][step];
  t = (t.is_number_unsigned() ? t.get<std::uint64_t>() : 0) + 1;
}

// A write to the chip; false when the chip refuses it.
bool edc_write(nlohmann::json& kept, std::uint16_t option, std::uint16_t offset, std::span<const std::uint8_t> data) {
  nlohmann::json& edc = kept["edc"];
  if (!edc.is_object()) edc = nlohmann::json::object();
  const bool boot = edc.value("boot", false);
  if (option == kEdcEntryOption && offset == kEdcEntryAddress && data.size() == 1) {
    count_transfer(kept, "entry");
    std::size_t seq = edc.value("sequence", std::size_t{0});
    // Out of order starts the sequence again (from its first byte if that
    // is what came).
    seq = data[0] == kEdcEntry[seq] ? seq + 1 : (data[0] == kEdcEntry[0] ? 1 : 0);
    if (seq == 3) {
      edc["boot"] = true;
      seq = 0;
    }
    edc["sequence"] = seq;
    return true;
  }
  if (!boot) return false;
  if (option == kEdcCommandOption && offset == 0 && data.size() == 1) {
    switch (data[0]) {
      case 0x03:
        count_transfer(kept, "erase");
        edc["blocks"] = nlohmann::json::object();
        edc["errors"] = 0;
        return true;
      case 0x04:
        count_transfer(kept, "validate");
        return true;
      case 0x05:
        count_transfer(kept, "start");
        edc["boot"] = false;
        return true;
      default:
        return false;
    }
  }
  if (option == kEdcStatusOption && offset == 0 && data.size() == 64) {
    edc["pending"] = hex_of(data);
    return true;
  }
  if (option == kEdcStatusOption && offset == 64 && data.size() == 4 && edc.contains("pending")) {
    std::vector<std::uint8_t> block;
    const std::string pending = edc["pending"].get<std::string>() + hex_of(data);
    for (std::size_t i = 0; i + 1 < pending.size(); i += 2)
      block.push_back(static_cast<std::uint8_t>(std::stoul(pending.substr(i, 2), nullptr, 16)));
    edc.erase("pending");
    count_transfer(kept, "block");
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i <= kEdcBlock - 2; ++i) sum = static_cast<std::uint8_t>(sum + block[i]);
    if (sum != block[kEdcBlock - 1]) edc["errors"] = edc.value("errors", 0) + 1;
    const unsigned number = block[1] << 8 | block[2];
    edc["blocks"][std::to_string(number)] = hex_of(std::span<const std::uint8_t>(block).subspan(3, 64));
    return true;
  }
  return false;
}

void answer_edc(const FcPort& p, const EdcChip& edc, std::span<std::uint8_t> record, std::uint32_t sub_code,
                std::uint16_t option, std::uint16_t offset, std::uint16_t length) {
  using R = rec::I2cOp;
  if (length > rec::kI2cPiece || offset + std::size_t{length} > kEdcBytes) {
    set_status(record, offsetof(R, status), kStatusInvalidParam);
    return;
  }
  if (sub_code == rec::kI2cWrite) {
    detail::Store store;
    nlohmann::json& kept = store.of(p.id);
    const bool taken = edc_write(kept, option, offset, record.subspan(offsetof(R, buffer), length));
    store.save();
    set_status(record, offsetof(R, status), taken ? kStatusOk : kStatusError);
    return;
  }
  if (sub_code != rec::kI2cRead || (option != kEdcVersionOption && option != kEdcStatusOption)) {
    set_status(record, offsetof(R, status), kStatusError);
    return;
  }
  std::vector<std::uint8_t> chip(kEdcBytes, 0);
  if (option == kEdcVersionOption) {
    std::copy(edc.version_a.begin(), edc.version_a.end(), chip.begin() + 1);
    std::copy(edc.version_b.begin(), edc.version_b.end(), chip.begin() + 0x37);
  } else {
    detail::Store store;
    nlohmann::json& all = store.of(p.id);
    nlohmann::json& kept = all["edc_status_reads"];
    const std::uint64_t reads = kept.is_number_unsigned() ? kept.get<std::uint64_t>() : 0;
    const int errors = all.contains("edc") ? all["edc"].value("errors", 0) : 0;
    chip[0] = errors != 0 ? static_cast<std::uint8_t>(errors)
                          : edc.error_counts[std::min<std::size_t>(reads, edc.error_counts.size() - 1)];
    if (all.contains("edc") && all["edc"].value("boot", false)) count_transfer(all, "status");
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
  // The chip answers at its own address, and its offsets (the EDC options)
  // through the transceiver's addresses too, where the command line asks.
  const bool edc_option = option == kEdcVersionOption || option == kEdcStatusOption || option == kEdcEntryOption ||
                          option == kEdcCommandOption;
  if (const std::optional<EdcChip>& edc = host.adapter_of(*p).edc;
      edc && (device == edc->address || ((device == 0xA0 || device == 0xA2) && edc_option)))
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

namespace zvsim {

EdcFlash edc_flash(const std::string& port_id) {
  detail::Store store;
  const nlohmann::json& kept = store.of(port_id);
  EdcFlash out;
  if (!kept.contains("edc")) return out;
  const nlohmann::json& edc = kept["edc"];
  out.in_boot_loader = edc.value("boot", false);
  if (edc.contains("blocks"))
    for (const auto& [number, hex] : edc["blocks"].items()) {
      std::vector<std::uint8_t> bytes;
      const std::string h = hex.get<std::string>();
      for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
      out.blocks[static_cast<std::uint16_t>(std::stoul(number))] = bytes;
    }
  if (edc.contains("transfers"))
    for (const auto& [step, n] : edc["transfers"].items()) out.transfers[step] = n.get<std::uint64_t>();
  return out;
}

}  // namespace zvsim
