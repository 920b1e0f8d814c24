#pragma once
// Firmware images of simulated switches, built from readable parts: a
// payload and the family's header, length and checksum, with ways to spoil
// each of them.
#include <array>
#include <cstdint>
#include <vector>

namespace zvsim::swimages {

// CRC-32 with polynomial 0x04C11DB7, start 0xFFFFFFFF, most significant bit
// first, no final XOR (bit by bit: the builder checks the library's table).
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count);

// Header of 228 bytes (little-endian magic 0xDEADF00F, length at 16),
// payload, CRC of the payload.
std::vector<std::uint8_t> wendal(const std::vector<std::uint8_t>& payload);
// Header of 604 bytes (big-endian magic, length at 16), payload, CRC.
std::vector<std::uint8_t> parvis(const std::array<std::uint8_t, 4>& magic, const std::vector<std::uint8_t>& payload);
inline constexpr std::array<std::uint8_t, 4> kMagicParvis{0xDE, 0xAD, 0xF0, 0x0F};
inline constexpr std::array<std::uint8_t, 4> kMagicSorrel{'V', 'e', 's', 'k'};
inline constexpr std::array<std::uint8_t, 4> kMagicHalder{'H', 'a', 'C', 'P'};

// An older-platform image: the payload (padded to an even length) and one
// closing word that brings the rotating 16-bit sum to the value the switch
// of that port count accepts.
std::vector<std::uint8_t> t71(const std::vector<std::uint8_t>& payload, bool eight_ports);
std::uint16_t t71_sum(const std::vector<std::uint8_t>& image);

}  // namespace zvsim::swimages
