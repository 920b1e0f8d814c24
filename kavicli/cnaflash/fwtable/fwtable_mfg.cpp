// Manufacturing-mode firmware-area updates: the ZMFG per-family commands,
// the FC board configuration and flash jump table writers, the update of a
// named region and the automatic preload update from payload directories.
#include <cstring>
#include <string>
#include <vector>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/tables.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwarea/walk.h"
#include "cnaflash/fwtable/fwtable.h"
#include "cnaflash/fwtable/output.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/payload.h"
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"

using namespace zvfwtable;

namespace {

constexpr const char* kNoCompatibleHba = "No compatible HBA(s) found in current system !";

bool birch(int chip) { return chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc; }

// Which chips a selector reaches in each row of the ZMFG table.
// The chips with a flash jump table.
bool jump_chip(int chip) { return birch(chip) || chip == kFwAreaChipDorrit; }
// The chips whose named region has a merge of its data file: on any other
// the region would be written back as read and called updated.
bool named_region_chip(int chip) { return chip == kFwAreaChip25xx || jump_chip(chip); }

// The data file's sizing refusals as plain console lines; 0 when the file
// opens and is no larger than any data file.
int file_refused(const char* path) {
  int size = 0;
  const int fs = zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &size);
  if (fs == 1) {
    tcfxPrint(format("Unable to open file '%s' for reading!", path).c_str());
    return 1;
  }
  if (fs == 13) {
    tcfxPrint(format("Selected file (%s) appears to be corrupted!", path).c_str());
    return 13;
  }
  return 0;
}

bool fits_birch_row(int selector, int chip) {
  return (selector == 3 && birch(chip)) || (selector == 7 && chip == kFwAreaChipDorrit);
}
bool fits_fc_preload_row(int selector, int chip) { return selector == 5 && chip == kFwAreaChip25xx; }
bool fits_fc_serdes_row(int selector, int chip) { return selector == 3 && chip == kFwAreaChip25xx; }

using Fits = bool (*)(int selector, int chip);
using PortOp = int (*)(SDMDevice* device, const char* path);

int port_command(SDMDevice* device, const char* path, int selector, Fits fits, PortOp op, int failure) {
  if (device == nullptr) {
    tcfxPrint("Unable to locate the specified HBA!");
    return failure;
  }
  if (isVirtualPortHBA(device) > 0 || !fits(selector, CoreGetKXCType(device)))
    return zvzmfg::refuse_port(device, selector, failure);
  return op(device, path);
}

using PortCommand = int (*)(SDMDevice* device, const char* path, int selector);

// Every adapter of the row's family, each written through one port, judged
// whole first: an adapter that would refuse the file writes none of them.
// Any failed port makes the run fail with the row's status.
int all_ports_command(const char* path, int selector, Fits fits, PortCommand command, int failure) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    tcfxPrint(kNoCompatibleHba);
    return 8;
  }
  const char* file = path != nullptr ? path : "";
  if (const int fs = file_refused(file); fs != 0) return fs;
  // The data file is read once for the walk, whatever number of ports it
  // writes: the file the rehearsal judged is the one written.
  const zvcore::FileReadScope once;
  std::vector<SDMDevice*> ports;
  for (SDMDevice* device = list->firstDevice; device != nullptr; device = device->next) {
    if (isVirtualPortHBA(device) > 0 || !fits(selector, CoreGetKXCType(device))) continue;
    const int flash = CheckAdapterFlashUpdateStatus(device, 0);
    if (flash != 1 && flash != 3) continue;
    ports.push_back(device);
  }
  // No port of the family: nothing was written.
  if (ports.empty()) return zvzmfg::nothing_done();
  const zvzmfg::Walk w =
      zvzmfg::planned_walk(ports, [&](SDMDevice* device) { return command(device, file, selector); }, nullptr);
  if (zvzmfg::whole(w)) return w.last;
  // The last line is the walk's outcome, not the last adapter's own.
  zvzmfg::shortfall_line(w);
  return failure;
}

// The region read whole, its failure said.
int read_region_said(SDMDevice* device, int region, Buffer& copy, std::uint32_t* size) {
  const int rc = read_region(device, region, copy, size);
  if (rc != 0)
    error(format("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
                 static_cast<unsigned long>(device->DeviceNumber), model(device).c_str()));
  return rc;
}

