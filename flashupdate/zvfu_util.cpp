// Small helpers of the library and the carry-over of adapter defaults from
// the BIOS image in flash into a new boot-code chain.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "zv/clock.h"
#include "zvfu_lib.h"

namespace zv::fu {

// Only 0 means equal ignoring case; the negative values tell why not and give no sort order. Two
// empty strings yield -2, not 0.
std::int32_t zvfustriscmp(const char* string1, const char* string2) {
  if (string1 == nullptr || string2 == nullptr) return -1;
  if (*string1 == '\0') return -2;
  if (*string2 == '\0') return -3;
  const std::size_t n = std::strlen(string1);
  if (n != std::strlen(string2)) return -4;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(string1[i])) != std::tolower(static_cast<unsigned char>(string2[i])))
      return -1;
  return 0;
}

// Returns the last len characters in a new buffer the caller frees: "flash12" with 2 gives "12". A
// len beyond the string copies all of it, and 0 gives an empty string. Null means bad or empty
// input or no memory.
char* zvfuRightTrim(const char* chString, int len) {
  if (chString == nullptr || *chString == '\0' || len < 0) return nullptr;
  const std::size_t total = std::strlen(chString);
  const std::size_t keep = static_cast<std::size_t>(len) < total ? static_cast<std::size_t>(len) : total;
  char* out = static_cast<char*>(std::malloc(keep + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, chString + (total - keep), keep);
  out[keep] = '\0';
  return out;
}

namespace {
int g_failing_allocation = 0;
}  // namespace

// With n = 3 the next two calls of zvfuZMalloc succeed, the third returns null, and later ones
// work again. 0 turns this off.
void zvfuFailNthAllocation(int n) { g_failing_allocation = n; }

void* zvfuZMalloc(std::size_t sizeToAllocate) {
  if (g_failing_allocation > 0 && --g_failing_allocation == 0) return nullptr;
  return std::calloc(sizeToAllocate, 1);
}

int zvfuOSSSleep(unsigned sleepLengthInSeconds) {
  zv::sleep_seconds(sleepLengthInSeconds);
  return 0;
}

namespace {

constexpr char kKxcMarker[] = "MEKXC ";
constexpr std::size_t kKxcMarkerLen = 6;
constexpr std::size_t kKxcBlock = 512;

// The first "MEKXC " at or after from within buf's first limit bytes.
std::optional<std::size_t> find_marker(Bytes buf, std::size_t limit) {
  if (limit > buf.size()) limit = buf.size();
  for (std::size_t i = 0; i + kKxcMarkerLen < limit; ++i)
    if (std::memcmp(buf.data() + i, kKxcMarker, kKxcMarkerLen) == 0) return i;
  return std::nullopt;
}

// The size check covers the two bytes behind the tag, so a true result also means 0x20 and 0x21
// may be read.
bool has_svid(Bytes image) {
  return image.size() >= 0x22 && std::memcmp(image.data() + 0x1C, "SVID", 4) == 0;
}

}  // namespace

// Walks the chain of ROM images in pBuffer and changes those of code type 0 in place, with
// biosOriBuf as the source. Both buffers must hold iMaxSize bytes. It returns 0 after the last
// image; on -1 earlier images may already be changed.
int zvfuPreserveKXCDefaults(const std::uint8_t* biosOriBuf, std::uint8_t* pBuffer, int iMaxSize) {
  if (biosOriBuf == nullptr || pBuffer == nullptr || iMaxSize <= 0) return -1;
  const std::size_t max = static_cast<std::size_t>(iMaxSize);
  const Bytes old(biosOriBuf, max);
  const MutableBytes chain(pBuffer, max);
  std::size_t start = 0;
  bool first = true;
  while (true) {
    // Reaches to the end of the buffer, not just to the end of this image.
    const MutableBytes image = chain.subspan(start);
    Pci_Header_t h{};
    Pci_Data_t d{};
    // The walk follows the data structure; without one it has nowhere to go.
    if (image.size() < sizeof h) return -1;
    std::memcpy(&h, image.data(), sizeof h);
    // 22 bytes take in the PCI data structure up to its indicator byte, which marks the last
    // image.
    if (h.dataoffset > image.size() || image.size() - h.dataoffset < 22) return -1;
    std::memcpy(&d, image.data() + h.dataoffset, std::min<std::size_t>(sizeof d, image.size() - h.dataoffset));
    const std::size_t length = zvfuGetImageLength(d);
    if (d.codetype == 0) {
      if (has_svid(old) && has_svid(image) && (old[0x20] != image[0x20] || old[0x21] != image[0x21])) {
        image[0x20] = old[0x20];
        image[0x21] = old[0x21];
      }
      const std::size_t size = std::size_t{image[2]} * kRomUnit;
      if (size == 0 || size > image.size()) {
        zvfuLogMessage(3, first ? "Skipping initial image with length %d.\n" : "Skipping next image with length %d.\n",
                       static_cast<int>(size));
        return -1;
      }
      // Both searches stop where a marker could no longer fit the buffer.
      const auto at_old = find_marker(old, max);
      const auto at_new = find_marker(image, max);
      if (at_old && at_new) {
        // Copying starts two bytes into the marker on both sides, so the offsets line up even if
        // the markers sit at different places.
        const std::size_t from = *at_old + 2;
        const std::size_t to = *at_new + 2;
        if (from + kKxcBlock > old.size() || to + kKxcBlock > image.size()) {
          zvfuLogMessage(3, "zvfuPreserveKXCDefaults: defaults block outside the image");
          return -1;
        }
        std::memmove(image.data() + to, old.data() + from, kKxcBlock);
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i + 2 < size; ++i) sum = static_cast<std::uint8_t>(sum + image[i]);
        image[size - 1] = static_cast<std::uint8_t>(0u - sum);
      }
    }
    // Tested before the length, because the last image may end exactly at the end of the buffer.
    if (zvfuIsLastImage(d)) return 0;
    // A length of 0 or one past the buffer would walk forever or off the end.
    if (length == 0 || length >= image.size()) return -1;
    start += length;
    first = false;
  }
}

}  // namespace zv::fu
