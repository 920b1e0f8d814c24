// What blades report for the port-to-slot map: type, state, first user port
// and port count per slot, as texts split at ';' (four per slot, at most 16
// slots). The rebuild writes only the 256 map entries, and only slots that
// exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_ports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool corvel = (data[0] & 1) != 0;
  std::vector<std::string> items;
  std::string current;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == ';') {
      items.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  items.push_back(current);
  const int slots = static_cast<int>(items.size() / 4 < 16 ? items.size() / 4 : 16);
  ZswSlotBlade blades[16];
  for (int i = 0; i < slots; ++i) {
    const char** fields[] = {&blades[i].type, &blades[i].state, &blades[i].firstUserPort, &blades[i].userPorts};
    for (int k = 0; k < 4; ++k) {
      const std::string& t = items[static_cast<std::size_t>(4 * i + k)];
      // An empty text stands for an unreadable item.
      *fields[k] = t.empty() ? nullptr : t.c_str();
      blades[i].error[k] = t.empty() ? 96 : 0;
    }
  }
  std::uint8_t map[256 + 8];
  std::memset(map, 255, sizeof map);
  zsw_smlEnterSlots(blades, slots, corvel, map);
  for (int i = 0; i < 256 + 8; ++i) {
    if (map[i] != 255 && (i >= 256 || map[i] >= slots)) std::abort();
  }
  return 0;
}
