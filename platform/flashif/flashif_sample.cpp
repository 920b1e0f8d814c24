// A sample vendor flash-interface library: it answers flashprobe's calls from
// a fixed list of adapters and keeps a log at the path flashprobe hands it.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "oem_flash.h"
#include "zv/export.h"
#include "zv/maker.h"
#include "zv/paths.h"

namespace {

enum Code {
  kOk = 0,
  kBadArgument = 1,
  kCannotWrite = 2,
  kFileNotFound = 3,
  kNoAdapter = 4,
};

struct Firmware {
  const char* type;
  const char* file;
  std::uint32_t cur[3];
  std::uint32_t avail[3];
};

struct Adapter {
  const char* branding;
  const char* interface;
  std::uint32_t ids[4];
  std::uint32_t bus, device, function;
  const char* slot;
  const char* mac;
  Firmware fw;
};

const Adapter kAdapters[] = {
    {"Dual Port 8Gb Fibre Channel Adapter", "vmhba1", {zv::kMakerPciVendorId, 0x2532, zv::kMakerPciVendorId, 0x015d}, 5, 0, 0, "1", "",
     {"FC firmware", "fw25xx.bin", {8, 7, 0}, {8, 7, 0}}},
    {"Dual Port 32Gb Fibre Channel Adapter", "vmhba3", {zv::kMakerPciVendorId, 0x2261, zv::kMakerPciVendorId, 0x02a8}, 7, 0, 0, "2", "",
     {"FC firmware", "fw27xx.bin", {9, 8, 2}, {9, 10, 1}}},
    {"Dual Port 10Gb Converged Network Adapter", "vmnic2", {zv::kMakerPciVendorId, 0x8020, zv::kMakerPciVendorId, 0x0207}, 9, 0, 0, "3",
     "00:0e:1e:04:12:40", {"NIC firmware", "fw8020.bin", {4, 16, 70}, {4, 20, 1}}},
};
constexpr std::int32_t kAdapterCount = sizeof kAdapters / sizeof kAdapters[0];

std::string g_log_path;

void log_line(const char* fmt, ...) {
  if (g_log_path.empty()) return;
  std::FILE* f = std::fopen(zv::sys_path(g_log_path).c_str(), "a");
  if (f == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
  std::fputc('\n', f);
  std::fclose(f);
}

bool file_exists(const char* path) {
  struct stat st{};
  return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void put_text(char* field, std::size_t size, const char* text) {
  std::snprintf(field, size, "%s", text);
}

}  // namespace

extern "C" {

ZV_EXPORT int oem_get_debug_info(const char* log_path) {
  g_log_path = log_path != nullptr ? log_path : "";
  log_line("flash interface loaded");
  return kOk;
}

// Writes the adapters found into the discovery file, one line each.
ZV_EXPORT int oem_do_discovery_with_files(const char* discovery_file, const char* flash_dir) {
  if (discovery_file == nullptr || flash_dir == nullptr) return kBadArgument;
  std::FILE* f = std::fopen(discovery_file, "w");
  if (f == nullptr) return kCannotWrite;
  for (const Adapter& a : kAdapters)
    std::fprintf(f, "%u:%u.%u %04x:%04x %s %s/%s\n", a.bus, a.device, a.function, a.ids[0], a.ids[1], a.branding,
                 flash_dir, a.fw.file);
  std::fclose(f);
  log_line("discovery written to %s", discovery_file);
  return kOk;
}

ZV_EXPORT int oem_do_full_flash_PCI(const char* flash_file, bool force, int bus, int device, int function) {
  if (!file_exists(flash_file)) return kFileNotFound;
  for (const Adapter& a : kAdapters) {
    if (static_cast<int>(a.bus) == bus && static_cast<int>(a.device) == device &&
        static_cast<int>(a.function) == function) {
      log_line("flash %s to %d:%d.%d%s", flash_file, bus, device, function, force ? " (forced)" : "");
      return kOk;
    }
  }
  return kNoAdapter;
}

ZV_EXPORT int oem_do_flash_with_file(const char* discovery_xml, const char* flash_file) {
  if (!file_exists(discovery_xml) || !file_exists(flash_file)) return kFileNotFound;
  log_line("flash %s as %s describes", flash_file, discovery_xml);
  return kOk;
}

ZV_EXPORT int oem_get_adapter_info(oem_adapter_info_t* adapters, std::int32_t* count, const char*) {
  if (count == nullptr) return kBadArgument;
  if (adapters == nullptr) {
    *count = kAdapterCount;
    return kOk;
  }
  std::int32_t n = *count < kAdapterCount ? *count : kAdapterCount;
  if (n < 0) n = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const Adapter& a = kAdapters[i];
    oem_adapter_info_t& r = adapters[i];
    std::memset(&r, 0, sizeof r);
    put_text(r.AdapterBrandingName, sizeof r.AdapterBrandingName, a.branding);
    put_text(r.EthernetInterfaceName, sizeof r.EthernetInterfaceName, a.interface);
    r.ven_id = a.ids[0];
    r.dev_id = a.ids[1];
    r.sub_ven_id = a.ids[2];
    r.sub_dev_id = a.ids[3];
    r.busnumber = a.bus;
    r.devicenumber = a.device;
    r.funcnumber = a.function;
    put_text(r.slotnumber, sizeof r.slotnumber, a.slot);
    put_text(r.mac_address, sizeof r.mac_address, a.mac);
    r.nFW = 1;
    oem_fw_info_t& fw = r.fw_info_data[0];
    put_text(fw.FwType, sizeof fw.FwType, a.fw.type);
    put_text(fw.FwFileName, sizeof fw.FwFileName, a.fw.file);
    fw.CurFwMaj = a.fw.cur[0];
    fw.CurFWMin = a.fw.cur[1];
    fw.CurFwRel = a.fw.cur[2];
    fw.AvlbFwMaj = a.fw.avail[0];
    fw.AvlbFwMin = a.fw.avail[1];
    fw.AvlbFwRel = a.fw.avail[2];
  }
  *count = n;
  return kOk;
}

ZV_EXPORT const char* oem_txt_for_error_code(int code) {
  switch (code) {
    case kOk: return "Success";
    case kBadArgument: return "Invalid argument";
    case kCannotWrite: return "Cannot write the discovery file";
    case kFileNotFound: return "File not found";
    case kNoAdapter: return "No adapter at that PCI location";
    default: return "Unknown error code";
  }
}

}  // extern "C"
