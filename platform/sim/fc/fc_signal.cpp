// The signal of the Fibre Channel driver at a chosen request.
#include "zvsim/fc_signal.h"

#include <signal.h>
#include <unistd.h>

#include "json_state.h"

namespace zvsim {

namespace {

using detail::CallCounts;
using detail::JsonState;

constexpr const char* kSetting = "fc_signal";
constexpr const char* kCounts = "fc_signal.slots";
constexpr const char* kRequests = "requests";

}  // namespace

// The count is cleared once the setting is saved, so `at` is measured from this call and not from
// requests made earlier.
void FcSignal::set(std::uint64_t at, int signal) {
  JsonState state(kSetting);
  state.data() = {{"at", at}, {"signal", signal}};
  state.save();
  CallCounts(kCounts).clear();
}

std::uint64_t FcSignal::requests() { return CallCounts(kCounts).get(kRequests); }

void detail::after_fc_request() {
  const std::uint64_t n = CallCounts(kCounts).bump(kRequests);
  const std::shared_ptr<const nlohmann::json> setting = JsonState::peek(kSetting);
  const auto at = setting->find("at");
  const auto signal = setting->find("signal");
  // Without a complete setting of the right types no signal goes out, though the request has
  // already been counted.
  if (at == setting->end() || signal == setting->end() || !at->is_number_unsigned() || !signal->is_number_integer())
    return;
  // Equality, not a threshold, ties the signal to one count. A signal of 0 or below sends nothing.
  if (at->get<std::uint64_t>() == n && signal->get<int>() > 0) kill(getpid(), signal->get<int>());
}

}  // namespace zvsim
