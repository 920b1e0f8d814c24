/*
 * Reads board temperatures in three ways: repeated samples of one port, repeated tables with one
 * row per adapter, and a single reading told as a sentence. Both repeated runs take their count,
 * rate, log name and alarm limits from UserHBAStatTable, hand a sampling function to run_samples,
 * and then close the log, restore the terminal and clear g_bStopGetStat. Each of their readings
 * becomes a status, which picks the text shown, and a result code, which decides whether the run
 * failed. The single reading uses no alarm limits and has its own mapping from library status to
 * code.
 */
#include "diag/monitor/temperature.h"

#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/monitorloop.h"
#include "diag/monitor/settings.h"
#include "diag/services.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "xml/xml.h"
#include "zv/clock.h"

extern "C" {
// One entry serves every sample of a single-port run. StartQueryAdapterOnChipThermalTemperature
// allocates it and frees it through FreeHBABoardTempList at the end.
ThermalTempEntry* gHBAOnChipThermalTemperature = nullptr;
// Stays -1 until a table of all adapters has been read, which sets 0, or the worker run fails,
// which sets 115.
int g_GetTemperatureResult = -1;
}

namespace {

// The rows keep the order of UserHBAStatTable and of kRanges below, so an index found by name can
// be used with all three.
constexpr UserStatParamEntry kNames[5] = {
    {"AutoPoll", "AP", ""}, {"SetRate", "SR", ""}, {"LogToFile", "LF", ""},
    {"LowAlarm", "LO", ""}, {"HiAlarm", "HI", ""},
};
constexpr const char* kDashes41 = "-----------------------------------------\n";
// The run result when an adapter's temperature could not be read.
constexpr int kTemperatureUnreadable = 601;
// The result code of a board whose chip reports no temperature, and the
// status its row shows: nothing to read is no error, and no 0 degrees.
constexpr int kNoSensor = 605;
// It has to stay above 2, or temperature_text would print a number for a board that has none.
constexpr std::int16_t kStatusNoSensor = 8;

// The temperature column of a row: a reading that was not had (a status
// past good, below and above the thresholds) shows no number.
void temperature_text(std::int16_t status, std::int16_t degrees, char* out, std::size_t size) {
  // Statuses 0, 1 and 2 all come from a real reading, so a temperature outside the limits still
  // shows its number.
  if (status > 2)
    std::snprintf(out, size, "N/A");
  else
    std::snprintf(out, size, "%d", static_cast<int>(degrees));
}

std::int64_t now() { return zv::wall_seconds(); }

// Whether the monitors can read the port's temperature.
bool monitor_reads(const SDMDevice* device) {
  const int chip = CoreGetKXCType(device);
  // Chip 12 counts only when isKestineHBA says so, and chips from 20 up always count; 13 to 19 are
  // treated as having no sensor.
  return (chip == 12 && isKestineHBA(device) != 0) || chip >= 20;
}

// The text is parsed on each call, so a changed limit applies from the next reading. Row 3 is the
// low limit and row 4 the high one.
std::int16_t alarm(int row) {
  return static_cast<std::int16_t>(zvmonitor::leading_number(UserHBAStatTable[row].value));
}

// Status and result code of a refused reading.
void refusal(SDMGT_STATUS rc, std::int16_t& status, std::int16_t& code) {
  // Call this only with a failed status: success would land in the default case and be recorded as
  // an unreadable temperature.
  switch (rc) {
    case SDMGT_COMMAND_NOT_SUPPORTED:
      status = 3;
      code = 604;
      break;
    case SDMGT_FW_MAILBOX:
      status = 4;
      code = 603;
      break;
    case SDMGT_BUFFER_TOO_SMALL:
      status = 5;
      code = 600;
      break;
    default:
      status = 6;
      code = 601;
      break;
  }
}

// The limits themselves are still good: with 3 and 80, a reading of 80 gives 0, 81 gives 2 and 2
// gives 1. The high limit is tested first, so it wins if the two are set crosswise.
std::int16_t compare(std::uint16_t temperature, std::int16_t low, std::int16_t high) {
  if (static_cast<int>(temperature) > high) return 2;
  if (static_cast<int>(temperature) < low) return 1;
  return 0;
}

// The structure is cleared first, so a field the library leaves untouched reads as 0. A failure is
// logged here, and the caller maps the returned status with refusal().
SDMGT_STATUS read_board(SDMDevice* device, BOARD_TEMP& temp) {
  std::memset(&temp, 0, sizeof temp);
  const SDMGT_STATUS rc = SDGetBoardTemp(static_cast<std::int32_t>(device->DeviceHandle), 0, &temp, sizeof temp);
  if (rc != 0) TCLILogMessage(3, "SDGetBoardTemp failed (0x%x) (%s)", static_cast<unsigned>(rc), SDGetErrorString(rc));
  return rc;
}

void put(std::FILE* file, const char* text) { std::fputs(text, file != nullptr ? file : stdout); }

// The size comes from the array type, so the target must be a real array and not a pointer; longer
// text is cut and still terminated.
template <std::size_t N>
void copy_text(char (&out)[N], const char* text) {
  std::snprintf(out, N, "%s", text);
}

// The model without trailing blanks, "-S" added for the Sun line unless
// the model carries it already.
void display_model(const SDMDevice* device, char* out, std::size_t size) {
  char model[sizeof device->DeviceNodeProperty.Model + 1] = {};
  // The model field may fill its array without a terminator; the zeroed extra byte in the copy
  // supplies it.
  std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  char stripped[sizeof model + 3] = {};
  StripEndWhiteSpace(model, stripped);
  const bool sun = isSUNHBA(device) != 0 && std::strstr(stripped, "-S") == nullptr;
  std::snprintf(out, size, "%s%s", stripped, sun ? "-S" : "");
}

// Only a real serial number ties ports to one adapter: "N/A" or an empty
// one would fold different adapters into one row.
bool same_adapter(const char* serial, const char* previous) {
  // Only the serial number of the port before is compared, so ports of one adapter fold when they
  // follow each other: A, A, B gives two rows, but A, B, A gives three.
  return serial[0] != '\0' && striscmp(serial, "N/A") != 0 && striscmp(serial, previous) == 0;
}

// Gives the all-adapter run the signature the worker expects; the device is ignored.
int run_all_adapters(SDMDevice*) { return StartMonitoringTemperatureForAllHBAs(); }

// The end of the one-shot reading's document: the port's element, when it
// was opened, is closed before the status, then the footer as asked.
void close_port_report(int status, const char* text, bool opened, int footer) {
  const zvcli::XmlEmitters& x = zvcli::xml_emitters();
  if (opened) x.hba_header_footer(nullptr, 0, 1);
  x.status_message(status, text, 0, 0, 0);
  if (footer != 0) x.main_footer();
}

}  // namespace

