#pragma once
#include "zv/devnode.h"
// The simulated NIC driver: its character devices
// /vmfs/devices/char/vmkdriver/<interface>, reached through the device-node
// seam when $ZV_SIM_DEVICES names the simulator library, and the ethtool
// requests it answers. The records here are the driver interface's; an
// interface request carries the caller's pointer, 4 or 8 bytes wide by lane.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvsim::nic {

inline constexpr unsigned long kSiocEthtool = 0x8946;

// Ethtool command numbers the driver answers.
enum EthtoolCmd : std::uint32_t {
  kGetCoalesce = 14,
  kSetCoalesce = 15,
  kGetRing = 16,
  kSetRing = 17,
  kGetRxChecksum = 20,
  kSetRxChecksum = 21,
  kGetTxChecksum = 22,
  kSetTxChecksum = 23,
  kGetDriverInfo = 3,
  kGetStrings = 27,
  kGetStats = 29,
  kGetTso = 30,
  kSetTso = 31,
};
inline constexpr std::uint32_t kStatsStringSet = 1;
inline constexpr std::size_t kNameSlot = 32;  // bytes per counter name

#pragma pack(push, 1)
struct InterfaceRequest {
  char name[16];
  union {
    void* data;
    char pad[16];
  };
};
static_assert(sizeof(InterfaceRequest) == 32);
static_assert(offsetof(InterfaceRequest, data) == 16);

struct DriverInfo {
  std::uint32_t cmd;
  char driver[32];
  char version[32];
  char fw_version[32];
  char bus_info[32];
  char erom_version[32];
  char reserved2[12];
  std::uint32_t n_priv_flags;
  std::uint32_t n_stats;
  std::uint32_t testinfo_len;
  std::uint32_t eedump_len;
  std::uint32_t regdump_len;
};
static_assert(sizeof(DriverInfo) == 196);
static_assert(offsetof(DriverInfo, n_stats) == 180);

// Followed by len names of 32 bytes.
struct StringsHead {
  std::uint32_t cmd;
  std::uint32_t string_set;
  std::uint32_t len;
};
static_assert(sizeof(StringsHead) == 12);

// Followed by n_stats 64-bit values.
struct StatsHead {
  std::uint32_t cmd;
  std::uint32_t n_stats;
};
static_assert(sizeof(StatsHead) == 8);

struct Ring {
  std::uint32_t cmd;
  std::uint32_t rx_max_pending;
  std::uint32_t rx_mini_max_pending;
  std::uint32_t rx_jumbo_max_pending;
  std::uint32_t tx_max_pending;
  std::uint32_t rx_pending;
  std::uint32_t rx_mini_pending;
  std::uint32_t rx_jumbo_pending;
  std::uint32_t tx_pending;
  std::uint8_t reserved[64];
};
static_assert(sizeof(Ring) == 100);

struct Coalesce {
  std::uint32_t cmd;
  std::uint32_t values[22];  // in the order of the description's coalesce fields
  std::uint8_t reserved[64];
};
static_assert(sizeof(Coalesce) == 156);

struct Value {
  std::uint32_t cmd;
  std::uint32_t data;
};
static_assert(sizeof(Value) == 8);
#pragma pack(pop)

// Fault knobs of one interface, kept in the state directory (so they reach
// another process) with what the driver was set to. An errno per request is
// a zvsim::Faults entry: driver "nic", request "ethtool/<command>" (its
// status is the errno).

// The interface vanishes: its node cannot be opened, requests on an open one
// answer ENODEV, and its marker node goes away.
void set_missing(const std::string& ifname, bool missing);
// After the next driver-information answer the driver has delta more (or,
// negative, fewer) counters, as a driver does that adds queues meanwhile.
void set_stats_change(const std::string& ifname, std::int32_t delta);
// Names and values are answered one entry short of the count reported.
void set_short_answer(const std::string& ifname, bool on);
// List answers of the converged-adapter library's backends state the whole
// list but write one element short, as a faulty driver might.
void set_overstated_list(const std::string& ifname, bool on);
// The known bytes of every function's firmware mini-dump.
std::vector<std::uint8_t> minidump_bytes();
// Forgets every knob and setting of every NIC function.
void reset();

// Lays an empty marker file at $ZV_SYSROOT/vmfs/devices/char/vmkdriver/<if>
// for every present NIC interface of the current host, so a directory scan
// finds them; done when the simulator is loaded as a device backend.
void lay_markers();

// The NIC driver's entries of the device-node seam; lays the markers first.
const zv_devnode_backend* nic_devnode_backend();

}  // namespace zvsim::nic
