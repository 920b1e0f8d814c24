#pragma once
// The memories the simulated Fibre Channel driver reaches besides the
// flash: each function's NVRAM, VPD and transceiver pages (I2C devices 0xA0
// and 0xA2), and its board's FRU EEPROM (device 0xA0 with option 0x2000 or 0x1000)
// and FRU status register (device 0xE0). They live in the state directory
// like the flash, made on first use from the description's image files, or
// erased (0xFF) without one. Writes to the status register are logged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zvsim/host.h"

namespace zvsim {

enum class Memory : std::uint8_t { nvram, vpd, sfp_a0, sfp_a2, fru, fru_status };

inline constexpr std::size_t kNvramSize = 512;
inline constexpr std::size_t kVpdSize = 512;
inline constexpr std::size_t kSfpPageSize = 256;
inline constexpr std::size_t kFruSize = 0x500;
// Register 0 is read (the board's input), register 1 written.
inline constexpr std::size_t kFruStatusSize = 2;
std::size_t memory_size(Memory m);

// The I2C options that turn device 0xA0 into the FRU EEPROM: the plain one
// and the "over all" access that reaches the version stamp.
inline constexpr std::uint16_t kFruOption = 0x2000;
inline constexpr std::uint16_t kFruOverAllOption = 0x1000;

// The memory of the port with this host number: a virtual port reaches its
// physical function's, every port of a board the board's. Throw StateError
// for a host number no port has or bytes beyond the memory.
std::vector<std::uint8_t> read_memory(std::uint64_t host_no, Memory m);
void write_memory(std::uint64_t host_no, Memory m, std::size_t offset, std::span<const std::uint8_t> bytes);

// One write the driver carried out on the FRU status register.
struct StatusWrite {
  std::uint64_t host_no = 0;
  std::uint16_t offset = 0;
  std::uint8_t value = 0;
  bool operator==(const StatusWrite&) const = default;
};

class StatusLog {
 public:
  static std::vector<StatusWrite> writes();
  static void clear();
  static void add(const StatusWrite& w);
};

// The driver's side.
std::vector<std::uint8_t> read_memory(const Host& host, const FcPort& port, Memory m, std::size_t offset,
                                      std::size_t length);
void write_memory(const Host& host, const FcPort& port, Memory m, std::size_t offset,
                  std::span<const std::uint8_t> bytes);

}  // namespace zvsim
