// The firmware preload and serdes table commands. Every buffer, the shared
// region buffer included, is released before a command returns; a refused
// update writes nothing.
#include "cnaflash/fwtable/fwtable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/validate.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwarea/walk.h"
#include "cnaflash/fwtable/output.h"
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
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/safefile.h"

using namespace zvfwtable;

namespace {

constexpr const char* kRebootLine = "Successful, please reboot for the change to take effect.";

bool has_fw_area(int chip) {
  return chip == kFwAreaChip25xx || chip == kFwAreaChipEbbard || chip == kFwAreaChipBirch ||
         chip == kFwAreaChipBirchFc || chip == kFwAreaChipDorrit;
}
// Chip types the save and the named-region commands refuse.
bool save_refused(int chip) { return chip < 12 || chip == 13 || chip == 17; }

std::uint32_t preload_table_size(int chip) {
  switch (chip) {
    case kFwAreaChip25xx: return 0x10000;
    case kFwAreaChipEbbard: return 0x40000;
    case kFwAreaChipBirch:
    case kFwAreaChipBirchFc: return 0x30000;
    case kFwAreaChipDorrit: return 0x20000;
    default: return 0;
  }
}

int preload_kind(SDMDevice* device, int chip) {
  switch (chip) {
    case kFwAreaChip25xx: return FA_TEMPLATE_PRELOAD_25XX;
    case kFwAreaChipEbbard:
      return GetAdapterChipRevision(device) == 1 ? FA_TEMPLATE_PRELOAD_EBBARD_A0 : FA_TEMPLATE_PRELOAD_EBBARD;
    case kFwAreaChipBirch:
    case kFwAreaChipBirchFc: return FA_TEMPLATE_PRELOAD_BIRCH;
    case kFwAreaChipDorrit: return FA_TEMPLATE_PRELOAD_27XX;
    default: return -1;
  }
}

bool supported(SDMDevice* device) { return isAdapterSupported(device, nullptr) > 0; }

bool serdes_in_186(int chip) { return chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc || chip > 24; }

// The serdes region of a port, as the update picks it (a pending request
// names it for the chips with region 43).
int update_serdes_region(int chip) {
  OptionROMUserRequest* request = getUserOptionROMReq();
  if (chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc || chip == kFwAreaChipDorrit) {
    if (request != nullptr) request->Region = kFwAreaRegionFcBoardCfg;
    return kFwAreaRegionFcBoardCfg;
  }
  return request != nullptr ? request->Region : kFwAreaRegionSerdes;
}

bool write_ok(SDMGT_STATUS st) { return st == SDMGT_NONE; }

}  // namespace

