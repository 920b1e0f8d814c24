// The adapters properties file as the engine's entry build reads it: each
// port of a small chain is looked up and enabled or described from the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../core/fuzz_support.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/entrybuild.h"
#include "fcmodel/list/adapterlist.h"

namespace {

SDMDevice g_ports[3];

// Links the three ports into a chain in array order, with a null prev on the first and a null next
// on the last. It runs once, so every input works on the same three records.
void make_ports() {
  const std::uint16_t ids[3][3] = {{0x2532, 0x1E5A, 0x0141}, {0x2431, 0x1E5A, 0x0142}, {0x2071, 0x103C, 0x1939}};
  for (int i = 0; i < 3; ++i) {
    SDMDevice& d = g_ports[i];
    // The record is cleared before it is linked. Its next pointer is set one round later, when the
    // following port is made, so the clearing never wipes a link.
    d = SDMDevice{};
    d.DeviceNumber = static_cast<std::uint32_t>(i);
    d.DeviceChipProperty.DeviceID = ids[i][0];
    d.DeviceChipProperty.SubVendorID = ids[i][1];
    d.DeviceChipProperty.SubSystemID = ids[i][2];
    d.DeviceNodeProperty.InterfaceType = 1;
    d.DeviceNodeProperty.WWN[7] = static_cast<std::uint8_t>(i + 1);
    d.DevicePortProperty.WWN[7] = static_cast<std::uint8_t>(i + 1);
    std::strcpy(d.DeviceNodeProperty.Model, "ZV2562");
    if (i > 0) {
      d.prev = &g_ports[i - 1];
      g_ports[i - 1].next = &d;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  TCLISetInstallationDir(corefuzz::scratch_dir().c_str(), static_cast<int>(corefuzz::scratch_dir().size()));
  make_ports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The file has to be in place before the build, which is handed only the head of the chain and
  // gets no input bytes directly.
  corefuzz::write_input(ZV_ADAPTERS_PROPERTIES_FILE, data, size);
  BuildAdapterEntryList(&g_ports[0]);
  // Empties the adapter list so that entries from one input don't pile up into the next run.
  RemoveAllAdaptersFromAdapterList();
  return 0;
}
