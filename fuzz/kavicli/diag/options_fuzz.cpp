// Option names and value texts as the command line and the menus hand them
// over: the first byte picks the selected test and the menu mode, the rest
// is "name\0value\0kind" texts. Each is stored, looked up, checked and
// turned into a request record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ossimpl.h"
#include "core/frontend.h"
#include "diag/params/diagparams.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  bEchoPingTest = 0;
  InitializeUserDiagnosticsTable(mode & 0x07);
  bFCPingTest = (mode >> 3) & 1;
  bCTPingTest = (mode >> 4) & 1;
  bMenu = (mode >> 5) & 1;
  bCustomPattern = (mode >> 6) & 1;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string parts[3];
  std::size_t at = 0;
  for (std::string& p : parts) {
    if (at > rest.size()) break;
    const std::size_t end = rest.find('\0', at);
    p = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? rest.size() + 1 : end + 1;
  }
  const char* name = parts[0].c_str();
  const char* value = parts[1].c_str();
  AddUserDiagnosticsData(name, value);
  const int kind = ValidateDiagnosticsParamName(name);
  GetUserDiagParamValue(name);
  char text[20];
  GetUserDiagParamValueStr(name, text);
  CompareUserDiagParamValue(name, value);
  char message[128] = "Invalid diagnostics option (value)!";
  ValidateDiagnosticsParamValue(kind >= 0 ? kind : std::atoi(parts[2].c_str()), std::atoi(value), message,
                                static_cast<unsigned>(mode >> 5));
  DiagTestParams p{};
  CopyUserDiagnosticsDataToDiagTable(nullptr, &p, mode & 0x07);
  bEchoPingTest = bFCPingTest = bCTPingTest = bMenu = bCustomPattern = 0;
  return 0;
}
