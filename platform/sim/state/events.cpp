/*
 * Keeps each port's queue of driver events as the host's described events followed by injected
 * ones. Described events are never copied into the store: a per-port count says how many were
 * fetched, while injected events are stored as arrays and erased once taken. Looking at the queue
 * and taking from it both build it through the same helper, so they agree on order.
 */
#include "zvsim/events.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "state_util.h"
#include "store.h"

namespace zvsim {
namespace {

using json = nlohmann::json;
using detail::port_of;

json to_json(const DriverEvent& e) { return {e.code, e.rscn_info, e.addr_format}; }

DriverEvent from_json(const json& j) {
  DriverEvent e;
  // A malformed entry still yields a default event, so the queue keeps one element per stored
  // entry, which the erase by count in take_events relies on.
  if (!j.is_array() || j.size() != 3) return e;
  e.code = j[0].get<std::uint32_t>();
  e.rscn_info = j[1].get<std::uint32_t>();
  e.addr_format = j[2].get<std::uint8_t>();
  return e;
}

// The port's held events: the described ones not fetched yet, then the
// injected ones.
std::vector<DriverEvent> held(const json& kept, const FcPort& port) {
  std::vector<DriverEvent> out;
  const std::uint64_t fetched = kept.value("events_fetched", std::uint64_t{0});
  for (std::size_t i = 0; i < port.events.size(); ++i)
    if (i >= fetched) out.push_back(port.events[i]);
  if (auto injected = kept.find("events_injected"); injected != kept.end() && injected->is_array())
    for (const json& j : *injected) out.push_back(from_json(j));
  return out;
}


}  // namespace

void Events::inject(std::uint64_t host_no, const DriverEvent& event) {
  std::shared_ptr<const Host> host = current_host();
  const FcPort& port = port_of(*host, host_no);
  detail::Store store;
  store.of(port.id)["events_injected"].push_back(to_json(event));
  store.save();
}

std::vector<DriverEvent> Events::pending(std::uint64_t host_no) {
  std::shared_ptr<const Host> host = current_host();
  const FcPort* port = host->fc_port_by_host_no(host_no);
  if (port == nullptr) return {};
  detail::Store store;
  return held(store.of(port->id), *port);
}

// Dropping the fetched count makes every described event pending again, while injected ones are
// gone.
void Events::reset() {
  detail::Store store;
  for (auto& [id, kept] : store.all().items()) {
    // Erasing by key throws on a JSON value that is neither object nor null.
    if (!kept.is_object()) continue;
    kept.erase("events_fetched");
    kept.erase("events_injected");
  }
  store.save();
}

namespace detail {

std::vector<DriverEvent> take_events(const FcPort& port, std::size_t max) {
  Store store;
  json& kept = store.of(port.id);
  std::vector<DriverEvent> all = held(kept, port);
  if (all.empty()) return all;
  std::vector<DriverEvent> taken(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(max, all.size())));
  // Described events go first, so the count taken fills them up first.
  const std::uint64_t fetched = kept.value("events_fetched", std::uint64_t{0});
  // The comparison keeps the unsigned subtraction from wrapping when fewer events are described
  // than were fetched. With 3 described, 1 fetched, 2 injected and max 3, 2 come from described
  // and 1 from injected.
  std::uint64_t described_left = port.events.size() > fetched ? port.events.size() - fetched : 0;
  std::uint64_t from_described = std::min<std::uint64_t>(described_left, taken.size());
  kept["events_fetched"] = fetched + from_described;
  std::uint64_t from_injected = taken.size() - from_described;
  if (from_injected > 0) {
    json& injected = kept["events_injected"];
    injected.erase(injected.begin(), injected.begin() + static_cast<std::ptrdiff_t>(from_injected));
  }
  store.save();
  return taken;
}

}  // namespace detail

}  // namespace zvsim
