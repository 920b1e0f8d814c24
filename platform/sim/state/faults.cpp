// Faults and call counters in the state directory, keyed by driver kind and
// request. The faults are one small JSON file that every process rewrites
// under a file lock; the counters are a file of their own that every process
// maps, so counts from concurrent processes add up. Every driver call counts
// itself, so counting is kept cheap: one add in shared memory, and the fault
// table is looked at with one stat and parsed again only when it changed.
#include "zvsim/faults.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "faults_internal.h"
#include "json_state.h"
#include "zvsim/answer.h"
#include "zvsim/state.h"

namespace zvsim {
namespace {

using json = nlohmann::json;
using detail::u32_of;

using StateFile = detail::JsonState;

// The callbacks' call counters.
constexpr const char* kCalls = "calls.slots";

// The fault table (parsed again only when it has changed).
std::shared_ptr<const json> fault_table() { return StateFile::peek("faults"); }

const json* entry(const json& table, const char* section, const std::string& key) {
  auto s = table.find(section);
  if (s == table.end() || !s->is_object()) return nullptr;
  auto it = s->find(key);
  return it == s->end() ? nullptr : &*it;
}

// A fault counted in calls: normal answers while the count is at most
// normal_until, then busy while it is at most busy_until.
struct ActiveFault {
  std::uint64_t normal_until = 0;
  std::uint64_t busy_until = 0;
  // Normal answers again after this call; none: the status to the end.
  std::optional<std::uint64_t> failing_until;
  std::optional<std::uint32_t> status;
  bool with_answer = false;
  std::optional<std::uint32_t> invoke_result;
};

ActiveFault fault_for(const json& table, const Host& host, const Request& r) {
  ActiveFault f;
  if (const json* set = entry(table, "faults", r.key()); set != nullptr && set->is_object()) {
    auto until = set->find("busy_until");
    if (until != set->end() && until->is_number_unsigned()) f.busy_until = until->get<std::uint64_t>();
    auto normal = set->find("normal_until");
    if (normal != set->end() && normal->is_number_unsigned()) f.normal_until = normal->get<std::uint64_t>();
    f.status = u32_of(*set, "status");
    auto with_answer = set->find("with_answer");
    f.with_answer = with_answer != set->end() && with_answer->is_boolean() && with_answer->get<bool>();
    f.invoke_result = u32_of(*set, "invoke_result");
    auto failing = set->find("failing_until");
    if (failing != set->end() && failing->is_number_unsigned()) f.failing_until = failing->get<std::uint64_t>();
    return f;
  }
  for (const DescribedFault& d : host.faults) {
    if (d.request != r) continue;
    f.normal_until = d.fault.after;
    f.busy_until = std::uint64_t{d.fault.after} + d.fault.busy;
    f.status = d.fault.status;
    f.with_answer = d.fault.with_answer;
    f.invoke_result = d.fault.invoke_result;
  }
  return f;
}

}  // namespace

Request Request::of(Channel ch, std::uint64_t callback_id) {
  return {std::string(channel_name(ch)), std::to_string(callback_id)};
}

Request Request::scsi(const std::uint8_t* target_wwpn, std::uint8_t operation) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x/0x%02x", target_wwpn[0], target_wwpn[1],
                target_wwpn[2], target_wwpn[3], target_wwpn[4], target_wwpn[5], target_wwpn[6], target_wwpn[7],
                operation);
  return {"fc-scsi", text};
}

Request Request::flash_write(std::uint8_t region) {
  char text[16];
  std::snprintf(text, sizeof text, "write/0x%02x", region);
  return {"fc-flash", text};
}

void Faults::count(const Request& r) { detail::CallCounts(kCalls).bump(r.key()); }

Verdict Faults::on_call(const Host& host, const Request& r) {
  const std::uint64_t n = detail::CallCounts(kCalls).bump(r.key());
  const std::shared_ptr<const json> table = fault_table();
  if (const json* hold = entry(*table, "holds", r.key()); hold != nullptr) detail::wait_if_held(r, *hold, n);
  ActiveFault f = fault_for(*table, host, r);
  if (n <= f.normal_until || (f.failing_until && n > *f.failing_until)) return {Verdict::Kind::answer, 0};
  if (f.invoke_result) return {Verdict::Kind::invoke_result, *f.invoke_result};
  if (n <= f.busy_until) return {Verdict::Kind::status, kStatusBusy};
  if (f.status) return {f.with_answer ? Verdict::Kind::answer_with_status : Verdict::Kind::status, *f.status};
  return {Verdict::Kind::answer, 0};
}

namespace detail {

std::optional<std::uint32_t> open_fault(const Host& host, Channel ch) {
  const std::shared_ptr<const json> table = fault_table();
  if (const json* set = entry(*table, "open_errors", std::string(channel_name(ch)));
      set != nullptr && set->is_number_unsigned())
    return static_cast<std::uint32_t>(set->get<std::uint64_t>());
  return host.open_errors[static_cast<std::size_t>(ch)];
}

}  // namespace detail

void Faults::set(const Request& r, const CallbackFault& fault) {
  StateFile state("faults");
  const std::string key = r.key();
  const std::uint64_t calls = detail::CallCounts(kCalls).get(key);
  json f = json::object();
  f["normal_until"] = calls + fault.after;
  f["busy_until"] = calls + fault.after + fault.busy;
  if (fault.status) f["status"] = *fault.status;
  if (fault.with_answer) f["with_answer"] = true;
  if (fault.invoke_result) f["invoke_result"] = *fault.invoke_result;
  if (fault.times) f["failing_until"] = calls + fault.after + fault.busy + *fault.times;
  state.data()["faults"][key] = f;
  state.save();
}

void Faults::clear(const Request& r) { set(r, CallbackFault{}); }

void Faults::fail_open(Channel ch, std::uint32_t code) {
  StateFile state("faults");
  state.data()["open_errors"][std::string(channel_name(ch))] = code;
  state.save();
}

std::uint64_t Faults::calls(const Request& r) { return detail::CallCounts(kCalls).get(r.key()); }

std::map<std::string, std::uint64_t> Faults::counted() { return detail::CallCounts(kCalls).counted(); }

void Faults::reset() {
  StateFile state("faults");
  state.data() = json::object();
  state.save();
  detail::CallCounts(kCalls).clear();
}

}  // namespace zvsim