extern "C" {

// ---- preload table ------------------------------------------------------

int SaveFwAreaDataToFile(SDMDevice* device, const char* outputPath) {
  constexpr const char* kName = "SaveFwAreaDataToFile";
  if (device == nullptr) return 8;
  if (!supported(device)) return 7;
  const int chip = CoreGetKXCType(device);
  if (save_refused(chip)) return 121;
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(device, kFwAreaRegionPreload, &size);
  std::uint8_t* region = rc == 0 ? zvfwarea::allocate_region_buffer(size) : nullptr;
  if (rc == 0 && region == nullptr) rc = 115;
  if (rc == 0) rc = zv::optrom::region_data(device, region, size, kFwAreaRegionPreload, &size);
  if (rc != 0) {
    FreeOptionRomRegionBuffer();
    return rc;
  }
  Buffer copy = allocate(size);
  if (!copy) {
    FreeOptionRomRegionBuffer();
    return 115;
  }
  std::memcpy(copy.get(), region, size);
  FreeOptionRomRegionBuffer();
  char path[kFwAreaTemplatePath] = "";
  rc = FindFWAreaTemplateDir(path, ids.device, ids.vendor, preload_kind(device, chip));
  if (rc != 0) {
    TCLILogMessage(100, "%s: no template (%s)", kName, path);
    return 194;
  }
  rc = ValidateFwAreaBufferForSaveToFileOperation(device, path, copy.get(), static_cast<int>(size),
                                                  kFwAreaRegionPreload);
  if (rc != 0) return rc;
  if (bXmlOutPut == 0)
    tcfxPrint(format("Saving current fw preload table of HBA instance %d - %s to %s...",
                     static_cast<int>(device->DeviceNumber), model(device).c_str(), outputPath)
                  .c_str());
  rc = WriteFwAreaBufferToFile(copy.get(), path, outputPath, ids.device, ids.vendor, size);
  // The saved table's version goes into the file fields for the message.
  const int version = RetrieveFwPreloadVersion(device, copy.get(), 1, size);
  return rc != 0 ? rc : version;
}

int SaveAdapterFirmwareTableToFile(SDMDevice* device, const char* outputPath) {
  if (device == nullptr) {
    error(kNoHba);
    return 8;
  }
  if (isVirtualPortHBA(device) > 0) {
    error(format("Ignored virtual HBA (%s)!", wwpn(device).c_str()));
    return 286;
  }
  const int rc = SaveFwAreaDataToFile(device, outputPath);
  if (rc != 0) {
    error(message(rc, Cmd::save_preload, device, outputPath, kFwAreaRegionPreload));
    return rc;
  }
  const FwPreloadVersion* v = GetFwPreloadVersion();
  success(format("Firmware preload table v%d.%d.%d of HBA instance %lu saved successfully.", v ? v->fileMajor : 0,
                 v ? v->fileMinor : 0, v ? v->fileSubminor : 0, static_cast<unsigned long>(device->DeviceNumber)),
          0);
  return 0;
}

int UpdateAdapterFirmwareTableFromFile(SDMDevice* device, const char* dataFilePath) {
  if (const int refused = refuse_port(device, has_fw_area); refused != 0) return refused;
  const int chip = CoreGetKXCType(device);
  const int instance = static_cast<int>(device->DeviceNumber);
  if (!supported(device)) {
    error(format("Option is unsupported with selected HBA (Instance %d - %s)!", instance,
                 stored_model(device).c_str()));
    return 7;
  }
  if (const int fs = check_file(dataFilePath, true); fs != 0) return fs;
  // The check and the merge take the data file as one read gave it.
  const zvcore::FileReadScope once;
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return 350;
  Buffer current;
  std::uint32_t size = 0;
  int rc = read_region(device, kFwAreaRegionPreload, current, &size);
  if (rc != 0) {
    error(format("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
                 static_cast<unsigned long>(device->DeviceNumber), model(device).c_str()));
    return rc;
  }
  Buffer merged = allocate(size);
  Buffer scratch = allocate(size);
  if (!merged || !scratch) {
    error("Unable to allocate memory!");
    return 115;
  }
  std::memcpy(merged.get(), current.get(), size);
  std::memset(scratch.get(), 0xFF, size);
  rc = ValidateFirmwareDataFile(device, kFwAreaRegionPreload, dataFilePath, scratch.get(), static_cast<int>(size));
  if (rc == 0)
    rc = updateFwAreaBuffer(device, dataFilePath, merged.get(), static_cast<int>(size), kFwAreaRegionPreload);
  // The Ebbard table keeps its adapter-specific bytes whatever the file says.
  if (rc == 0 && chip == kFwAreaChipEbbard) PreserveFirmwarePreloadData(merged.get(), current.get());
  if (rc != 0) {
    error(message(rc, Cmd::update_preload, device, dataFilePath, kFwAreaRegionPreload));
    return rc;
  }
  if (bXmlOutPut == 0)
    tcfxPrint(format("Updating firmware preload table of HBA instance %d - %s...", instance, model(device).c_str())
                  .c_str());
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(device, merged.get(), kFwAreaRegionPreload, size, 0);
  if (!write_ok(st)) {
    error(write_failure("Firmware Preload Table", device, st));
    return 350;
  }
  success(kRebootLine, 1);
  return 0;
}

}  // extern "C"

