// Random text through the firmware-area line classifiers and field readers,
// line by line as the walks read them (99 characters at most).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cnaflash/fwarea/template.h"
#include "fwarea_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fwareafuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  // Bits left over from one numeric line are handed to the next, so these two live outside the
  // loop.
  std::uint8_t pending = 0;
  int pendingBits = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    // The newline stays in the piece, and 99 characters leave room for the terminator in line. A
    // 150-character line comes through as 99 characters, then the rest.
    std::string piece = text.substr(at, std::min<std::size_t>(end - at, 99));
    at += piece.size();
    // Cut at the first NUL only after the position has moved by the full piece, so a piece
    // starting with NUL still advances the loop.
    piece.resize(std::strlen(piece.c_str()));
    char line[100] = {};
    std::memcpy(line, piece.data(), piece.size());
    char copy[100];
    std::memcpy(copy, line, sizeof copy);
    const int position = parseFwAreaDataType(line);
    // Takes no line: it reports on the one just parsed, so the parse must come first.
    const std::uint16_t type = getFwAreaDataType();
    if ((type & FA_TYPE_CHAR) != 0) {
      const int count = getFwAreaDataCharSize(line, position);
      std::uint8_t out[kFwAreaValueBuffer] = {};
      if (count >= 0 && count <= kFwAreaValueBuffer) getFwAreaDataChar(line, count, out);
    } else if ((type & FA_TYPE_NUM) != 0) {
      const int width = getFwAreaDataNumSize(line, position);
      const int n = getFwAreaDataNumBufSize(line, width, pending, pendingBits);
      std::uint8_t out[kFwAreaValueBuffer];
      if (n > 0) {
        getFwAreaDataNum(out);
        pendingBits = getFwAreaDataNumBufUsed();
        // The last output byte is the partly filled one, carried only while bits in it remain in
        // use.
        pending = pendingBits > 0 ? out[n - 1] : 0;
      }
    }
    char again[100];
    std::memcpy(again, copy, sizeof again);
    parseHex32DataType(again);
    std::memcpy(again, copy, sizeof again);
    parseBirchBoardConfigDataType(again);
  }
  return 0;
}
