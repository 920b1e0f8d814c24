// The simulated driver's diagnostics: a loopback that echoes what it was
// sent, once the port's firmware has had the resets it is described to need,
// and keeps what the last request asked; and a D-Port test that answers its
// result once started.
#include <algorithm>
#include <cstring>

#include "diag_records.h"
#include "store.h"
#include "fc_diag.h"
#include "zvsim/board.h"
#include "zvsim/log.h"

namespace zvsim::fc {
namespace {

constexpr std::uint16_t kCommandError = 0x400c;
constexpr std::uint16_t kNeedReset = 0x17;  // in the CRC error count
constexpr std::uint16_t kDportResult = 0;
constexpr std::uint16_t kDportStart = 2;
constexpr std::uint32_t kResetFcFirmware = 1;  // sub-code of the reset callback

std::size_t firmware_resets(std::uint64_t host_no) {
  const std::vector<ResetCall> resets = DriverLog::resets();
  return static_cast<std::size_t>(std::count(resets.begin(), resets.end(), ResetCall{host_no, kResetFcFirmware}));
}

constexpr std::size_t kKeptHead = 16;

// What the last request asked, so a test can see what the system sent.
void remember_loopback(const FcPort& p, std::span<const std::uint8_t> record, std::uint32_t sent) {
  using R = rec::Loopback;
  std::uint16_t options = 0;
  std::uint32_t iterations = 0;
  zv::read_u16_le(record, offsetof(R, options), options);
  zv::read_u32_le(record, offsetof(R, iteration_count), iterations);
  const auto head = record.subspan(offsetof(R, req_buffer), std::min<std::size_t>(sent, kKeptHead));
  detail::Store memory;
  memory.of(p.id)["loopback_request"] = {{"options", options},
                                         {"iterations", iterations},
                                         {"length", sent},
                                         {"head", std::vector<std::uint8_t>(head.begin(), head.end())}};
  memory.save();
}

}  // namespace

void answer_loopback(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::Loopback;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  std::uint32_t sent = 0, asked = 0;
  zv::read_u32_le(record, offsetof(R, req_length), sent);
  zv::read_u32_le(record, offsetof(R, rsp_length), asked);
  if (sent > sizeof R::req_buffer || asked > sizeof R::rsp_buffer) return put_status<R>(record, kStatusInvalidParam);
  remember_loopback(*p, record, sent);
  const LoopbackData& lb = host.fc_of(*p).diag.loopback;
  if (firmware_resets(p->host_no) < lb.need_reset) {
    zv::write_le(record, offsetof(R, completion_status), kCommandError);
    zv::write_le(record, offsetof(R, crc_errors), kNeedReset);
    return put_status<R>(record, kStatusOk);
  }
  zv::write_le(record, offsetof(R, completion_status), lb.completion_status);
  zv::write_le(record, offsetof(R, crc_errors), lb.crc_errors);
  zv::write_le(record, offsetof(R, disparity_errors), lb.disparity_errors);
  zv::write_le(record, offsetof(R, frame_length_errors), lb.frame_length_errors);
  zv::write_le(record, offsetof(R, last_error_iteration), lb.last_error_iteration);
  zv::write_le(record, offsetof(R, command_sent), lb.command_sent);
  // The loop brings back what went out, as far as the answer has room.
  std::memmove(record.data() + offsetof(R, rsp_buffer), record.data() + offsetof(R, req_buffer),
               std::min(sent, asked));
  put_status<R>(record, kStatusOk);
}

void answer_dport(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::Dport;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  std::uint16_t options = 0;
  zv::read_u16_le(record, offsetof(R, options), options);
  if (options != kDportStart && options != kDportResult) return put_status<R>(record, kStatusInvalidParam);
  const PciFunction& f = host.function_of(*p);
  detail::Store memory;
  nlohmann::json& kept = memory.of(f.id);
  if (options == kDportStart) {
    kept["dport_started"] = true;
    memory.save();
    return put_status<R>(record, kStatusOk);
  }
  // No test has run whose result there could be.
  if (!kept.is_object() || !kept.value("dport_started", false)) return put_status<R>(record, kStatusError);
  for (std::size_t i = 0; i < f.fc->diag.dport_result.size(); ++i)
    zv::write_le<std::uint32_t>(record, offsetof(R, result) + 4 * i, f.fc->diag.dport_result[i]);
  put_status<R>(record, kStatusOk);
}

}  // namespace zvsim::fc

namespace zvsim {

std::optional<LoopbackRequest> last_loopback_request(const std::string& port_id) {
  detail::Store memory;
  const nlohmann::json& kept = memory.of(port_id);
  const auto it = kept.find("loopback_request");
  if (it == kept.end() || !it->is_object()) return std::nullopt;
  LoopbackRequest r;
  r.options = it->value("options", std::uint16_t{0});
  r.iterations = it->value("iterations", std::uint32_t{0});
  r.length = it->value("length", std::uint32_t{0});
  r.head = it->value("head", std::vector<std::uint8_t>{});
  return r;
}

}  // namespace zvsim
