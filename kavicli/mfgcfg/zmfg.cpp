// The manufacturing mode's shapes and its board configuration, flash layout
// table and binary region writers.
#include "mfgcfg/zmfg.h"
#include "mfgcfg/board/boardbytes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cnaflash/fwarea/boardcfg.h"
#include "core/templatetext.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/boardcfg.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/safefile.h"

namespace {

constexpr char kNoHba[] = "No compatible HBA(s) found in current system !";
constexpr char kNoPort[] = "Unable to locate the specified HBA!";
constexpr int kBoardFailure = 1801;
constexpr int kTableFailure = 1805;
constexpr int kTableAllFailure = 360;
constexpr int kFlashLayoutTable = 0x1C;
// The binary region update's refusals: nothing tried.
constexpr int kVirtualPort = 286;
constexpr int kNotThisHba = 121;
constexpr int kRegionNotListed = 37;
constexpr int kLayoutInvalid = 38;

// The wrappers' own lines go to the console in text and XML mode alike.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...) {
  char text[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxPrint(text);
}

// The region writers' lines: XML-aware.
using zvmpi::say;

using zvmfg::held_model;

bool takes(const zvzmfg::Route& r, int selector) {
  for (int s : r.selectors)
    if (s != 0 && s == selector) return true;
  return false;
}

}  // namespace

namespace zvzmfg {

bool admits(int selector, int chip) {
  switch (selector) {
    case kK7x: return chip == 16 || chip == 17 || chip == 18;
    case kBirch: return chip == 21 || chip == 24;
    case kCedar: return chip == 26;
    case kChip25:
    case kChip25Tables: return chip == 25;
    default: return false;
  }
}

int check_file(const char* path) {
  int size = 0;
  const int rc = path == nullptr ? 1 : zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &size);
  if (rc == 1) {
    line("Unable to open file '%s' for reading!", path != nullptr ? path : "");
    return 1;
  }
  if (rc == 13) {
    line("Selected file (%s) appears to be corrupted!", path);
    return 13;
  }
  return 0;
}

int nothing_done() {
  line("%s", kNoHba);
  return 8;
}

bool any_admitted(int selector) {
  const SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* port = list != nullptr ? list->firstDevice : nullptr; port != nullptr; port = port->next)
    if (isVirtualPortHBA(port) == 0 && admits(selector, CoreGetKXCType(port))) return true;
  return false;
}

int refuse_port(SDMDevice* port, int selector, int failure) {
  if (port == nullptr) {
    line("%s", kNoPort);
  } else if (isVirtualPortHBA(port) != 0) {
    const std::uint8_t* w = port->DevicePortProperty.WWN;
    line("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
         w[3], w[4], w[5], w[6], w[7]);
  } else if (selector == kNoFamily) {
    line("Please select the adapter family with -bch, -k7x, -t6, -cdr or -drt!");
  } else {
    line("Selected HBA (Instance %d - %s) is not of the selected adapter family!", static_cast<int>(port->DeviceNumber),
         held_model(port).c_str());
  }
  return failure;
}

int port_dispatch(SDMDevice* port, const char* path, int selector, int failure, const Route* routes, int count) {
  if (const int rc = check_file(path); rc != 0) return rc;
  if (port == nullptr || isVirtualPortHBA(port) != 0) {
    line("%s", kNoPort);
    return failure;
  }
  for (int i = 0; i < count; ++i)
    if (takes(routes[i], selector)) return routes[i].port(port, path, selector);
  // No family chosen, or one with no writer of this region: nothing is
  // written, which is a refusal, never a success.
  return refuse_port(port, selector, failure);
}

int family_port(SDMDevice* port, const char* path, int selector, int failure, bool (*admitted)(int, int),
                PortWriter writer) {
  if (port == nullptr || isVirtualPortHBA(port) != 0 || !admitted(selector, CoreGetKXCType(port)))
    return refuse_port(port, selector, failure);
  return writer(port, path);
}

