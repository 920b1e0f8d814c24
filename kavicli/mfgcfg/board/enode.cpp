// The ENode MAC readers and MAC table logs, the Birch board saves, the PEP
// board configuration and the FC board-configuration checksums.
#include "mfgcfg/board/enode.h"
#include "mfgcfg/board/boardbytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cnaflash/fwarea/boardcfg.h"
#include "core/templatetext.h"
#include "core/corelog.h"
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
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"

namespace {

using namespace zvboard;

// Reads a converged port's ENode MAC out of its board-configuration region, saves Birch board
// regions to files, merges a data file into region 0xCF and restamps the two checksums of an FC
// image. Both MAC readers go through read_enode, where a layout flag picks the admitted chips, the
// image size and the table position, and the port's parity picks the slot. The single-port saves
// and the PEP entry points hand a selector-and-chip predicate and a worker to shared family
// helpers, while save_all walks the device list itself. The PEP update reads, merges and writes
// under one adapter lock, in that order.
constexpr int kSaveFailure = 360;
constexpr int kPepFailure = 211;
constexpr int kPepRegion = 0xCF;

using zvmpi::say;

using zvmfg::held_model;

using zvmfg::get32;

using zvmfg::put32;

// Takes no image length, so the caller must hold at least table + 16 * 8 bytes.
void print_macs(const char* who, const std::uint8_t* image, std::uint32_t table, std::uint8_t parity) {
  TCLILogMessage(100, "%s: port no=%d\n", who, parity);
  std::uint8_t mac[6];
  // Starting at the parity's low bit and stepping by 2 keeps to one port's half of the table:
  // parity 0 logs slots 0, 2 ... 14, parity 1 logs 1, 3 ... 15.
  for (std::uint32_t slot = parity & 1u; slot < 16; slot += 2) {
    mac_of_slot(image, table, slot, mac);
    CoreLogMessage(100, "Boad Config Mac Address %-2u: %02X:%02X:%02X:%02X:%02X:%02X", slot, mac[0], mac[1], mac[2],
                   mac[3], mac[4], mac[5]);
  }
}

// The ENode MAC reader of one layout.
int read_enode(SDMDevice* port, std::uint8_t* mac, bool k7xLayout) {
  if (port == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  const int instance = static_cast<int>(port->DeviceNumber);
  const int chip = CoreGetKXCType(port);
  // The chip decides the layout, and the MAC table sits at 0x800 in one and 0x400 in the other, so
  // a chip of the wrong family is turned away with 121 before its region is read.
  const bool admitted = k7xLayout ? (chip == 16 || chip == 17 || chip == 18) : (chip == 21 || chip == 24 || chip == 26);
  if (!admitted) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", instance, held_model(port).c_str());
    return 121;
  }
  std::uint16_t revision = 0;
  if (isAdapterSupported(port, &revision) == 0) {
    say("Option is unsupported with selected HBA (Instance %d - %s)!", instance, held_model(port).c_str());
    return 7;
  }
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(port, kRegion, &size);
  if (rc != 0) return rc;
  // An empty region counts as success although no address was found, so a caller that must tell
  // the difference has to preset mac.
  if (size == 0) return 0;
  const std::uint32_t image = k7xLayout ? kK7xImage : kBirchImage;
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  // The image's slots are read at fixed places: a shorter region would be
  // read past its end.
  if (size < image || size > 0x7FFFFFFFu) {
    TCLILogMessage(100, "read_enode: region 0x71 of %u bytes is shorter than its %u-byte image", size, image);
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
        static_cast<unsigned long>(instance), model);
    return 13;
  }
  // The cast to int cannot turn negative, because sizes above 0x7FFFFFFF were refused above. Once
  // this succeeds, the later exits have to free the buffer.
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (buffer == nullptr) {
    say("Unable to allocate memory!");
    return 115;
  }
  rc = zv::optrom::read_region(port, buffer, size, kRegion);
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
        static_cast<unsigned long>(instance), model);
    CoreFree(buffer);
    return rc;
  }
  // Port index 1 gives parity 0 and so slot 2; port index 2 gives parity 1 and slot 3.
  const std::uint8_t parity = port_parity(port);
  std::uint8_t found[6];
  if (k7xLayout) {
    PrintMacAddresses_K7X(buffer, parity);
    GetENodeMacAddress_K7X(found, buffer, parity);
  } else {
    PrintMacAddresses_birch(buffer, parity);
    GetENodeMacAddress_birch(found, buffer, parity);
  }
  // The buffer can go before the address is printed, since found holds its own six bytes.
  CoreFree(buffer);
  PrintENodeMacAddress(found);
  // A null mac is allowed and leaves the address only logged. Copying at the very end also means
  // that a failed read does not disturb the caller's bytes.
  if (mac != nullptr) std::memcpy(mac, found, sizeof found);
  return 0;
}

