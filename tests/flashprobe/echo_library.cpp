// Prints every argument it receives, so a test sees exactly what flashprobe
// passed. The adapter listing's behaviour is picked by the -s text.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "oem_flash.h"
#include "zv/export.h"

namespace {

const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

void fill(oem_adapter_info_t& a, int i) {
  std::memset(&a, 0, sizeof a);
  std::snprintf(a.AdapterBrandingName, sizeof a.AdapterBrandingName, "Adapter %d", i);
  std::snprintf(a.EthernetInterfaceName, sizeof a.EthernetInterfaceName, "vmnic%d", i);
  a.ven_id = 100 + i;
  a.dev_id = 200 + i;
  a.sub_ven_id = 300 + i;
  a.sub_dev_id = 400 + i;
  a.busnumber = i;
  a.devicenumber = 2 * i;
  a.funcnumber = 3 * i;
  std::snprintf(a.slotnumber, sizeof a.slotnumber, "slot%d", i);
  std::snprintf(a.mac_address, sizeof a.mac_address, "00:00:00:00:00:%02d", i % 100);
  a.nFW = 1;
  std::snprintf(a.fw_info_data[0].FwType, sizeof a.fw_info_data[0].FwType, "type%d", i);
  std::snprintf(a.fw_info_data[0].FwFileName, sizeof a.fw_info_data[0].FwFileName, "file%d.bin", i);
  a.fw_info_data[0].CurFwMaj = 1;
  a.fw_info_data[0].CurFWMin = 2;
  a.fw_info_data[0].CurFwRel = 3;
  a.fw_info_data[0].AvlbFwMaj = 4;
  a.fw_info_data[0].AvlbFwMin = 5;
  a.fw_info_data[0].AvlbFwRel = 6;
}

}  // namespace

extern "C" {

ZV_EXPORT int oem_get_debug_info(const char* log_path) {
  std::printf("debug_info(%s)\n", text(log_path));
  return 11;
}

ZV_EXPORT int oem_do_discovery_with_files(const char* d, const char* o) {
  std::printf("discovery(%s, %s)\n", text(d), text(o));
  return 12;
}

ZV_EXPORT int oem_do_full_flash_PCI(const char* f, bool force, int bus, int device, int function) {
  std::printf("full_flash(%s, %d, %d, %d, %d)\n", text(f), force ? 1 : 0, bus, device, function);
  return 13;
}

ZV_EXPORT int oem_do_flash_with_file(const char* x, const char* f) {
  std::printf("file_flash(%s, %s)\n", text(x), text(f));
  return 14;
}

// "three": three adapters; "negative": a count of -1; "huge": INT_MAX;
// "grow": claims more on the second call than it was asked for;
// "unterminated": text fields filled to their last byte.
ZV_EXPORT int oem_get_adapter_info(oem_adapter_info_t* adapters, std::int32_t* count, const char* how) {
  std::string_view mode = how != nullptr ? how : "";
  if (adapters == nullptr) {
    *count = mode == "negative" ? -1 : mode == "huge" ? INT_MAX : mode == "unterminated" ? 1 : 3;
    return 15;
  }
  for (std::int32_t i = 0; i < *count; ++i) fill(adapters[i], i);
  if (mode == "unterminated") {
    std::memset(adapters[0].AdapterBrandingName, 'B', sizeof adapters[0].AdapterBrandingName);
    std::memset(adapters[0].slotnumber, 'S', sizeof adapters[0].slotnumber);
    std::memset(adapters[0].mac_address, 'M', sizeof adapters[0].mac_address);
  }
  if (mode == "grow") *count += 5;
  return 16;
}

ZV_EXPORT const char* oem_txt_for_error_code(int code) {
  if (code == 7) return nullptr;
  static char buf[64];
  std::snprintf(buf, sizeof buf, "code %d", code);
  return buf;
}

}  // extern "C"