int all_dispatch(const char* path, int selector, const Route* routes, int count) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    line("%s", kNoHba);
    return 8;
  }
  if (const int rc = check_file(path); rc != 0) return rc;
  for (int i = 0; i < count; ++i)
    if (takes(routes[i], selector)) return routes[i].all(path, selector);
  return nothing_done();
}

int family_all(const char* path, int selector, const AllRequest& request) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    line("%s", kNoHba);
    return 8;
  }
  if (request.check_file) {
    if (const int rc = check_file(path); rc != 0) return rc;
  }
  std::vector<SDMDevice*> ports;
  for (SDMDevice* port = list->firstDevice; port != nullptr; port = port->next) {
    if (isVirtualPortHBA(port) != 0 || !request.admitted(selector, CoreGetKXCType(port))) continue;
    // A multi-port adapter is written through one of its ports only.
    const int status = CheckAdapterFlashUpdateStatus(port, 0);
    if (status != 1 && status != 3) continue;
    ports.push_back(port);
  }
  if (ports.empty()) return nothing_done();
  // The file the rehearsal judged is the one written.
  const zvcore::FileReadScope once;
  const Walk w = planned_walk(
      ports, [&](SDMDevice* port) { return request.port(port, path, selector); }, request.forgiven);
  if (whole(w)) return w.last;
  shortfall_line(w);
  return request.failure;
}

namespace {

// The lines a rehearsal keeps back; rehearsals nest (a walk's port may
// rehearse its own regions), each with its own.
std::vector<std::string>* g_kept = nullptr;

bool keep_line(const char* text) {
  if (g_kept == nullptr) return false;
  g_kept->emplace_back(text);
  return true;
}

}  // namespace

int rehearse(const std::function<int()>& step, bool say_why) {
  std::vector<std::string> kept;
  std::vector<std::string>* outer = g_kept;
  g_kept = &kept;
  const zvcore::ConsoleLineTaker previous = zvcore::set_console_line_taker(keep_line);
  // The rehearsal speaks plain lines: the report's XML document is the
  // command's own, and a rehearsal must not begin it.
  const int xml = bXmlOutPut;
  const int xml2 = bXmlOutPut2;
  bXmlOutPut = bXmlOutPut2 = 0;
  int rc = 0;
  {
    const zv::optrom::WithheldWrites withheld;
    rc = step();
  }
  bXmlOutPut = xml;
  bXmlOutPut2 = xml2;
  zvcore::set_console_line_taker(previous);
  g_kept = outer;
  if (rc != 0 && say_why)
    for (const std::string& text : kept) tcfxPrint(text.c_str());
  return rc;
}

Walk planned_walk(const std::vector<SDMDevice*>& ports, const std::function<int(SDMDevice*)>& command,
                  bool (*forgiven)(int)) {
  Walk w;
  w.ports = static_cast<int>(ports.size());
  auto fails = [forgiven](int rc) { return rc != 0 && (forgiven == nullptr || !forgiven(rc)); };
  // Every port is tried before any is written, so each refusal is told.
  for (SDMDevice* port : ports) {
    const int rc = rehearse([&] { return command(port); });
    if (fails(rc)) {
      ++w.refused;
      w.last = rc;
    }
  }
  if (w.refused != 0) return w;
  for (SDMDevice* port : ports) {
    w.last = command(port);
    if (fails(w.last))
      ++w.failed;
    else
      w.done.push_back(static_cast<int>(port->DeviceNumber));
  }
  return w;
}

void shortfall_line(const Walk& w) {
  std::string which;
  for (std::size_t i = 0; i < w.done.size(); ++i)
    which += (i == 0 ? (w.done.size() == 1 ? ": HBA instance " : ": HBA instances ") : ", ") +
             std::to_string(w.done[i]);
  char text[640];
  std::snprintf(text, sizeof text, "Unable to update every adapter (%d of %d updated%s)!",
                static_cast<int>(w.done.size()), w.ports, which.c_str());
  if (bXmlOutPut != 0) {
    // A walk refused before its first write has its refusals' lines, the
    // last of them the document's error; one that failed part-way tells
    // its outcome in a status of its own.
    if (w.refused == 0) zvcli::xml_emitters().status_message(1, text, 0, 1, 1);
    return;
  }
  line("%s", text);
}

}  // namespace zvzmfg