namespace {

// What one adapter of the all-adapter update came to.
enum class Fate { skipped, updated, failed };
struct Outcome {
  Fate fate;
  int status;
};

// Whether the walk writes the adapter through this port: its chip has the
// table, the region is one the walk sizes, and the port is the one its
// flash is updated through.
bool walked(SDMDevice* device, int region) {
  if (isFCOeHBA(device) > 0 || !has_fw_area(CoreGetKXCType(device)) || isVirtualPortHBA(device) > 0) return false;
  if (region != kFwAreaRegionPreload && region != kFwAreaRegionSerdes && region != 65) return false;
  const int flash = CheckAdapterFlashUpdateStatus(device, 0);
  return flash == 1 || flash == 3;
}

// One adapter of the all-adapter update, its outcome told.
Outcome update_adapter(SDMDevice* device, int region, const char* file, bool as_xml) {
  const int chip = CoreGetKXCType(device);
  const int instance = static_cast<int>(device->DeviceNumber);
  const unsigned long uinstance = device->DeviceNumber;
  std::uint32_t table = 0;
  if (region == kFwAreaRegionPreload)
    table = preload_table_size(chip);
  else if (region == kFwAreaRegionSerdes)
    table = 0x8000;
  else
    table = 0x10000;
  if (region == kFwAreaRegionPreload) {
    // A file for another adapter or family is not applicable here: the
    // adapter is skipped, not failed. Its refusal is the command's answer
    // unless a later adapter answers otherwise or an earlier one failed.
    const int check = GetFwPreloadVersionFromFile(device, file);
    if (check != 0) {
      adapter_outcome(device, check, file_check_message(check, region, device, file), 0);
      return {Fate::skipped, check};
    }
    if (!zvfwarea::preload_signature_matches(chip, GetFwPreloadSignatureFromFile())) {
      adapter_outcome(
          device, 35,
          format("Incorrect input data file for HBA instance %lu - %s !", uinstance, model(device).c_str()), 0);
      return {Fate::skipped, 35};
    }
  }
  if (!supported(device)) {
    adapter_outcome(device, 7,
                    format("Option is unsupported with selected HBA (Instance %d - %s)!", instance,
                           stored_model(device).c_str()),
                    0);
    return {Fate::failed, 7};
  }
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) {
    const int status = region == kFwAreaRegionPreload ? 350 : 360;
    adapter_outcome(device, status,
                    format("Unable to update the %s of this HBA (Instance %lu - %s)!",
                           region == kFwAreaRegionPreload ? "firmware preload table" : "serdes table", uinstance,
                           model(device).c_str()),
                    0);
    return {Fate::failed, status};
  }
  Buffer work;
  std::uint32_t regionSize = 0;
  int rc = read_region(device, region, work, &regionSize, table);
  if (rc != 0) {
    adapter_outcome(device, rc,
                    format("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
                           uinstance, model(device).c_str()),
                    0);
    return {Fate::failed, rc};
  }
  const std::uint32_t workSize = std::max(table, regionSize);
  if (region == kFwAreaRegionSerdes) RetrieveSerdesVersion(device, work.get(), 0, regionSize);
  Buffer current;
  if (region == kFwAreaRegionPreload && chip == kFwAreaChipEbbard) {
    current = allocate(workSize);
    if (!current) rc = 115;
    if (rc == 0) std::memcpy(current.get(), work.get(), workSize);
  }
  if (rc == 0) rc = updateFwAreaBuffer(device, file, work.get(), static_cast<int>(workSize), region);
  if (rc == 0 && region == kFwAreaRegionSerdes) rc = RetrieveSerdesVersion(device, work.get(), 1, workSize);
  if (rc == 0 && current) PreserveFirmwarePreloadData(work.get(), current.get());
  if (rc != 0) {
    adapter_outcome(device, rc, message(rc, Cmd::all_preload, device, file, region), 0);
    return {Fate::failed, rc};
  }
  if (!as_xml)
    tcfxPrint(format(region == kFwAreaRegionPreload ? "Updating firmware preload table of HBA instance %d - %s..."
                                                    : "Updating serdes settings of HBA instance %d - %s...",
                     instance, model(device).c_str())
                  .c_str());
  // The region's own size goes to the driver, never the larger work buffer.
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(device, work.get(), static_cast<std::uint32_t>(region), regionSize, 0);
  if (!write_ok(st)) {
    const bool preload = region == kFwAreaRegionPreload;
    const int status = preload ? 350 : 360;
    adapter_outcome(device, status, write_failure(preload ? "Firmware Preload Table" : "Serdes Table", device, st),
                    0);
    return {Fate::failed, status};
  }
  adapter_outcome(device, 0, kRebootLine, 1);
  return {Fate::updated, 0};
}

