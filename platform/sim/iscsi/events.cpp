// The simulated iSCSI driver's asynchronous events: held per function in the
// state directory, handed out oldest first by Get AEN.
#include "zvsim/iscsi_events.h"

#include <algorithm>
#include <cstring>

#include "json_state.h"
#include "zv/bytes.h"
#include "zvsim/answer.h"

namespace zvsim {
namespace iscsi_aen_state {

using json = nlohmann::json;

constexpr const char* kFile = "iscsi_aen";
// Refuses a first register word that is neither 0 nor 0xFFFFFFFF; the state is not yet opened
// then, so nothing changes.
constexpr std::uint32_t kBadParameter = 6;

// Finds or creates the function's record. Anything stored there that is not an object is replaced
// by an empty one, so callers can index it by key. The reference points into s, which must outlive
// it, and callers that change the record call save themselves.
json& of(detail::JsonState& s, const std::string& id) {
  json& j = s.data()[id];
  if (!j.is_object()) j = json::object();
  return j;
}

// Turns the stored byte arrays back into fixed-size events. A missing or malformed queue counts as
// empty. A short entry is padded with zeros, a long one is cut, and an entry that is no array
// still yields an all-zero event, so positions in the queue are kept.
std::vector<IscsiAen> queue_of(const json& j) {
  std::vector<IscsiAen> out;
  auto it = j.find("queue");
  if (it == j.end() || !it->is_array()) return out;
  for (const json& e : *it) {
    IscsiAen a{};
    if (e.is_array())
      for (std::size_t i = 0; i < a.size() && i < e.size(); ++i) a[i] = e[i].get<std::uint8_t>();
    out.push_back(a);
  }
  return out;
}

}  // namespace iscsi_aen_state

// Writes the four words little-endian at offsets 0 to 15 and leaves the rest zero: v1 = 0x0102
// puts 02 01 00 00 at offset 4.
IscsiAen iscsi_aen(std::uint32_t code, std::uint32_t v1, std::uint32_t v2, std::uint32_t v3) {
  IscsiAen a{};
  std::span<std::uint8_t> s(a);
  zv::write_le<std::uint32_t>(s, 0, code);
  zv::write_le<std::uint32_t>(s, 4, v1);
  zv::write_le<std::uint32_t>(s, 8, v2);
  zv::write_le<std::uint32_t>(s, 12, v3);
  return a;
}

void IscsiEvents::inject(const std::string& function_id, const IscsiAen& event) {
  inject(function_id, std::vector<IscsiAen>{event});
}

// Appends behind what already waits, which keeps delivery oldest first, and saves once for the
// whole batch. A new "queue" starts as null and becomes an array at the first push_back; with no
// events it stays null, which queue_of reads as empty.
void IscsiEvents::inject(const std::string& function_id, const std::vector<IscsiAen>& events) {
  detail::JsonState s(iscsi_aen_state::kFile);
  nlohmann::json& queue = iscsi_aen_state::of(s, function_id)["queue"];
  for (const IscsiAen& e : events) queue.push_back(std::vector<std::uint8_t>(e.begin(), e.end()));
  s.save();
}

std::vector<IscsiAen> IscsiEvents::pending(const std::string& function_id) {
  detail::JsonState s(iscsi_aen_state::kFile);
  return iscsi_aen_state::queue_of(iscsi_aen_state::of(s, function_id));
}

bool IscsiEvents::delivering(const std::string& function_id) {
  detail::JsonState s(iscsi_aen_state::kFile);
  return iscsi_aen_state::of(s, function_id).value("on", false);
}

// Counts the accepted requests to turn delivery off. Turning it on again leaves the count as it
// was.
std::uint64_t IscsiEvents::turned_off(const std::string& function_id) {
  detail::JsonState s(iscsi_aen_state::kFile);
  return iscsi_aen_state::of(s, function_id).value("offs", std::uint64_t{0});
}

void IscsiEvents::reset() {
  detail::JsonState s(iscsi_aen_state::kFile);
  s.data() = nlohmann::json::object();
  s.save();
}

namespace iscsi_aen_driver {

// A first word of 0 turns delivery on and 0xFFFFFFFF turns it off, adding one to "offs" even if it
// was off already. The queue is left alone either way, so waiting events survive the switch.
std::uint32_t register_aen(const std::string& function_id, const std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr || length < 16) return kStatusBufferTooSmall;
  std::uint32_t word = 0;
  zv::read_u32_le(std::span<const std::uint8_t>(buffer, length), 0, word);
  if (word != 0 && word != 0xFFFFFFFFu) return iscsi_aen_state::kBadParameter;
  detail::JsonState s(iscsi_aen_state::kFile);
  nlohmann::json& j = iscsi_aen_state::of(s, function_id);
  j["on"] = word == 0;
  if (word != 0) j["offs"] = j.value("offs", std::uint64_t{0}) + 1;
  s.save();
  return 0;
}

std::uint32_t get_aen(const std::string& function_id, std::uint8_t* out, std::uint32_t room,
                      std::uint32_t* response_len) {
  if (out == nullptr || room < 32) return kStatusBufferTooSmall;
  detail::JsonState s(iscsi_aen_state::kFile);
  nlohmann::json& j = iscsi_aen_state::of(s, function_id);
  std::vector<IscsiAen> q = iscsi_aen_state::queue_of(j);
  // Hands out whole 32-byte events only: with room 100 and five waiting, three are copied, the
  // length becomes 96 and two stay queued. An empty queue succeeds with length 0.
  const std::size_t n = std::min<std::size_t>(q.size(), room / 32);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(out + i * 32, q[i].data(), 32);
  // The queue is rebuilt from the events that did not fit, so a delivered event is not handed out
  // twice.
  nlohmann::json rest = nlohmann::json::array();
  for (std::size_t i = n; i < q.size(); ++i) rest.push_back(std::vector<std::uint8_t>(q[i].begin(), q[i].end()));
  j["queue"] = rest;
  s.save();
  *response_len = static_cast<std::uint32_t>(n * 32);
  return 0;
}

}  // namespace iscsi_aen_driver

}  // namespace zvsim