namespace {

using namespace zvzmfg;

bool only_k7x(int selector, int chip) { return selector == kK7x && admits(kK7x, chip); }
bool only_birch(int selector, int chip) { return selector == kBirch && admits(kBirch, chip); }
bool only_cedar(int selector, int chip) { return selector == kCedar && admits(kCedar, chip); }
// The layout table's Birch writer also serves the chip-25 boards.
bool birch_tables(int selector, int chip) {
  return only_birch(selector, chip) || ((selector == kChip25 || selector == kChip25Tables) && chip == 25);
}

// The Cedar boards' layout table has no writer: admitted, nothing written.
int no_cedar_table(SDMDevice*, const char*) { return kTableFailure; }

// The layout table's writer; the K7X one differs only in its chips and
// where the region size query reports.
int update_layout_table(SDMDevice* port, const char* path, bool k7xChip) {
  if (port == nullptr) {
    say("%s", kNoPort);
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    const std::uint8_t* w = port->DevicePortProperty.WWN;
    say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
        w[3], w[4], w[5], w[6], w[7]);
    return 286;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const int instance = static_cast<int>(port->DeviceNumber);
  const auto ulinstance = static_cast<unsigned long>(instance);
  const int chip = CoreGetKXCType(port);
  if (k7xChip ? !admits(kK7x, chip) : !(admits(kBirch, chip) || chip == 25)) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
    return 121;
  }
  std::uint16_t revision = 0;
  if (isAdapterSupported(port, &revision) == 0) {
    say("Option is unsupported with selected HBA (Instance %d - %s)!", instance, held_model(port).c_str());
    return 7;
  }
  int fileSize = 0;
  const int fileRc = path == nullptr ? 1 : zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &fileSize);
  if (fileRc == 1) {
    say("Unable to open file '%s' for reading!", path != nullptr ? path : "");
    return 1;
  }
  if (fileRc == 13) {
    say("Selected file (%s) appears to be corrupted!", path);
    return 13;
  }
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(port, kFlashLayoutTable, &size);
  if (rc == 0 && (size == 0 || size > 0x7FFFFFFFu)) rc = 13;
  if (rc != 0) {
    if (!k7xChip) say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model);
    return rc;
  }
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (buffer == nullptr) {
    say("Unable to allocate memory!");
    return 115;
  }
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(port);
  if (!lock.held()) {
    CoreFree(buffer);
    return kTableFailure;
  }
  rc = zv::optrom::read_region(port, buffer, size, kFlashLayoutTable);
  if (rc != 0) {
    if (k7xChip) say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model);
    CoreFree(buffer);
    return rc;
  }
  rc = updateFlashLayoutTableBuffer(port, path, buffer, static_cast<int>(size), kFlashLayoutTable);
  if (rc != 0) {
    switch (rc) {
      case 1: say("Cannot open default/template file!"); break;
      case 13: say("Selected file (%s) appears to be corrupted!", path); break;
      case 15: say("Selected file has invalid data (%s)!%s", path, zvtemplate::refusal_note().c_str()); break;
      case 115: say("Unable to allocate memory!"); break;
      default: say("Unable to read file %s (Read error) !", path);
    }
    CoreFree(buffer);
    return rc;
  }
  if (bXmlOutPut == 0) line("Updating flash layout table of HBA instance %d (%s)...", instance, model);
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(port, buffer, kFlashLayoutTable, size, 0);
  CoreFree(buffer);
  if (st != SDMGT_NONE) {
    say("Unable to update %s of HBA %d. Error 0x%x (%s)!", "Flash Layout Table", instance, static_cast<unsigned>(st),
        SDGetErrorString(st));
    return kTableFailure;
  }
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(0, nullptr, 1, 1, 1);
  else
    tcfxPrint("Success");
  return 0;
}