// The closing text line of an all-adapter update that did not end whole;
// in XML the adapters' elements tell the same.
void shortfall(const zvzmfg::Walk& w) {
  if (bXmlOutPut == 0) zvzmfg::shortfall_line(w);
}

int update_all_regions(int region, const char* path) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    error(kNoHba);
    return 8;
  }
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  const bool as_xml = bXmlOutPut != 0;
  if (as_xml) xml.main_header();
  const char* file = path != nullptr ? path : "";
  int size = 0;
  const int fs = zvcore::bounded_file_size(file, zvcore::kLargestDataFile, &size);
  if (fs == 1 || fs == 13) {
    file_refused(fs, fs == 1 ? format("Unable to open file '%s' for reading!", file)
                             : format("Selected file (%s) appears to be corrupted!", file));
    return fs;
  }
  // The data file is read once for the walk: what the rehearsal judged is
  // what is written.
  const zvcore::FileReadScope once;
  // Every adapter the file is for is judged before the first is written:
  // one that cannot take it (its region unreadable, the file invalid for
  // it) writes none of them. A file meant for another adapter skips that
  // adapter, as in the walk itself.
  zvzmfg::Walk w;
  int last = 8;
  std::string reason;
  for (SDMDevice* device = list->firstDevice; device != nullptr; device = device->next) {
    if (!walked(device, region)) continue;
    Outcome o{Fate::skipped, 0};
    walk_failure().clear();
    // In XML the refusal is the document's status at the end.
    zvzmfg::rehearse(
        [&] {
          o = update_adapter(device, region, file, as_xml);
          return o.fate == Fate::failed ? o.status : 0;
        },
        !as_xml);
    if (o.fate == Fate::updated) ++w.ports;
    if (o.fate == Fate::failed) {
      ++w.ports;
      ++w.refused;
      last = o.status;
      reason = walk_failure();
    }
  }
  if (w.refused != 0) {
    // The answer's words are the last refusal's, not a skipped adapter's.
    walk_failure() = reason;
    shortfall(w);
    end_all_adapters(last);
    return last;
  }
  walk_failure().clear();
  w = zvzmfg::Walk{};
  int failed = 0;
  for (SDMDevice* device = list->firstDevice; device != nullptr; device = device->next) {
    if (adapter_refused(device, has_fw_area)) continue;
    // Each adapter's flash is written once, through the port named here.
    const int flash = CheckAdapterFlashUpdateStatus(device, 0);
    if (flash != 1 && flash != 3) continue;
    if (region != kFwAreaRegionPreload && region != kFwAreaRegionSerdes && region != 65) continue;
    const Outcome o = update_adapter(device, region, file, as_xml);
    switch (o.fate) {
      case Fate::skipped:
        if (failed == 0) last = o.status;
        break;
      case Fate::updated:
        ++w.ports;
        w.done.push_back(static_cast<int>(device->DeviceNumber));
        if (failed == 0) last = 0;
        break;
      case Fate::failed:
        ++w.ports;
        ++w.failed;
        ++failed;
        last = o.status;
        break;
    }
  }
  if (!zvzmfg::whole(w)) shortfall(w);
  end_all_adapters(last);
  return last;
}

}  // namespace

