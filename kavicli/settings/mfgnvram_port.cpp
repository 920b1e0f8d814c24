// The manufacturing NVRAM updates of one port and of every port: the
// converged families build a new image from the template, carry the port's
// identity over from the image in flash, seal it and write the port's NVRAM
// region; the plain Fibre Channel families go through the ordinary NVRAM
// update.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/enode.h"
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/mfgnvram.h"
#include "settings/updatenvram.h"

// Named, not anonymous: the settings units are compiled in batches.
namespace zvmfgport {

constexpr int kNoPort = 8;
constexpr int kNoLayout = 36;
constexpr int kFailed = 82;
// The one build failure handed to the caller under its own code; the others end as kFailed.
constexpr int kInvalidData = 15;
constexpr int kNoMemory = 115;
constexpr int kFcNvram = 0;
constexpr int kFcoeNvram = 1;
// Has to equal the offset of the same name in mfgnvram.cpp, since both address the same image
// bytes.
constexpr int kENodeMac = 64;
constexpr int kMacBytes = 6;

constexpr char kNoHba[] = "Unable to locate the specified HBA!";
constexpr char kNoCompatibleHba[] = "No compatible HBA(s) found in current system !";
constexpr char kUnsupported[] = "Option is unsupported with selected HBA!";

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
  // Room for a full path plus the words around it; vsnprintf cuts off anything longer.
  char text[zvcore::kPathMax + 160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  tcfxPrint(text);
}

// What tells the converged families apart.
struct Family {
  const char* name;  // for the debug lines
  int selector;
  int start;         // what a refused port and an empty list answer
  int chips[3];      // the eligible chip types; 0 ends the list
  bool k7x;          // the board configuration's layout and the regions
};

// Each row holds the selector, the refusal answer and the chip types that converged_eligible
// compares, so a chip type added here also needs its regions checked in nvram_region.
constexpr Family kK7x = {"K7X", 2, kFailed, {16, 17, 18}, true};
constexpr Family kBirch = {"Birch", 3, kNoPort, {21, 24, 0}, false};
constexpr Family kCedar = {"Cedar", 6, kNoPort, {26, 0, 0}, false};

// The zero test keeps a chip type of 0 from matching the unused slots of the shorter lists.
bool family_chip(const Family& f, int chip) {
  for (int c : f.chips)
    if (c != 0 && c == chip) return true;
  return false;
}

// The null test comes first because the calls after it use the port. A port must be physical, of a
// listed chip type, and asked for under its own family's selector.
bool converged_eligible(const Family& f, SDMDevice* d, int nvramType, int selector) {
  return d != nullptr && isVirtualPortHBA(d) == 0 && selector == f.selector && family_chip(f, CoreGetKXCType(d)) &&
         (nvramType == kFcNvram || nvramType == kFcoeNvram);
}

// Selector and chip type go in pairs, so selector 5 never takes a port of chip type 25. Only the
// Fibre Channel NVRAM is offered for these ports.
bool fc_eligible(SDMDevice* d, int nvramType, int selector) {
  if (d == nullptr || isVirtualPortHBA(d) != 0 || nvramType != kFcNvram) return false;
  const int chip = CoreGetKXCType(d);
  return (selector == 5 && chip == 12) || (selector == 7 && chip == 25);
}

// The port's NVRAM region by family, NVRAM type and PCI function.
std::uint32_t nvram_region(const Family& f, int nvramType, int function) {
  // Functions 0, 2 and 6 count as first and every other number as second. Birch with FCoE NVRAM on
  // function 1 gives 0xAC, and with FC NVRAM on function 2 gives 0x15. K7X uses 0x15 just for FCoE
  // on a first function, and Cedar's FC NVRAM is at 0xAA whatever the function.
  const bool first = function == 0 || function == 2 || function == 6;
  if (f.k7x) return nvramType == kFcoeNvram && first ? 0x15 : 0x17;
  if (f.selector == kBirch.selector) {
    if (nvramType == kFcoeNvram) return first ? 0xAA : 0xAC;
    return first ? 0x15 : 0x17;
  }
  if (nvramType == kFcoeNvram) return first ? 0xAA : 0xAC;
  return 0xAA;
}

// The model as messages show it: no trailing blanks, "-S" on Sun boards.
void shown_model(const SDMDevice* d, char* out) {
  // One byte longer than the field and zeroed, so a model that fills the whole field still ends in
  // a null. The caller's out needs room for the model, a possible "-S" and the null.
  char raw[sizeof d->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, d->DeviceNodeProperty.Model, sizeof d->DeviceNodeProperty.Model);
  out[0] = '\0';
  StripEndWhiteSpace(raw, out);
  if (isSUNHBA(d) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

// Owns one block for the length of a scope, so each early return of converged_update frees it. A
// size above INT_MAX gives a null pointer instead of a negative length, which is why bytes must be
// tested before use. Copying is barred because two owners would free the same block.
struct Buffer {
  explicit Buffer(std::uint32_t size)
      : bytes(size <= INT_MAX ? static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size))) : nullptr) {}
  ~Buffer() { CoreFree(bytes); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  std::uint8_t* bytes;
};

// Writes to the debug log only. It runs on the sealed image just before the write, so the log
// shows the identity the port is about to receive.
void log_identity(const char* who, SDMDevice* d, std::uint8_t* image) {
  const int handle = static_cast<int>(d->DeviceHandle);
  std::uint8_t port[8], node[8];
  for (int i = 0; i < 8; ++i) {
    port[i] = static_cast<std::uint8_t>(SDGetVariableValue(handle, image, static_cast<EnumNVRAMVar>(NVRAMVarPortName0 + i)));
    node[i] = static_cast<std::uint8_t>(SDGetVariableValue(handle, image, static_cast<EnumNVRAMVar>(NVRAMVarNodeName0 + i)));
  }
  TCLILogMessage(100, "%s: port name %02X%02X%02X%02X%02X%02X%02X%02X, node name %02X%02X%02X%02X%02X%02X%02X%02X",
                 who, port[0], port[1], port[2], port[3], port[4], port[5], port[6], port[7], node[0], node[1],
                 node[2], node[3], node[4], node[5], node[6], node[7]);
  TCLILogMessage(100, "%s: ENode MAC %02X:%02X:%02X:%02X:%02X:%02X", who, image[kENodeMac], image[kENodeMac + 1],
                 image[kENodeMac + 2], image[kENodeMac + 3], image[kENodeMac + 4], image[kENodeMac + 5]);
}

// A port the family's update does not take: says why (a port of the
// family refuses the NVRAM type).
int refused(SDMDevice* d, bool family, int selector, int failure) {
  // When the port is physical and both chip and selector fit, the NVRAM type is the one condition
  // left that can have failed, so the general text is enough. Other cases go to refuse_port.
  if (isVirtualPortHBA(d) == 0 && family) {
    say("%s", kUnsupported);
    return failure;
  }
  return zvzmfg::refuse_port(d, selector, failure);
}

// Works from the port's current region: eligibility, region number, layout, lock, read, build,
// identity, seal, write. Nothing is written to flash before the final update_ex2 call, so an
// earlier return leaves the port's NVRAM as it was. The failure codes differ by stage, and a
// caller can tell a missing layout (36) and bad file data (15) from the general 82.
int converged_update(const Family& f, SDMDevice* d, const char* path, int nvramType, int selector) {
  if (d == nullptr) {
    say("%s", kNoHba);
    return f.start;
  }
  if (!converged_eligible(f, d, nvramType, selector))
    return refused(d, selector == f.selector && family_chip(f, CoreGetKXCType(d)), selector, f.start);
  const unsigned long instance = d->DeviceNumber;
  const int handle = static_cast<int>(d->DeviceHandle);
  char model[64] = "";
  shown_model(d, model);
  AdapterPCIProperty pci{};
  // If the PCI properties cannot be read, function 0 is assumed, which selects a first-function
  // region.
  const int function = CoreGetAdapterPCIProperty(d, &pci) == 0 ? pci.PCIFunction : 0;
  const std::uint32_t region = nvram_region(f, nvramType, function);
  // The chip types accepted above run from 16 to 26, so the image is 512 bytes here.
  const std::uint32_t imageSize = CoreGetKXCType(d) < 8 ? 256 : 512;
  TCLILogMessage(100, "ZMFGUpdateNVRAMFromFileTo%sHBAPort: region 0x%X, function %d", f.name, region, function);

  // Without the region in the layout there is no place to write: another
  // region must never take the image.
  const zv::optrom::LayoutRows layout = zv::optrom::read_layout_rows(d, "ZMFGUpdateNVRAMFromFileToHBAPort");
  // Running out of memory is kept apart from a layout that could not be read, which falls through
  // to the message below.
  if (layout.result == kNoMemory) return kNoMemory;
  // An empty value means the region is not in the layout, which differs from a region listed with
  // size 0.
  std::optional<std::uint32_t> listed;
  if (layout.result == 0)
    for (const zv::optrom::LayoutRow& row : layout.rows)
      if (row.region == region) {
        listed = row.size;
        break;
      }
  if (!listed) {
    say("Unable to get option rom flash layout of HBA instance %d!", static_cast<int>(instance));
    return kNoLayout;
  }
  // A listed size of 0 falls back to the image size, so 0 gives 512 bytes. A listed 256 is refused
  // just below, because the image would not fit.
  const std::uint32_t regionSize = *listed != 0 ? *listed : imageSize;
  // The image and its checksum word are read and written in place.
  if (regionSize < imageSize) {
    TCLILogMessage(100, "ZMFGUpdateNVRAMFromFileToHBAPort: region of %u bytes, image of %u", regionSize, imageSize);
    say("Failed to update HBA parameters of selected HBA (Instance %lu)!", instance);
    return kFailed;
  }

  // Held from the read of the port's NVRAM to the write of the image built
  // on it: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(d);
  // Without the lock nothing has been read yet, and the update ends before touching the region.
  if (!lock.held()) {
    say("Failed to update HBA parameters of selected HBA (Instance %lu)!", instance);
    return kFailed;
  }
  const auto& sd = zv::optrom::sd_flash_calls();
  Buffer current(regionSize);
  if (current.bytes == nullptr) {
    say("Unable to allocate memory for temporary buffer!");
    return kNoMemory;
  }
  const SDMGT_STATUS read = sd.get_region(handle, 0, current.bytes, regionSize, region);
  // The call's own status goes back to the caller, so the result can be a number outside the
  // constants above.
  if (read != SDMGT_NONE) {
    say("Selected file (%s) appears to have invalid data!", path != nullptr ? path : "");
    TCLILogMessage(100, "ZMFGUpdateNVRAMFromFileToHBAPort: region read failed (0x%x)", static_cast<unsigned>(read));
    return static_cast<int>(read);
  }

  // The MAC is adjusted in the current image, not the new one, because ZMFGPreserveNvramData
  // copies it from there on the chips whose MACs it keeps. An FC update of Birch or Cedar clears
  // it first, so the old MAC is not carried over. An FCoE update fills a zero MAC from the board
  // configuration; if that lookup fails, it stays zero.
  if (nvramType == kFcNvram && !f.k7x) {
    std::memset(current.bytes + kENodeMac, 0, kMacBytes);
  } else if (nvramType == kFcoeNvram && ZMFGIsNvramENodeMACAddressZero(current.bytes) == 1) {
    std::uint8_t mac[kMacBytes] = {};
    const int rc = f.k7x ? GetK7XENodeMacAddrFromBrdCfg(d, mac) : GetBirchENodeMacAddrFromBrdCfg(d, mac);
    if (rc == 0) ZMFGUpdateNvramENodeMACAddressFromBoardCfgMACAdress(current.bytes, mac);
  }

  Buffer fresh(regionSize);
  // The template fills imageSize bytes, though the buffer spans the whole region. The final 1
  // turns off the comparison of subsystem IDs, so a template with other IDs is accepted here.
  const int built = fresh.bytes != nullptr
                        ? ZMFGUpdateNvramBuffer(d, path, fresh.bytes, current.bytes, static_cast<int>(imageSize), 1)
                        : kNoMemory;
  // A file that cannot be opened or does not fill the image exactly ends as 82 here, with the
  // build's own code only in the log.
  if (built != 0) {
    TCLILogMessage(100, "ZMFGUpdateNVRAMFromFileToHBAPort: image build failed (%d)", built);
    // An item its field cannot hold is the file's fault: its line is named.
    if (built == kInvalidData) {
      say("Selected file (%s) appears to have invalid data!%s", path != nullptr ? path : "",
          zvtemplate::refusal_note().c_str());
      return kInvalidData;
    }
    say("Failed to update HBA parameters of selected HBA (Instance %lu)!", instance);
    return kFailed;
  }
  // Has to follow the build, which would otherwise write the template's names over the port's, and
  // come before the checksums, which must cover the copied bytes.
  ZMFGPreserveNvramData(d, fresh.bytes, current.bytes);
  ComputeChecksum32(fresh.bytes, static_cast<int>(regionSize), static_cast<int>(regionSize) - 4, 1);
  // The region is at least 512 bytes at this point, so this sums the first 508 bytes and sets the
  // word at 508.
  ComputeNVRAMDataChecksum(fresh.bytes, static_cast<int>(regionSize));
  log_identity("ZMFGUpdateNVRAMFromFileToHBAPort", d, fresh.bytes);

  say(nvramType == kFcoeNvram ? "Updating FCoE NVRAM Data on HBA instance %d (%s)..."
                              : "Updating FC NVRAM Data on HBA instance %d (%s)...",
      static_cast<int>(instance), model);
  // The whole region is written, not just the image's 512 bytes, in one call while the lock is
  // still held.
  const SDMGT_STATUS written = sd.update_ex2(handle, 0, fresh.bytes, regionSize, region);
  if (written != SDMGT_NONE) {
    TCLILogMessage(100, "ZMFGUpdateNVRAMFromFileToHBAPort: region write failed (0x%x)", static_cast<unsigned>(written));
    say("Failed to update HBA parameters of selected HBA (Instance %lu)!", instance);
    return kFailed;
  }
  say("Success");
  return 0;
}

// The template's check before a loop: 0, or 1 / 13 with their messages.
int check_file(const char* path) {
  const char* shown = path != nullptr ? path : "";
  int size = 0;
  // A null path counts as a file that cannot be opened. The size itself is not used; only the
  // result of the bounded check matters.
  const int rc = path != nullptr ? zvcore::bounded_file_size(path, zvcore::kLargestNvramFile, &size) : 1;
  if (rc == 1) say("Unable to open file '%s' for reading!", shown);
  if (rc == 13) say("Selected file (%s) appears to be corrupted!", shown);
  // Callers see just 0, 1 or 13, because any other code is folded into 13.
  return rc == 0 || rc == 1 || rc == 13 ? rc : 13;
}

using PortUpdate = int (*)(SDMDevice*, const char*, int, int);

// rehearsed: every port's update is rehearsed before the first port is
// written (the converged ports, whose NVRAM is a flash region); the Fibre
// Channel ports' NVRAM goes through a call no rehearsal withholds, so each
// of their images is built from the file before the first is written.
int update_all(const char* path, int nvramType, int selector, int emptyList, bool (*eligible)(SDMDevice*, int, int),
               PortUpdate update, bool rehearsed) {
  // Having no list at all answers emptyList, while a list without an eligible port answers 8
  // further down. The list is looked at before the file, so a system without ports reports that
  // first.
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    say("%s", kNoCompatibleHba);
    return emptyList;
  }
  if (const int rc = check_file(path); rc != 0) return rc;
  // The ports are gathered before any update, so the walk knows its full count and can judge each
  // of them before the first write.
  std::vector<SDMDevice*> ports;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next)
    if (eligible(d, nvramType, selector)) ports.push_back(d);
  // No port of the family: nothing was written.
  if (ports.empty()) {
    say("%s", kNoCompatibleHba);
    return kNoPort;
  }
  auto one = [&](SDMDevice* d) { return update(d, path, nvramType, selector); };
  // The template judged is the one written.
  const zvcore::FileReadScope once;
  zvzmfg::Walk w;
  // Two passes: with three ports and one refusal, refused becomes 1, no port is written and the
  // result is 82. Once writing has begun, a failed port is counted and the loop goes on to the
  // next one.
  if (!rehearsed) {
    w.ports = static_cast<int>(ports.size());
    for (SDMDevice* d : ports)
      if (const int rc = RefuseAdapterNVRAMFile(d, path); rc != 0) {
        ++w.refused;
        w.last = rc;
      }
    if (w.refused == 0)
      for (SDMDevice* d : ports) {
        w.last = one(d);
        if (w.last != 0)
          ++w.failed;
        else
          w.done.push_back(static_cast<int>(d->DeviceNumber));
      }
  } else {
    // planned_walk gets the same update function for the rehearsal and for the writing, so both
    // follow the same path through converged_update.
    w = zvzmfg::planned_walk(ports, one, nullptr);
  }
  // Just two answers leave here: 0 when the walk is whole, else 82. The code of a single port is
  // not passed on.
  if (zvzmfg::whole(w)) return 0;
  zvzmfg::shortfall_line(w);
  return kFailed;
}