namespace zvmonitor {

// Statuses 0 to 2 come from compare(), 3 to 6 from refusal(), and 8 marks a board without a
// sensor.
const char* temperature_status_text(int status) {
  switch (status) {
    case 0:
      return "Good";
    case 1:
      return "Error (Below Min Threshold Value)";
    case 2:
      return "Error (Exceeded Max Threshold Value)";
    case 3:
      return "Error (Fw mailbox unsupported)";
    case 4:
      return "Error (Fw mailbox failed)";
    case 5:
      return "Error (Buffer too small)";
    case 6:
      return "Error (Unable to read temperature)";
    case kStatusNoSensor:
      return "N/A";
    default:
      return "Error (Unknown)";
  }
}

}  // namespace zvmonitor

extern "C" {

// All five options are accepted here, the two alarms too, whereas the statistics check knows only
// the first three.
int ValidateGetTemperatureParamName(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < 5; ++i)
    if (striscmp(kNames[i].name, name) == 0 || striscmp(kNames[i].alias, name) == 0) return i;
  return -1;
}

int ValidateGetTemperatureParamValue(int index, std::uint32_t value, char* message) {
  struct Range {
    std::uint32_t low, high;
    const char* text;
  };
  // Both ends of a range are allowed. The log file row spans every 32-bit value, so it can never
  // be refused and needs no text.
  static constexpr Range kRanges[5] = {
      {0, 256, "Auto Poll value must be 0-256 (0=Auto)!"},
      {5, 300, "Polling Rate must be in the range 5-300 (Seconds)!"},
      {0, 0xFFFFFFFFu, nullptr},
      {0, 5, "Minimum Threshold must be in the range 0-5!"},
      {1, 100, "Maximum Threshold must be in the range 1-100!"},
  };
  if (index < 0 || index > 4) return 602;
  const Range& r = kRanges[index];
  if (value >= r.low && value <= r.high) return 0;
  // No length is passed, so the caller's buffer must have room for the longest of these texts.
  if (message != nullptr && r.text != nullptr) std::strcpy(message, r.text);
  return 602;
}

