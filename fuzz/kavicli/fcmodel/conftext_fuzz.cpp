// The driver configuration text as a per-module file holds it: parsed into
// all slots, into slot 0 by a port name (the input's first 8 bytes), through
// the mask readers, and written back from what was parsed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/ossimpl.h"
#include "fcmodel/stores/conftext.h"

namespace {

// Lists of all 32 slots are 33 MB: made once and reused.
FOPERSISTHBALIST g_list;
std::unique_ptr<char[]> g_text;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  zvapi_alloc_hbalist_databufs(&g_list, ZV_PERSIST_HBA_COUNT);
  g_text.reset(new char[ZV_CONF_TEXT_SIZE + 1]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || size > ZV_CONF_TEXT_SIZE) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 8, size - 8);
  for (FOPERSISTHBA& h : g_list.Hba) std::memset(h.PortName, 0, sizeof h.PortName);
  zvapi_get_data_from_line(text.c_str(), &g_list);
  zvapi_set_data_to_line(&g_list, g_text.get(), 1);
  zvapi_set_data_to_line(&g_list, g_text.get(), 2);
  zvapi_get_data_from_line_for_wwpn(text.c_str(), &g_list, data);
  zvapi_read_default_preferred(text.c_str(), &g_list.Hba[0].LunList->DataEntry[0], data[0] * 16 + 15);
  zvapi_read_default_disabled(text.c_str(), &g_list.Hba[0].LunList->DataEntry[0], data[1] * 16 + 15);
  int counter = data[2];
  zvapi_get_dev_data_from_token(data[3] % ZV_PERSIST_HBA_COUNT, text.c_str(), &g_list, &counter);
  return 0;
}
