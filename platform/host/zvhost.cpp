// The outside management host: loads the main library, initialises it,
// prints the inventory tree and tears it down. It sees the library only
// through its exported calls and the records they hand out.
// Usage: zvhost LIBRARY [TRACE_LEVEL [INSTALLATION_DIR]]
#include <dlfcn.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "uapi/zuapi_records.h"

namespace {

using Initialize = int (*)(std::int32_t, const char*);
using Uninitialize = int (*)(void);
using GetCount = std::uint32_t (*)(void);
using GetList = ZUAPI_AdapterEntryList* (*)(void);

// F cannot be deduced from the arguments, so the caller names it, and it must match the exported
// function's real signature: the cast checks nothing. A missing name is reported here and comes
// back as null for the caller to test.
template <typename F>
F symbol(void* library, const char* name) {
  void* s = dlsym(library, name);
  if (s == nullptr) std::fprintf(stderr, "zvhost: %s is not exported\n", name);
  return reinterpret_cast<F>(s);
}

// Fixed fields may fill their whole width.
void field(const char* label, const char* text, int width) { std::printf(" %s=%.*s", label, width, text); }

// Reads exactly eight bytes and prints them in memory order.
void wwn(const char* label, const std::uint8_t* w) {
  std::printf(" %s=%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", label, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void print_protocol(const ZUAPI_ProtocolEntry& e) {
  std::printf("    protocol type=%" PRIu32 " pci=%02x:%02x.%u", e.ProtocolType, e.BusNumber, e.DeviceNumber,
              e.FunctionNumber);
  // ProtocolType decides which member of Info is read. Types 0 and 1 share the Fibre Channel one,
  // and a type outside 0 to 3 prints only the common part of the line.
  if (e.ProtocolType == 0 || e.ProtocolType == 1) {
    const ZUAPI_FCInfo& fc = e.Info.FCInfo;
    wwn("wwnn", fc.WWNN);
    wwn("wwpn", fc.WWPN);
    std::printf(" targets=%" PRIu32, fc.SDMDevice.TargetList.count);
    // The count printed above comes from the record, while this walk follows the links, so a
    // disagreement between the two shows in the output.
    for (const SDMTarget* t = fc.SDMDevice.TargetList.firstTarget; t != nullptr; t = t->next) {
      wwn("target", t->DiscTargetProperty.PortWWN);
      std::printf(" luns=%" PRIu32, t->LunList.count);
    }
  } else if (e.ProtocolType == 2) {
    // The width caps how many characters are read, since the text may lack a terminator. It must
    // not exceed the size of the array it is used with.
    field("interface", e.Info.NICInfo.PortProperties.IfName, 64);
  } else if (e.ProtocolType == 3) {
    const ZUAPI_iSCSIInfo& i = e.Info.iSCSIInfo;
    std::printf(" instance=%" PRIu32, i.DeviceInstance);
    field("mac", i.MACAddress, 32);
    // With the # flag a value of 5 prints as 0x5, but zero prints as a plain 0.
    std::printf(" valid=%#" PRIx32 " board_port=%u device=%04x", i.ValidFlags, i.NodeInfo.BoardPortNum,
                i.ChipInfo.DeviceID);
    field("iscsi_name", reinterpret_cast<const char*>(i.NodeInfo.NodeInfoISCSI.iSCSIName), 256);
    field("driver", i.DriverInfo.Version, 128);
    field("portal_firmware", i.PortalInfo.FWVersion, 128);
  }
  std::printf("\n");
}

// The count is only printed; the Next links end the walk. A null list still gets its count line.
void print_tree(const ZUAPI_AdapterEntryList* list, std::uint32_t count) {
  std::printf("adapters=%" PRIu32 "\n", count);
  if (list == nullptr) return;
  for (const ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next) {
    std::printf("adapter");
    field("serial", a->SerialNumber, 32);
    std::printf(" type=%" PRIu32 " vendor=%04x subsystem=%04x:%04x", a->FunctionType, a->VendorID, a->SubVendorID,
                a->SubSystemID);
    field("model", a->Model, 32);
    field("firmware", a->FirmwareVersion, 32);
    field("bios", a->FlashBIOSVersion, 32);
    field("fcode", a->FCodeVersion, 32);
    field("efi", a->EFIVersion, 32);
    field("flash_firmware", a->FlashFirmwareVersion, 32);
    field("multiboot", a->FlashMultiBootVersion, 32);
    std::printf("\n");
    // An adapter without a port list, like a port without a protocol list, prints its own line and
    // nothing below it.
    const ZUAPI_PhyPortEntry* p = a->PhyPortList != nullptr ? a->PhyPortList->Head : nullptr;
    for (; p != nullptr; p = p->Next) {
      std::printf("  port number=%u pci=%02x:%02x\n", p->PortNumber, p->BusNumber, p->DeviceNumber);
      const ZUAPI_ProtocolEntry* e = p->ProtocolList != nullptr ? p->ProtocolList->Head : nullptr;
      for (; e != nullptr; e = e->Next) print_protocol(*e);
    }
  }
}

}  // namespace

// Exits with 2 for bad arguments, 1 when the library cannot be loaded or initialised, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: zvhost LIBRARY [TRACE_LEVEL [INSTALLATION_DIR]]\n");
    return 2;
  }
  std::int32_t trace = 0;
  if (argc >= 3) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    // Base 0 takes the base from the prefix: "10" is 10, "0x10" is 16 and "010" is 8.
    long v = std::strtol(argv[2], &end, 0);
    // Refuses an empty word, trailing characters such as "5x", and values that the 32-bit
    // parameter cannot hold.
    if (errno != 0 || end == argv[2] || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
      std::fprintf(stderr, "zvhost: not a trace level: %s\n", argv[2]);
      return 2;
    }
    trace = static_cast<std::int32_t>(v);
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "zvhost: %s\n", dlerror());
    return 1;
  }
  auto initialize = symbol<Initialize>(library, "ZUAPI_Initialize");
  auto uninitialize = symbol<Uninitialize>(library, "ZUAPI_Uninitialize");
  auto get_count = symbol<GetCount>(library, "ZUAPI_GetAdapterCount");
  auto get_list = symbol<GetList>(library, "ZUAPI_GetAdapterList");
  // All four names are looked up before this test, so one run reports every missing one.
  if (initialize == nullptr || uninitialize == nullptr || get_count == nullptr || get_list == nullptr) return 1;

  // Asks for the count and list before initialisation, so the library must be able to answer both
  // calls in that state.
  std::printf("before: adapters=%" PRIu32 " list=%s\n", get_count(), get_list() == nullptr ? "null" : "set");
  int rc = initialize(trace, argc >= 4 ? argv[3] : nullptr);
  if (rc != 0) {
    std::fprintf(stderr, "zvhost: ZUAPI_Initialize answered %d\n", rc);
    return 1;
  }
  // The tree is printed before the teardown because its records are the library's; this program
  // frees none of them.
  print_tree(get_list(), get_count());
  uninitialize();
  std::printf("after: adapters=%" PRIu32 " list=%s\n", get_count(), get_list() == nullptr ? "null" : "set");
  std::fflush(stdout);
  // The library stays loaded: threads it started may still be winding down.
  return 0;
}