// The whole of a file of the size it was measured at into out; a file that
// shrank or grew since is refused.
bool read_exactly(const char* path, std::uint8_t* out, std::size_t size) {
  std::FILE* f = zv::fopen_regular_read(path);
  if (f == nullptr) return false;
  const bool whole = std::fread(out, 1, size, f) == size && std::fgetc(f) == EOF && std::ferror(f) == 0;
  std::fclose(f);
  return whole;
}

int binary_failure(int region) {
  switch (region) {
    case 0xB1: return 1400;
    case 0xA3: return 1500;
    case 0xD2: return 212;
    default: return 1202;
  }
}

bool binary_admits(int selector, int chip) {
  return (selector == kBirch || selector == kChip25) && admits(selector, chip);
}

// The region's name in the progress and failure lines, by its code.
const char* binary_name(int region) {
  switch (region) {
    case 0xB1: return "reset sequence";
    case 0xA3: return "mini-dump templates";
    case 0xD2: return "PEP Soft ROM";
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

// ---- board configuration ----------------------------------------------------

int ZMFGUpdateCNABoardConfigRegionFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, kBoardFailure, only_k7x, UpdateK7XAdapterBrdCfgFromDatFile);
}
int ZMFGUpdateCNABoardConfigRegionFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, kBoardFailure, only_birch, UpdateBirchAdapterBrdCfgFromDatFile);
}
int ZMFGUpdateCNABoardConfigRegionFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, kBoardFailure, only_cedar, UpdateCedarAdapterBrdCfgFromDatFile);
}

int ZMFGUpdateCNABoardConfigRegionFromFileToAllK7XHBAs(const char* path, int selector) {
  return family_all(path, selector,
                    {kBoardFailure, kBoardFailure, false, only_k7x, ZMFGUpdateCNABoardConfigRegionFromFileToK7XHBAPort, nullptr});
}
int ZMFGUpdateCNABoardConfigRegionFromFileToAllBirchHBAs(const char* path, int selector) {
  return family_all(
      path, selector,
      {kBoardFailure, kBoardFailure, false, only_birch, ZMFGUpdateCNABoardConfigRegionFromFileToBirchHBAPort, nullptr});
}
int ZMFGUpdateCNABoardConfigRegionFromFileToAllCedarHBAs(const char* path, int selector) {
  return family_all(
      path, selector,
      {kBoardFailure, kBoardFailure, false, only_cedar, ZMFGUpdateCNABoardConfigRegionFromFileToCedarHBAPort, nullptr});
}

}  // extern "C"

namespace {
const Route kBoardRoutes[] = {
    {{kK7x, 0, 0}, ZMFGUpdateCNABoardConfigRegionFromFileToK7XHBAPort, ZMFGUpdateCNABoardConfigRegionFromFileToAllK7XHBAs},
    {{kBirch, 0, 0}, ZMFGUpdateCNABoardConfigRegionFromFileToBirchHBAPort,
     ZMFGUpdateCNABoardConfigRegionFromFileToAllBirchHBAs},
    {{kCedar, 0, 0}, ZMFGUpdateCNABoardConfigRegionFromFileToCedarHBAPort,
     ZMFGUpdateCNABoardConfigRegionFromFileToAllCedarHBAs},
};
}  // namespace

extern "C" {

int ZMFGUpdateCNABoardConfigRegionFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_dispatch(port, path, selector, kBoardFailure, kBoardRoutes, 3);
}
int ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs(const char* path, int selector) {
  return all_dispatch(path, selector, kBoardRoutes, 3);
}

// ---- flash layout table -----------------------------------------------------

int UpdateBirchFlashLayoutTableFromDatFile(SDMDevice* port, const char* path) {
  return update_layout_table(port, path, false);
}
int UpdateK7XFlashLayoutTableFromDatFile(SDMDevice* port, const char* path) {
  return update_layout_table(port, path, true);
}

int ZMFGUpdateFlashLayOutTableFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, kTableFailure, only_k7x, UpdateK7XFlashLayoutTableFromDatFile);
}
int ZMFGUpdateFlashLayOutTableFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, kTableFailure, birch_tables, UpdateBirchFlashLayoutTableFromDatFile);
}
int ZMFGUpdateFlashLayOutTableFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, kTableFailure, only_cedar, no_cedar_table);
}

