// Version-driven updates and the flash layout table.
#include "optrom/policy.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/interruption.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/lines.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/prefs.h"
#include "core/templatetext.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/engine/devicelist.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/multiboot_versions.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "optrom/versions.h"
#include "zv/safefile.h"

// Head of the list holding one version file's rows. BuildFlashCtrListFromFile appends to it
// without clearing it first, so a caller starts with an empty list and ends with
// DeleteFlashCtrVersionList. A second build without that would mix two files, and the older rows
// would win each match.
FlashCtrEntry* g_VersionCtrEntryList = nullptr;

namespace {

using namespace zv::optrom;

// The first three report why the version file was not accepted, and FillVersion gives kInvalidData
// too. The last three are outcomes of the update commands below. All of them reach the caller as
// plain int results, so they must stay distinct from the statuses that updateOptionROMSingleHBA
// hands back.
constexpr int kNoFile = 330;
constexpr int kTooLarge = 13;
constexpr int kInvalidData = 15;
constexpr int kNoUpdateNeeded = 331;
constexpr int kSomeFailed = 333;
constexpr int kNoEntry = 334;
constexpr std::size_t kLineUsed = 254;
// Columns in order: SSDID, SSVID, model, BIOS, EFI, FCode, firmware, image name, multi-boot
// version. The image name stands before the last version, so the versions sit at indexes 3 to 6
// and 8. Further columns are ignored.
constexpr int kFields = 9;

// Copies at most the field's room less its terminator.
void put_text(char* field, std::size_t room, const char* text) {
  // The room must be at least 1. The length is searched no further than room - 1, so a source
  // without a terminator is fine if it has that many readable bytes. Longer text is cut without
  // notice.
  const std::size_t n = strnlen(text, room - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

std::string trimmed(const char* text) {
  std::string s(text);
  const std::size_t first = s.find_first_not_of(" \t\r");
  // Text of blanks alone becomes empty. Past this test a kept character exists, so the search from
  // the end below always finds one.
  if (first == std::string::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Fields of one line split at commas, tabs and line ends; a blank stays in
// its field. False for a comment or a line without any field.
bool split_line(char* line, char (&fields)[kFields][256]) {
  // The caller's array arrives uninitialized, and a line may have fewer columns than kFields.
  // Clearing each one makes a missing column read as empty text, which FillVersion accepts as no
  // version.
  for (auto& f : fields) f[0] = '\0';
  const char* p = line;
  while (*p == ' ') ++p;
  // The leading spaces are skipped only for this test. Splitting starts again at the line's first
  // character, so they stay in the first field.
  if (*p == ';' || *p == '#' || *p == '\0' || *p == '\n' || *p == '\r') return false;
  bool any = false;
  int index = 0;
  const char* start = line;
  for (const char* c = line;; ++c) {
    if (*c == ',' || *c == '\t' || *c == '\n' || *c == '\0') {
      const std::size_t n = static_cast<std::size_t>(c - start);
      if (index < kFields && n != 0) {
        const std::size_t kept = n < sizeof fields[0] - 1 ? n : sizeof fields[0] - 1;
        std::memcpy(fields[index], start, kept);
        fields[index][kept] = '\0';
        any = true;
      }
      // Empty columns are counted as well, so later ones keep their position: "a,,b" gives "a", ""
      // and "b" at indexes 0, 1 and 2. A line of separators alone stores nothing and is reported
      // as having no field.
      ++index;
      start = c + 1;
      if (*c == '\0') break;
    }
  }
  return any;
}

// An adapter's own version text into out (its numbers are bytes already).
void fill(char* text, std::uint8_t* out, int size) {
  // The longest text built from three bytes, "255.255.255", takes 11 characters, so 15 are enough
  // for it. FillVersion cuts its input apart, hence the copy. Its result is dropped here: a text
  // it refuses leaves out as it was.
  char copy[16];
  put_text(copy, sizeof copy, text);
  FillVersion(copy, out, size);
}

// The version of a field of the file into out: false, the refusal noted at
// the line, when the field cannot hold it.
bool fill_field(const char* text, std::uint8_t* out, int size, const char* name, int line) {
  // FillVersion writes terminators into the text it parses, so it works on a copy and the field
  // stays whole.
  std::string copy(text);
  if (FillVersion(copy.data(), out, size) == 0) return true;
  zvtemplate::refuse_line(line, "the %s version does not fit its field (more than %d numbers, or one past 255)", name,
                          size);
  return false;
}

// Versions compare as numbers, component by component: text would put
// 9.00 after 10.00.
int compare(const std::uint8_t* a, const std::uint8_t* b, int n) {
  // The first differing component decides: 9.10 against 10.0 gives -1 at 9 < 10, and the 10 and 0
  // behind it are not looked at. A negative result means a is the older version.
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Always four or more digits after the prefix: 0x1a2 becomes "0x01a2". The file's IDs are compared
// with this text and not as numbers, so a row must write them in the same padded form; only letter
// case is free.
std::string serial_text(std::uint16_t id) { return format("0x%04x", id); }

void report_step(int status, const std::string& message, int header, int footer) {
  status_report(status, message, 0, header, footer);
}

}  // namespace

namespace zv::optrom {

// Takes one adapter's update result and the number of ports flashed with it. A required reboot
// counts as success. An adapter with nothing to do adds to ports but not to adapters, so it can
// never cause an "updated" result by itself. True means failure, which tells the caller to
// remember the device.
bool WizardTally::add(int status, unsigned flashed) {
  if (status == 0 || status == kRebootNeeded) {
    ++adapters;
    ports += static_cast<int>(flashed);
    return false;
  }
  if (status == kNothingToDo) {
    ++ports;
    return false;
  }
  ++failures;
  return true;
}

int WizardTally::result() const {
  // Successful updates can still add up to a failure when fewer ports than adapters were flashed.
  // Two adapters returning 0 with counts 1 and 0 give ports 1 < adapters 2, hence kSomeFailed.
  // With no adapter updated and no failure the result is kNoUpdateNeeded.
  if (failures > 0 || (adapters > 0 && ports < adapters)) return kSomeFailed;
  return adapters == 0 ? kNoUpdateNeeded : 0;
}

// Derives the row count from the table's own little-endian length in bytes 2 and 3, then limits it
// to what fits in the block behind the header. A length of 0x0150 is 336 bytes, or 21 rows of 16.
// The limit keeps a damaged length from sending a reader past the block.
std::uint32_t flash_layout_rows(const std::uint8_t* table) {
  if (table == nullptr) return 0;
  const std::uint16_t length = static_cast<std::uint16_t>(table[2] | (table[3] << 8));
  std::uint32_t rows = (length / 16u) & 0xFFu;
  const std::uint32_t room = (kFlashLayoutBlock - sizeof(FlashLayoutHeader)) / sizeof(FlashLayoutRow);
  return rows < room ? rows : room;
}

}  // namespace zv::optrom

extern "C" {

// Parses dotted decimal text into at most size bytes and destroys the text on the way. Null text
// gives -1; empty text, a null out or a size below 1 gives 0 and changes nothing. "9.10" with size
// 2 gives 9 and 10, while "1.2.3" with size 2 is refused with out untouched.
int FillVersion(char* text, std::uint8_t* out, int size) {
  if (text == nullptr) return -1;
  if (out == nullptr || size <= 0 || text[0] == '\0') return 0;
  // The whole version is judged before out is touched: a number past a
  // byte or a negative one would be written wrapped, and a number past the
  // field's count dropped, either taken for another version.
  std::uint8_t parts[16] = {};
  int at = 0;
  char* save = nullptr;
  for (char* part = strtok_r(text, ".", &save); part != nullptr; part = strtok_r(nullptr, ".", &save)) {
    // Checked before the component is stored, so exactly size components pass and one more is
    // refused. The second bound protects the local array if a caller passes a size above 16.
    if (at == size || at == static_cast<int>(sizeof parts)) return kInvalidData;
    const char* p = part;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '-' || *p == '+') return kInvalidData;
    char* end = nullptr;
    // The base is fixed at 10 because minor numbers are written with two digits: automatic base
    // detection would take "08" as octal and yield 0. A component without digits counts as 0, and
    // characters after the digits are ignored. A number too large for the type comes back as its
    // maximum, which the next test refuses.
    const unsigned long v = std::strtoul(p, &end, 10);
    if (end != p && v > 0xFF) return kInvalidData;
    parts[at++] = static_cast<std::uint8_t>(v);
  }
  std::memcpy(out, parts, static_cast<std::size_t>(at));
  // Only the byte after the last parsed one is cleared. "9" with size 3 sets the first two bytes
  // to 9 and 0 and leaves the third, so callers pass a field that is already zero.
  if (at < size) out[at] = 0;
  return 0;
}

FlashCtrEntry* CreateNewEntry(void) {
  return static_cast<FlashCtrEntry*>(CoreZMalloc(static_cast<int>(sizeof(FlashCtrEntry))));
}

// Takes over the entry, which must come from CreateNewEntry because the list is later released
// with CoreFree. Appending at the tail keeps the file's order, and the lookup relies on that to
// let the earlier of two rows with the same IDs win. A null entry changes nothing.
FlashCtrEntry* InsertNewEntry(FlashCtrEntry* entry) {
  if (entry == nullptr) return g_VersionCtrEntryList;
  entry->next = nullptr;
  if (g_VersionCtrEntryList == nullptr) {
    g_VersionCtrEntryList = entry;
  } else {
    FlashCtrEntry* tail = g_VersionCtrEntryList;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = entry;
  }
  return g_VersionCtrEntryList;
}

// Resetting the head makes a repeated call harmless. That is needed: a failed build already
// empties the list, and the update commands call this again on the same path.
void DeleteFlashCtrVersionList(void) {
  for (FlashCtrEntry* e = g_VersionCtrEntryList; e != nullptr;) {
    // The link is read before the entry is freed, as it lies inside that memory.
    FlashCtrEntry* next = e->next;
    CoreFree(e);
    e = next;
  }
  g_VersionCtrEntryList = nullptr;
}

void PrintFlashCtrVersionList(const FlashCtrEntry* first) {
  int n = 1;
  for (const FlashCtrEntry* e = first; e != nullptr; e = e->next, ++n)
    TCLILogMessage(100,
                   "Entry %d: SSDID=%s SSVID=%s Model=%s BIOS=%d.%02d EFI=%d.%02d FCode=%d.%02d FW=%d.%02d.%02d "
                   "Image=%s MBI=%d.%02d.%02d",
                   n, e->ssdid, e->ssvid, e->model, e->bios[0], e->bios[1], e->efi[0], e->efi[1], e->fcode[0],
                   e->fcode[1], e->firmware[0], e->firmware[1], e->firmware[2], e->image, e->multiboot[0],
                   e->multiboot[1], e->multiboot[2]);
}

// Reads the file row by row into the global list: 0 when every row was accepted, otherwise an
// error with no rows left behind once reading has begun. A single bad row therefore rejects the
// whole file. A null path is reported as kNoFile.
int BuildFlashCtrListFromFile(const char* path) {
  // The installation's own file is found below the system root, as every
  // other installation file (the text reader maps it); a user's file is
  // opened as named. A version file of more than a settings file's size is
  // none: refused by its size, unread.
  zv::FileStatus why = zv::FileStatus::bad_path;
  File f(path == nullptr ? nullptr : zvcore::open_text(path, zvcore::kLargestSettingsFile, &why));
  if (!f) return why == zv::FileStatus::too_large ? kTooLarge : kNoFile;
  char raw[1024];
  int number = 0;
  // Drops a refusal left from an earlier read, so the note shown with kInvalidData belongs to this
  // file.
  zvtemplate::forget_refusal();
  while (zvcore::read_line(f.get(), raw, sizeof raw)) {
    // Comments and blank lines are counted too, so the number in a refusal is the line's position
    // in the file.
    ++number;
    // A line is read up to its first kLineUsed characters: a longer one
    // would lose its image name or versions, and is refused instead.
    if (std::strcspn(raw, "\r\n") > kLineUsed) {
      zvtemplate::refuse_line(number, "a line of more than %zu characters", kLineUsed);
      DeleteFlashCtrVersionList();
      return kInvalidData;
    }
    char line[kLineUsed + 1];
    put_text(line, sizeof line, raw);
    char fields[kFields][256];
    if (!split_line(line, fields)) continue;
    FlashCtrEntry* e = CreateNewEntry();
    if (e == nullptr) {
      DeleteFlashCtrVersionList();
      return kNoMemory;
    }
    // The IDs and the model are taken untrimmed. A blank next to an ID stays in it and keeps the
    // row from matching an adapter.
    put_text(e->ssdid, sizeof e->ssdid, fields[0]);
    put_text(e->ssvid, sizeof e->ssvid, fields[1]);
    put_text(e->model, sizeof e->model, fields[2]);
    // The checks stop at the first version that does not fit, so the refusal noted names the
    // leftmost bad column. Empty columns pass and leave zeros.
    const bool fits = fill_field(fields[3], e->bios, 2, "BIOS", number) &&
                      fill_field(fields[4], e->efi, 2, "EFI", number) &&
                      fill_field(fields[5], e->fcode, 2, "FCode", number) &&
                      fill_field(fields[6], e->firmware, 3, "firmware", number) &&
                      fill_field(fields[8], e->multiboot, 3, "multi-boot", number);
    if (!fits) {
      // This entry is not in the list yet, so deleting the list would not release it.
      CoreFree(e);
      DeleteFlashCtrVersionList();
      return kInvalidData;
    }
    // Trimming also removes the carriage return of a CRLF line when the image name is its last
    // column; the splitter leaves that character in the field, and it would become part of the
    // file name.
    put_text(e->image, sizeof e->image, trimmed(fields[7]).c_str());
    InsertNewEntry(e);
  }
  PrintFlashCtrVersionList(g_VersionCtrEntryList);
  return 0;
}

// Copies the first row whose two IDs match the adapter's. Without a match it still returns out,
// unchanged, so the result pointer does not tell the cases apart: callers pass a zeroed entry and
// test whether ssdid is still empty.
FlashCtrEntry* GetVersionFromFlashCtrFile(SDMDevice* device, FlashCtrEntry* out) {
  if (device == nullptr || out == nullptr) return nullptr;
  const SubsystemIds ids = nvram_ids(device);
  const std::string ssdid = serial_text(ids.ssdid), ssvid = serial_text(ids.ssvid);
  for (const FlashCtrEntry* e = g_VersionCtrEntryList; e != nullptr; e = e->next) {
    if (strcasecmp(e->ssdid, ssdid.c_str()) != 0 || strcasecmp(e->ssvid, ssvid.c_str()) != 0) continue;
    *out = *e;
    // The copy includes the image name and versions, so it outlives the list. Its link is cut
    // because it would point to entries that are freed later.
    out->next = nullptr;
    break;
  }
  return out;
}

// Fills out with the adapter's IDs, model and current versions. Versions that are not available
// are left alone, so out must be zeroed beforehand. A missing EFI version then counts as 0.00,
// which is older than a file's 5.10 and leads to an update in standard mode.
FlashCtrEntry* BuildFlashCtrListFromHBA(SDMDevice* device, FlashCtrEntry* out) {
  if (device == nullptr || out == nullptr) return nullptr;
  const SubsystemIds ids = nvram_ids(device);
  put_text(out->ssdid, sizeof out->ssdid, serial_text(ids.ssdid).c_str());
  put_text(out->ssvid, sizeof out->ssvid, serial_text(ids.ssvid).c_str());
  const DEVICENODEPROPERTY& node = device->DeviceNodeProperty;
  // The property arrays need not be terminated. One extra zero byte behind a full copy guarantees
  // an end, here and for the two version texts below.
  char model[sizeof node.Model + 1] = "";
  std::memcpy(model, node.Model, sizeof node.Model);
  put_text(out->model, sizeof out->model, model);
  const int chip = CoreGetKXCType(device);
  char text[sizeof node.OptionRomVersion + 1] = "";
  char cleaned[sizeof node.OptionRomVersion + 2] = "";
  std::memcpy(text, node.OptionRomVersion, sizeof node.OptionRomVersion);
  if (CleanStr(text, cleaned) == 0) fill(cleaned, out->bios, 2);
  // Chip types below 8 supply only the BIOS and firmware texts. Their EFI, FCode and multi-boot
  // fields stay zero, and the update policy does not compare those for them.
  if (chip < 8) {
    char fw[sizeof node.FirmwareVersion + 1] = "";
    char fw_clean[sizeof node.FirmwareVersion + 2] = "";
    std::memcpy(fw, node.FirmwareVersion, sizeof node.FirmwareVersion);
    if (CleanStr(fw, fw_clean) == 0) fill(fw_clean, out->firmware, 3);
    return out;
  }
  char v[32];
  // Bit 0x2 marks the EFI version as valid and bit 0x1, further down, the firmware version. The
  // FCode version is taken without such a test.
  if (node.BIValid & 0x2) {
    std::snprintf(v, sizeof v, "%d.%02d", node.BIEfiVersion[0], node.BIEfiVersion[1]);
    fill(v, out->efi, 2);
  }
  std::snprintf(v, sizeof v, "%d.%02d", node.BIFCodeVersion[0], node.BIFCodeVersion[1]);
  fill(v, out->fcode, 2);
  if (node.BIValid & 0x1) {
    std::snprintf(v, sizeof v, "%d.%02d.%02d", node.BIFwVersion[0], node.BIFwVersion[1], node.BIFwVersion[2]);
    fill(v, out->firmware, 3);
  }
  if (chip > 11) {
    MultibootVersions mb{};
    if (GetExistingCNAFlashImageVersions(device, &mb) == 0) {
      std::snprintf(v, sizeof v, "%d.%02d.%02d", mb.ExistingMultibootVersionMajor, mb.ExistingMultibootVersionMinor,
                    mb.ExistingMultibootVersionSubMinor);
      fill(v, out->multiboot, 3);
    }
  }
  return out;
}

// Returns 1 when the adapter should be flashed from this row, judged by the flash mode and by the
// versions that matter for its chip type. A null entry or an unknown mode gives 0. A null device
// is treated as chip type 2, for which only the BIOS version counts.
int GetFlashUpdatePolicy(SDMDevice* device, const FlashCtrEntry* adapter, const FlashCtrEntry* file) {
  if (adapter == nullptr || file == nullptr) return 0;
  const int chip = device == nullptr ? 2 : CoreGetKXCType(device);
  const int mode = g_iFlashMode;
  // Each rule answers for one comparison of adapter against file.
  auto decide = [mode](int c) {
    switch (mode) {
      case 0: return c < 0;
      case 2: return c <= 0;
      case 3: return c != 0;
      default: return false;
    }
  };
  int update = 0;
  switch (mode) {
    case 0: TCLILogMessage(100, "Standard mode."); break;
    case 1: TCLILogMessage(100, "Force Write mode."); break;
    case 2: TCLILogMessage(100, "Force ReWrite mode."); break;
    case 3: TCLILogMessage(100, "Force Downgrade mode."); break;
    default:
      TCLILogMessage(3, "GetFlashUpdatePolicy: Unknown command line option!");
      TCLILogMessage(100, "GetFlashUpdatePolicy: return iUpdateStatus=%d", 0);
      return 0;
  }
  if (mode == 1) {
    update = 1;
  } else if (chip >= 8 && chip <= 13) {
    struct Step {
      const char* name;
      const std::uint8_t* a;
      const std::uint8_t* f;
      int n;
    } const steps[] = {{"BIOS", adapter->bios, file->bios, 2},
                       {"EFI", adapter->efi, file->efi, 2},
                       {"FCode", adapter->fcode, file->fcode, 2},
                       {"Firmware", adapter->firmware, file->firmware, 3}};
    // One component that calls for an update is enough, and the rest are skipped. In mode 0, equal
    // BIOS versions give 0, then EFI 5.02 against 5.10 gives 1 and ends the loop. A component
    // where the adapter is newer does not outweigh a later one where it is older.
    for (const Step& s : steps) {
      update = decide(compare(s.a, s.f, s.n)) ? 1 : 0;
      TCLILogMessage(100, "GetFlashUpdatePolicy: iUpdateStatus (%s)=%d", s.name, update);
      if (update) break;
    }
    // The multi-boot version is consulted only as a last resort in standard mode, and only for
    // types 12 and 13. These lie within the range for which the adapter entry may hold one, as it
    // is read for types above 11.
    if (!update && mode == 0 && (chip == 12 || chip == 13)) {
      update = decide(compare(adapter->multiboot, file->multiboot, 3)) ? 1 : 0;
      TCLILogMessage(100, "GetFlashUpdatePolicy: iUpdateStatus (MBI)=%d", update);
    }
  } else if (chip < 8 || chip == 14) {
    update = decide(compare(adapter->bios, file->bios, 2)) ? 1 : 0;
    TCLILogMessage(100, "GetFlashUpdatePolicy: iUpdateStatus (BIOS)=%d", update);
  } else {
    // Reached for chip types 15 and up, where the multi-boot version alone decides.
    update = decide(compare(adapter->multiboot, file->multiboot, 3)) ? 1 : 0;
    TCLILogMessage(100, "GetFlashUpdatePolicy: iUpdateStatus (MBI)=%d", update);
  }
  TCLILogMessage(100, "GetFlashUpdatePolicy: return iUpdateStatus=%d", update);
  return update;
}

// Updates one adapter from the version file: read the list, find the row, compare versions, flash
// the row's image. Once the file has been read, each path releases the list before returning. The
// flashing status is passed on unchanged, while a missing row and an up-to-date adapter have codes
// of their own.
int updateFlashWizardSingleHBA(SDMDevice* device) {
  if (device == nullptr) {
    report_step(1, "Unable to locate the specified HBA!", 1, 1);
    return kNoAdapter;
  }
  if (is_virtual(device)) {
    report_step(1,
                virtual_port_text(
                    "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", device),
                1, 1);
    return kVirtualPort;
  }
  const int built = BuildFlashCtrListFromFile(g_FlashVersionCfgFileName);
  if (built != 0) {
    if (built == kNoFile)
      report_step(1, format("Unable to open file '%s' for reading!", g_FlashVersionCfgFileName), 1, 1);
    else if (built == kNoMemory)
      report_step(1, "Unable to allocate memory!", 1, 1);
    else if (built == kInvalidData)
      report_step(1,
                  format("Selected file has invalid data (%s)!%s", g_FlashVersionCfgFileName,
                         zvtemplate::refusal_note().c_str()),
                  1, 1);
    else
      report_step(1, format("Unsupported file format (%s) !", g_FlashVersionCfgFileName), 1, 1);
    DeleteFlashCtrVersionList();
    return built;
  }
  int status;
  FlashCtrEntry from_file{};
  GetVersionFromFlashCtrFile(device, &from_file);
  // The entry was zeroed, and a matching row always has a non-empty SSDID, so an empty one means
  // that no row matched.
  if (from_file.ssdid[0] == '\0') {
    report_step(1,
                format("Unable to find matching entry in config file for this HBA (Instance %lu - %s)!",
                       static_cast<unsigned long>(device->DeviceNumber), model_of(device).c_str()),
                0, 0);
    status = kNoEntry;
  } else {
    FlashCtrEntry from_adapter{};
    BuildFlashCtrListFromHBA(device, &from_adapter);
    if (GetFlashUpdatePolicy(device, &from_adapter, &from_file)) {
      std::uint16_t count = 0;
      status = updateOptionROMSingleHBA(device, from_file.image, &count, 0, 0);
    } else {
      // Not updated, as the exit code says.
      report_step(1,
                  format("HBA %d (%s) does not need to be upgraded.", static_cast<int>(device->DeviceNumber),
                         model_of(device).c_str()),
                  1, 1);
      status = kNoUpdateNeeded;
    }
  }
  DeleteFlashCtrVersionList();
  return status;
}

// Applies the version file to every listed adapter except those the loop skips. The file is read
// once, before the loop. One adapter's failure does not stop the others; the tally combines the
// results into the final status. Adapters without a row or already up to date are reported but
// never enter the tally.
int updateFlashWizardAllHBAs(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    report_step(1, "No compatible HBA(s) found in current system !", 1, 1);
    return kNoAdapter;
  }
  const int built = BuildFlashCtrListFromFile(g_FlashVersionCfgFileName);
  if (built != 0) {
    if (built == kNoFile)
      report_step(1, format("Unable to open file '%s' for reading!", g_FlashVersionCfgFileName), 1, 1);
    else if (built == kNoMemory)
      report_step(1, "Unable to allocate memory!", 1, 1);
    else if (built == kInvalidData)
      report_step(1,
                  format("Selected file has invalid data (%s)!%s", g_FlashVersionCfgFileName,
                         zvtemplate::refusal_note().c_str()),
                  1, 1);
    else
      report_step(1, format("Unsupported file format (%s) !", g_FlashVersionCfgFileName), 1, 1);
    DeleteFlashCtrVersionList();
    return built;
  }
  ImageFileScope once;
  FailedFlashPorts failed_ports;
  WizardTally tally;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    zvcli::honour_interrupt();
    // The FCoE engine's entry is a function of a port listed already.
    if (is_virtual(d) || is_fcoe(d) || failed_ports.flashed_through_failed(d)) continue;
    FlashCtrEntry from_file{};
    GetVersionFromFlashCtrFile(d, &from_file);
    const unsigned long instance = d->DeviceNumber;
    const std::string model = model_of(d);
    // Each port's outcome stands in its own element.
    if (from_file.ssdid[0] == '\0') {
      walk_port_report(d, 1,
                       format("Unable to find matching entry in config file for this HBA (Instance %lu - %s)!",
                              instance, model.c_str()));
      continue;
    }
    FlashCtrEntry from_adapter{};
    BuildFlashCtrListFromHBA(d, &from_adapter);
    if (!GetFlashUpdatePolicy(d, &from_adapter, &from_file)) {
      walk_port_report(d, 0,
                       format("HBA %d (%s) does not need to be upgraded.", static_cast<int>(instance), model.c_str()));
      continue;
    }
    std::uint16_t count = 0;
    const int rc = updateOptionROMSingleHBA(d, from_file.image, &count, 0, 0);
    // A failed device is remembered so that the test at the top of the loop can pass over later
    // ports that are flashed through it, instead of trying and counting the same failure again.
    if (tally.add(rc, count)) failed_ports.add(d, 0);
  }
  const int status = tally.result();
  if (status == kNoUpdateNeeded) {
    // Nothing was updated: the document's status says what the exit code says.
    report_step(1, "Flash update not required.", 1, 1);
  } else if (status == kSomeFailed) {
    // A needed update that failed counts against the adapters that needed one.
    const int needed = tally.failures > 0 ? tally.adapters + tally.failures : tally.adapters;
    // With failures the figures count adapters: 2 updated and 1 failed reads "2 out of 3". Without
    // failures this branch was reached through too few flashed ports, so ports are set against
    // adapters: 2 ports for 3 adapters also reads "2 out of 3".
    const int done = tally.failures > 0 ? tally.adapters : tally.ports;
    status_report(1, format("Some HBAs that need to be updated failed to be updated (%d out of %d)!", done, needed), 1,
                  1, 1);
  } else {
    // Ports beyond the adapters were flashed through a partner port or
    // had nothing to do: every adapter that needed it was updated.
    report_step(0, format("Flash update completed successfully (%d out of %d).", tally.ports, tally.adapters), 1, 1);
  }
  DeleteFlashCtrVersionList();
  TCLILogMessage(100, "updateFlashWizardAllHBAs: retStatus=%d", status);
  return status;
}

// Returns 1 when the checksum over the table comes to zero, else 0, also for null. The header is
// read byte by byte as little-endian values, independent of the host. The caller must provide a
// full block of kFlashLayoutBlock bytes, since a large length extends the sum up to that limit.
int ValidateFlashLayout(const std::uint8_t* table) {
  if (table == nullptr) return 0;
  const std::uint16_t version = static_cast<std::uint16_t>(table[0] | (table[1] << 8));
  const std::uint16_t length = static_cast<std::uint16_t>(table[2] | (table[3] << 8));
  const std::uint16_t checksum = static_cast<std::uint16_t>(table[4] | (table[5] << 8));
  TCLILogMessage(100, "ValidateFlashLayout: version=0x%x length=0x%x checksum=0x%x", version, length, checksum);
  // Header, rows and 16 bytes more, never past the block.
  std::uint32_t bytes = sizeof(FlashLayoutHeader) + length + 16u;
  // The sum is held in 32 bits, so a length of 0xFFFF does not wrap to a small value before this
  // limit applies.
  if (bytes > kFlashLayoutBlock) bytes = kFlashLayoutBlock;
  if (CalculateChksum(table, bytes / 2) != 0) {
    TCLILogMessage(100, "ValidateFlashLayout: Checksum Failed!");
    return 0;
  }
  return 1;
}

// Returns the first row with the region code, as a pointer into the caller's table that is valid
// only as long as the table is. Null stands for a null table, a failed checksum and an absent
// region alike. The checksum is verified again on each call.
const FlashLayoutRow* GetFlashLayoutEntryByRegionCode(const std::uint8_t* table, std::uint32_t region) {
  if (table == nullptr || !ValidateFlashLayout(table)) return nullptr;
  const auto* rows = reinterpret_cast<const FlashLayoutRow*>(table + sizeof(FlashLayoutHeader));
  for (std::uint32_t i = 0, n = zv::optrom::flash_layout_rows(table); i < n; ++i) {
    const FlashLayoutRow& r = rows[i];
    TCLILogMessage(100, "GetFlashLayoutEntryByRegionCode: code=0x%x attribute=0x%x length=0x%x start=0x%x",
                   r.region_code, r.attribute, static_cast<unsigned>(r.size), static_cast<unsigned>(r.begin_address));
    // Only the low byte of the requested region counts, so 0x107 finds the row with code 0x07.
    if (r.region_code == (region & 0xFF)) return &r;
  }
  return nullptr;
}

// Unlike the row lookup, a bad checksum is only logged here and the version is returned
// regardless. A caller that needs a verified table must call ValidateFlashLayout itself. Null
// gives 0.
std::uint16_t GetFlashLayoutVersion(const std::uint8_t* table) {
  if (table == nullptr) return 0;
  const std::uint16_t length = static_cast<std::uint16_t>(table[2] | (table[3] << 8));
  std::uint32_t bytes = sizeof(FlashLayoutHeader) + length + 16u;
  if (bytes > kFlashLayoutBlock) bytes = kFlashLayoutBlock;
  if (CalculateChksum(table, bytes / 2) != 0) TCLILogMessage(100, "GetFlashLayoutVersion: FLT Checksum Failed!");
  return static_cast<std::uint16_t>(table[0] | (table[1] << 8));
}

// Takes the address of the caller's pointer so that it can be set to null after the release. A
// second call then frees null, which does nothing. The table must have been allocated with the
// malloc family.
void DestroyFlashLayout(std::uint8_t** table) {
  if (table == nullptr) return;
  std::free(*table);
  *table = nullptr;
}

}  // extern "C"
