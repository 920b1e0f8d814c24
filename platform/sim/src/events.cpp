/*
 * Holds the driver events waiting for a port and hands them out in order. Events written in the
 * host description are not copied: the state file only counts how many were fetched. Injected ones
 * are stored there and erased when taken. pending looks without consuming, while take_events
 * consumes and saves.
 */
#include "zvsim/events.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "json_state.h"

namespace zvsim {
namespace {

using json = nlohmann::json;

constexpr const char* kStateName = "events";

json to_json(const DriverEvent& e) { return {e.code, e.rscn_info, e.addr_format}; }

DriverEvent from_json(const json& j) {
  DriverEvent e;
  // A malformed entry becomes a default event and is not dropped, so the list from held stays in
  // step with the stored one that take_events erases from.
  if (!j.is_array() || j.size() != 3) return e;
  e.code = j[0].get<std::uint32_t>();
  e.rscn_info = j[1].get<std::uint32_t>();
  e.addr_format = j[2].get<std::uint8_t>();
  return e;
}

// The port's held events: the described ones not fetched yet, then the
// injected ones.
std::vector<DriverEvent> held(const detail::JsonState& state, const FcPort& port) {
  const std::string key = std::to_string(port.host_no);
  std::vector<DriverEvent> out;
  std::uint64_t fetched = state.count("fetched", key);
  for (std::size_t i = 0; i < port.events.size(); ++i)
    if (i >= fetched) out.push_back(port.events[i]);
  if (const json* injected = state.at("injected", key); injected != nullptr && injected->is_array())
    for (const json& j : *injected) out.push_back(from_json(j));
  return out;
}

}  // namespace

void Events::inject(std::uint64_t host_no, const DriverEvent& event) {
  detail::JsonState state(kStateName);
  // operator[] creates the missing levels, and push_back turns the null it finds for a new port
  // into an array.
  state.data()["injected"][std::to_string(host_no)].push_back(to_json(event));
  state.save();
}

std::vector<DriverEvent> Events::pending(std::uint64_t host_no) {
  std::shared_ptr<const Host> host = current_host();
  const FcPort* port = host->fc_port_by_host_no(host_no);
  if (port == nullptr) return {};
  return held(detail::JsonState(kStateName), *port);
}

void Events::reset() {
  detail::JsonState state(kStateName);
  state.data() = json::object();
  state.save();
}

namespace detail {

std::vector<DriverEvent> take_events(const FcPort& port, std::size_t max) {
  JsonState state(kStateName);
  std::vector<DriverEvent> all = held(state, port);
  if (all.empty()) return all;
  std::vector<DriverEvent> taken(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(max, all.size())));
  // Described events go first, so the count taken fills them up first.
  const std::string key = std::to_string(port.host_no);
  std::uint64_t fetched = state.count("fetched", key);
  // The comparison keeps the unsigned subtraction from wrapping when the description now has fewer
  // events than were fetched. With 3 described, 1 fetched, 2 injected and max 3, described_left is
  // 2, so fetched becomes 3 and one injected event is erased.
  std::uint64_t described_left = port.events.size() > fetched ? port.events.size() - fetched : 0;
  std::uint64_t from_described = std::min<std::uint64_t>(described_left, taken.size());
  state.data()["fetched"][key] = fetched + from_described;
  std::uint64_t from_injected = taken.size() - from_described;
  if (from_injected > 0) {
    json& injected = state.data()["injected"][key];
    injected.erase(injected.begin(), injected.begin() + static_cast<std::ptrdiff_t>(from_injected));
  }
  state.save();
  return taken;
}

}  // namespace detail

}  // namespace zvsim