int fc_board_cfg(SDMDevice* device, const char* path) {
  return UpdateFCBoardCfgFromDatFile(device, kFwAreaRegionFcBoardCfg, path);
}

}  // namespace

extern "C" {

// ---- the operations -------------------------------------------------------

int UpdateFCBoardCfgFromDatFile(SDMDevice* device, int region, const char* dataFilePath) {
  if (const int refused = refuse_port(device, [](int) { return true; }); refused != 0) return refused;
  if (isAdapterSupported(device, nullptr) <= 0) {
    error(format("Option is unsupported with selected HBA (Instance %d - %s)!", static_cast<int>(device->DeviceNumber),
                 stored_model(device).c_str()));
    return 7;
  }
  const char* file = dataFilePath != nullptr ? dataFilePath : "";
  if (const int fs = check_file(file, true); fs != 0) return fs;
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return 360;
  Buffer copy;
  std::uint32_t size = 0;
  int rc = read_region_said(device, region, copy, &size);
  if (rc != 0) return rc;
  rc = updateBirchFCBoardCfgBuffer(device, file, copy.get(), static_cast<int>(size), region);
  if (rc != 0) {
    error(message(rc, Cmd::region, device, file, region));
    return rc;
  }
  // Printed in XML mode too: the manufacturing line reads these lines.
  tcfxDiagnosticsPrint(format("Updating FC board config of HBA instance %d (%s)...",
                              static_cast<int>(device->DeviceNumber), stored_model(device).c_str())
                           .c_str());
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(device, copy.get(), static_cast<std::uint32_t>(region), size, 1);
  tcfxPrint(st != SDMGT_NONE ? "Failed" : "Success");
  return static_cast<int>(st);
}

int UpdateAdapterFlashJumpTableFromFile(SDMDevice* device, const char* dataFilePath) {
  if (const int refused = refuse_port(device, jump_chip); refused != 0) return refused;
  const int chip = CoreGetKXCType(device);
  const int instance = static_cast<int>(device->DeviceNumber);
  const char* file = dataFilePath != nullptr ? dataFilePath : "";
  if (const int fs = check_file(file, true); fs != 0) return fs;
  const int region = chip == kFwAreaChipDorrit ? kFwAreaRegionDorritJump : kFwAreaRegionBirchJump;
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return 1806;
  Buffer copy;
  std::uint32_t size = 0;
  int rc = read_region_said(device, region, copy, &size);
  if (rc != 0) return rc;
  rc = updateFlashJumpTableBuffer(device, file, copy.get(), static_cast<int>(size), region);
  if (rc != 0) {
    error(message(rc, Cmd::jump, device, file, region));
    return rc;
  }
  if (bXmlOutPut == 0)
    tcfxDiagnosticsPrint(format("Updating FC Preload Table Jump Area of HBA instance %d - %s...", instance,
                                model(device).c_str())
                             .c_str());
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(device, copy.get(), static_cast<std::uint32_t>(region), size, 0);
  if (st != SDMGT_NONE) {
    error(write_failure("FC Preload table jump area", device, st));
    return 1806;
  }
  success("Success", 1);
  return 0;
}

int UpdateSpecificFlashRegionFromFile(SDMDevice* device, int region, const char* dataFilePath) {
  if (const int refused = refuse_port(device, named_region_chip); refused != 0) return refused;
  const int chip = CoreGetKXCType(device);
  const int instance = static_cast<int>(device->DeviceNumber);
  if (isAdapterSupported(device, nullptr) <= 0) {
    error(format("Option is unsupported with selected HBA (Instance %d - %s)!", instance,
                 stored_model(device).c_str()));
    return 7;
  }
  const char* file = dataFilePath != nullptr ? dataFilePath : "";
  if (const int fs = check_file(file, true); fs != 0) return fs;
  const bool serdes = (region == kFwAreaRegionSerdes && chip == kFwAreaChip25xx) ||
                      (region == kFwAreaRegionFcBoardCfg && (birch(chip) || chip == kFwAreaChipDorrit));
  const bool versioned = region == kFwAreaRegionSerdes || region == kFwAreaRegionFcBoardCfg;
  auto finish = [&](int rc) {
    if (versioned) FreeSerdesVersion();
    return rc;
  };
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return 34;
  Buffer copy;
  std::uint32_t size = 0;
  int rc = read_region_said(device, region, copy, &size);
  if (rc != 0) return finish(rc);
  if (region == kFwAreaRegionSerdes) RetrieveSerdesVersion(device, copy.get(), 0, size);
  if (chip == kFwAreaChip25xx)
    rc = updateFwAreaBuffer(device, file, copy.get(), static_cast<int>(size), region);
  else
    rc = updateBirchSerdesTableBuffer(device, file, copy.get(), static_cast<int>(size), region);
  if (rc == 0 && versioned) rc = RetrieveSerdesVersion(device, copy.get(), 1, size);
  if (rc != 0) {
    error(message(rc, Cmd::region, device, file, serdes ? region : kFwAreaRegionPreload));
    return finish(rc);
  }
  if (bXmlOutPut == 0)
    tcfxPrint(format("Updating selected flash sector of HBA instance %d - %s...", instance, model(device).c_str())
                  .c_str());
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(device, copy.get(), static_cast<std::uint32_t>(region), size, 0);
  if (st != SDMGT_NONE) {
    error(write_failure(serdes ? "Serdes Table" : "Firmware Preload Table", device, st));
    return finish(34);
  }
  success("Successful, please reboot for the change to take effect.", 1);
  return finish(0);
}

int UpdateFWPreloadTableToAllHBAs(const char* dataFileName, int selector) {
  constexpr const char* kName = "UpdateFWPreloadTableToAllHBAs";
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    tcfxPrint(kNoCompatibleHba);
    return 215;
  }
  // The name comes from the command line or the unified API: only a plain
  // file name stays inside the adapter's payload directory.
  const char* name = dataFileName != nullptr ? dataFileName : "";
  const bool plain = name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
  if (!plain) TCLILogMessage(100, "%s: '%s' is not a plain file name", kName, name);
  const bool selected = selector == 1 || selector == 3 || selector == 5 || selector == 7 || selector == 8;
  const zvcore::FileReadScope once;
  int candidates = 0;
  int handled = 0;
  int failed = 0;
  // Every candidate is judged before the first is written: its file found
  // and sized, both versions read, and the update of an older table
  // rehearsed. An adapter without a file of its own has no update and is
  // passed over (the answer then says not every adapter was handled); any
  // other refusal writes no adapter.
  struct Planned {
    SDMDevice* device;
    std::string path;
  };
  std::vector<Planned> updates;
  for (SDMDevice* device = list->firstDevice; device != nullptr; device = device->next) {
    // The FCoE engine's entry is a function of a port listed already.
    if (isVirtualPortHBA(device) > 0 || isFCOeHBA(device) > 0 || CoreGetKXCType(device) <= 11 || !selected) continue;
    ++candidates;
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
    char path[260] = "";
    if (!plain || FindMatchingPayloadFile(name, path, sizeof path, ids.device, ids.vendor) != 1) {
      TCLILogMessage(100, "%s: no data file for instance %lu", kName,
                     static_cast<unsigned long>(device->DeviceNumber));
      continue;
    }
    if (const int fs = file_refused(path); fs != 0) {
      FreeFwPreloadVersion();
      return fs;
    }
    // Without both versions there is nothing to compare: a table that
    // cannot be read, or a file refused for this adapter, is a failure,
    // never an adapter found up to date.
    int rc = GetFwPreloadVersionFromAdapter(device);
    if (rc != 0) {
      tcfxPrint(format("Unable to retrieve preload table version of HBA instance %d (%s)",
                       static_cast<int>(device->DeviceNumber), model(device).c_str())
                    .c_str());
    } else if (rc = GetFwPreloadVersionFromFile(device, path); rc != 0) {
      tcfxPrint(file_check_message(rc, kFwAreaRegionPreload, device, path).c_str());
    }
    if (rc != 0) {
      ++failed;
      continue;
    }
    if (CompareFwPreloadVersion() >= 0) {
      ++handled;
      continue;
    }
    if (zvzmfg::rehearse([&] { return UpdateAdapterFirmwareTableFromFile(device, path); }) != 0) {
      ++failed;
      continue;
    }
    updates.push_back({device, path});
  }
  if (failed > 0) {
    if (!updates.empty())
      tcfxPrint(format("Unable to update every adapter (0 of %d updated)!", static_cast<int>(updates.size())).c_str());
    FreeFwPreloadVersion();
    return 350;
  }
  zvzmfg::Walk w;
  w.ports = static_cast<int>(updates.size());
  for (const Planned& p : updates) {
    if (UpdateAdapterFirmwareTableFromFile(p.device, p.path.c_str()) != 0) {
      ++w.failed;
      continue;
    }
    ++handled;
    w.done.push_back(static_cast<int>(p.device->DeviceNumber));
  }
  if (!zvzmfg::whole(w)) zvzmfg::shortfall_line(w);
  FreeFwPreloadVersion();
  return w.failed > 0 || handled != candidates ? 350 : 0;
}