extern "C" {

int UpdateFirmwareTableFromFileToAllAdapters(int region, const char* dataFilePath) {
  return update_all_regions(region, dataFilePath);
}

int UpdateAllHBAsWithSpecificFlashRegionFromFile(int region, const char* dataFilePath) {
  const int rc = update_all_regions(region, dataFilePath);
  if (region == kFwAreaRegionSerdes || region == kFwAreaRegionFcBoardCfg) FreeSerdesVersion();
  return rc;
}

// ---- serdes table ---------------------------------------------------------

int SaveSerdesParametersToDatFile(SDMDevice* device, int region, const char* outputPath) {
  constexpr const char* kName = "SaveSerdesParametersToDatFile";
  if (device == nullptr) return 8;
  if (!supported(device)) return 7;
  const int chip = CoreGetKXCType(device);
  if (save_refused(chip)) return 20;
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  Buffer copy;
  std::uint32_t size = 0;
  if (GetOptionROMRegionSize(device, static_cast<std::uint32_t>(region), &size) == 0) {
    if (read_region(device, region, copy, &size) != 0) return 36;
  } else {
    // Not in the layout: the table is cut out of a fixed flash window.
    std::uint32_t start = 0x140000, window = 0x10000, from = 0x8000, length = 0x8000;
    if (chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc) {
      start = 0x9E0000, window = 0x3000, from = 0, length = 0x3000;
    } else if (chip == kFwAreaChipDorrit) {
      start = 0x9D0000, window = 0x20000, from = 0, length = 0x20000;
    } else if (chip == kFwAreaChipEbbard) {
      start = 0x360000;
    }
    Buffer whole = allocate(window);
    if (!whole) return 115;
    const SDMGT_STATUS st =
        SDGetOptionRomOffset(static_cast<std::int32_t>(device->DeviceHandle), 0, whole.get(), window, start);
    if (st != SDMGT_NONE) {
      TCLILogMessage(100, "%s: window 0x%X unreadable: 0x%X", kName, start, static_cast<unsigned>(st));
      return 36;
    }
    copy = allocate(length);
    if (!copy) return 115;
    std::memcpy(copy.get(), whole.get() + from, length);
    size = length;
  }
  RetrieveSerdesVersion(device, copy.get(), 0, size);
  int kind = FA_TEMPLATE_SERDES;
  if (chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc)
    kind = FA_TEMPLATE_SERDES_BIRCH;
  else if (chip == kFwAreaChipDorrit)
    kind = FA_TEMPLATE_FC_BOARD_CFG_27XX;
  else if (const SerdesVersion* v = GetSerdesVersion(); v != nullptr && v->entryCount > 16)
    kind = FA_TEMPLATE_SERDES_32;
  FreeSerdesVersion();
  char path[kFwAreaTemplatePath] = "";
  if (FindFWAreaTemplateDir(path, ids.device, ids.vendor, kind) != 0) return 194;
  int rc = ValidateFwAreaBufferForSaveToFileOperation(device, path, copy.get(), static_cast<int>(size), region);
  if (rc != 0) return rc;
  if (bXmlOutPut == 0)
    tcfxPrint(format("Saving current serdes settings of HBA instance %d - %s to %s...",
                     static_cast<int>(device->DeviceNumber), model(device).c_str(), outputPath)
                  .c_str());
  rc = WriteFwAreaBufferToFile(copy.get(), path, outputPath, ids.device, ids.vendor, size);
  return rc;
}

int SaveAdapterSerdesRegionToFile(SDMDevice* device, const char* outputPath) {
  if (device == nullptr) {
    error(kNoHba);
    return 8;
  }
  if (isVirtualPortHBA(device) > 0) {
    error(format("Ignored virtual HBA (%s)!", wwpn(device).c_str()));
    return 286;
  }
  const int chip = CoreGetKXCType(device);
  const int region = serdes_in_186(chip) ? kFwAreaRegionFcBoardCfg : kFwAreaRegionSerdes;
  if (OptionROMUserRequest* request = getUserOptionROMReq(); request != nullptr) request->Region = region;
  const int rc = SaveSerdesParametersToDatFile(device, region, outputPath);
  if (rc != 0) {
    error(message(rc, Cmd::save_serdes, device, outputPath, region));
    return rc;
  }
  success(format("Current serdes settings of HBA instance %lu has been saved to file %s.",
                 static_cast<unsigned long>(device->DeviceNumber), outputPath),
          0);
  return 0;
}

int UpdateSerdesTableFromDatFile(SDMDevice* device, int region, const char* dataFilePath) {
  if (device == nullptr) return 8;
  if (isVirtualPortHBA(device) > 0) return 286;
  if (!supported(device)) return 7;
  // A region no serdes merge knows would go back as read, called updated.
  if (region != kFwAreaRegionSerdes && region != kFwAreaRegionFcBoardCfg) {
    TCLILogMessage(100, "UpdateSerdesTableFromDatFile: region %d holds no serdes table", region);
    return 360;
  }
  if (const int fs = check_file(dataFilePath, false); fs != 0) return fs;
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return 360;
  Buffer copy;
  std::uint32_t size = 0;
  int rc = read_region(device, region, copy, &size);
  if (rc != 0) return rc;
  RetrieveSerdesVersion(device, copy.get(), 0, size);
  if (region == kFwAreaRegionSerdes) {
    rc = updateFwAreaBuffer(device, dataFilePath, copy.get(), static_cast<int>(size), region);
  } else {
    rc = updateBirchSerdesTableBuffer(device, dataFilePath, copy.get(), static_cast<int>(size), region);
  }
  if (rc != 0) return rc;
  rc = RetrieveSerdesVersion(device, copy.get(), 1, size);
  if (rc != 0) return rc;
  return static_cast<int>(AppUpdateOptionRomEx2(device, copy.get(), static_cast<std::uint32_t>(region), size, 1));
}

int UpdateAdapterSerdesRegionFromFile(SDMDevice* device, const char* dataFilePath) {
  if (device == nullptr) {
    error(kNoHba);
    return 8;
  }
  const int chip = CoreGetKXCType(device);
  const int instance = static_cast<int>(device->DeviceNumber);
  if (!has_fw_area(chip)) {
    error(format("This feature is not supported on this HBA (Instance %d - %s)!", instance, model(device).c_str()));
    return 121;
  }
  if (isVirtualPortHBA(device) > 0) {
    error(format("Ignored virtual HBA (%s)!", wwpn(device).c_str()));
    return 286;
  }
  // The data file is the user's: its refusal names it, not a template.
  if (const int fs = check_file(dataFilePath, true); fs != 0) return fs;
  const int region = update_serdes_region(chip);
  if (bXmlOutPut == 0)
    tcfxPrint(format("Updating serdes settings of HBA instance %d - %s...", instance, model(device).c_str()).c_str());
  int rc = UpdateSerdesTableFromDatFile(device, region, dataFilePath);
  FreeSerdesVersion();
  if (rc == 0) {
    success(format("New serdes settings has been saved to HBA instance %d - %s.  Please reboot the system.", instance,
                   model(device).c_str()),
            0);
    return 0;
  }
  if (rc > 115) rc = 360;
  error(message(rc, Cmd::update_serdes, device, dataFilePath, region));
  return rc;
}

int UpdateSerdesTableToAllHBAsFromFile(const char* dataFilePath) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    error(kNoHba);
    return 8;
  }
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  const bool as_xml = bXmlOutPut != 0;
  if (as_xml) xml.main_header();
  const char* file = dataFilePath != nullptr ? dataFilePath : "";
  int fsize = 0;
  const int fs = zvcore::bounded_file_size(file, zvcore::kLargestDataFile, &fsize);
  if (fs == 1 || fs == 13) {
    file_refused(fs, fs == 1 ? format("Unable to open file '%s' for reading!", file)
                             : format("Selected file (%s) appears to be corrupted!", file));
    return fs;
  }
  // The data file is read once for the walk: what the rehearsal judged is
  // what is written.
  const zvcore::FileReadScope once;
  // One adapter's update, its outcome told: 0, or its failure status.
  auto update = [&](SDMDevice* device) {
    const int chip = CoreGetKXCType(device);
    const int instance = static_cast<int>(device->DeviceNumber);
    if (!as_xml)
      tcfxPrint(
          format("Updating serdes settings of HBA instance %d - %s...", instance, model(device).c_str()).c_str());
    const int region = update_serdes_region(chip);
    int rc = UpdateSerdesTableFromDatFile(device, region, file);
    if (rc == 0) {
      if (!as_xml)
        tcfxPrint(format("New serdes settings has been saved to HBA instance %d - %s.  Please reboot the system.",
                         instance, model(device).c_str())
                      .c_str());
      return 0;
    }
    const std::string m = message(rc, Cmd::all_serdes, device, file, region);
    // A driver status, or any status without a message of its own, is told
    // by its error text and answers 34.
    if (m == write_failure("Serdes Table", device, static_cast<std::uint32_t>(rc))) rc = 34;
    adapter_outcome(device, rc, m, 0);
    return rc;
  };
  auto walked_here = [](SDMDevice* device) {
    if (isFCOeHBA(device) > 0 || !region_chip(CoreGetKXCType(device)) || isVirtualPortHBA(device) > 0) return false;
    const int flash = CheckAdapterFlashUpdateStatus(device, 0);
    return flash == 1 || flash == 3;
  };
  // Every adapter is judged before the first is written: one that cannot
  // take the file writes none of them.
  zvzmfg::Walk w;
  int last = 8;
  std::string reason;
  for (SDMDevice* device = list->firstDevice; device != nullptr; device = device->next) {
    if (!walked_here(device)) continue;
    ++w.ports;
    walk_failure().clear();
    if (const int rc = zvzmfg::rehearse([&] { return update(device); }, !as_xml); rc != 0) {
      ++w.refused;
      last = rc;
      reason = walk_failure();
    }
  }
  if (w.refused != 0) {
    walk_failure() = reason;
    shortfall(w);
    end_all_adapters(last);
    FreeSerdesVersion();
    return last;
  }
  walk_failure().clear();
  w = zvzmfg::Walk{};
  int failed = 0;
  for (SDMDevice* device = list->firstDevice; device != nullptr; device = device->next) {
    if (adapter_refused(device, region_chip)) continue;
    const int flash = CheckAdapterFlashUpdateStatus(device, 0);
    if (flash != 1 && flash != 3) continue;
    ++w.ports;
    const int rc = update(device);
    if (rc == 0) {
      w.done.push_back(static_cast<int>(device->DeviceNumber));
      if (failed == 0) last = 0;
      continue;
    }
    last = rc;
    ++failed;
    ++w.failed;
  }
  if (!zvzmfg::whole(w)) shortfall(w);
  end_all_adapters(last);
  FreeSerdesVersion();
  return last;
}