int ZMFGUpdateFlashLayoutTableFromFileToAllK7XHBAs(const char* path, int selector) {
  return family_all(path, selector,
                    {8, kTableAllFailure, true, only_k7x, ZMFGUpdateFlashLayOutTableFromFileToK7XHBAPort, nullptr});
}
int ZMFGUpdateFlashLayoutTableFromFileToAllBirchHBAs(const char* path, int selector) {
  return family_all(path, selector,
                    {8, kTableAllFailure, true, birch_tables, ZMFGUpdateFlashLayOutTableFromFileToBirchHBAPort, nullptr});
}
int ZMFGUpdateFlashLayoutTableFromFileToAllCedarHBAs(const char* path, int selector) {
  return family_all(path, selector,
                    {8, kTableAllFailure, true, only_cedar, ZMFGUpdateFlashLayOutTableFromFileToCedarHBAPort, nullptr});
}

}  // extern "C"

namespace {
const Route kTableRoutes[] = {
    {{kK7x, 0, 0}, ZMFGUpdateFlashLayOutTableFromFileToK7XHBAPort, ZMFGUpdateFlashLayoutTableFromFileToAllK7XHBAs},
    {{kBirch, kChip25, kChip25Tables}, ZMFGUpdateFlashLayOutTableFromFileToBirchHBAPort,
     ZMFGUpdateFlashLayoutTableFromFileToAllBirchHBAs},
    {{kCedar, 0, 0}, ZMFGUpdateFlashLayOutTableFromFileToCedarHBAPort, ZMFGUpdateFlashLayoutTableFromFileToAllCedarHBAs},
};
}  // namespace

extern "C" {

int ZMFGUpdateFlashLayOutTableFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_dispatch(port, path, selector, kTableFailure, kTableRoutes, 3);
}
int ZMFGUpdateFlashLayoutTableFromFileToAllHBAs(const char* path, int selector) {
  return all_dispatch(path, selector, kTableRoutes, 3);
}

// ---- binary regions -----------------------------------------------------------

