#pragma once
// The control block an iSCSI port's firmware runs with (the operational
// copy, data type 0x14): what it loaded from the port's flash block when it
// last started. A write of the flash block leaves it as it is until the port
// or its chip is reset, when the firmware loads the flash block again. Kept
// per function in the state directory, so every process sees one firmware.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zvsim {

struct Adapter;
struct PciFunction;

namespace running_block {

constexpr std::size_t kSize = 768;

// The block the firmware runs with; nullopt while its flash block holds no
// valid block (no signature), as on a board nobody configured.
std::optional<std::vector<std::uint8_t>> of(const Adapter& a, const PciFunction& f, std::uint32_t port_number);

// Called before the driver writes `length` bytes of flash at `at`: when the
// write reaches the port's flash block, the firmware keeps running with
// what it loaded.
void before_flash_write(const Adapter& a, const PciFunction& f, std::uint32_t port_number, std::uint64_t at,
                        std::uint64_t length);

// A reset of the function's port (chip: of every iSCSI port of its
// adapter): the firmware loads its flash block again.
void reset(const std::string& function, bool chip);

// What the firmware makes of a flash block when it loads it: the same
// settings with the states of the addresses it brought up (IPv4 valid when
// enabled with an address, the IPv6 link-local address when IPv6 is on).
std::vector<std::uint8_t> loaded(std::vector<std::uint8_t> flash_block);

}  // namespace running_block
}  // namespace zvsim