void PrintUserDataForThermalTempSettings(void) {
  tcfxPrint("---------------------------------------");
  tcfxPrint("Monitoring Settings");
  tcfxPrint("---------------------------------------");
  char line[400];
  for (const UserStatParamEntry& row : UserHBAStatTable) {
    // The precisions keep the line within its buffer: 19, 2 and 319 characters plus 5 of
    // punctuation make 345 of 400.
    std::snprintf(line, sizeof line, "%.19s (%.2s): %.319s", row.name, row.alias, row.value);
    tcfxPrint(line);
  }
}

// Fills the caller's entry and returns the same pointer; with no device the entry comes back
// unchanged. A refused reading sets the status and code but no temperature, and the status above 2
// makes the printed row show "N/A".
ThermalTempEntry* GetAdapterOnChipThermalTemperature(SDMDevice* device, ThermalTempEntry* entry) {
  if (entry == nullptr) return nullptr;
  if (device == nullptr) return entry;
  if (monitor_reads(device)) {
    const std::int16_t low = alarm(3), high = alarm(4);
    std::memcpy(entry->WWPN, device->DevicePortProperty.WWN, sizeof entry->WWPN);
    BOARD_TEMP temp;
    const SDMGT_STATUS rc = read_board(device, temp);
    if (rc == 0) {
      entry->Status = compare(temp.IntTemp, low, high);
      entry->IntTemp = static_cast<std::int16_t>(temp.IntTemp);
      entry->FracTemp = static_cast<std::int16_t>(temp.FracTemp);
      entry->ResultCode = 0;
    } else {
      refusal(rc, entry->Status, entry->ResultCode);
    }
    // The shared result follows the latest attempted reading; a port without a sensor leaves it as
    // it was.
    g_HBAStatisticsResult = entry->ResultCode;
  } else {
    entry->Status = kStatusNoSensor;
    entry->ResultCode = kNoSensor;
  }
  // The time is taken after the reading, so it marks when the answer was there and not when it was
  // asked for.
  zvmonitor::time_text(now(), entry->TimeStamp, sizeof entry->TimeStamp);
  return entry;
}

void PrintAdapterOnChipThermalTemperatureHeader(std::FILE* file) {
  // A log gets just the comma-separated line; the banner with the keyboard help is for the screen.
  if (file != nullptr) {
    std::fputs("Time, HBA_Serial_Number, Temperature(C), Status\n", file);
    return;
  }
  static constexpr const char* kLines[] = {
      kDashes41,
      "HBA Board Thermal Temperature",
      "\n",
      kDashes41,
      "General keyboard shortcuts:\n      <Enter>    - Cancel the current task",
      "\n",
      kDashes41,
      "Time        HBA Model Serial Number Temp(C) Threshold(C) Status",
      "\n",
      "----------- --------- ------------- ------- ------------ -------------------",
      "\n",
  };
  for (const char* line : kLines) put(nullptr, line);
  // The banner does not end in a flush of its own, and without this it could stay buffered while
  // the first sample is taken.
  std::fflush(stdout);
}