// ---- the ZMFG table -------------------------------------------------------

int ZMFGUpdateFirmwarePreloadTableFromFileToBirchHBAPort(SDMDevice* device, const char* dataFilePath, int selector) {
  return port_command(device, dataFilePath, selector, fits_birch_row, UpdateAdapterFirmwareTableFromFile, 350);
}

int ZMFGUpdateFirmwarePreloadTableFromFileToAllBirchHBAs(const char* dataFilePath, int selector) {
  return all_ports_command(dataFilePath, selector, fits_birch_row,
                           ZMFGUpdateFirmwarePreloadTableFromFileToBirchHBAPort, 350);
}

int ZMFGUpdateFirmwarePreloadTableFromFileToFCHBAPort(SDMDevice* device, const char* dataFilePath, int selector) {
  return port_command(device, dataFilePath, selector, fits_fc_preload_row, UpdateAdapterFirmwareTableFromFile, 350);
}

int ZMFGUpdateFirmwarePreloadTableFromFileToAllFCHBAs(const char* dataFilePath, int selector) {
  return all_ports_command(dataFilePath, selector, fits_fc_preload_row,
                           ZMFGUpdateFirmwarePreloadTableFromFileToFCHBAPort, 350);
}

int ZMFGUpdateFirmwarePreloadTableFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector) {
  if (device == nullptr || isVirtualPortHBA(device) > 0) {
    tcfxPrint("Unable to locate the specified HBA!");
    return 350;
  }
  if (selector == 3 || selector == 7)
    return ZMFGUpdateFirmwarePreloadTableFromFileToBirchHBAPort(device, dataFilePath, selector);
  if (selector == 5) return ZMFGUpdateFirmwarePreloadTableFromFileToFCHBAPort(device, dataFilePath, selector);
  return zvzmfg::refuse_port(device, selector, 350);
}

