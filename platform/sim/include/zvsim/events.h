#pragma once
// The asynchronous events the simulated Fibre Channel driver holds per port:
// those the host description lists, then those injected at run time. Both
// the injected events and how far each port's events have been fetched live
// in the state directory, so a test can inject into another process.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zvsim/host.h"

namespace zvsim {

// Driver event codes.
inline constexpr std::uint32_t kEventLipOccurred = 0x8010;
inline constexpr std::uint32_t kEventLinkUp = 0x8011;
inline constexpr std::uint32_t kEventLinkDown = 0x8012;
inline constexpr std::uint32_t kEventLipReset = 0x8013;
inline constexpr std::uint32_t kEventDeviceUpdate = 0x8014;
inline constexpr std::uint32_t kEventRscn = 0x8015;
inline constexpr std::uint32_t kEventFirmwareRestartDone = 0x8060;
inline constexpr std::uint32_t kEventDportDiagnosis = 0x8080;
inline constexpr std::uint32_t kEventEls = 0x8200;

class Events {
 public:
  // Queues an event for the port with this host number behind the ones it
  // already holds.
  static void inject(std::uint64_t host_no, const DriverEvent& event);
  // The events the port still holds, oldest first.
  static std::vector<DriverEvent> pending(std::uint64_t host_no);
  // Forgets injected events and what was fetched: the described ones are
  // held again.
  static void reset();
};

namespace detail {

// Takes up to max of the port's held events, oldest first.
std::vector<DriverEvent> take_events(const FcPort& port, std::size_t max);

}  // namespace detail

}  // namespace zvsim
