#pragma once
// The switch's utility-message frame as the peer writes and reads it: its
// own byte offsets, kept apart from the library's records on purpose.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zvsim::swframe {

constexpr std::uint16_t kMagic = 0x1100;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kTrailer = 4;
constexpr std::size_t kMaxLength = 1470;  // the length field's ceiling
constexpr std::size_t kMaxFrame = 1470;   // what the peer itself sends at most

constexpr std::size_t kOffFlags = 2;
constexpr std::size_t kOffDest = 5;
constexpr std::size_t kOffCommand = 8;
constexpr std::size_t kOffLength = 10;
constexpr std::size_t kOffSequence = 12;

constexpr std::uint16_t kCmdNoop = 7;
constexpr std::uint16_t kCmdConfig = 0x30;
constexpr std::uint16_t kCmdSmlGet = 0x400;
constexpr std::uint16_t kCmdSmlSet = 0x401;
constexpr std::uint16_t kCmdNotify = 0x402;
constexpr std::uint32_t kSubLogin = 0x502;
constexpr std::uint32_t kSubLogout = 0x503;

struct Frame {
  std::uint16_t flags = 0;
  std::array<std::uint8_t, 3> dest{};
  std::uint16_t command = 0;
  std::uint32_t sequence = 0;
  std::vector<std::uint8_t> payload;  // between the header and the trailer
};

std::uint32_t byte_sum(std::span<const std::uint8_t> bytes);

// The whole frame: payload zero-padded to a multiple of 4, trailer last.
std::vector<std::uint8_t> build(std::uint16_t command, std::uint32_t sequence, std::span<const std::uint8_t> payload,
                                std::uint16_t flags, std::array<std::uint8_t, 3> dest);

enum class Cut { need_more, frame, bad_header, bad_checksum };

// Takes the first frame off the front of a byte stream. Bytes before the
// magic word are skipped (counted in skipped); a bad length drops the magic
// word so the next call resynchronises, a bad checksum drops the frame.
Cut cut(std::vector<std::uint8_t>& stream, Frame& out, std::size_t& skipped);

std::uint32_t get_be32(std::span<const std::uint8_t> b, std::size_t off);
void put_be32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v);
void put_be16(std::vector<std::uint8_t>& b, std::size_t off, std::uint16_t v);

}  // namespace zvsim::swframe