int SaveDbgFwAreaDataToFile(SDMDevice* device, int region, const char* binaryPath, const char* outputPath) {
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  std::uint32_t size = 0;
  int kind = -1;
  const SerdesVersion* cached = GetSerdesVersion();
  if (region == kFwAreaRegionPreload) {
    if (chip == kFwAreaChip25xx) {
      size = 0x10000;
      kind = FA_TEMPLATE_PRELOAD_25XX;
    } else if (chip == kFwAreaChipEbbard) {
      size = 0x40000;
      kind = preload_kind(device, chip);
    } else if (chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc || chip == kFwAreaChipDorrit) {
      size = 0x40000;
      kind = FA_TEMPLATE_PRELOAD_BIRCH;
    }
  } else if (region == kFwAreaRegionSerdes) {
    // Without an entry count read before, the 16-entry table, as the serdes
    // save takes it: a preload template would describe other fields.
    size = 0x8000;
    kind = cached != nullptr && cached->entryCount > 16 ? FA_TEMPLATE_SERDES_32 : FA_TEMPLATE_SERDES;
  } else if (region == kFwAreaRegionFcBoardCfg) {
    size = 0x3000;
    kind = FA_TEMPLATE_SERDES_BIRCH;
  }
  if (!supported(device)) return 7;
  // A region or chip without an image size has nothing to read.
  if (size == 0) return 7;
  FILE* f = zv::fopen_regular_read(binaryPath != nullptr ? binaryPath : "");
  if (f == nullptr) return 1;
  Buffer image = allocate(size);
  if (!image) {
    std::fclose(f);
    return 115;
  }
  const std::size_t got = std::fread(image.get(), 1, size, f);
  std::fclose(f);
  if (got != size) return 6;
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  char path[kFwAreaTemplatePath] = "";
  if (FindFWAreaTemplateDir(path, ids.device, ids.vendor, kind) != 0) return 194;
  if (bXmlOutPut == 0)
    tcfxPrint(format("Saving current fw preload table of HBA instance %d - %s to %s...",
                     static_cast<int>(device->DeviceNumber), model(device).c_str(), outputPath)
                  .c_str());
  return WriteFwAreaBufferToFile(image.get(), path, outputPath, ids.device, ids.vendor, size);
}

}  // extern "C"
