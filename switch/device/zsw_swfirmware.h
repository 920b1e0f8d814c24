#pragma once
// Firmware of a switch: the host-side image checks and the loads behind the
// exported front ends.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"
#include "zsw_connection.h"

// CRC-32 with polynomial 0x04C11DB7, start 0xFFFFFFFF, no reflection and no
// final XOR, table-driven.
std::uint32_t zsw_fwCrc32(const std::uint8_t* data, std::size_t length);
// The rotating 16-bit sum of an older-platform image.
std::uint16_t zsw_fwT71Sum(const std::uint8_t* data, std::size_t length);
// Whether a sum is one the older platform accepts for its port count.
bool zsw_fwT71SumAccepted(std::uint16_t sum, bool eightPorts);

// 0 or 130: header, length and CRC of the two image families.
ZSW_RESULT_T zsw_ValidateWendalChecksum(int imageSize, const std::uint8_t* imageBuf);
ZSW_RESULT_T zsw_ValidateParvisChecksum(int imageSize, const std::uint8_t* imageBuf, std::uint32_t reqMagic);
// 0, 130, or the chassis query's failure.
ZSW_RESULT_T zsw_ValidateT71Checksum(ZSW_CONNECTION_T* connection, int imageSize, const std::uint8_t* imageBuf);
// Magics of the Parvis family by platform, as read big-endian.
inline constexpr std::uint32_t ZSW_FW_MAGIC = 0xDEADF00Fu;
inline constexpr std::uint32_t ZSW_FW_MAGIC_VESK = 0x5665736Bu;  // "Vesk"
inline constexpr std::uint32_t ZSW_FW_MAGIC_HACP = 0x48614350u;  // "HaCP"
