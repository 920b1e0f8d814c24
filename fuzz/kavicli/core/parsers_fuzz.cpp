// The text, number and identifier parsers of the engine, and the reader of
// an inbox driver package's version file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "core/utils.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const char* t = text.c_str();
  // Outputs sized from the input, as the callers size them.
  std::vector<unsigned char> bytes(text.size() / 2 + 16);
  std::vector<char> out(2 * text.size() + 32);

  WWNatoi(t, bytes.data());
  PortIDatoi(t, bytes.data());
  CheckLunID(t);
  CheckNumber(t);
  ValidateBinaryString(t);
  ValidateHexInput(t, out.data(), static_cast<int>(out.size()));
  CheckHexNumber(t);
  FillDataPattern(t, bytes.data());
  bin2dec(t);
  TrimHexString(t);
  hexToDec(t);
  HexToLong(t);
  HexToULong(t);
  HexToULong64(t);
  BuildHexStr(t, bytes.data(), static_cast<int>(text.size()) + 1);
  ConvertAsciiStrToHexStr(out.data(), t, 0, 0);
  striscmp(t, "abc");
  GetFileExtension(t, out.data());
  strnistr(t, "checksum", 0);
  CleanStr(t, out.data());
  CleanStr3(t, out.data());
  CleanDeviceStr(t, out.data());
  StripEndWhiteSpace(t, out.data());
  std::string copy = text;
  Trim(copy.data());
  copy = text;
  TrimBuf(copy.data(), '/');
  copy = text;
  getVersion(copy.data());
  char cat[16] = "ab";
  StrSafeCat(cat, sizeof cat, t);
  int n = size > 0 ? data[0] : 0;
  right(t, n);
  left(t, n);
  mid(t, n / 2, n);
  if (char* part = substring(t, n / 3, n / 2)) CoreFree(part);
  // An inbox installer's generated version file, zero bytes and all.
  zvcore::inbox_driver_version(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
