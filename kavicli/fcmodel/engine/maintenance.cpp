/*
 * Runs small maintenance commands on one adapter or on the device list, and turns each outcome
 * into console text or an XML status message plus an exit code. The extern "C" functions check
 * their arguments, choose the devices and pass them to helpers in the unnamed namespace, which do
 * the reading and reporting. Errors mostly go through print_error, which picks the output form
 * from bXmlOutPut at the moment of the call. The XML calls held in g_xml can be exchanged at run
 * time, and that table is state shared by all callers. The walks over several ports go on after a
 * failure and report it at the end.
 */
#include "fcmodel/engine/maintenance.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/coreutil.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"

namespace zvengine {
namespace {

constexpr MaintenanceXmlCalls kBuiltIn = {
    .status_message = XML_EmitStatusMessage,
    .serdes_params = XML_EmitReadAdaptersSerdesParams,
};
// Status messages and the single-adapter serdes form are called through this table and not
// directly, so that a replacement sees them. It is plain shared data without a lock.
MaintenanceXmlCalls g_xml = kBuiltIn;

constexpr std::uint32_t kTraceSize = 0x40000;
constexpr std::uint32_t kSerdesSize = 256;
// The engine's device-management layer has no SmartSAN query: this status
// is what every query ends in.
constexpr SDMGT_STATUS kSmartSanUnqueried = static_cast<SDMGT_STATUS>(0x2000006D);
constexpr int kSmartSanFailed = 920;
constexpr int kSmartSanUnsupported = 923;
constexpr int kRebootRequired = 3010;

constexpr char kNoHba[] = "Unable to locate the specified HBA!";
constexpr char kNoCompatibleHba[] = "No compatible HBA(s) found in current system !";
constexpr char kNoCompatibleFc[] = "No compatible FC HBA(s) found in current system !";
constexpr char kSmartSanQueryFailed[] = "Failed to query SmartSAN driver parameter setting!";

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf. Output longer than the buffer is cut and still terminated.
void format(char* out, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void format(char* out, std::size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(out, size, fmt, ap);
  va_end(ap);
}

// In XML form the text goes out as a status 1 message with both header and footer requested, so it
// should not be used in the middle of a document that is already open.
void print_error(const char* text) {
  if (bXmlOutPut)
    g_xml.status_message(1, text, 0, 1, 1);
  else
    TcliPrint(3, "%s\n", text);
}

// The model as the reports show it: no trailing blanks, "-S" on Sun boards.
void shown_model(const SDMDevice* device, char* out) {
  // One byte larger than the field and zeroed, so the copy is a valid string even when the model
  // fills its field completely.
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  StripEndWhiteSpace(raw, out);
  // The search keeps the suffix from being added twice. The caller's buffer needs room for the
  // whole model, two more characters and the terminator; the callers here pass 64 bytes.
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

// One more byte than the driver may fill, so the text always ends.
SDMGT_STATUS read_serdes(SDMDevice* device, char (&text)[kSerdesSize + 1]) {
  std::memset(text, 0, sizeof text);
  return SDReadSerdesParams(device->DeviceHandle, reinterpret_cast<std::uint8_t*>(text), kSerdesSize);
}

// The text read, or the port's failure: 0 or 700.
int show_serdes(SDMDevice* device, SDMGT_STATUS status, const char* text) {
  // The status is judged here and not in read_serdes, so that the walk over all ports can first
  // drop the ones that do not support the command.
  if (status == SDMGT_NONE) {
    tcfxPrint(text);
    return 0;
  }
  TCLILogMessage(100, "DisplayAdapterSerdesParams: SDReadSerdesParams return 0x%x (%s)", static_cast<unsigned>(status),
                 SDGetErrorString(status));
  char model[64] = "";
  shown_model(device, model);
  char line[160];
  format(line, sizeof line, "Unable to read serdes parameter of adapter instance %d (%s)",
         static_cast<int>(device->DeviceNumber), model);
  print_error(line);
  return 700;
}

// Chip types 13 to 23 are ruled out, both ends included: 12 and 24 pass, 13 and 23 do not.
bool smartsan_capable(const SDMDevice* device) {
  const int chip = CoreGetKXCType(device);
  return chip < 13 || chip > 23;
}

// Takes the first match in list order, or null when the list is empty or holds no capable port.
// Both all-adapter SmartSAN commands rest on this choice.
SDMDevice* first_smartsan_port() {
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (smartsan_capable(d)) return d;
  return nullptr;
}

void report_unsupported(const SDMDevice* device) {
  char model[64] = "";
  shown_model(device, model);
  char text[160];
  format(text, sizeof text, "Smartsan is not supported with HBA %d (%s)!", static_cast<int>(device->DeviceNumber),
         model);
  print_error(text);
}

void log_query_failure(const SDMDevice* device, SDMGT_STATUS status) {
  TCLILogMessage(100, "SDGetSmartSANStatusFC on HBA %d failed (%x - %s)", static_cast<int>(device->DeviceNumber),
                 static_cast<unsigned>(status), SDGetErrorString(status));
}

// A query that failed has no state to show: the XML form says the failure,
// as the text does, and never a setting nobody read.
int smartsan_status(SDMDevice* device, int header, int footer) {
  // Without a device there is no model or instance to name, so the message carries no text, but
  // the exit code is the same 920 as for a failed query.
  if (device == nullptr) {
    if (bXmlOutPut)
      g_xml.status_message(1, nullptr, 0, header, footer);
    else
      tcfxPrint("");
    return kSmartSanFailed;
  }
  if (!smartsan_capable(device)) {
    report_unsupported(device);
    return kSmartSanUnsupported;
  }
  const SDMGT_STATUS status = kSmartSanUnqueried;
  if (bXmlOutPut)
    g_xml.status_message(1, kSmartSanQueryFailed, 0, header, footer);
  else
    tcfxPrint(kSmartSanQueryFailed);
  log_query_failure(device, status);
  return kSmartSanFailed;
}

// Settles the exit code and the text first and reports them once at the end, so that the console
// and XML forms agree on the outcome.
int configure_smartsan(SDMDevice* device, int value) {
  TCLILogMessage(100, "ConfigureSmartSANFC: Enter...");
  if (device == nullptr) {
    print_error(kNoHba);
    return kSmartSanFailed;
  }
  char model[64] = "";
  shown_model(device, model);
  TCLILogMessage(100, "ConfigureSmartSANFC: HBA instance = %d (%s), SmartSAN Val=%d",
                 static_cast<int>(device->DeviceNumber), model, value);
  int rc;
  const char* text = kSmartSanQueryFailed;
  // Declared outside the branch because text may point into it until the report below has been
  // made.
  char unsupported[160] = "";
  if (!smartsan_capable(device)) {
    format(unsupported, sizeof unsupported, "Smartsan is not supported with HBA %d (%s)!",
           static_cast<int>(device->DeviceNumber), model);
    text = unsupported;
    rc = kSmartSanUnsupported;
  } else {
    log_query_failure(device, kSmartSanUnqueried);
    rc = kSmartSanFailed;
  }
  if (bXmlOutPut) {
    if (rc != 0 && rc != kRebootRequired)
      g_xml.status_message(1, text, 0, 1, 1);
    else
      g_xml.status_message(0, nullptr, 0, 1, 1);
  } else if (rc == kSmartSanUnsupported) {
    // An unsupported adapter is reported on the same print level that print_error uses; a failed
    // query goes out through tcfxPrint.
    TcliPrint(3, "%s\n", text);
  } else {
    tcfxPrint(text);
  }
  TCLILogMessage(100, "ConfigureSmartSANFC: return %d", rc);
  return rc;
}

// The shared body of the single and the all-adapter command. The header is printed before the
// read, so a port that fails still shows up by its header, and the read's own code is handed back
// unchanged.
int pci_function(SDMDevice* device) {
  if (device == nullptr) {
    print_error(kNoCompatibleHba);
    return 8;
  }
  PrintHBAHeader(device);
  AdapterPCIProperty property{};
  const int rc = CoreGetAdapterPCIProperty(device, &property);
  if (rc == 0) {
    TcliPrint(0, "Device ID                      : 0x%04x\n", property.DeviceID);
    TcliPrint(0, "Chip Type                      : 0x%04x\n", property.ChipType);
    TcliPrint(0, "PCI Bus Number                 : %d\n", property.PCIBus);
    TcliPrint(0, "PCI Device Number              : %d\n", property.PCIDevice);
    TcliPrint(0, "PCI Function Number            : %d\n", property.PCIFunction);
  }
  return rc;
}

}  // namespace

const MaintenanceXmlCalls& maintenance_xml_calls() { return g_xml; }

// Returns the old table by value, so the caller can keep it and pass its address back later to
// restore it. The new table is copied as well, and the caller's need not outlive the call.
MaintenanceXmlCalls set_maintenance_xml_calls(const MaintenanceXmlCalls* calls) {
  const MaintenanceXmlCalls previous = g_xml;
  g_xml = calls != nullptr ? *calls : kBuiltIn;
  return previous;
}

}  // namespace zvengine

extern "C" {

// Reads the trace into a temporary buffer, then writes it to the file. The path is looked at only
// after the read, so a failed read answers 202 even when the path is missing too.
int GetAdapterFCTrace(SDMDevice* device, const char* path) {
  using namespace zvengine;
  if (device == nullptr) {
    print_error(kNoHba);
    return 8;
  }
  // Zeroed memory of 0x40000 bytes, which is 262144, taken from the heap because it is large for a
  // stack. From here on every path must reach the free at the end.
  auto* buffer = static_cast<std::uint8_t*>(std::calloc(kTraceSize, 1));
  if (buffer == nullptr) return 8;
  // Goes in as the room available and comes back as the length the driver reports.
  std::uint32_t length = kTraceSize;
  const SDMGT_STATUS status = SDGetTraceBuffer(device->DeviceHandle, buffer, &length);
  TCLILogMessage(100, "GetAdapterFCTrace: SDGetTraceBuffer return 0x%x (%s)", static_cast<unsigned>(status),
                 SDGetErrorString(status));
  char model[64] = "";
  shown_model(device, model);
  const int instance = static_cast<int>(device->DeviceNumber);
  char text[512];
  int rc;
  if (status != SDMGT_NONE) {
    format(text, sizeof text, "Unable to get FCE trace of HBA instance %d (%s) ", instance, model);
    print_error(text);
    rc = 202;
  } else if (path == nullptr || path[0] == '\0') {
    rc = 8;
  } else {
    // The driver's length is not trusted beyond the buffer it was given.
    length = std::min(length, kTraceSize);
    // If the driver reported 0x50000 bytes, the limit above leaves 0x40000 to write. The result
    // decides between the messages below: 1 means the file did not open, any other nonzero value a
    // failed write.
    rc = WriteBufferToFile(path, "w", buffer, static_cast<int>(length));
    if (rc == 1) {
      format(text, sizeof text, "Unable to open file '%s' for writing!", path);
      print_error(text);
    } else if (rc != 0) {
      // Nothing (or not all) reached the file: no success to report.
      format(text, sizeof text, "Unable to write FCE trace of HBA instance %d (%s) to file '%s'!", instance, model,
             path);
      print_error(text);
    } else if (bXmlOutPut) {
      g_xml.status_message(0, nullptr, 0, 1, 1);
    } else {
      format(text, sizeof text, "FCE trace of HBA instance %d (%s) has been saved successfully as %s", instance,
             model, path);
      tcfxPrint(text);
    }
  }
  // The failed read, the missing path and all write results meet here, so the buffer is released
  // once for each of them.
  std::free(buffer);
  TCLILogMessage(100, "GetAdapterFCTrace: return %d", rc);
  return rc;
}

int GetSmartSANStatusFC(SDMDevice* device, int header, int footer) {
  return zvengine::smartsan_status(device, header, footer);
}

int GetSmartSANStatusFCAllAdapters(void) {
  using namespace zvengine;
  // One capable port answers for the whole system; the ports after it are not asked.
  SDMDevice* port = first_smartsan_port();
  int rc;
  if (port == nullptr) {
    print_error(kNoCompatibleFc);
    rc = kSmartSanUnsupported;
  } else {
    // Requests the XML header but not the footer.
    rc = smartsan_status(port, 1, 0);
  }
  TCLILogMessage(100, "GetSmartSANStatusFC: return %d", rc);
  return rc;
}

int ConfigureSmartSANFC(SDMDevice* device, int value) { return zvengine::configure_smartsan(device, value); }

int ConfigureSmartSANFCAllAdapters(int value) {
  using namespace zvengine;
  SDMDevice* port = first_smartsan_port();
  if (port == nullptr) {
    print_error(kNoCompatibleFc);
    return kSmartSanUnsupported;
  }
  // As with the status query, only the first capable port is handed on, and its exit code becomes
  // the command's.
  return configure_smartsan(port, value);
}

int DisplayAdapterSerdesParams(SDMDevice* device) {
  using namespace zvengine;
  if (bXmlOutPut) return g_xml.serdes_params(device);
  if (device == nullptr) {
    print_error(kNoCompatibleHba);
    return 8;
  }
  // Left uninitialised here because read_serdes clears all 257 bytes before the driver writes to
  // it.
  char text[kSerdesSize + 1];
  return show_serdes(device, read_serdes(device, text), text);
}

int DisplayAllAdaptersSerdesParams(void) {
  using namespace zvengine;
  if (bXmlOutPut) return XML_EmitReadAllAdaptersSerdesParams();
  // Each port under its header; a card without serdes parameters is passed
  // over, and a port that cannot be read neither hides the others nor is
  // hidden by them.
  int shown = 0;
  int failed = 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    // Virtual ports are left out before the read, so they count neither as shown nor as failed.
    if (isVirtualPortHBA(d) > 0) continue;
    char text[kSerdesSize + 1];
    const SDMGT_STATUS status = read_serdes(d, text);
    // Skipped before the count goes up: if every port lacks the command, shown stays 0 and the
    // answer is 8, not success.
    if (status == SDMGT_COMMAND_NOT_SUPPORTED) continue;
    ++shown;
    PrintHBAHeader(d);
    // A later success does not clear the failure. Three ports that read, fail and read again give
    // 700, with the text of the first and third still printed.
    if (const int rc = show_serdes(d, status, text)) failed = rc;
  }
  if (shown == 0) {
    print_error(kNoCompatibleHba);
    return 8;
  }
  return failed;
}

int DisplayAdapterPCIFunctionNumber(SDMDevice* device) {
  if (device == nullptr) return -1;
  AdapterPCIProperty property{};
  const int function = CoreGetAdapterPCIProperty(device, &property) == 0 ? property.PCIFunction : 0;
  std::fprintf(stdout, "%d\n", function);
  return 0;
}

int DisplayAdapterPCIFunction(SDMDevice* device) { return zvengine::pci_function(device); }

int DisplayAllAdaptersPCIFunction(void) {
  SDMDevice* first = GetMyDeviceList()->firstDevice;
  if (first == nullptr) {
    zvengine::print_error(zvengine::kNoCompatibleHba);
    return 8;
  }
  int rc = 0;
  for (SDMDevice* d = first; d != nullptr; d = d->next) {
    // The FCoE engine's entry is a function of a port listed already.
    if (isFCOeHBA(d) > 0) continue;
    // A port that could not be read fails the walk, whatever the later ports answer.
    if (const int port = zvengine::pci_function(d); port != 0 && rc == 0) rc = port;
  }
  return rc;
}

int DisplayAdapterHostInfo(SDMDevice* device, std::FILE* out) {
  if (device == nullptr) return -1;
  if (out == nullptr) out = stdout;
  HostInformation* info = CreateNewHostInformation();
  if (info == nullptr) return -1;
  const int rc = GetHostInformation(info);
  // A failed host query drops only this line. The adapter lines below are still written, and the
  // failure is returned at the end.
  if (rc == 0) std::fprintf(out, "Host Name,%.*s\n", static_cast<int>(sizeof info->HostName), info->HostName);
  // The model is printed up to its field size, because it may fill the field without a terminator.
  std::fprintf(out, "Adapter Model,%.*s\n", static_cast<int>(sizeof device->DeviceNodeProperty.Model),
               device->DeviceNodeProperty.Model);
  char serial[64] = "";
  GetAdapterSerialNo(device, serial);
  // The second source is asked only when the first has left the text empty; if that gives nothing
  // either, the line ends after the comma.
  if (serial[0] == '\0') GetAdapterSerialNoFromAPIs(device, serial);
  std::fprintf(out, "Serial Number,%s\n", serial);
  std::fprintf(out, "Physical Port,%ld\n", static_cast<long>(GetPortIndex(device)));
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  std::fprintf(out, "WWPN,%02X-%02x-%02X-%02x-%02X-%02x-%02X-%02x\n", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  DeleteHostInformation(info);
  return rc;
}

}  // extern "C"
