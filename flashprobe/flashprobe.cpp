#include "flashprobe.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dlfcn.h>
#include <fcntl.h>
#include <getopt.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "oem_flash.h"

extern "C" {
char LogFile_1[256] = "/var/log/flashprobe_1.log";

// Kept for libraries that expect the program to provide it.
__attribute__((noreturn, format(printf, 1, 2))) void Panic(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::exit(-1);
}
}

namespace {

void loader_error(std::FILE* out) {
  int err = errno;
  const char* msg = dlerror();
  std::fprintf(out, "errno[%d], errmsg[%s]\n", err, msg != nullptr ? msg : "");
}

// Where the loader's search would find a bare name: the first entry of that
// name in the folders of the program's library search path (the
// environment's path, the program's own run path, the system folders).
// Empty when none holds one; the loader's cache is then left to the loader.
std::string along_search_path(const char* name) {
  void* self = dlopen(nullptr, RTLD_NOW);
  if (self == nullptr) return {};
  std::string found;
  Dl_serinfo size{};
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
    auto* info = static_cast<Dl_serinfo*>(std::malloc(size.dls_size));
    if (info != nullptr && dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt && found.empty(); ++i) {
        const char* dir = info->dls_serpath[i].dls_name;
        const std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : ".") + "/" + name;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) found = path;
      }
    }
    std::free(info);
  }
  dlclose(self);
  return found;
}

// The loader opens what it is given with a blocking open and reads it: a
// FIFO would hold the program for ever, a device feed it endless bytes. A
// path is looked at first without blocking. A path that cannot be opened is
// left to the loader, which says why.
bool regular_or_left_to_loader(const char* path, std::FILE* out) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) std::fprintf(out, "errno[%d], errmsg[%s: not a regular file]\n", EINVAL, path);
  return regular;
}

template <typename Fn>
Fn lookup(void* lib, const char* name, std::FILE* out) {
  dlerror();
  void* sym = dlsym(lib, name);
  if (sym == nullptr) {
    loader_error(out);
    return nullptr;
  }
  return reinterpret_cast<Fn>(sym);
}

// Prints a fixed-width text field, which need not be terminated.
void print_field(std::FILE* out, const char* label, const char* field, std::size_t width) {
  std::fprintf(out, "%s - %.*s \n", label, static_cast<int>(strnlen(field, width)), field);
}

