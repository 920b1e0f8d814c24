// FTP replies from a switch: the scanner over the whole reply and over the
// same bytes arriving in two pieces must agree, never look past the bytes it
// was given, and a completed reply's text must lie inside them; SIZE texts
// give a size within the accepted range or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zsw_ftp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so a read past the end is seen by the sanitizer.
  std::vector<char> bytes(data, data + size);
  const char* text = bytes.empty() ? "" : bytes.data();
  ZswFtpScan whole;
  zsw_ftpScanReply(&whole, text, bytes.size());
  if (whole.complete) {
    if (whole.code < 0 || whole.code > 999 || whole.blank + 1 > whole.end || whole.end + 2 > size) std::abort();
  }
  ZswFtpScan split;
  const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  zsw_ftpScanReply(&split, text, cut);
  zsw_ftpScanReply(&split, text, bytes.size());
  if (split.complete != whole.complete || split.code != whole.code || split.end != whole.end) std::abort();

  std::vector<char> terminated(bytes);
  terminated.push_back('\0');
  int length = -1;
  if (zsw_ftpParseSize(terminated.data(), &length) == ZSW_SUCCESS) {
    if (length < 1 || length > ZSW_FTP_MAX_FILE) std::abort();
  }
  char line[80];
  if (zsw_ftpBuildCommand(line, sizeof line, "RETR", terminated.data()) == ZSW_SUCCESS) {
    if (std::strlen(line) > 79 || std::strpbrk(line, "\r\n") != nullptr) std::abort();
  }
  return 0;
}
