/*
 * Builds utility-message frames and cuts them back out of a received byte stream. A frame is a
 * 16-byte header, a payload padded to whole words and a 4-byte trailer holding the sum of all
 * bytes before it, with its numbers in big-endian order. A receiver appends bytes to one stream
 * and calls cut until it asks for more; every other result removes bytes from the stream, so the
 * loop makes progress.
 */
#include "frame.h"

#include <algorithm>

#include "zv/bytes.h"

namespace zvsim::swframe {

std::uint32_t byte_sum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

// A failed read gives 0, which the caller cannot tell from a stored zero; check the size first
// where that matters.
std::uint32_t get_be32(std::span<const std::uint8_t> b, std::size_t off) {
  std::uint32_t v = 0;
  return zv::read_u32_be(b, off, v) ? v : 0;
}

// Writing past the end grows the buffer, with any gap zero-filled; bytes already there are kept.
void put_be32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
  if (b.size() < off + 4) b.resize(off + 4);
  zv::write_be<std::uint32_t>(b, off, v);
}

void put_be16(std::vector<std::uint8_t>& b, std::size_t off, std::uint16_t v) {
  if (b.size() < off + 2) b.resize(off + 2);
  zv::write_be<std::uint16_t>(b, off, v);
}

std::vector<std::uint8_t> build(std::uint16_t command, std::uint32_t sequence, std::span<const std::uint8_t> payload,
                                std::uint16_t flags, std::array<std::uint8_t, 3> dest) {
  // 5 bytes pad to 8, and an empty payload stays empty.
  const std::size_t padded = (payload.size() + 3) / 4 * 4;
  std::vector<std::uint8_t> f(kHeader + padded + kTrailer, 0);
  put_be16(f, 0, kMagic);
  put_be16(f, kOffFlags, flags);
  std::copy(dest.begin(), dest.end(), f.begin() + kOffDest);
  put_be16(f, kOffCommand, command);
  // The length covers padded payload and trailer but not the header: a 5-byte payload gives 8 + 4
  // = 12.
  put_be16(f, kOffLength, static_cast<std::uint16_t>(padded + kTrailer));
  put_be32(f, kOffSequence, sequence);
  std::copy(payload.begin(), payload.end(), f.begin() + kHeader);
  // Must come last, since the sum covers every header field.
  put_be32(f, f.size() - kTrailer, byte_sum(std::span<const std::uint8_t>(f).first(f.size() - kTrailer)));
  return f;
}

Cut cut(std::vector<std::uint8_t>& stream, Frame& out, std::size_t& skipped) {
  skipped = 0;
  std::size_t start = 0;
  // A lone 0x11 at the end may be the first half of the magic word.
  while (start < stream.size() && !(stream[start] == 0x11 && (start + 1 == stream.size() || stream[start + 1] == 0x00))) {
    ++start;
  }
  if (start > 0) {
    skipped = start;
    stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(start));
  }
  // Taken after the erase above, which would have invalidated an earlier view.
  std::span<const std::uint8_t> s(stream);
  std::uint16_t length = 0;
  if (!zv::read_u16_be(s, kOffLength, length) || s.size() < kHeader) return Cut::need_more;
  if (length < kTrailer || length > kMaxLength || length % 4 != 0) {
    stream.erase(stream.begin(), stream.begin() + 2);
    return Cut::bad_header;
  }
  const std::size_t total = kHeader + length;
  if (s.size() < total) return Cut::need_more;
  const std::uint32_t sum = byte_sum(s.first(total - kTrailer));
  const std::uint32_t trailer = get_be32(s, total - kTrailer);
  // out is filled only for a good checksum; with any other result it keeps its old content.
  Cut result = Cut::bad_checksum;
  if (sum == trailer) {
    std::uint16_t v16 = 0;
    zv::read_u16_be(s, kOffFlags, out.flags);
    std::copy(s.begin() + kOffDest, s.begin() + kOffDest + 3, out.dest.begin());
    zv::read_u16_be(s, kOffCommand, v16);
    out.command = v16;
    out.sequence = get_be32(s, kOffSequence);
    out.payload.assign(s.begin() + kHeader, s.begin() + static_cast<std::ptrdiff_t>(total - kTrailer));
    result = Cut::frame;
  }
  stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(total));
  return result;
}

}  // namespace zvsim::swframe