int ZMFGUpdateFirmwarePreloadTableFromFileToAllHBAs(const char* dataFilePath, int selector) {
  if (selector == 3 || selector == 7)
    return ZMFGUpdateFirmwarePreloadTableFromFileToAllBirchHBAs(dataFilePath, selector);
  if (selector == 5) return ZMFGUpdateFirmwarePreloadTableFromFileToAllFCHBAs(dataFilePath, selector);
  return zvzmfg::nothing_done();
}

int ZMFGUpdateFCBoardConfigFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector) {
  return port_command(device, dataFilePath, selector, fits_birch_row, fc_board_cfg, 360);
}

int ZMFGUpdateFCBoardConfigFromFileToAllHBAs(const char* dataFilePath, int selector) {
  return all_ports_command(dataFilePath, selector, fits_birch_row, ZMFGUpdateFCBoardConfigFromFileToHBAPort, 360);
}

int ZMFGUpdatePreloadTableJumpAreaFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector) {
  return port_command(device, dataFilePath, selector, fits_birch_row, UpdateAdapterFlashJumpTableFromFile, 1806);
}

int ZMFGUpdatePreloadTableJumpAreaFromFileToAllHBAs(const char* dataFilePath, int selector) {
  return all_ports_command(dataFilePath, selector, fits_birch_row, ZMFGUpdatePreloadTableJumpAreaFromFileToHBAPort,
                           360);
}

int ZMFGUpdateFCSerdesAreaFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector) {
  return port_command(device, dataFilePath, selector, fits_fc_serdes_row, UpdateAdapterSerdesRegionFromFile, 360);
}

int ZMFGUpdateFCSerdesAreaFromFileToAllHBAs(const char* dataFilePath, int selector) {
  return all_ports_command(dataFilePath, selector, fits_fc_serdes_row, ZMFGUpdateFCSerdesAreaFromFileToHBAPort, 360);
}

}  // extern "C"