void PrintAdapterOnChipThermalTemperature(SDMDevice* device, ThermalTempEntry* entry) {
  if (device == nullptr || entry == nullptr) return;
  char row[160];
  char degrees[16];
  temperature_text(entry->Status, entry->IntTemp, degrees, sizeof degrees);
  std::snprintf(row, sizeof row, "%s %3d %15s %36s\n", entry->TimeStamp, static_cast<int>(device->DeviceNumber),
                degrees, zvmonitor::temperature_status_text(entry->Status));
  tcfxDiagnosticsPrint(row);
}

// The column line is written on every call, so each sample in the log is a pair of lines; a null
// entry leaves the column line alone.
void SaveAdapterOnChipThermalTemperatureToFile(ThermalTempEntry* entry, std::FILE* file) {
  std::FILE* out = file != nullptr ? file : stdout;
  std::fputs("WWPN,Temperature,Time\n", out);
  if (entry == nullptr) return;
  const std::uint8_t* w = entry->WWPN;
  std::fprintf(out, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X,%d.%d,%s\n", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
               w[7], static_cast<int>(entry->IntTemp), static_cast<int>(entry->FracTemp), entry->TimeStamp);
}

void FreeHBABoardTempList(void) {
  if (gHBAOnChipThermalTemperature == nullptr) return;
  CoreFree(gHBAOnChipThermalTemperature);
  // The pointer is cleared so that a second call does nothing and the next run allocates a fresh
  // entry.
  gHBAOnChipThermalTemperature = nullptr;
}