// Chip 26 passes the Birch-layout MAC reader but is not admitted for these saves.
bool birch_save(int selector, int chip) { return selector == zvzmfg::kBirch && (chip == 21 || chip == 24); }
bool pep_port(int selector, int chip) {
  return (selector == zvzmfg::kChip25 || selector == zvzmfg::kChip25Tables) && chip == 25;
}
// Narrower than pep_port: the kChip25Tables selector is accepted for a single port but not for the
// run over all HBAs.
bool pep_all(int selector, int chip) { return selector == zvzmfg::kChip25 && chip == 25; }

// Fixes the region, so that the worker fits the two-argument callback handed to family_port;
// save_fc does the same with 0xBA.
int save_cna(SDMDevice* port, const char* path) { return SaveBirchAdapterBrdCfgToDatFile(port, path, kRegion); }
int save_fc(SDMDevice* port, const char* path) { return SaveBirchAdapterBrdCfgToDatFile(port, path, kFcBoardRegion); }

// The model part of a saved file's name: a model text comes from the
// adapter and must not move the file out of the current directory.
std::string file_model(const char* model) {
  // Separators, dots and blanks are dropped rather than replaced: "ab/c-1 x" becomes "abc-1x". A
  // model without a single kept character gives an empty string, and the file name then starts
  // with "_".
  std::string out;
  for (const char* c = model; *c != '\0'; ++c)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-')
      out += *c;
  return out;
}

// A link in the place of the file would send the save elsewhere.
bool is_link(const char* path) {
  struct stat st {};
  // lstat looks at the name itself and not at what a link points to. A name that does not exist
  // yet makes it fail, which counts as no link, so new files can be created.
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

int save_all(const char* name, int selector, int (*save_one)(SDMDevice*, const char*, int)) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    tcfxPrint("No compatible HBA(s) found in current system !");
    return 8;
  }
  // This 8 does not reach the caller: with no port saved the function answers nothing_done(), and
  // otherwise a port has overwritten it.
  int result = 8;
  int failures = 0;
  int saved = 0;
  for (SDMDevice* port = list->firstDevice; port != nullptr; port = port->next) {
    if (isVirtualPortHBA(port) != 0 || !birch_save(selector, CoreGetKXCType(port))) continue;
    const int status = CheckAdapterFlashUpdateStatus(port, 0);
    // Ports in other states are passed over without a message and raise neither saved nor
    // failures, so a walk that skips them all ends in nothing_done().
    if (status != 1 && status != 3) continue;
    ++saved;
    char model[64];
    zvmpi::model_text(port, model, sizeof model);
    char file[256];
    // The instance number keeps two ports of one model from writing to the same file: model
    // "AB-1", instance 2 and name "cfg.dat" give "AB-1_2_cfg.dat".
    std::snprintf(file, sizeof file, "%s_%d_%s", file_model(model).c_str(), static_cast<int>(port->DeviceNumber),
                  name != nullptr ? name : "");
    if (is_link(file)) {
      say("Unable to save current board config of HBA instance %d (%s) to the specific file!",
          static_cast<int>(port->DeviceNumber), model);
      // A link counts as this port's failure, and the walk goes on to the next port.
      result = 1;
    } else {
      result = save_one(port, file, selector);
    }
    if (result != 0) ++failures;
  }
  if (saved == 0) return zvzmfg::nothing_done();
  // One failed port turns the whole run into 360, even when the last port succeeded. Without
  // failures, result is 0 here.
  return failures > 0 ? kSaveFailure : result;
}

}  // namespace