int ZMFGUpdateFromBinaryFileToHBAPort(SDMDevice* port, const char* path, int region, int selector) {
  // The file is measured here and read only once it is known to fit the
  // region.
  int fileSize = 0;
  if (path != nullptr) {
    if (const int rc = check_file(path); rc != 0) return rc;
    zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &fileSize);
  }
  if (port == nullptr) {
    line("%s", kNoPort);
    return kTableAllFailure;
  }
  // Nothing is written for a port the request does not serve: that is a
  // refusal, said and answered as such, never a success nor a failed write.
  if (isVirtualPortHBA(port) != 0) {
    const std::uint8_t* w = port->DevicePortProperty.WWN;
    line("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
         w[3], w[4], w[5], w[6], w[7]);
    return kVirtualPort;
  }
  const int instance = static_cast<int>(port->DeviceNumber);
  const std::string model = held_model(port);
  if (!binary_admits(selector, CoreGetKXCType(port))) {
    line("This feature is not supported on this HBA (Instance %d - %s)!", instance, model.c_str());
    return kNotThisHba;
  }
  const zv::optrom::LayoutRows layout = zv::optrom::read_layout_rows(port, "ZMFGUpdateFromBinaryFileToHBAPort");
  if (layout.result == 115) {
    line("Unable to allocate memory!");
    return 115;
  }
  // A layout that lists no region is no more usable than one not read.
  if (layout.result != 0) {
    line("Unable to get option rom flash layout of HBA instance %d!", instance);
    return 36;
  }
  std::uint32_t size = 0;
  for (const zv::optrom::LayoutRow& row : layout.rows) {
    TCLILogMessage(100, "ZMFGUpdateFromBinaryFileToHBAPort: region 0x%X of 0x%X bytes", row.region, row.size);
    if (row.region == static_cast<std::uint32_t>(region)) {
      size = row.size;
      break;
    }
  }
  if (size == 0) {
    line("Flash region 0x%x is not in the flash layout of HBA instance %d (%s)!", static_cast<unsigned>(region),
         instance, model.c_str());
    return kRegionNotListed;
  }
  if (size > 0x7FFFFFFFu) {
    line("Flash region 0x%x of HBA instance %d (%s) is listed with an invalid size (0x%x)!",
         static_cast<unsigned>(region), instance, model.c_str(), size);
    return kLayoutInvalid;
  }
  if (fileSize <= 0) {
    line("Invalid buffer read from file %s!", path != nullptr ? path : "");
    return 17;
  }
  // The file goes over the region's start: what is too small is the
  // adapter's region, not the file.
  if (static_cast<std::uint32_t>(fileSize) > size) {
    line("Flash region 0x%x of HBA instance %d (%s) is too small for file %s (%d bytes, the region %u)!",
         static_cast<unsigned>(region), instance, model.c_str(), path, fileSize, size);
    return 6;
  }
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (buffer == nullptr) {
    line("Unable to allocate memory!");
    return 115;
  }
  // The file replaces the start of the region only: held from the read of
  // the rest to the write, so another process's change is not written over.
  const zvsettings::AdapterLock lock(port);
  if (!lock.held()) {
    CoreFree(buffer);
    return binary_failure(region);
  }
  const zv::optrom::SdFlashCalls& sd = zv::optrom::sd_flash_calls();
  const int handle = static_cast<int>(port->DeviceHandle);
  SDMGT_STATUS st = sd.get_region(handle, 0, buffer, size, static_cast<std::uint32_t>(region));
  if (st != SDMGT_NONE) {
    line("Unable to retrieve current flash region of HBA instance %d (%s). Error = 0x%x (%s)", instance, model.c_str(),
         static_cast<unsigned>(st), SDGetErrorString(st));
    CoreFree(buffer);
    return 1202;
  }
  if (!read_exactly(path, buffer, static_cast<std::size_t>(fileSize))) {
    line("Selected file (%s) appears to be corrupted!", path);
    CoreFree(buffer);
    return 6;
  }
  const char* name = binary_name(region);
  if (bXmlOutPut == 0) {
    if (name != nullptr)
      line("Updating %s of HBA instance %d (%s)...", name, instance, model.c_str());
    else
      line("Updating flash region 0x%x of HBA instance %d (%s)...", static_cast<unsigned>(region), instance,
           model.c_str());
  }
  st = sd.update_ex2(handle, 0, buffer, size, static_cast<std::uint32_t>(region));
  CoreFree(buffer);
  if (st == SDMGT_NONE) {
    line("Success");
    return 0;
  }
  if (name != nullptr)
    line("Unable to update %s of HBA instance %d (%s)", name, instance, model.c_str());
  else
    line("Unable to update flash region 0x%x of HBA instance %d (%s)", static_cast<unsigned>(region), instance,
         model.c_str());
  return binary_failure(region);
}

int ZMFGUpdateFromBinaryFileToAllHBAs(const char* path, int region, int selector) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    line("%s", kNoHba);
    return 8;
  }
  if (const int rc = check_file(path); rc != 0) return rc;
  std::vector<SDMDevice*> ports;
  for (SDMDevice* port = list->firstDevice; port != nullptr; port = port->next) {
    if (isVirtualPortHBA(port) != 0 || !binary_admits(selector, CoreGetKXCType(port))) continue;
    const int status = CheckAdapterFlashUpdateStatus(port, 0);
    if (status != 1 && status != 3) continue;
    ports.push_back(port);
  }
  if (ports.empty()) return nothing_done();
  // An adapter that cannot take the file (the region not in its layout, a
  // file too long for it, a region that cannot be read) refuses the walk
  // before any adapter is written, and its reason is the answer; a write
  // that failed answers the region's failure. The last line is the walk's
  // outcome, not the last adapter's own.
  const Walk w = planned_walk(
      ports, [&](SDMDevice* port) { return ZMFGUpdateFromBinaryFileToHBAPort(port, path, region, selector); },
      nullptr);
  if (whole(w)) return w.last;
  shortfall_line(w);
  return w.refused != 0 ? w.last : binary_failure(region);
}

}  // extern "C"