// Runs the samples of one port on the calling thread. The result is 8 without a port, 1 when the
// log could not be opened, 115 without memory, 4 when the log lost rows, or the code of a refused
// reading when the samples failed.
int StartQueryAdapterOnChipThermalTemperature(SDMDevice* device) {
  int result = 0;
  zvmonitor::RunLog runLog;
  if (device == nullptr) {
    zvmonitor::report_missing_port(bAllInformation == 0, bAllInformation == 0);
    result = 8;
  } else {
    const std::uint64_t start = zv::monotonic_ms();
    if (bXmlOutPut != 0) {
      if (bAllInformation == 0) zvcli::xml_emitters().main_header();
      zvcli::xml_emitters().hba_header_footer(device, bAllInformation == 0, 0);
    }
    const int abortKey = GetAsciiAbortConfigKey(nullptr);
    // A log that cannot be opened does not stop the run: the samples still go to the screen or
    // XML, and 1 is returned unless a later failure replaces it.
    if (!runLog.open(UserHBAStatTable[2].value)) result = 1;
    std::FILE* log = runLog.file;
    PrintHBAHeader(device);
    PrintAdapterOnChipThermalTemperatureHeader(log);
    if (gHBAOnChipThermalTemperature == nullptr)
      gHBAOnChipThermalTemperature = static_cast<ThermalTempEntry*>(CoreZMalloc(sizeof(ThermalTempEntry)));
    if (gHBAOnChipThermalTemperature == nullptr) {
      TCLILogMessage(3, "StartQueryAdapterOnChipThermalTemperature: Unable to allocate memory for return result!");
      runLog.close();
      return 115;
    }
    // GetStatisticsUserConfig copies the whole value field, so this needs the field's 320 bytes
    // even though only the number is used.
    char value[320];
    zvmonitor::Loop loop;
    loop.count = zvmonitor::samples_setting(GetStatisticsUserConfig("AP", value));
    loop.rate = zvmonitor::rate_setting(GetStatisticsUserConfig("SR", value));
    loop.abort_key = abortKey;
    loop.stop = &g_bStopGetStat;
    loop.log = log;
    int failed = 0, code = 0;
    // The function captures locals by reference, which holds because run_samples is called before
    // this block ends. The failures are counted, and code keeps the last one.
    loop.sample = [&](int) {
      ThermalTempEntry* entry = GetAdapterOnChipThermalTemperature(device, gHBAOnChipThermalTemperature);
      // A board without a sensor shows N/A; a refused reading failed.
      if (entry != nullptr && entry->ResultCode != 0 && entry->ResultCode != kNoSensor) {
        ++failed;
        code = entry->ResultCode;
      }
      if (log != nullptr) SaveAdapterOnChipThermalTemperatureToFile(entry, log);
      if (bXmlOutPut != 0)
        XML_EmitHBAThermalTempInfo(device, entry, 0, 0);
      else
        PrintAdapterOnChipThermalTemperature(device, entry);
    };
    // The same cut as in run_samples, so that the last sample is recognised: with 300 left as it
    // is, sample 256 would not equal the count and the run would wait after its end.
    const int count = loop.count > 256 ? 256 : loop.count;
    // A counted run does not wait after its first or last sample. With 10 samples and a rate of
    // 20, it waits after samples 2 to 9, about 160 seconds if no key is pressed.
    loop.waits_after = [count](int n) { return count == 0 || (n != 1 && n != count); };
    const int taken = zvmonitor::run_samples(loop);
    char model[sizeof device->DeviceNodeProperty.Model + 1] = {};
    std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
    char message[160];
    std::snprintf(message, sizeof message, "Unable to read the temperature of HBA instance %d (%s)!",
                  static_cast<int>(device->DeviceNumber), model);
    const bool unread = zvmonitor::every_sample_failed(taken, failed, message);
    // An earlier log failure keeps its result; otherwise the code of the last refused sample
    // becomes the run's.
    if (unread && result == 0) result = code;
    zvmonitor::finish_document(result != 0, unread ? message : nullptr);
    TCLILogMessage(100, "StartQueryAdapterOnChipThermalTemperature: Finished %d iterations in %.0f second(s)...", taken,
                   static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  }
  tcfxPrint("\n");
  // Lost log rows outrank the earlier results, so a 601 becomes 4 here.
  if (!runLog.close()) result = 4;
  zvdiag::restore_line_mode();
  // Cleared last, so an abort of this run does not end the next one at its start.
  g_bStopGetStat = 0;
  FreeHBABoardTempList();
  return result;
}

// Builds one list for one sample; the caller owns it and releases it with
// FreeBoardTemperatureList. The first node is allocated before the ports are walked, so null means
// no memory, and an empty port list still yields one row.
BoardTempNode* ReadTemperatureAllAdapters(void) {
  const std::int16_t low = alarm(3), high = alarm(4);
  auto* first = static_cast<BoardTempNode*>(CoreZMalloc(sizeof(BoardTempNode)));
  if (first == nullptr) return nullptr;
  // These values remain only when there is no port; the first port overwrites them.
  first->Status = 6;
  first->ResultCode = 605;
  first->LowAlarm = low;
  first->HiAlarm = high;
  BoardTempNode* last = first;
  char previous[64] = {};
  bool any = false;
  const SDMDeviceList* ports = GetMyDeviceList();
  for (SDMDevice* d = ports != nullptr ? ports->firstDevice : nullptr; d != nullptr; d = d->next) {
    char serial[64] = {};
    GetAdapterSerialNo(d, serial);
    // The port that comes first stands for its adapter, and the following ports with its serial
    // number are not read.
    if (any && same_adapter(serial, previous)) continue;
    BoardTempNode* node = any ? static_cast<BoardTempNode*>(CoreZMalloc(sizeof(BoardTempNode))) : first;
    // The port is skipped without updating the previous serial number, so the next port of the
    // same adapter can still supply the row.
    if (node == nullptr) continue;
    char model[64];
    zvmonitor::model_text(d, model, sizeof model);
    copy_text(node->Model, model);
    copy_text(node->SerialNo, serial);
    std::memcpy(node->WWPN, d->DevicePortProperty.WWN, sizeof node->WWPN);
    // Every row starts as a board without a sensor, and only an attempted reading replaces that.
    node->ResultCode = kNoSensor;
    node->Status = kStatusNoSensor;
    node->LowAlarm = low;
    node->HiAlarm = high;
    node->next = nullptr;
    node->IntTemp = node->FracTemp = 0;
    if (monitor_reads(d)) {
      BOARD_TEMP temp;
      const SDMGT_STATUS rc = read_board(d, temp);
      if (rc == 0) {
        node->Status = compare(temp.IntTemp, low, high);
        node->IntTemp = static_cast<std::int16_t>(temp.IntTemp);
        node->FracTemp = static_cast<std::int16_t>(temp.FracTemp);
        node->ResultCode = 0;
      } else {
        refusal(rc, node->Status, node->ResultCode);
      }
    }
    const std::int64_t t = now();
    d->LastPollTime = static_cast<std::uint32_t>(t);
    zvmonitor::time_text(t, node->TimeStamp, sizeof node->TimeStamp);
    if (node != first) {
      // Once the stop flag is raised, further rows are freed instead of linked. The first row is
      // kept in either case, so the list returned is never cut to nothing.
      if (g_bStopGetStat != 0) {
        CoreFree(node);
      } else {
        last->next = node;
        last = node;
      }
    }
    any = true;
    copy_text(previous, serial);
  }
  // This says only that the pass was completed; failed readings are found in the result codes of
  // the rows.
  g_GetTemperatureResult = 0;
  return first;
}

// The table goes either to the log or to the screen, not to both, and each call repeats the
// header, so every sample is a table of its own.
void PrintAllAdaptersBoardTemperature(std::FILE* file, BoardTempNode* list) {
  if (list == nullptr) return;
  PrintAdapterOnChipThermalTemperatureHeader(file);
  std::FILE* out = file != nullptr ? file : stdout;
  for (const BoardTempNode* n = list; n != nullptr; n = n->next) {
    char degrees[16];
    temperature_text(n->Status, n->IntTemp, degrees, sizeof degrees);
    std::fprintf(out, "%s %9s %13s %7s %12d %s\n", n->TimeStamp, n->Model, n->SerialNo, degrees,
                 static_cast<int>(n->HiAlarm), zvmonitor::temperature_status_text(n->Status));
  }
  std::fflush(out);
}

}  // extern "C"