extern "C" {

void GetENodeMacAddress_birch(std::uint8_t* mac, const std::uint8_t* image, std::uint8_t parity) {
  if (mac == nullptr || image == nullptr) return;
  // Slot 2 starts at byte 0x410 of the image and slot 3 at 0x418. Masking the parity keeps other
  // values within these two slots.
  mac_of_slot(image, kBirchMacTable, 2u + (parity & 1u), mac);
}

void GetENodeMacAddress_K7X(std::uint8_t* mac, const std::uint8_t* image, std::uint8_t parity) {
  if (mac == nullptr || image == nullptr) return;
  // The same choice in the K7X table: the slot starts at byte 0x810 or 0x818.
  mac_of_slot(image, kK7xMacTable, 2u + (parity & 1u), mac);
}

void PrintENodeMacAddress(const std::uint8_t* mac) {
  if (mac == nullptr) return;
  TCLILogMessage(100, "PrintENodeMacAddress: Nvram ENode Mac Address: %02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1],
                 mac[2], mac[3], mac[4], mac[5]);
  CoreLogMessage(100, "PrintENodeMacAddress: Nvram ENode Mac Address: %02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1],
                 mac[2], mac[3], mac[4], mac[5]);
}

void PrintMacAddresses_birch(const std::uint8_t* image, std::uint8_t parity) {
  if (image != nullptr) print_macs("PrintMacAddresses_birch", image, kBirchMacTable, parity);
}

void PrintMacAddresses_K7X(const std::uint8_t* image, std::uint8_t parity) {
  if (image != nullptr) print_macs("PrintMacAddresses_K7X", image, kK7xMacTable, parity);
}

int GetBirchENodeMacAddrFromBrdCfg(SDMDevice* port, std::uint8_t* mac) { return read_enode(port, mac, false); }
int GetK7XENodeMacAddrFromBrdCfg(SDMDevice* port, std::uint8_t* mac) { return read_enode(port, mac, true); }

int ZMFGSaveCNABoardConfigToFile(SDMDevice* port, const char* path, int selector) {
  return zvzmfg::family_port(port, path, selector, kSaveFailure, birch_save, save_cna);
}
int ZMFGSaveFCBoardConfigToFile(SDMDevice* port, const char* path, int selector) {
  return zvzmfg::family_port(port, path, selector, kSaveFailure, birch_save, save_fc);
}
int ZMFGSaveAllCNABoardConfigToFiles(const char* name, int selector) {
  // Each port goes through the exported single-port save, so family_port is given the selector and
  // the predicate again for it.
  return save_all(name, selector, ZMFGSaveCNABoardConfigToFile);
}
int ZMFGSaveAllFCBoardConfigToFiles(const char* name, int selector) {
  return save_all(name, selector, ZMFGSaveFCBoardConfigToFile);
}

// The file and region sizes are checked before the lock is taken, and the region is written back
// only when both the read and the merge answered 0.
int UpdatePEPBrdCfgFromDatFile(SDMDevice* port, const char* path) {
  if (port == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    const std::uint8_t* w = port->DevicePortProperty.WWN;
    say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
        w[3], w[4], w[5], w[6], w[7]);
    return 286;
  }
  // Blanks removed, without the "-S" of the other messages.
  std::string model;
  for (char c : held_model(port))
    if (c != ' ') model += c;
  const int instance = static_cast<int>(port->DeviceNumber);
  const auto ulinstance = static_cast<unsigned long>(instance);
  if (CoreGetKXCType(port) != 25) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model.c_str());
    return 121;
  }
  std::uint16_t revision = 0;
  if (isAdapterSupported(port, &revision) == 0) {
    say("Option is unsupported with selected HBA (Instance %d - %s)!", instance, model.c_str());
    return 7;
  }
  int fileSize = 0;
  // A null path is folded into status 1, so it gets the same message as a file that cannot be
  // opened and does not reach the size check.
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
  int rc = GetOptionROMRegionSize(port, kPepRegion, &size);
  if (rc != 0 || size == 0 || size > 0x7FFFFFFFu) {
    // The exit code alone would leave the user guessing why nothing changed.
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model.c_str());
    // A size of 0 or one too large for an int comes with rc 0; 13 takes its place so that the
    // refusal is not returned as success.
    return rc != 0 ? rc : 13;
  }
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (buffer == nullptr) {
    say("Unable to allocate memory!");
    return 115;
  }
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(port);
  // The lock object lives until the function returns, so it also covers the write further down. A
  // lock that was not obtained ends in the same 211 as a failed write, and the buffer, allocated
  // earlier, is freed here.
  if (!lock.held()) {
    CoreFree(buffer);
    return kPepFailure;
  }
  rc = zv::optrom::read_region(port, buffer, size, kPepRegion);
  if (rc == 0) {
    // The merge works on buffer in place. A nonzero status may leave it changed in part, which
    // does no harm because the write below is then skipped.
    rc = updatePEPBoardConfigBuffer(port, path, buffer, static_cast<int>(size), kPepRegion);
    switch (rc) {
      case 0: break;
      case 1: say("Cannot open default/template file!"); break;
      case 11: say("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", ulinstance, model.c_str()); break;
      case 13: say("Selected file (%s) appears to be corrupted!", path); break;
      case 15: say("Selected file has invalid data (%s)!%s", path, zvtemplate::refusal_note().c_str()); break;
      case 35: say("Incorrect PEP board config file for HBA instance %lu - %s!", ulinstance, model.c_str()); break;
      case 115: say("Unable to allocate memory!"); break;
      // Statuses without a text of their own are shown as a read error, but rc itself is still
      // returned unchanged.
      default: say("Unable to read file %s (Read error) !", path);
    }
  } else {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model.c_str());
  }
  if (rc == 0) {
    // Plain progress text would break an XML document, so it is printed in text mode only.
    if (bXmlOutPut == 0) {
      char line[320];
      std::snprintf(line, sizeof line, "Updating PEP Board Config of HBA instance %d - %s...", instance, model.c_str());
      tcfxPrint(line);
    }
    // The whole region goes back at its full size, including the bytes the merge left as they were
    // read.
    const SDMGT_STATUS st = AppUpdateOptionRomEx2(port, buffer, kPepRegion, size, 0);
    if (st != SDMGT_NONE) {
      say("Unable to update %s of HBA %d. Error 0x%x (%s)!", "PEP Board Config", instance, static_cast<unsigned>(st),
          SDGetErrorString(st));
      // The update's own status survives only in the message above; callers see 211.
      rc = kPepFailure;
    } else if (bXmlOutPut != 0) {
      zvcli::xml_emitters().status_message(0, nullptr, 1, 1, 1);
    } else {
      tcfxPrint("Successful, please reboot for the change to take effect.");
    }
  }
  CoreFree(buffer);
  return rc;
}

int ZMFGUpdatePEPBoardConfigFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  const int rc = zvzmfg::family_port(port, path, selector, kPepFailure, pep_port, UpdatePEPBrdCfgFromDatFile);
  TCLILogMessage(100, "ZMFGUpdatePEPBoardConfigFromFileToHBAPort: result %d", rc);
  return rc;
}

int ZMFGUpdatePEPBoardConfigFromFileToAllHBAs(const char* path, int selector) {
  return zvzmfg::family_all(path, selector,
                            {8, kPepFailure, true, pep_all, ZMFGUpdatePEPBoardConfigFromFileToHBAPort, nullptr});
}

std::uint32_t ComputeFCBoardConfigAreaChecksum(std::uint8_t* image, std::uint32_t length, std::uint32_t boardChecksumAt,
                                               std::uint32_t boardLength, std::uint32_t serdesChecksumAt,
                                               std::uint32_t serdesEnd) {
  // Refusing lengths below 4 also keeps the two length - 4 comparisons below from wrapping around.
  if (image == nullptr || length < 4) return 0;
  TCLILogMessage(100, "ComputeFCBoardConfigAreaChecksum: signature 0x%08X", get32(image));
  // The spans and fields stay inside the image the caller holds.
  const std::uint32_t boardEnd = boardLength < length ? boardLength : length;
  // With length 0x200, boardLength 0x100 and serdesEnd 0x180, the board sum covers bytes 0 to 0xFF
  // and the serdes sum 0x100 to 0x17F. An end at or below boardEnd makes the serdes span empty.
  const std::uint32_t end = serdesEnd < length ? serdesEnd : length;
  // Adds little-endian dwords byte by byte, so neither alignment nor host byte order matters. A
  // tail shorter than four bytes counts as if filled with zeros: 01 00 00 00 02 00 gives 1 + 2 =
  // 3.
  auto sum = [image](std::uint32_t from, std::uint32_t to) {
    std::uint32_t s = 0;
    for (std::uint32_t at = from; at < to; at += 4)
      for (std::uint32_t i = 0; i < 4 && at + i < to; ++i) s += std::uint32_t{image[at + i]} << (8 * i);
    return s;
  };
  if (boardChecksumAt <= length - 4) {
    // The old checksum must be zeroed first or it would be counted in the new one. Storing the
    // negated sum makes the span's dwords add up to 0 when the field is one of them: a sum of 0x10
    // is stored as 0xFFFFFFF0.
    put32(image + boardChecksumAt, 0);
    put32(image + boardChecksumAt, 0u - sum(0, boardEnd));
  }
  std::uint32_t serdes = 0;
  // If the field does not fit in the image, the serdes part stays unstamped and the function
  // returns 0.
  if (serdesChecksumAt <= length - 4) {
    put32(image + serdesChecksumAt, 0);
    serdes = 0u - sum(boardEnd, end);
    put32(image + serdesChecksumAt, serdes);
  }
  return serdes;
}

}  // extern "C"
