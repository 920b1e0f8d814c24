// Operator words of the diagnostic and information commands: the word the
// status-code search copies and upper-cases, and the ping command's
// positional arguments on a hand-made port whose address-control-block and
// IPv6 support the input picks. The first byte picks the parser (and the
// port's shape), the rest is split into words at NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "fuzz_support.h"

namespace {

hbaEntry_t g_port{};
hbaIFW_t g_ifw{};

std::vector<std::string> words_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (words.size() == 8) break;
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tcixfuzz::capture_console();
  const std::uint8_t pick = data[0];
  std::vector<std::string> words = words_of(data + 1, size - 1);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int count = static_cast<int>(words.size());
  if ((pick & 1) == 0) {
    // The whole input as one word: far longer than the copy it is cut to.
    std::string word(reinterpret_cast<const char*>(data + 1), size - 1);
    char* one[] = {word.data(), nullptr};
    // Any word is either found or refused as matching no return code.
    const int rc = cl_SDMrc_params(1, one);
    if (rc != TCIX_OK && rc != TCIX_ERR_INVALID_PARAM) std::abort();
  } else {
    g_port = hbaEntry_t{};
    g_ifw = hbaIFW_t{};
    g_ifw.acbSupported = (pick & 2) != 0 ? 1 : 0;
    g_port.IFW = &g_ifw;
    g_port.IPv6Supported = (pick & 4) != 0 ? 1 : 0;
    g_port.tableInst = 0;
    HBA_hbaTable[0] = &g_port;
    const int rc = cl_Ping_params(count, argv.data());
    if (rc == 0) {
      // An accepted line leaves a count in range and, on an ACB port, a size
      // the request can carry.
      const auto* n = static_cast<const std::int32_t*>(paramTable[9].value);
      if (n == nullptr || *n < 1 || *n > 1000000) std::abort();
      if (g_ifw.acbSupported != 0) {
        const auto* s = static_cast<const std::int32_t*>(paramTable[kOptPacketSize].value);
        if (s == nullptr || (*s & 0xFFFF) < 1 || (*s & 0xFFFF) > 64000) std::abort();
      }
    }
    HBA_hbaTable[0] = nullptr;
    HBA_setCurrentInstance(-1);
  }
  FW_clearParamTbl(paramTable);
  return 0;
}