namespace {

// The table of one sample in XML: what the text table shows, one element an
// adapter.
void board_temperatures_xml(const BoardTempNode* list) {
  zvxml::line("\t<BoardTemperature>");
  for (const BoardTempNode* n = list; n != nullptr; n = n->next) {
    const std::uint8_t* w = n->WWPN;
    char degrees[16];
    temperature_text(n->Status, n->IntTemp, degrees, sizeof degrees);
    // The temperature is written as text because it may be "N/A". As in the text table, the
    // threshold is the high limit alone.
    zvxml::Line()
        .markup("\t\t<Adapter Time=\"")
        .value(n->TimeStamp, sizeof n->TimeStamp)
        .markup("\" Model=\"")
        .value(n->Model, sizeof n->Model)
        .markup("\" SerialNumber=\"")
        .value(n->SerialNo, sizeof n->SerialNo)
        .markupf("\" WWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\" Temperature=\"%s\" Threshold=\"%d\" Status=\"", w[0],
                 w[1], w[2], w[3], w[4], w[5], w[6], w[7], degrees, static_cast<int>(n->HiAlarm))
        .value(zvmonitor::temperature_status_text(n->Status))
        .markup("\" />")
        .emit();
  }
  zvxml::line("\t</BoardTemperature>");
}

}  // namespace

