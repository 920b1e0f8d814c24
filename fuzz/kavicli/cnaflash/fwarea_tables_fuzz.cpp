// A random data file or template through the flash jump table, flash layout
// table and PEP board configuration builders, the jump table's line
// classifier, and the FEC and BB-credit accessors (the input installed as
// the adapter's template). The first byte picks the operation and the
// region size, the second the chip. The region lies in a block of exactly
// its size, so any byte past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/fec.h"
#include "cnaflash/fwarea/tables.h"
#include "cnaflash/fwarea/template.h"
#include "core/prefs.h"
#include "fwarea_fuzz_support.h"
#include "settings/fecbbcr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fwareafuzz::init();
  const std::string& dir = corefuzz::scratch_dir();
  TCLISetInstallationDir(dir.c_str(), static_cast<int>(dir.size()));
  ::mkdir((dir + "/nvramdefs").c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t op = data[0];
  SDMDevice* device = fwareafuzz::port(data[1]);
  static constexpr int kSizes[] = {0x20000, 0x3000, 0x100, 3};
  const int regionSize = kSizes[(op >> 4) & 3];
  std::vector<std::uint8_t> region(static_cast<std::size_t>(regionSize));
  for (std::size_t i = 0; i < region.size(); ++i) region[i] = static_cast<std::uint8_t>(i * 13 + data[1]);
  const std::uint8_t* body = data + 2;
  const std::size_t length = size - 2;
  switch (op & 7) {
    case 0: {
      // Each line of the input through the classifier.
      std::string text(reinterpret_cast<const char*>(body), length);
      std::size_t start = 0;
      while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        parseFJTableDataType(line.data());
        start = end + 1;
      }
      break;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
      const std::string path = corefuzz::write_input("table.dat", body, length);
      if ((op & 7) == 1) updateFlashJumpTableBuffer(device, path.c_str(), region.data(), regionSize, 165);
      if ((op & 7) == 2) updateFlashLayoutTableBuffer(device, path.c_str(), region.data(), regionSize, 28);
      if ((op & 7) == 3) updatePEPBoardConfigBuffer(device, path.c_str(), region.data(), regionSize, 207);
      if ((op & 7) == 4) GetPEPBoardConfigBufferFromFile(device, path.c_str(), region.data(), regionSize, 207);
      break;
    }
    default: {
      // The input as both FC board configuration templates.
      corefuzz::write_input("nvramdefs/serdes_table_birch.dat", body, length);
      corefuzz::write_input("nvramdefs/fbc27xx.dat", body, length);
      if ((op & 7) == 7) {
        AdapterBBCreditsInfo info{};
        info.PortNumber = static_cast<std::uint8_t>((op >> 6) % 5);
        info.CmdType = 1;
        AccessAdapterBBCRSettings(device, &info, region.data(), static_cast<std::uint32_t>(regionSize), 186);
      } else {
        AdapterFECInfo info{};
        info.PortNumber = static_cast<std::uint8_t>((op >> 6) % 5);
        info.CmdType = static_cast<std::uint8_t>(op >> 7);
        info.FECPort1 = info.FECPort3 = 1;
        AccessAdapterFECSettings(device, &info, region.data(), static_cast<std::uint32_t>(regionSize), 186);
      }
    }
  }
  return 0;
}
