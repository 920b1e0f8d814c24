// Image-status headers of Dorrit adapters. The validity test computes the
// checksum on a copy: rewriting the stored one while testing would make a
// corrupted header pass the next test and be written back as valid.
#include "optrom/imagestatus.h"

#include <cstring>

#include "core/logmessage.h"
#include "zv/bytes.h"
#include "zv/export.h"

namespace {

// Reads, tests and repairs 16-byte image-status headers as raw bytes. The checksum is the two's
// complement of the word sum taken with the checksum field counted as zero, so a finished header
// adds up to 0 modulo 2^32. The two checksum operations store that value in the caller's buffer,
// while the validity test and the getters leave the header as it is. A reset fills in the other
// fields before it calls the checksum routine, because the sum covers them.
constexpr int kLog = 100;
constexpr std::uint32_t kSize = sizeof(ImageStatusHeader);
constexpr std::uint32_t kChecksumAt = offsetof(ImageStatusHeader, checkSum);

using Span = std::span<const std::uint8_t>;

// The span is given the full header size without a test, so b must point to at least 16 readable
// bytes.
std::uint32_t word_at(const std::uint8_t* b, std::size_t at) {
  std::uint32_t v = 0;
  zv::read_u32_le(Span(b, kSize), at, v);
  return v;
}

// 0 - the sum of the little-endian words below size, with the checksum's
// bytes taken as 0. Stores nothing.
std::uint32_t computed_checksum(const std::uint8_t* buffer, std::uint32_t size, std::uint32_t position) {
  std::uint32_t sum = 0;
  // Only whole words count: with a size of 18 the last two bytes are left out. The checksum is
  // masked byte by byte, so position need not be a multiple of 4.
  for (std::uint32_t off = 0; off + 4 <= size; off += 4) {
    std::uint8_t w[4];
    for (std::uint32_t i = 0; i < 4; ++i) w[i] = (off + i >= position && off + i < position + 4) ? 0 : buffer[off + i];
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted
    // by 24 would not fit a signed int.
    sum += static_cast<std::uint32_t>(w[0] | (w[1] << 8) | (w[2] << 16)) | (std::uint32_t{w[3]} << 24);
  }
  return 0u - sum;
}

bool position_fits(std::uint32_t size, std::uint32_t position) { return zv::in_bounds(size, position, 4); }

}  // namespace

extern "C" {

std::uint32_t calcImageStatusChecksum(std::uint8_t* buffer, std::uint32_t size, std::uint32_t position) {
  if (buffer == nullptr || !position_fits(size, position)) return 0;
  TCLILogMessage(kLog, "calcImageStatusChecksum: mask 0x%x generation %u", buffer[0],
                 size >= 3 ? static_cast<unsigned>(buffer[1] | (buffer[2] << 8)) : 0u);
  const std::uint32_t c = computed_checksum(buffer, size, position);
  zv::write_le<std::uint32_t>({buffer, size}, position, c);
  TCLILogMessage(kLog, "calcImageStatusChecksum: checksum 0x%08x", c);
  return c;
}

std::uint32_t validateImageStatusChecksum(std::uint8_t* buffer, std::uint32_t size, std::uint32_t position) {
  if (buffer == nullptr || !position_fits(size, position)) return 0;
  // The stored value has to be fetched before the write below replaces it. That write happens on a
  // mismatch too, so a second call on the same buffer finds a match.
  std::uint32_t stored = 0;
  zv::read_u32_le(Span(buffer, size), position, stored);
  const std::uint32_t c = computed_checksum(buffer, size, position);
  zv::write_le<std::uint32_t>({buffer, size}, position, c);
  TCLILogMessage(kLog, "validateImageStatusChecksum: stored 0x%08x computed 0x%08x", stored, c);
  return stored == c ? 0 : c;
}

int isImageStatusRegionValid(const std::uint8_t* header) {
  TCLILogMessage(kLog, "isImageStatusRegionValid: entry");
  if (header == nullptr) return 0;
  // The signature test is more than a quick exit: a header of all zero bytes has a computed
  // checksum of 0, equal to its stored 0, and would pass the sum alone.
  if (word_at(header, 12) != IMAGE_STATUS_SIGNATURE) {
    TCLILogMessage(kLog, "isImageStatusRegionValid: signature 0x%08x not valid", word_at(header, 12));
    return 0;
  }
  const std::uint32_t stored = word_at(header, kChecksumAt);
  TCLILogMessage(kLog, "isImageStatusRegionValid: generation %u checksum 0x%08x",
                 static_cast<unsigned>(header[1] | (header[2] << 8)), stored);
  return computed_checksum(header, kSize, kChecksumAt) == stored;
}

int getImageStatusMask(const std::uint8_t* header) {
  TCLILogMessage(kLog, "getImageStatusMask: entry");
  return header == nullptr ? 0 : (header[0] & 1);
}

std::uint16_t getImageStatusGenerationNumber(const std::uint8_t* header) {
  TCLILogMessage(kLog, "getImageStatusGenerationNumber: entry");
  return header == nullptr ? 0 : static_cast<std::uint16_t>(header[1] | (header[2] << 8));
}

std::uint32_t getImageStatusCheckSum(const std::uint8_t* header) {
  TCLILogMessage(kLog, "getImageStatusCheckSum: entry");
  return header == nullptr ? 0 : word_at(header, kChecksumAt);
}

std::uint32_t getImageStatusSignature(const std::uint8_t* header) {
  TCLILogMessage(kLog, "getImageStatusSignature: entry");
  return header == nullptr ? 0 : word_at(header, 12);
}

// Exported; nothing in the system calls it.
ZV_EXPORT void getImageStatusHeader(std::uint8_t* destination, const std::uint8_t* source) {
  TCLILogMessage(kLog, "getImageStatusHeader: entry");
  if (destination != nullptr && source != nullptr) std::memmove(destination, source, kSize);
}

void resetImageStatusHeader(std::uint8_t** header, int imageSet) {
  TCLILogMessage(kLog, "resetImageStatusHeader: image set %d", imageSet);
  if (header == nullptr || *header == nullptr) return;
  std::uint8_t* h = *header;
  TCLILogMessage(kLog, "resetImageStatusHeader: checksum 0x%08x", word_at(h, kChecksumAt));
  // For set 1 the whole mask byte is replaced, but the generation's high byte at h[2] stays, so
  // 0x0205 becomes 0x0201. Other sets keep both fields and only get a new signature and checksum.
  if (imageSet == 1) {
    h[0] = 1;
    h[1] = 1;
  }
  zv::write_le<std::uint32_t>({h, kSize}, 12, IMAGE_STATUS_SIGNATURE);
  // With mask 1, generation 1 and zero reserved bytes, the words 0x00000101 and 0xFACEFADE add up
  // to 0xFACEFBDF, so 0x05310421 is stored.
  const std::uint32_t c = calcImageStatusChecksum(h, kSize, kChecksumAt);
  TCLILogMessage(kLog, "resetImageStatusHeader: new checksum 0x%08x", c);
}

}  // extern "C"