extern "C" {

void FreeBoardTemperatureList(BoardTempNode* list) {
  while (list != nullptr) {
    // The link must be read before the node is freed, as it lies inside the node.
    BoardTempNode* next = list->next;
    CoreFree(list);
    list = next;
  }
}

// The result is 8 without an adapter, 1 when the log could not be opened, 4 when it lost rows, and
// 601 when a reading failed.
int StartMonitoringTemperatureForAllHBAs(void) {
  // Without an adapter there is no row to show: the run is refused before
  // a table of one empty row.
  if (const SDMDeviceList* ports = GetMyDeviceList(); ports == nullptr || ports->firstDevice == nullptr) {
    constexpr const char* kNoHba = "No compatible HBA(s) found in current system !";
    if (bXmlOutPut != 0)
      zvcli::xml_emitters().status_message(1, kNoHba, 0, 1, 1);
    else
      tcfxPrint(kNoHba);
    g_bStopGetStat = 0;
    return 8;
  }
  int result = 0;
  const int abortKey = GetAsciiAbortConfigKey(nullptr);
  zvmonitor::RunLog runLog;
  // With no log the file stays null, and the printed tables then go to the screen.
  if (!runLog.open(UserHBAStatTable[2].value)) result = 1;
  std::FILE* log = runLog.file;
  char value[320];
  zvmonitor::Loop loop;
  loop.count = zvmonitor::samples_setting(GetStatisticsUserConfig("AP", value));
  loop.rate = zvmonitor::rate_setting(GetStatisticsUserConfig("SR", value));
  loop.abort_key = abortKey;
  loop.stop = &g_bStopGetStat;
  loop.log = log;
  // An adapter whose temperature could not be read fails the run, as its
  // row says, in text and in XML alike; a board without a sensor (605) has
  // nothing to read, as its general information says (N/A).
  bool unread = false;
  // The document is opened once, before the samples, so each sample adds one element to it and the
  // status at the end closes it.
  if (bXmlOutPut != 0) zvcli::xml_emitters().main_header();
  loop.sample = [&](int) {
    // The list lives for one sample only. The unread flag outlives it, so one failed reading marks
    // the whole run, even if later samples succeed.
    BoardTempNode* list = ReadTemperatureAllAdapters();
    for (const BoardTempNode* n = list; n != nullptr; n = n->next)
      unread = unread || (n->ResultCode != 0 && n->ResultCode != kNoSensor);
    if (bXmlOutPut != 0)
      board_temperatures_xml(list);
    else
      PrintAllAdaptersBoardTemperature(log, list);
    FreeBoardTemperatureList(list);
  };
  const int count = loop.count > 256 ? 256 : loop.count;
  // Every iteration but the last waits the rate: no reading waits inside.
  loop.waits_after = [count](int n) { return count == 0 || n != count; };
  zvmonitor::run_samples(loop);
  tcfxPrint("\n");
  // The log is closed before the status is written, so that lost rows still show in the XML
  // status. A log failure also keeps its code over the unread adapter below.
  if (!runLog.close()) result = 4;
  if (result == 0 && unread) result = kTemperatureUnreadable;
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(
        result != 0 ? 1 : 0, result == kTemperatureUnreadable ? "Unable to read the temperature of every adapter!" : nullptr,
        0, 0, 1);
  zvdiag::restore_line_mode();
  g_bStopGetStat = 0;
  return result;
}

int CreateThreadForHBAGetBoardTemp(void) {
  // The run's own result: every reading sets the global to 0, which would
  // hide an unread adapter or a log file that failed.
  int result = 115;
  // The worker delivers the run's result through the pointer. If it reports failure, both the
  // result and the global become 115.
  if (zvdiag::run_on_worker("CreateThreadForHBAGetBoardTemp", run_all_adapters, nullptr, false, &result) != 0)
    result = g_GetTemperatureResult = 115;
  return result;
}

// Takes one reading and returns its code: 8 for no device or a chip up to 11, 121 for an
// unsupported board, 0 for success, otherwise 600 to 604. The record may be null when only the
// code is wanted.
int GetAdapterAsicBoardTemperature(SDMDevice* device, BoardThermalTemp* record) {
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  if (chip <= 11) return 8;
  // Chips 21, 24 and 25 pass by number and the others need isKestineHBA, so a chip 22 that fails
  // that test returns 121.
  if (isKestineHBA(device) == 0 && chip != 21 && chip != 24 && chip != 25) {
    if (record != nullptr) {
      record->ResultCode = 601;
      record->Status = 7;
    }
    return 121;
  }
  char raw[sizeof device->DeviceNodeProperty.FirmwareVersion + 1] = {};
  std::memcpy(raw, device->DeviceNodeProperty.FirmwareVersion, sizeof device->DeviceNodeProperty.FirmwareVersion);
  char firmware[sizeof raw] = {};
  CleanStr(raw, firmware);
  BOARD_TEMP temp{};
  // Firmware without temperature support is never asked: this start value stays and the result is
  // 603, as for a failed mailbox.
  SDMGT_STATUS rc = SDMGT_FW_MAILBOX;
  if (isFirmwareWithTemperatureReadSupport(firmware) != 0)
    rc = SDGetBoardTemp(static_cast<std::int32_t>(device->DeviceHandle), 0, &temp, sizeof temp);
  TCLILogMessage(2, "GetAdapterAsicBoardTemperature: status 0x%x (%s)", static_cast<unsigned>(rc),
                 SDGetErrorString(rc));
  int code = 601;
  switch (rc) {
    case SDMGT_NONE:
      code = 0;
      break;
    case SDMGT_BUFFER_TOO_SMALL:
      code = 600;
      break;
    case SDMGT_FW_MAILBOX:
      code = 603;
      break;
    case SDMGT_COMMAND_NOT_SUPPORTED:
      code = 604;
      break;
    default:
      break;
  }
  if (record != nullptr) {
    // The temperature fields are written only on success, so on failure they keep what the caller
    // put there.
    if (code == 0) {
      record->IntTemp = static_cast<std::int16_t>(temp.IntTemp);
      record->FracTemp = temp.FracTemp;
    }
    record->ResultCode = static_cast<std::int16_t>(code);
  }
  return code;
}

// Tells one reading as a sentence on the terminal, or as a status in XML, and returns the code.
// The header and footer arguments say which ends of the XML document this call writes itself.
int DisplayAdapterBoardTemperatureInfo(SDMDevice* device, int header, int footer) {
  char text[320];
  int code = 0;
  if (device == nullptr) {
    copy_text(text, "No compatible HBA(s) found in current system !");
    code = 8;
  } else {
    char model[64];
    display_model(device, model, sizeof model);
    const int instance = static_cast<int>(device->DeviceNumber);
    if (bXmlOutPut != 0 && header != 0) {
      zvcli::xml_emitters().main_header();
      zvcli::xml_emitters().hba_header_footer(device, 1, 0);
    }
    const int chip = CoreGetKXCType(device);
    // The text is prepared before the checks because several paths end in 121; a reading that
    // returns another code overwrites it.
    std::snprintf(text, sizeof text, "Option is unsupported with selected HBA (Instance %d - %s)!", instance, model);
    if (chip < 12) {
      code = 121;
    } else if (chip == 12 && isKestineHBA(device) == 0) {
      if (bXmlOutPut != 0)
        close_port_report(1, text, header != 0, footer);
      else
        tcfxPrint(text);
      return 121;
    } else {
      BoardThermalTemp record{};
      code = GetAdapterAsicBoardTemperature(device, &record);
      switch (code) {
        case 0:
          std::snprintf(text, sizeof text, "Current temperature of HBA instance %d (%s) is %d C", instance, model,
                        static_cast<int>(record.IntTemp));
          break;
        case 121:
          break;
        case 603:
          std::snprintf(text, sizeof text,
                        "Unable to read current temperature (Fw mailbox failed) of HBA instance %d (%s)!", instance,
                        model);
          break;
        case 604:
          std::snprintf(text, sizeof text,
                        "Unable to read current temperature (Fw mailbox unsupported) of HBA instance %d (%s)!",
                        instance, model);
          break;
        default:
          std::snprintf(text, sizeof text, "Unable to read current temperature of HBA instance %d (%s)!", instance,
                        model);
          break;
      }
    }
  }
  // In XML a success carries no text, and with header 0 nothing is written here, so the caller has
  // only the returned code.
  if (bXmlOutPut == 0)
    tcfxPrint(text);
  else if (header != 0 && device == nullptr)
    zvcli::xml_emitters().status_message(1, text, 0, 1, footer);  // nothing opened: a document of its own
  else if (header != 0)
    close_port_report(code != 0 ? 1 : 0, code != 0 ? text : nullptr, true, footer);
  return code;
}

}  // extern "C"
