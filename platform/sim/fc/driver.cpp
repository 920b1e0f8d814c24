// The simulated drivers' side of the management channels: every invocation
// is counted, passes the fault settings and then reaches its callback's
// handler, or answers "error" while the simulator does not serve it yet.
#include "zvsim/driver.h"

#include <stdexcept>
#include <string>

#include "faults_internal.h"
#include "zv/bytes.h"
#include "zvsim/answer.h"
#include "zvsim/fc_signal.h"
#include "zvsim/host.h"

namespace zvsim {

std::uint32_t open_channel(Channel ch) {
  std::shared_ptr<const Host> host = current_host();
  return detail::open_fault(*host, ch).value_or(0);
}

namespace {

std::uint32_t answer(Channel ch, std::uint64_t callback_id, std::span<std::uint8_t> record, bool layouts_agree) {
  const CallbackInfo* cb = find_callback(ch, callback_id);
  if (cb == nullptr)
    throw std::out_of_range("channel " + std::string(channel_name(ch)) + " has no callback " + std::to_string(callback_id));
  std::shared_ptr<const Host> host = current_host();
  const Verdict v = Faults::on_call(*host, Request::of(ch, callback_id));
  if (v.kind == Verdict::Kind::invoke_result) return v.value;
  if (!layouts_agree || record.size() != cb->size) return kLayoutMismatch;
  if (v.kind == Verdict::Kind::status) {
    zv::write_le<std::uint32_t>(record, cb->status_offset, v.value);
  } else if (cb->handler != nullptr) {
    cb->handler(*host, record);
    if (v.kind == Verdict::Kind::answer_with_status)
      zv::write_le<std::uint32_t>(record, cb->status_offset, v.value);
  } else {
    zv::write_le<std::uint32_t>(record, cb->status_offset, kStatusError);
  }
  return 0;
}

}  // namespace

std::uint32_t invoke(Channel ch, std::uint64_t callback_id, std::span<std::uint8_t> record, bool layouts_agree) {
  const std::uint32_t result = answer(ch, callback_id, record, layouts_agree);
  detail::after_fc_request();
  return result;
}

}  // namespace zvsim