// The listing's result: 0 when the library listed its adapters.
int list_adapters(void* lib, const FlashprobeOptions& o, std::FILE* out) {
  auto get_info = lookup<oem_get_adapter_info_fn>(lib, "oem_get_adapter_info", out);
  if (get_info == nullptr) return 1;

  std::int32_t count = 0;
  get_info(nullptr, &count, o.szFileStruct);
  if (count < 0 || static_cast<std::uint64_t>(count) > SIZE_MAX / sizeof(oem_adapter_info_t)) {
    std::fprintf(out, "Adapter count %d from the library cannot be listed.\n", count);
    return 1;
  }
  const std::int32_t allocated = count;
  // Zeroed, so a record the library leaves short prints as empty texts.
  auto* records = static_cast<oem_adapter_info_t*>(
      std::calloc(allocated > 0 ? static_cast<std::size_t>(allocated) : 1, sizeof(oem_adapter_info_t)));
  if (records == nullptr) {
    std::fprintf(out, "Out of memory for %d adapter records.\n", allocated);
    return 1;
  }
  std::fprintf(out, "Number of Supported Devices - %d \n", count);
  int rc = get_info(records, &count, o.szFileStruct);

  std::int32_t filled = count < allocated ? count : allocated;
  for (std::int32_t i = 0; i < filled; ++i) {
    const oem_adapter_info_t& a = records[i];
    const oem_fw_info_t& fw = a.fw_info_data[0];
    std::fprintf(out, "******************************************************************** \n");
    print_field(out, "Adapter Branding Name", a.AdapterBrandingName, sizeof a.AdapterBrandingName);
    print_field(out, "Ethernet Interface name", a.EthernetInterfaceName, sizeof a.EthernetInterfaceName);
    std::fprintf(out, "Vendor Id - %d \n", static_cast<int>(a.ven_id));
    std::fprintf(out, "Device Id - %d \n", static_cast<int>(a.dev_id));
    std::fprintf(out, "Sub vendor ID - %d \n", static_cast<int>(a.sub_ven_id));
    std::fprintf(out, "Sub Device ID - %d \n", static_cast<int>(a.sub_dev_id));
    std::fprintf(out, "Bus number - %d \n", static_cast<int>(a.busnumber));
    std::fprintf(out, "Device Number - %d \n", static_cast<int>(a.devicenumber));
    std::fprintf(out, "Function Number - %d \n", static_cast<int>(a.funcnumber));
    print_field(out, "Slot Number", a.slotnumber, sizeof a.slotnumber);
    print_field(out, "Mac address", a.mac_address, sizeof a.mac_address);
    print_field(out, "FW Type", fw.FwType, sizeof fw.FwType);
    print_field(out, "FW File name", fw.FwFileName, sizeof fw.FwFileName);
    std::fprintf(out, "Current Major Version - %d \n", static_cast<int>(fw.CurFwMaj));
    std::fprintf(out, "Current Minor Version - %d \n", static_cast<int>(fw.CurFWMin));
    std::fprintf(out, "Current Release Version - %d \n", static_cast<int>(fw.CurFwRel));
    std::fprintf(out, "Available Major Version - %d \n", static_cast<int>(fw.AvlbFwMaj));
    std::fprintf(out, "Available Minor Version - %d \n", static_cast<int>(fw.AvlbFwMin));
    std::fprintf(out, "Available Release Version - %d \n", static_cast<int>(fw.AvlbFwRel));
  }
  std::free(records);
  std::fprintf(out, "Return code from oem_get_adapter_info %d \n", rc);
  return rc;
}

// A PCI location part: a whole decimal number, or false. A text such as
// 0x9 or 2x would otherwise name another function than the one meant.
bool pci_number(const char* text, int* value) {
  if (text == nullptr || *text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  *value = flashprobe_number(text);
  return true;
}

// The action's result: 0 when it ran and its entry point answered 0.
int run_action(void* lib, FlashprobeAction action, const FlashprobeOptions& o, std::FILE* out) {
  switch (action) {
    case FlashprobeAction::None:
      return 0;
    case FlashprobeAction::Discovery: {
      auto fn = lookup<oem_do_discovery_with_files_fn>(lib, "oem_do_discovery_with_files", out);
      if (fn == nullptr) return 1;
      const int rc = fn(o.szDiscoveryFile, o.szFlashDir);
      std::fprintf(out, "Return code from oem_do_discovery_with_files %d \n", rc);
      return rc;
    }
    case FlashprobeAction::FullFlash: {
      int bus = 0, device = 0, function = 0;
      if (!pci_number(o.szPCIBusId, &bus) || !pci_number(o.szPCIDeviceId, &device) ||
          !pci_number(o.szPCIFuncId, &function)) {
        std::fprintf(out, "The PCI bus, device and function must be decimal numbers.\n");
        return 1;
      }
      auto fn = lookup<oem_do_full_flash_PCI_fn>(lib, "oem_do_full_flash_PCI", out);
      if (fn == nullptr) return 1;
      const int rc = fn(o.szFlashFile, flashprobe_force(o.szForceFlash), bus, device, function);
      std::fprintf(out, "Return code from oem_do_full_flash_PCI %d \n", rc);
      return rc;
    }
    case FlashprobeAction::FileFlash: {
      auto fn = lookup<oem_do_flash_with_file_fn>(lib, "oem_do_flash_with_file", out);
      if (fn == nullptr) return 1;
      const int rc = fn(o.szDiscoveryXML, o.szFlashFile);
      std::fprintf(out, "Return code from oem_do_flash_with_file %d \n", rc);
      return rc;
    }
    case FlashprobeAction::AdapterList:
      return list_adapters(lib, o, out);
    case FlashprobeAction::ErrorText: {
      auto fn = lookup<oem_txt_for_error_code_fn>(lib, "oem_txt_for_error_code", out);
      if (fn == nullptr) return 1;
      const char* text = fn(flashprobe_number(o.szErrorCode));
      std::fprintf(out, "text from oem_txt_for_error_code - %s \n", text != nullptr ? text : "");
      return 0;
    }
  }
  return 1;
}

}  // namespace

