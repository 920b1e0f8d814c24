#pragma once
// The asynchronous events the simulated iSCSI driver holds per function, and
// whether it delivers them (Reg AEN). Both live in the state directory, so a
// test can inject events that another process fetches.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

// One event as the driver hands it out: 32 bytes, the first word its code.
using IscsiAen = std::array<std::uint8_t, 32>;

// An event whose eight words are code, then v1 to v7.
IscsiAen iscsi_aen(std::uint32_t code, std::uint32_t v1 = 0, std::uint32_t v2 = 0, std::uint32_t v3 = 0);

class IscsiEvents {
 public:
  // Queues an event for the function behind those it already holds.
  static void inject(const std::string& function_id, const IscsiAen& event);
  // Queues several at once, in their order (one write of the state).
  static void inject(const std::string& function_id, const std::vector<IscsiAen>& events);
  // What the function still holds, oldest first.
  static std::vector<IscsiAen> pending(const std::string& function_id);
  // Whether the last Reg AEN request turned delivery on (never asked: off).
  static bool delivering(const std::string& function_id);
  // How many Reg AEN requests turned delivery off.
  static std::uint64_t turned_off(const std::string& function_id);
  // Forgets every held event and delivery state.
  static void reset();
};

namespace iscsi_aen_driver {

// Reg AEN: the first word of the 16-byte buffer, -1 off, 0 on.
std::uint32_t register_aen(const std::string& function_id, const std::uint8_t* buffer, std::uint32_t length);
// Get AEN: as many held events as the buffer holds, in 32-byte records; the
// rest of the buffer is left zero.
std::uint32_t get_aen(const std::string& function_id, std::uint8_t* out, std::uint32_t room,
                      std::uint32_t* response_len);

}  // namespace iscsi_aen_driver

}  // namespace zvsim
