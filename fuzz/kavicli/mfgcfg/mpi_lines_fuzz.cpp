// Random text through the MPI line classifier and field readers, line by
// line as the walks read them (99 characters at most), and through the range
// reader and the three DCB classifiers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fcmodel/devicedb.h"
#include "mfgcfg/mpi/dcb.h"
#include "mfgcfg_fuzz_support.h"

// Cuts the input into pieces of at most 99 characters, ending at a newline where one comes sooner,
// and gives each to the MPI classifier. The type read back after that parse selects the character
// or the numeric readers, which work on the same line buffer and the returned position. The range
// reader and the DCB classifiers then run on separate copies, whatever type was found.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string piece = text.substr(at, std::min<std::size_t>(end - at, 99));
    at += piece.size();
    piece.resize(std::strlen(piece.c_str()));
    char line[100] = {};
    std::memcpy(line, piece.data(), piece.size());
    char copy[100];
    // Taken before the parse, which gets a writable pointer, so the later readers start from the
    // text as it was cut.
    std::memcpy(copy, line, sizeof copy);
    const int position = parseMpiDataType(line);
    const std::uint32_t type = getMpiDataType();
    if ((type & MPI_TYPE_CHAR) != 0) {
      const int count = getMpiDataCharSize(line, position);
      std::uint8_t out[512] = {};
      if (count >= 0 && count <= 512) getMpiDataChar(line, count, out);
    } else if ((type & MPI_TYPE_NUM) != 0) {
      const int width = getMpiAreaDataNumSize(line, position);
      // The last two arguments come from the input length: 300 bytes give 44 and 4.
      const int n = getMpiDataNumBufSize(line, width, static_cast<std::uint8_t>(size), static_cast<int>(size % 8));
      std::uint8_t out[512];
      if (n > 0) getMpiDataNum(out);
    }
    int bytes = 0;
    int bits = 0;
    FindDataRange(copy, &bytes, &bits);
    char again[100];
    std::memcpy(again, copy, sizeof again);
    parseDataTypeForDataCenterBridgingParams(again);
    std::memcpy(again, copy, sizeof again);
    parseDataTypeForK7XDataCenterBridgingParams(again);
    std::memcpy(again, copy, sizeof again);
    parseBirchDataTypeForDataCenterBridgingParams(again);
  }
  return 0;
}