FlashprobeOptions flashprobe_parse(int argc, char** argv) {
  FlashprobeOptions o;
  opterr = 0;
  optind = 0;  // full re-initialisation, so the parser can run more than once
  int c;
  while ((c = getopt(argc, argv, "l:d:f:b:c:e:x:o:r:s:t:")) != -1) {
    switch (c) {
      case 'l': o.szLibraryToLoad = optarg; break;
      case 'd': o.szDiscoveryFile = optarg; break;
      case 'o': o.szFlashDir = optarg; break;
      case 'f': o.szFlashFile = optarg; break;
      case 'x': o.szDiscoveryXML = optarg; break;
      case 'b': o.szPCIBusId = optarg; break;
      case 'c': o.szPCIDeviceId = optarg; break;
      case 'e': o.szPCIFuncId = optarg; break;
      case 'r': o.szForceFlash = optarg; break;
      case 's': o.szFileStruct = optarg; break;
      case 't': o.szErrorCode = optarg; break;
      default: break;  // unknown letters and missing values are skipped
    }
  }
  return o;
}

FlashprobeAction flashprobe_choose(const FlashprobeOptions& o) {
  if (o.szDiscoveryFile && o.szFlashDir) return FlashprobeAction::Discovery;
  if (o.szFlashFile && o.szPCIBusId && o.szPCIDeviceId && o.szPCIFuncId && o.szForceFlash)
    return FlashprobeAction::FullFlash;
  if (o.szFlashFile && o.szDiscoveryXML) return FlashprobeAction::FileFlash;
  if (o.szFileStruct) return FlashprobeAction::AdapterList;
  if (o.szErrorCode) return FlashprobeAction::ErrorText;
  return FlashprobeAction::None;
}

int flashprobe_number(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool flashprobe_force(const char* text) { return text != nullptr && strcasecmp(text, "true") == 0; }

// 0 when the chosen action ran and succeeded (or none was chosen), 1 when
// nothing could be loaded, the action's entry point is missing or the
// action failed: the exit status tells what the printed lines tell.
int flashprobe_run(int argc, char** argv, std::FILE* out) {
  FlashprobeOptions o = flashprobe_parse(argc, argv);
  if (o.szLibraryToLoad == nullptr) {
    std::fprintf(out, "No library was specified to load.\n");
    return 1;
  }
  // A bare name is resolved here, and the loader is handed the path found:
  // its own search would open whatever stands there, a FIFO included.
  std::string resolved;
  const char* library = o.szLibraryToLoad;
  if (std::strchr(library, '/') == nullptr) {
    resolved = along_search_path(library);
    if (!resolved.empty()) library = resolved.c_str();
  }
  if (!regular_or_left_to_loader(library, out)) return 1;
  void* lib = dlopen(library, RTLD_NOW);
  if (lib == nullptr) {
    loader_error(out);
    return 1;
  }
  dlerror();
  if (auto debug = lookup<oem_get_debug_info_fn>(lib, "oem_get_debug_info", out)) {
    std::fprintf(out, "Return code from oem_get_debug_info %d \n", debug(LogFile_1));
  }
  const int rc = run_action(lib, flashprobe_choose(o), o, out);
  dlclose(lib);
  return rc == 0 ? 0 : 1;
}
