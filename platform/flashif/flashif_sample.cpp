// A sample vendor flash-interface library: it answers flashprobe's calls with
// the adapters of the simulated host and keeps a log at the path flashprobe
// hands it.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "oem_flash.h"
#include "zv/export.h"
#include "zv/paths.h"
#include "zv/safefile.h"
#include "zvsim/host.h"

namespace {

// The exported calls return these values across a C interface, with 0 as success. A new code also
// needs a case in oem_txt_for_error_code, or its text there is the unknown one.
enum Code {
  kOk = 0,
  kBadArgument = 1,
  kCannotWrite = 2,
  kFileNotFound = 3,
  kNoAdapter = 4,
  kNoHost = 5,
};

// What this library reports of one adapter; its first PCI function stands
// for it.
struct Adapter {
  std::string branding;
  std::string interface;
  // In order: vendor, device, sub-vendor and sub-system id. oem_get_adapter_info reads them by
  // index.
  std::uint32_t ids[4] = {0, 0, 0, 0};
  std::uint32_t bus = 0, device = 0, function = 0;
  std::string slot;
  // Stays empty when none of the adapter's functions has a network MAC.
  std::string mac;
  std::string fw_type;
  std::string fw_file;
  std::uint32_t fw_version[3] = {0, 0, 0};
  // Holds the address of every function, so a flash request may name one other than the first.
  std::vector<zvsim::PciAddress> locations;
};

// Empty means logging is off, which is the state until oem_get_debug_info sets a path.
std::string g_log_path;

// Opens, appends and closes for each line, so a line is already in the file when the call returns.
// A log that cannot be opened is skipped silently and does not change the caller's result.
void log_line(const char* fmt, ...) {
  if (g_log_path.empty()) return;
  std::FILE* f = zv::fopen_append(zv::sys_path(g_log_path).c_str());
  if (f == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
  std::fputc('\n', f);
  std::fclose(f);
}

const char* firmware_type(zvsim::Driver d) {
  switch (d) {
    case zvsim::Driver::fc: return "FC firmware";
    case zvsim::Driver::nic: return "NIC firmware";
    case zvsim::Driver::iscsi: return "iSCSI firmware";
  }
  return "firmware";
}

// Six pairs of digits, five colons and the terminator make 12 + 5 + 1 = 18 bytes.
std::string mac_text(const zvsim::Mac& m) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return buf;
}

// Needs an adapter with at least one function, because front() on an empty vector is undefined.
Adapter describe(const zvsim::Adapter& a) {
  Adapter r;
  const zvsim::PciFunction& first = a.functions.front();
  r.branding = a.model;
  r.interface = first.interface_name;
  r.ids[0] = first.vendor_id;
  r.ids[1] = first.device_id;
  r.ids[2] = first.sub_vendor_id;
  r.ids[3] = first.sub_system_id;
  r.bus = first.address.bus;
  r.device = first.address.device;
  r.function = first.address.function;
  r.slot = std::to_string(a.slot);
  for (const zvsim::PciFunction& f : a.functions) {
    // The first MAC found wins; the empty check keeps later ports from replacing it.
    if (f.nic && f.nic->mac && r.mac.empty()) r.mac = mac_text(*f.nic->mac);
    r.locations.push_back(f.address);
  }
  r.fw_type = firmware_type(first.driver);
  r.fw_file = a.model + ".bin";
  unsigned v[3] = {0, 0, 0};
  // Parts that do not parse keep their zero: "8.3" gives 8, 3, 0, and text without a leading
  // number gives 0, 0, 0.
  std::sscanf(a.firmware_version.c_str(), "%u.%u.%u", &v[0], &v[1], &v[2]);
  for (int i = 0; i < 3; ++i) r.fw_version[i] = v[i];
  return r;
}

// The simulated host's adapters; false, with a log line, when its description
// cannot be read.
bool adapters(std::vector<Adapter>& out) {
  // Exceptions are turned into false here so that they do not cross the extern "C" calls. The list
  // may be partly filled on failure, and the callers drop it.
  try {
    std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
    out.clear();
    for (const zvsim::Adapter& a : host->adapters) out.push_back(describe(a));
    return true;
  } catch (const std::exception& e) {
    log_line("no adapters: %s", e.what());
    return false;
  }
}

// stat follows links, so a link to a regular file counts, while a directory or a null path does
// not.
bool file_exists(const char* path) {
  struct stat st{};
  return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Cuts text that is too long to size - 1 characters and still terminates it.
void put_text(char* field, std::size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

extern "C" {

// A null path switches logging off. The result is success even if the log cannot be opened.
ZV_EXPORT int oem_get_debug_info(const char* log_path) {
  g_log_path = log_path != nullptr ? log_path : "";
  log_line("flash interface loaded");
  return kOk;
}

// Writes the adapters found into the discovery file, one line each.
ZV_EXPORT int oem_do_discovery_with_files(const char* discovery_file, const char* flash_dir) {
  if (discovery_file == nullptr || flash_dir == nullptr) return kBadArgument;
  std::vector<Adapter> list;
  if (!adapters(list)) return kNoHost;
  // The list replaces the file whole, never through a link at its name.
  std::string text;
  for (const Adapter& a : list) {
    char place[64];
    // The longest text is 51 characters, three ten-digit numbers, two eight-digit ids and five
    // separators, so 64 bytes hold it. Bus, device and function are decimal, the ids hexadecimal.
    std::snprintf(place, sizeof place, "%u:%u.%u %04x:%04x ", a.bus, a.device, a.function, a.ids[0], a.ids[1]);
    text += place + a.branding + " " + flash_dir + "/" + a.fw_file + "\n";
  }
  if (zv::write_file(discovery_file, text) != zv::FileStatus::ok) return kCannotWrite;
  log_line("discovery written to %s", discovery_file);
  return kOk;
}

ZV_EXPORT int oem_do_full_flash_PCI(const char* flash_file, bool force, int bus, int device, int function) {
  // The file is checked before the host is read, so a missing file is reported even when the host
  // is unreadable too.
  if (!file_exists(flash_file)) return kFileNotFound;
  std::vector<Adapter> list;
  if (!adapters(list)) return kNoHost;
  for (const Adapter& a : list) {
    for (const zvsim::PciAddress& at : a.locations) {
      if (at.bus == bus && at.device == device && at.function == function) {
        // A match on one of the adapter's functions is enough. Nothing is flashed: the request is
        // only logged, and force changes just the log text.
        log_line("flash %s to %d:%d.%d%s", flash_file, bus, device, function, force ? " (forced)" : "");
        return kOk;
      }
    }
  }
  return kNoAdapter;
}

ZV_EXPORT int oem_do_flash_with_file(const char* discovery_xml, const char* flash_file) {
  // Both files need only exist; their contents are not read.
  if (!file_exists(discovery_xml) || !file_exists(flash_file)) return kFileNotFound;
  log_line("flash %s as %s describes", flash_file, discovery_xml);
  return kOk;
}

// Meant to be called twice: with null records it stores the number of adapters in count, then with
// an array it takes count as the array's capacity and stores how many records it filled.
ZV_EXPORT int oem_get_adapter_info(oem_adapter_info_t* records, std::int32_t* count, const char*) {
  if (count == nullptr) return kBadArgument;
  std::vector<Adapter> list;
  if (!adapters(list)) return kNoHost;
  const std::int32_t available = static_cast<std::int32_t>(list.size());
  if (records == nullptr) {
    *count = available;
    return kOk;
  }
  // With 3 adapters, a capacity of 5 fills 3 records and a capacity of 2 fills 2; a negative
  // capacity fills none.
  std::int32_t n = *count < available ? *count : available;
  if (n < 0) n = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const Adapter& a = list[static_cast<std::size_t>(i)];
    oem_adapter_info_t& r = records[i];
    // Clears what is not set below, including the firmware entries after the first.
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
    put_text(fw.FwType, sizeof fw.FwType, a.fw_type);
    put_text(fw.FwFileName, sizeof fw.FwFileName, a.fw_file);
    // Nothing newer is on offer than what runs.
    fw.CurFwMaj = fw.AvlbFwMaj = a.fw_version[0];
    fw.CurFWMin = fw.AvlbFwMin = a.fw_version[1];
    fw.CurFwRel = fw.AvlbFwRel = a.fw_version[2];
  }
  *count = n;
  return kOk;
}

// The texts are string literals, so the caller must not free them and they stay valid while the
// library is loaded.
ZV_EXPORT const char* oem_txt_for_error_code(int code) {
  switch (code) {
    case kOk: return "Success";
    case kBadArgument: return "Invalid argument";
    case kCannotWrite: return "Cannot write the discovery file";
    case kFileNotFound: return "File not found";
    case kNoAdapter: return "No adapter at that PCI location";
    case kNoHost: return "The simulated host cannot be read";
    default: return "Unknown error code";
  }
}

}  // extern "C"