// update_all takes a plain function pointer without a Family argument, so each family needs its
// own function that binds its row.
bool k7x_port(SDMDevice* d, int type, int selector) { return converged_eligible(kK7x, d, type, selector); }
bool birch_port(SDMDevice* d, int type, int selector) { return converged_eligible(kBirch, d, type, selector); }
bool cedar_port(SDMDevice* d, int type, int selector) { return converged_eligible(kCedar, d, type, selector); }

}  // namespace zvmfgport

extern "C" {

int ZMFGUpdateNVRAMFromFileToK7XHBAPort(SDMDevice* device, const char* path, int nvramType, int selector) {
  return zvmfgport::converged_update(zvmfgport::kK7x, device, path, nvramType, selector);
}

int ZMFGUpdateNVRAMFromFileToBirchHBAPort(SDMDevice* device, const char* path, int nvramType, int selector) {
  return zvmfgport::converged_update(zvmfgport::kBirch, device, path, nvramType, selector);
}

int ZMFGUpdateNVRAMFromFileToCedarHBAPort(SDMDevice* device, const char* path, int nvramType, int selector) {
  return zvmfgport::converged_update(zvmfgport::kCedar, device, path, nvramType, selector);
}

int ZMFGUpdateNVRAMFromFileToFCHBAPort(SDMDevice* device, const char* path, int nvramType, int selector) {
  if (device == nullptr) {
    zvmfgport::say("%s", zvmfgport::kNoHba);
    return zvmfgport::kNoPort;
  }
  // The second call asks again with the FC type put in, which tests port and selector alone.
  // refused can then tell a wrong NVRAM type from a wrong port.
  if (!zvmfgport::fc_eligible(device, nvramType, selector))
    return zvmfgport::refused(device, zvmfgport::fc_eligible(device, zvmfgport::kFcNvram, selector), selector,
                              zvmfgport::kNoPort);
  return UpdateAdapterNVRAMFromFile(device, path);
}

int ZMFGUpdateNVRAMFromFileToHBAPort(SDMDevice* device, const char* path, int nvramType, int selector) {
  // A virtual port is turned away before the selector is looked at, with the same message as no
  // port.
  if (device == nullptr || isVirtualPortHBA(device) != 0) {
    zvmfgport::say("%s", zvmfgport::kNoHba);
    return zvmfgport::kNoPort;
  }
  switch (selector) {
    case 2: return ZMFGUpdateNVRAMFromFileToK7XHBAPort(device, path, nvramType, selector);
    case 3: return ZMFGUpdateNVRAMFromFileToBirchHBAPort(device, path, nvramType, selector);
    // Both selectors share one function, since fc_eligible matches each with its own chip type.
    case 5:
    case 7: return ZMFGUpdateNVRAMFromFileToFCHBAPort(device, path, nvramType, selector);
    case 6: return ZMFGUpdateNVRAMFromFileToCedarHBAPort(device, path, nvramType, selector);
    default:
      zvmfgport::say("%s", "Please select the adapter family with -bch, -k7x, -t6, -cdr or -drt!");
      return zvmfgport::kNoPort;
  }
}

int ZMFGUpdateNVRAMFromFileToAllK7XHBAs(const char* path, int nvramType, int selector) {
  return zvmfgport::update_all(path, nvramType, selector, zvmfgport::kFailed, zvmfgport::k7x_port,
                               ZMFGUpdateNVRAMFromFileToK7XHBAPort, true);
}

int ZMFGUpdateNVRAMFromFileToAllBirchHBAs(const char* path, int nvramType, int selector) {
  return zvmfgport::update_all(path, nvramType, selector, zvmfgport::kNoPort, zvmfgport::birch_port,
                               ZMFGUpdateNVRAMFromFileToBirchHBAPort, true);
}

// No port list answers 82 here, whereas a single refused Cedar port answers 8.
int ZMFGUpdateNVRAMFromFileToAllCedarHBAs(const char* path, int nvramType, int selector) {
  return zvmfgport::update_all(path, nvramType, selector, zvmfgport::kFailed, zvmfgport::cedar_port,
                               ZMFGUpdateNVRAMFromFileToCedarHBAPort, true);
}

// Passes false for rehearsed, so update_all judges the file for each port first instead of
// rehearsing the updates.
int ZMFGUpdateNVRAMFromFileToAllFCHBAs(const char* path, int nvramType, int selector) {
  return zvmfgport::update_all(path, nvramType, selector, zvmfgport::kNoPort, zvmfgport::fc_eligible,
                               ZMFGUpdateNVRAMFromFileToFCHBAPort, false);
}

int ZMFGUpdateNVRAMFromFileToAllHBAs(const char* path, int nvramType, int selector) {
  const SDMDeviceList* list = GetMyDeviceList();
  // Tested here ahead of the family loops, so a missing list answers 8 through this entry even for
  // K7X and Cedar, whose own loops answer 82.
  if (list == nullptr || list->firstDevice == nullptr) {
    zvmfgport::say("%s", zvmfgport::kNoCompatibleHba);
    return zvmfgport::kNoPort;
  }
  // The file is checked before the selector, so an unknown selector with an unreadable file
  // reports the file. update_all repeats the check because it can also be reached directly.
  if (const int rc = zvmfgport::check_file(path); rc != 0) return rc;
  switch (selector) {
    case 2: return ZMFGUpdateNVRAMFromFileToAllK7XHBAs(path, nvramType, selector);
    case 3: return ZMFGUpdateNVRAMFromFileToAllBirchHBAs(path, nvramType, selector);
    case 5:
    case 7: return ZMFGUpdateNVRAMFromFileToAllFCHBAs(path, nvramType, selector);
    case 6: return ZMFGUpdateNVRAMFromFileToAllCedarHBAs(path, nvramType, selector);
    default:
      zvmfgport::say("%s", zvmfgport::kUnsupported);
      return zvmfgport::kNoPort;
  }
}

}  // extern "C"
