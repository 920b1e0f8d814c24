// The send-target and discovered-target files as any bytes: both readers
// take what they can (lines of any length, bad headers and short records
// included), and what they took writes out to a text that reads back and
// writes out again unchanged. The first text may still differ from its own
// rereading where the format is informative or ambiguous: the group index
// counts groups that write nothing, and a header's "0.0.0.0" for a group
// without a send target names one whose address is all zeros.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "targets/sendtarget_files.h"

namespace {

// One file's text as its writer makes it.
std::string written(hbaEntry_t* port, bool disco) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* f = ::open_memstream(&data, &size);
  if (f == nullptr) std::abort();
  if (disco)
    save_disco_target_info(port, f);
  else
    save_send_target_info(port, f);
  std::fclose(f);
  std::string out(data != nullptr ? data : "", size);
  std::free(data);
  return out;
}

// The two files' texts.
struct Texts {
  std::string sends;
  std::string discos;
  bool operator==(const Texts&) const = default;
};

// Reads the two texts into the port, writes what it took, and empties the port.
Texts reread(hbaEntry_t* port, const std::string& sends, const std::string& discos) {
  tcix::read_send_targets_text(port, sends);
  tcix::read_disco_targets_text(port, discos);
  Texts out{written(port, false), written(port, true)};
  freeDiscoTargets(port);
  freeSendTargets(port);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  static hbaEntry_t port{};
  const std::uint8_t mac[6] = {0x02, 0x5a, 0x1e, 0xab, 0x00, 0x01};
  std::memcpy(port.PortalInfo.MacAddr, mac, 6);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Texts first = reread(&port, text, text);
  const Texts settled = reread(&port, first.sends, first.discos);
  if (reread(&port, settled.sends, settled.discos) != settled) __builtin_trap();
  return 0;
}
