// A module options line: parsed as the binding store reads it (masks and
// lists of LUN numbers) and rewritten with the parsed slots, which must stay
// inside the line's buffer however long the line was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/ossimpl.h"
#include "fcmodel/stores/optline.h"

namespace {

FOPERSISTHBALIST g_list;
std::unique_ptr<char[]> g_line;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  zvapi_alloc_hbalist_databufs(&g_list, ZV_PERSIST_HBA_COUNT);
  g_line.reset(new char[ZV_OPT_LINE_SIZE]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size >= ZV_OPT_LINE_SIZE) return 0;
  std::memcpy(g_line.get(), data + 1, size - 1);
  g_line[size - 1] = '\0';
  for (FOPERSISTHBA& h : g_list.Hba) std::memset(h.PortName, 0, sizeof h.PortName);
  if (zvapi_get_data_from_old_line(g_line.get(), &g_list) == 0)
    zvapi_set_data_to_old_line(g_line.get(), &g_list, 1 + (data[0] & 1));
  return 0;
}
