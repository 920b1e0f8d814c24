// flashprobe's command line: the input is split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flashprobe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Input bytes "-a", NUL, "b" give argc 3; empty input still gives argc 2, since the last piece
  // is pushed even when empty.
  std::vector<std::string> storage{"flashprobe"};
  std::string cur;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      storage.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  storage.push_back(cur);
  std::vector<char*> argv;
  // Pointers are taken only once storage has stopped growing, because a push_back may move the
  // strings and leave them dangling.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  FlashprobeOptions o = flashprobe_parse(static_cast<int>(storage.size()), argv.data());
  (void)flashprobe_choose(o);
  (void)flashprobe_number(o.szPCIBusId);
  (void)flashprobe_number(o.szErrorCode);
  (void)flashprobe_force(o.szForceFlash);
  return 0;
}
