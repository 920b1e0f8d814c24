#pragma once
// The 16-byte header at the start of a Dorrit image-status region (0x95 for
// the primary image set, 0x96 for the secondary): mask, generation number,
// a checksum that makes its four words sum to 0, and 0xFACEFADE. The header
// is read as bytes, little-endian, never through native order.
#include <cstddef>
#include <cstdint>

extern "C" {

struct __attribute__((packed)) ImageStatusHeader {
  std::uint8_t imageMask;  // bit 0: this image set is active
  std::uint16_t generationNumber;
  std::uint8_t reserved[5];
  std::uint32_t checkSum;
  std::uint32_t signature;
};

enum : std::uint32_t { IMAGE_STATUS_SIGNATURE = 0xFACEFADE };

// 1 when the signature and the checksum are right. Unlike the checksum
// operations below it writes nothing.
int isImageStatusRegionValid(const std::uint8_t* header);
int getImageStatusMask(const std::uint8_t* header);
std::uint16_t getImageStatusGenerationNumber(const std::uint8_t* header);
std::uint32_t getImageStatusCheckSum(const std::uint8_t* header);
std::uint32_t getImageStatusSignature(const std::uint8_t* header);
void getImageStatusHeader(std::uint8_t* destination, const std::uint8_t* source);
// Makes the header valid in place; set 1 also marks it active, generation
// low byte 1.
void resetImageStatusHeader(std::uint8_t** header, int imageSet);
// Recompute and store the checksum at position; calc returns it, validate
// returns 0 when what was stored was right, else the computed value.
std::uint32_t calcImageStatusChecksum(std::uint8_t* buffer, std::uint32_t size, std::uint32_t position);
std::uint32_t validateImageStatusChecksum(std::uint8_t* buffer, std::uint32_t size, std::uint32_t position);

}  // extern "C"

static_assert(sizeof(ImageStatusHeader) == 16 && offsetof(ImageStatusHeader, generationNumber) == 1 &&
              offsetof(ImageStatusHeader, checkSum) == 8 && offsetof(ImageStatusHeader, signature) == 12);
