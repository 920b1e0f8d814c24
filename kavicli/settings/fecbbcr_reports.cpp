// The FEC error counters and the BB-credit recovery reports and statistics.
#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/monitor/bbcredit.h"
#include "diag/monitor/linkstatus.h"
#include "fabric/capabilities.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "settings/fecbbcr.h"
#include "settings/portsettings_util.h"
#include "xml/xml.h"

namespace {

// Shows FEC error counters, BB-credit recovery settings and credit-loss statistics, and resets the
// FEC counters, writing console text or XML depending on bXmlOutPut. A function for one adapter
// checks firmware and chip, has a heap record filled, prints from it and frees it. The functions
// for all adapters open the XML document themselves, run the one-adapter function through
// each_served_port with header 0, then write the closing status. The header flag thus says who
// begins and ends the document, and wrapper says whether the adapter's own element is written. The
// shared g_lastFailure carries a reason from a failing port to that closing status, so the code
// relies on ports being handled one after another.
constexpr const char* kRule = "---------------------------";  // 27
constexpr const char* kNoHba = "No compatible HBA(s) found in current system !";

int chip(const SDMDevice* d) { return CoreGetKXCType(d); }
// Chips 24 and 25 both pass here, but fec_counts reads real counters only on 25. A port on chip 24
// is therefore accepted and reported with 0 and 0.
bool fec_chip(const SDMDevice* d) { return chip(d) == 24 || chip(d) == 25; }
bool bbcr_chip(const SDMDevice* d) { return chip(d) == 25; }

// The local buffer is one byte longer than the firmware field, so the text ends in a null even
// when the field is full. CleanStr gets no size, so the caller's buffer must be large enough; the
// callers here pass 64 bytes.
void firmware_of(const SDMDevice* d, char* clean) {
  char version[sizeof d->DeviceNodeProperty.FirmwareVersion + 1] = "";
  std::memcpy(version, d->DeviceNodeProperty.FirmwareVersion, sizeof d->DeviceNodeProperty.FirmwareVersion);
  CleanStr(version, clean);
}

// The last failure reported, for the status that ends a walk over ports.
char g_lastFailure[512] = "";

// A failure: the console, or a status with the caller's document flags.
void fail(int header, int footer, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Formats once into a local buffer, cut at 511 characters, and keeps a copy in g_lastFailure
// whichever output is used. In XML the status goes out at once, with header and footer deciding
// whether it also opens or closes the document, so a caller inside an open document must pass a
// header of 0.
void fail(int header, int footer, const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::snprintf(g_lastFailure, sizeof g_lastFailure, "%s", text);
  if (bXmlOutPut != 0)
    XML_EmitStatusMessage(1, text, 0, header, footer);
  else
    tcfxPrint(text);
}

// A failure of one port among several: the console, or kept for the
// document's closing status.
void fail_port(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Unlike fail, this writes nothing in XML mode. The text only waits in g_lastFailure, so the
// caller must end its document with a status that uses it, and a later failure replaces it.
void fail_port(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(g_lastFailure, sizeof g_lastFailure, format, ap);
  va_end(ap);
  if (bXmlOutPut == 0) tcfxPrint(g_lastFailure);
}

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats one console line and cuts it at 255 characters. It does not look at bXmlOutPut, so
// callers must already be on the console path.
void line(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  tcfxPrint(text);
}

// The buffer is emptied first, so a lookup that writes nothing yields an empty serial. No size is
// passed on, so the buffer must hold the longest serial (callers here use 64 bytes), and the
// returned view is valid only as long as that buffer.
std::string_view serial_of(SDMDevice* d, char* buffer) {
  buffer[0] = '\0';
  GetAdapterSerialNo(d, buffer);
  return buffer;
}

// The result of counters the driver would not give.
constexpr int kCountersUnreadable = 53;

// The two FEC counts of a port: 0 and 0 on a chip that keeps no private
// statistics; false when the chip keeps them and the driver refused them.
bool fec_counts(SDMDevice* d, FwPrivStatsRecord* stats, std::uint32_t& corrected, std::uint32_t& uncorrected) {
  // Both the record and the two counts are cleared before any return, so a caller never sees
  // leftovers from an earlier port, even when the result is false.
  std::memset(stats, 0, sizeof *stats);
  corrected = uncorrected = 0;
  if (!bbcr_chip(d)) return true;
  // The driver call signals success by returning the very record it was given; any other pointer
  // counts as a refusal.
  if (GetAdapterFwPrivateStatsData(d, stats) != stats) return false;
  corrected = stats->RcvdCorrectFECErrors;
  uncorrected = stats->RcvdUncorrectFECErrors;
  return true;
}

void print_fec_port(SDMDevice* d, const char* model, std::uint32_t corrected, std::uint32_t uncorrected) {
  char serial[64];
  serial_of(d, serial);
  tcfxPrint(kRule);
  line("%s (SN %s) ", model, serial);
  line("Port %d Instance %d", GetPortIndex(d), zvportset::instance_of(d));
  line("Link Speed: %s", zvportset::speed_text(d->DevicePortProperty.PortSpeed));
  tcfxPrint(kRule);
  line("Received Correctable FEC Errors  : %d", static_cast<int>(corrected));
  line("Received Uncorrectable FEC Errors: %d", static_cast<int>(uncorrected));
}

// Ports count from 1 and the array from 0, so port 1 is Port[0] and port 4 is Port[3]. Anything
// else, such as 0 or 5, gives null, which callers must check unless they have already limited the
// number.
const BBCRPortBlock* block_of(const AdapterBBCreditsInfo* r, int n) {
  return n >= 1 && n <= 4 ? &r->Port[n - 1] : nullptr;
}

// Prints from the general to the specific and stops early. A block that is not enabled gives one
// line, and showState 0 stops after the configured value. With Enable 1, State 0 and showState 1
// the output is Enabled, the configured value, Offline and the reason; a negotiated value appears
// only when online.
void bbcr_port_lines(const AdapterBBCreditsInfo* r, int n, int showState) {
  const BBCRPortBlock* p = block_of(r, n);
  if (p == nullptr) return;
  if (p->Enable != 1) {
    tcfxPrint("BB Credit Status          : Disabled");
    return;
  }
  tcfxPrint("BB Credit Status          : Enabled");
  line("BB Credit Configured Value: %d", p->ConfiguredBBSCN);
  if (showState == 0) return;
  if (p->State == 1) {
    tcfxPrint("BB Credit State           : Online");
    line("BB Credit Negotiated Value: %d", p->NegotiatedBBSCN);
  } else {
    char reason[64];
    GetBBCreditOfflineReasonCodeString(p->OfflineReasonCode, reason, sizeof reason);
    tcfxPrint("BB Credit State           : Offline");
    line("BB Credit Offline Reason  : %s", reason);
  }
}

// 0 when the chip is 25 and its firmware serves BB-credit recovery.
int bbcr_checks(SDMDevice* d, const char* model, int header, int footer) {
  char fw[64] = "";
  firmware_of(d, fw);
  const bool firmware = isFirmwareWithBBCRSupport(fw) != 0;
  if (chip(d) == 25 && firmware) return 0;
  // Firmware decides which refusal is given. Chip 24 with suitable firmware gets 7, while the same
  // chip with unsuitable firmware gets 300, because the chip is blamed only once the firmware has
  // passed.
  if (firmware) {
    fail(header, footer, "This feature is not supported on this HBA (Instance %d - %s)!", zvportset::instance_of(d),
         model);
    return 7;
  }
  fail(header, footer, "Unsupported firmware on HBA %d (%s)", zvportset::instance_of(d), model);
  return 300;
}

// The end of an all-adapters FEC walk: "no port takes it" when none did,
// and in XML the status of the walk's result with the last failure's
// reason.
void end_walk(int result, int served) {
  // Callers must turn an empty walk into a nonzero result before coming here, because the XML
  // branch looks at result first: served 0 with result 0 would close the document as a success. On
  // the console a walk that served ports adds nothing, since each port has already printed its own
  // outcome.
  if (served == 0 && bXmlOutPut == 0) tcfxPrint(zvportset::kNoFeatureHba);
  if (bXmlOutPut == 0) return;
  if (result == 0)
    XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  else
    XML_EmitStatusMessage(1, served == 0 ? zvportset::kNoFeatureHba : g_lastFailure, 0, 0, 1);
}

}  // namespace

extern "C" {

// ---- FEC error counters

int XML_EmitDisplayAdapterRcvdFECErrorCounters(SDMDevice* device, std::uint32_t corrected, std::uint32_t uncorrected,
                                               int allPortsForm, int header, int wrapper) {
  // Returns before any output, so a null device leaves no half-open document behind.
  if (device == nullptr) return 8;
  char model[64], serial[64];
  zvportset::model_of(device, model, sizeof model);
  serial_of(device, serial);
  const char* speed = zvportset::speed_text(device->DevicePortProperty.PortSpeed);
  if (header != 0) XML_EmitMainHeader();
  if (wrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  zvxml::Line().markup("<FECStats>").emit();
  zvxml::Line().markup("<Port>").emit();
  zvxml::Line().markupf("<PortNumber>%d</PortNumber>", GetPortIndex(device)).emit();
  // The model's place depends on the form: before the serial number in the all-ports form, after
  // the data rate in the single-port form. Consumers that rely on element order would notice if
  // the two were merged.
  if (allPortsForm != 0) zvxml::Line().markup("<Model>").value(model).markup("</Model>").emit();
  zvxml::Line().markup("<SerialNumber>").value(serial).markup("</SerialNumber>").emit();
  zvxml::Line().markup("<ActualDataRate>").value(speed).markup("</ActualDataRate>").emit();
  if (allPortsForm == 0) zvxml::Line().markup("<Model>").value(model).markup("</Model>").emit();
  zvxml::Line().markupf("<RcvdCorrFECErrors>0x%X</RcvdCorrFECErrors>", corrected).emit();
  zvxml::Line().markupf("<RcvdUncorrFECErrors>0x%X</RcvdUncorrFECErrors>", uncorrected).emit();
  zvxml::Line().markup("</Port>").emit();
  zvxml::Line().markup("</FECStats>").emit();
  if (wrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  // In the all-ports form the closing status is left to the caller, since one port cannot know
  // whether a later one will fail.
  if (allPortsForm == 0 && header != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

int DisplayAdapterFECErrorCounters(SDMDevice* device, int allPorts, int header, int wrapper) {
  TCLILogMessage(100, "DisplayAdapterFECErrorCounters: Enter");
  // A null device counts as nothing to do: no output and a result of 0, unlike the XML emitter,
  // which returns 8.
  if (device == nullptr) return 0;
  char model[64], fw[64] = "";
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  firmware_of(device, fw);
  // The firmware of the selected device is checked once for the whole call, before the chip, so
  // unsuitable firmware gives 310 even on a chip that would otherwise get 7.
  if (isFirmwareWithFECSupport(fw) == 0) {
    fail(header, wrapper, "Unsupported firmware on HBA %d (%s)", instance, model);
    return 310;
  }
  int result = 0;
  if (allPorts == 0) {
    if (!fec_chip(device)) {
      fail(header, wrapper, "This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
      return 7;
    }
    auto* stats = static_cast<FwPrivStatsRecord*>(CoreZMalloc(static_cast<int>(sizeof(FwPrivStatsRecord))));
    if (stats == nullptr) {
      fail(header, wrapper, "Unable to allocate memory!");
      return 115;
    }
    std::uint32_t corrected = 0, uncorrected = 0;
    const bool read = fec_counts(device, stats, corrected, uncorrected);
    // The counts are already copied out, so the record can go before the result is examined, and
    // no later return has to free it.
    CoreFree(stats);
    if (!read) {
      // Within a walk over ports the walk's end gives the document's status.
      if (header != 0)
        fail(header, wrapper, "Unable to read the FEC counters of HBA instance %d (%s)!", instance, model);
      else
        fail_port("Unable to read the FEC counters of HBA instance %d (%s)!", instance, model);
      return kCountersUnreadable;
    }
    if (bXmlOutPut != 0)
      XML_EmitDisplayAdapterRcvdFECErrorCounters(device, corrected, uncorrected, 0, header, wrapper);
    else
      print_fec_port(device, model, corrected, uncorrected);
  } else {
    // Opened before the walk so that each port's element, emitted below with header 0, lands
    // inside one document.
    if (bXmlOutPut != 0 && header != 0) XML_EmitMainHeader();
    SDMDeviceList* list = GetMyDeviceList();
    for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
      // The device list holds ports of every adapter, so this keeps only FEC-capable ports on the
      // same adapter as the selected one.
      if (!fec_chip(d) || !zvportset::same_adapter(d, device)) continue;
      auto* stats = static_cast<FwPrivStatsRecord*>(CoreZMalloc(static_cast<int>(sizeof(FwPrivStatsRecord))));
      if (stats == nullptr) {
        // Both flags are 0 because the document is still open and the walk continues.
        fail(0, 0, "Unable to allocate memory!");
        result = 115;
        continue;
      }
      // Each port shows its own counts; an unreadable port says so and the
      // walk goes on.
      std::uint32_t corrected = 0, uncorrected = 0;
      const bool read = fec_counts(d, stats, corrected, uncorrected);
      CoreFree(stats);
      if (!read) {
        fail_port("Unable to read the FEC counters of HBA instance %d (%s)!", zvportset::instance_of(d), model);
        // Set only if nothing failed earlier, while an allocation failure always stores 115. If
        // port 1 is unreadable the result is 53; if port 2 then gets no memory it becomes 115, and
        // an unreadable port 3 leaves it at 115.
        if (result == 0) result = kCountersUnreadable;
        continue;
      }
      if (bXmlOutPut != 0)
        XML_EmitDisplayAdapterRcvdFECErrorCounters(d, corrected, uncorrected, 1, 0, 1);
      else
        print_fec_port(d, model, corrected, uncorrected);
    }
    // The document is the caller's to end when it began it.
    if (bXmlOutPut != 0 && header != 0)
      XML_EmitStatusMessage(result != 0 ? 1 : 0, result != 0 ? g_lastFailure : nullptr, 0, 0, 1);
  }
  TCLILogMessage(100, "DisplayAdapterFECErrorCounters: return %d", result);
  return result;
}

int DisplayAllAdaptersFECErrorCounters(int allPorts) {
  TCLILogMessage(100, "DisplayAllAdaptersFECErrorCounters: Enter");
  if (bXmlOutPut != 0) XML_EmitMainHeader();
  int served = 0;
  // Header 0 keeps each port from starting a second document, and wrapper 1 gives each its own
  // adapter element. The walk reports through served whether any port was taken.
  int result = zvportset::each_served_port(allPorts, fec_chip, [allPorts](SDMDevice* d) {
    return DisplayAdapterFECErrorCounters(d, allPorts, 0, 1);
  }, served);
  // An empty walk must not look like success, and end_walk picks its XML status from this value.
  if (served == 0) result = 7;
  end_walk(result, served);
  TCLILogMessage(100, "DisplayAllAdaptersFECErrorCounters: return %d", result);
  return result;
}

// Gives 8 for a null device and otherwise passes on the driver layer's result, of which the reset
// code below treats only 0 as success.
int ResetFECCounters(SDMDevice* device) {
  if (device == nullptr) return 8;
  return ResetFwPrivStatsCounters(device, 4);
}

int ResetAdapterFECErrorCounters(SDMDevice* device, int allPorts, int header, int wrapper) {
  TCLILogMessage(100, "ResetAdapterFECErrorCounters: Enter");
  if (device == nullptr) return 0;
  char model[64], fw[64] = "";
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  firmware_of(device, fw);
  if (isFirmwareWithFECSupport(fw) == 0) {
    fail(header, wrapper, "Unsupported firmware on HBA %d (%s)", instance, model);
    return 310;
  }
  const bool xml = bXmlOutPut != 0;
  // From here on there is no early return: every outcome goes into result, so that the footer at
  // the end always matches this header.
  if (xml && header != 0) XML_EmitMainHeader();
  int result = 0;
  std::string failed;
  // Each port's outcome names that port, whichever port selected the adapter;
  // in XML it stands in the port's element.
  auto reset = [&](SDMDevice* d) {
    // The model and instance are looked up again for the port being reset, because in a walk it
    // may not be the port that selected the adapter.
    char own[64];
    zvportset::model_of(d, own, sizeof own);
    const int number = zvportset::instance_of(d);
    if (xml && wrapper != 0) XML_EmitHBAHeader(d);
    const bool done = ResetFECCounters(d) == 0;
    char text[256];
    std::snprintf(text, sizeof text, "Unable to reset FEC counters of this HBA (Instance %lu - %s)!",
                  static_cast<unsigned long>(number), own);
    // Keeps only the first failing port's text for the closing status. If ports 2 and 3 both fail,
    // that status names port 2, though each port has already reported its own failure.
    if (!done && failed.empty()) failed = text;
    if (xml) {
      XML_EmitStatusMessage(done ? 0 : 1, done ? nullptr : text, 0, 0, 0);
      if (wrapper != 0) XML_EmitHBAFooter(d);
    } else if (done) {
      line("FEC counters of HBA %d (%s) have been reset successfully", number, own);
    } else {
      tcfxPrint(text);
    }
    return done;
  };
  if (allPorts == 0) {
    // Virtual ports are refused here and skipped in the walk below, so counters are reset only
    // through physical ports.
    if (!fec_chip(device) || isVirtualPortHBA(device) != 0) {
      fail(0, 0, "This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
      result = 7;
    } else if (!reset(device)) {
      result = 312;
    }
  } else {
    int failures = 0;
    SDMDeviceList* list = GetMyDeviceList();
    for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
      if (!fec_chip(d) || isVirtualPortHBA(d) != 0 || !zvportset::same_adapter(d, device)) continue;
      if (!reset(d)) ++failures;
    }
    // Any number of failed ports gives the same 312. One failure does not stop the walk, so the
    // remaining ports have still been reset.
    result = failures != 0 ? 312 : 0;
  }
  // The command on one adapter ends its document with its own status; a
  // refusal above has written it already.
  if (xml && header != 0 && wrapper != 0 && result != 7)
    XML_EmitStatusMessage(result != 0 ? 1 : 0, result != 0 ? failed.c_str() : nullptr, 0, 0, 0);
  // The statuses above are sent with a footer flag of 0, so this is the one place that closes the
  // document. Within a walk header is 0 and the walk closes it instead.
  if (xml && header != 0) XML_EmitMainFooter();
  TCLILogMessage(100, "ResetAdapterFECErrorCounters: return %d", result);
  return result;
}

int ResetAllAdaptersFECErrorCounters(SDMDevice*, int allPorts, int, int wrapper) {
  TCLILogMessage(100, "ResetAllAdaptersFECErrorCounters: Enter");
  if (bXmlOutPut != 0) XML_EmitMainHeader();
  // With allPorts each adapter is reset once: its reset covers its ports.
  int served = 0;
  // Only allPorts and wrapper reach the single-adapter reset; the device and header arguments are
  // ignored, because this function always begins and ends the document itself.
  int result = zvportset::each_served_port(allPorts, fec_chip, [allPorts, wrapper](SDMDevice* d) {
    return ResetAdapterFECErrorCounters(d, allPorts, 0, wrapper);
  }, served);
  if (served == 0) result = 7;
  end_walk(result, served);
  TCLILogMessage(100, "ResetAllAdaptersFECErrorCounters: return %d", result);
  return result;
}

// ---- BB-credit reports

int XML_EmitDisplayAdapterBBCreditsInfo(SDMDevice* device, AdapterBBCreditsInfo* info, int showState, int header,
                                        int wrapper) {
  // The result and the pending text start as a failure and are replaced along the way. A null
  // device gives 8, a null info keeps 247 with its own text, and reaching the end of the port
  // section gives 0.
  int result = 247;
  const char* pending = kNoHba;
  if (device == nullptr) {
    result = 8;
  } else {
    if (header != 0) XML_EmitMainHeader();
    if (wrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
    const int index = GetPortIndex(device);
    if (info == nullptr) {
      pending = "Unable to query adapter bb credit info!";
    } else {
      char model[64];
      zvportset::model_of(device, model, sizeof model);
      auto head = [&](int number) {
        zvxml::Line().markup("<Port>").emit();
        zvxml::Line().markupf("<PortNumber>%d</PortNumber>", number).emit();
        zvxml::Line().markup("<Model>").value(model).markup("</Model>").emit();
        // The serial is a fixed 32-byte field, so its size is passed along to bound the read.
        zvxml::Line().markup("<SerialNumber>").value(info->SerialNumber, sizeof info->SerialNumber).markup("</SerialNumber>").emit();
      };
      // The selector comes from the record, not from a parameter: 0 writes every port of the
      // adapter, 1 to 4 writes that port, and a larger number writes no port section yet still
      // counts as success.
      const int selector = info->PortNumber;
      if (selector == 0) {
        zvxml::Line().markup("<BBCRInfo>").emit();
        SDMDeviceList* list = GetMyDeviceList();
        for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
          if (!zvportset::same_adapter(d, device)) continue;
          const int n = GetPortIndex(d);
          head(n);
          const BBCRPortBlock* p = block_of(info, n);
          const BBCRPortBlock none{};
          // A port numbered outside 1 to 4 has no block, so a zeroed one stands in. It reads as
          // Disabled with a count of 0, and the element is still complete.
          if (p == nullptr) p = &none;
          zvxml::Line().markup("<BBCredits>").value(p->Enable == 1 ? "Enabled" : "Disabled").markup("</BBCredits>").emit();
          zvxml::Line().markupf("<ConfiguredCount>%d</ConfiguredCount>", p->ConfiguredBBSCN).emit();
          // The state is written here even for a port whose recovery is disabled, whereas the
          // console report stops at Disabled.
          if (showState != 0) {
            if (p->State == 1) {
              zvxml::Line().markup("<BBCRState>").value("Online").markup("</BBCRState>").emit();
              zvxml::Line().markupf("<NegotiatedCount>%d</NegotiatedCount>", p->NegotiatedBBSCN).emit();
            } else {
              char reason[64];
              GetBBCreditOfflineReasonCodeString(p->OfflineReasonCode, reason, sizeof reason);
              zvxml::Line().markup("<BBCRState>").value("Offline").markup("</BBCRState>").emit();
              zvxml::Line().markup("<OfflineReasion>").value(reason).markup("</OfflineReasion>").emit();
            }
          }
          zvxml::Line().markup("</Port>").emit();
        }
        zvxml::Line().markup("</BBCRInfo>").emit();
      } else if (selector <= 4) {
        zvxml::Line().markup("<BBCRInfo>").emit();
        head(selector);
        // The settings are written only when the device really is the selected port; otherwise the
        // element carries just the number, model and serial. The selector is already known to be 1
        // to 4, so the block cannot be null.
        if (index == selector) {
          const BBCRPortBlock* p = block_of(info, selector);
          zvxml::Line().markup("<BBCredits>").value(p->Enable == 1 ? "Enabled" : "Disabled").markup("</BBCredits>").emit();
          zvxml::Line().markupf("<Count>%d</Count>", p->ConfiguredBBSCN).emit();
        }
        zvxml::Line().markup("</Port>").emit();
        zvxml::Line().markup("</BBCRInfo>").emit();
      }
      result = 0;
    }
    if (wrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  }
  if (header != 0) {
    if (result == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, pending, 0, device == nullptr ? 1 : 0, 1);
  }
  return result;
}

int DisplayAdapterBBCreditsInfo(SDMDevice* device, int allPorts, int showState, int header, int wrapper) {
  TCLILogMessage(100, "DisplayAdapterBBCreditsInfo: Enter");
  if (device == nullptr) return 0;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  int rc = bbcr_checks(device, model, 1, 1);
  if (rc != 0) return rc;
  auto* r = static_cast<AdapterBBCreditsInfo*>(CoreZMalloc(static_cast<int>(sizeof(AdapterBBCreditsInfo))));
  if (r == nullptr) {
    zvportset::say("Unable to allocate memory!");
    return 115;
  }
  std::memcpy(r->WWPN, device->DevicePortProperty.WWN, 8);
  if (const AdapterEntry* e = FindAdapterInAdapterListBySDMDevice(device); e != nullptr) {
    // The list entry's fields are read with a width limit in case they fill their array without a
    // terminator. The copy keeps at most 31 characters plus the null.
    std::snprintf(r->SerialNumber, sizeof r->SerialNumber, "%.*s", static_cast<int>(sizeof e->SerialNumber), e->SerialNumber);
    std::snprintf(r->Model, sizeof r->Model, "%.*s", static_cast<int>(sizeof e->Model), e->Model);
    r->ChipType = e->ChipType;
    r->PortNumber = allPorts != 0 ? 0 : static_cast<std::uint8_t>(e->PortNumber);
  } else {
    // Without a list entry the identity comes from the device itself. No serial is set, so it
    // stays empty from the zeroed allocation.
    r->Instance = device->DeviceNumber;
    r->ChipType = static_cast<std::uint16_t>(chip(device));
    std::snprintf(r->Model, sizeof r->Model, "%s", model);
    r->PortNumber = allPorts != 0 ? 0 : static_cast<std::uint8_t>(GetPortIndex(device));
  }
  TCLILogMessage(100, "DisplayAdapterBBCreditsInfo: HBA %d (%s) Port=%d", instance, model, r->PortNumber);
  rc = GetAdapterBBCRInfo(device, r, allPorts);
  // 248 means the link is down but the configured values are usable, so the report is still
  // printed. The function nevertheless returns 248, so callers must not read every nonzero result
  // as a missing report.
  if (rc != 0 && rc != 248) {
    zvportset::say("Unable to read current BB CR of HBA instance %d %s", instance, model);
    // Kept for the status that ends a walk over ports.
    std::snprintf(g_lastFailure, sizeof g_lastFailure, "Unable to read current BB CR of HBA instance %d %s", instance,
                  model);
  } else {
    if (rc == 248) TCLILogMessage(100, "DisplayAdapterBBCreditsInfo:\tLink down, use config data");
    if (bXmlOutPut != 0) {
      XML_EmitDisplayAdapterBBCreditsInfo(device, r, showState, header, wrapper);
    } else if (r->PortNumber == 0) {
      SDMDeviceList* list = GetMyDeviceList();
      for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
        // One record serves all the adapter's ports: it was filled once above, and each port picks
        // its own block by port index.
        if (!zvportset::same_adapter(d, device)) continue;
        tcfxPrint(kRule);
        line("%s (SN %.32s) ", model, r->SerialNumber);
        line("Link Speed: %s", zvportset::speed_text(d->DevicePortProperty.PortSpeed));
        tcfxPrint(kRule);
        tcfxPrint("=======");
        line("Port %d: ", GetPortIndex(d));
        tcfxPrint("=======");
        bbcr_port_lines(r, GetPortIndex(d), showState);
      }
    } else if (r->PortNumber <= 4) {
      tcfxPrint(kRule);
      line("%s (SN %.32s) ", model, r->SerialNumber);
      line("Port %d Instance %d", r->PortNumber, instance);
      line("Link Speed: %s", zvportset::speed_text(device->DevicePortProperty.PortSpeed));
      tcfxPrint(kRule);
      if (GetPortIndex(device) == r->PortNumber) bbcr_port_lines(r, r->PortNumber, showState);
    }
  }
  CoreFree(r);
  TCLILogMessage(100, "DisplayAdapterBBCreditsInfo: return %d", rc);
  return rc;
}

int DisplayAllAdaptersBBCreditsInfo(int allPorts, int showState) {
  if (bXmlOutPut != 0) XML_EmitMainHeader();
  // Sets a default reason first, because not every nonzero result stores one: a failed allocation
  // returns 115 without touching g_lastFailure, and the closing status would otherwise show text
  // from an earlier command.
  std::snprintf(g_lastFailure, sizeof g_lastFailure, "%s", "Unable to read current BB CR of the HBA!");
  int served = 0;
  int result = zvportset::each_served_port(allPorts, bbcr_chip, [&](SDMDevice* d) {
    return DisplayAdapterBBCreditsInfo(d, allPorts, showState, 0, 1);
  }, served);
  if (served == 0) {
    result = 7;
    if (bXmlOutPut == 0) tcfxPrint(zvportset::kNoFeatureHba);
  }
  if (bXmlOutPut != 0) {
    if (result == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, served != 0 ? g_lastFailure : zvportset::kNoFeatureHba, 0, 0, 1);
  }
  TCLILogMessage(100, "DisplayAllAdaptersBBCreditsInfo: return %d", result);
  return result;
}

// The received loss is passed before the transmitted one but written after it. Both are plain
// 32-bit numbers, so swapped arguments would compile without complaint. They are written in
// decimal, while the FEC counters use hexadecimal.
int XML_EmitDisplayAdapterBBCreditsStats(SDMDevice* device, std::uint8_t state, std::uint32_t received,
                                         std::uint32_t transmitted, int header, int wrapper) {
  int result = 246;
  if (device == nullptr) {
    result = 8;
  } else {
    char model[64];
    zvportset::model_of(device, model, sizeof model);
    if (header != 0) XML_EmitMainHeader();
    if (wrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
    zvxml::Line().markup("<BBCRStats>").emit();
    zvxml::Line().markup("<Port>").emit();
    zvxml::Line().markupf("<PortNumber>%d</PortNumber>", GetPortIndex(device)).emit();
    zvxml::Line().markup("<Model>").value(model).markup("</Model>").emit();
    zvxml::Line().markup("<BBCrState>").value(state == 1 ? "Enabled" : "Disabled").markup("</BBCrState>").emit();
    zvxml::Line().markupf("<TransmittedCreditsLoss>%u</TransmittedCreditsLoss>", transmitted).emit();
    zvxml::Line().markupf("<ReceivedCreditsLoss>%u</ReceivedCreditsLoss>", received).emit();
    zvxml::Line().markup("</Port>").emit();
    zvxml::Line().markup("</BBCRStats>").emit();
    result = 0;
    if (wrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  }
  if (header != 0) {
    if (result == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, kNoHba, 0, device == nullptr ? 1 : 0, 1);
  }
  return result;
}

int DisplayAdapterBBCreditsStats(SDMDevice* device, int, int header, int wrapper) {
  TCLILogMessage(100, "DisplayAdapterBBCreditsStats: Enter");
  if (device == nullptr) return 0;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  int rc = bbcr_checks(device, model, 1, 1);
  if (rc != 0) return rc;
  auto* data = static_cast<BBCRDATA*>(CoreZMalloc(static_cast<int>(sizeof(BBCRDATA))));
  if (data == nullptr) {
    zvportset::say("Unable to allocate memory!");
    return 115;
  }
  // The recovery state is read before the statistics, so a failure here ends the call with only
  // one record to free.
  rc = GetAdapterBBCreditInfo(device, data);
  TCLILogMessage(100, "DisplayAdapterBBCreditsStats: GetAdapterBBCreditInfo() return %d", rc);
  if (rc != 0) {
    // An unread state is no disabled one.
    fail(header, wrapper, "Unable to query the BB credit recovery state of HBA instance %d (%s)!",
         zvportset::instance_of(device), model);
    CoreFree(data);
    return rc;
  }
  auto* stats = static_cast<FwPrivStatsRecord*>(CoreZMalloc(static_cast<int>(sizeof(FwPrivStatsRecord))));
  if (stats != nullptr) {
    std::uint32_t transmitted = 0, received = 0;
    if (GetAdapterFwPrivateStatsData(device, stats) != stats) {
      fail(header, wrapper, "Unable to read the BB credit statistics of HBA instance %d (%s)!",
           zvportset::instance_of(device), model);
      // This early return has to release both records, since the common frees further down are
      // skipped.
      CoreFree(stats);
      CoreFree(data);
      return kCountersUnreadable;
    }
    transmitted = stats->FpmXmtBufCrLost;
    received = stats->FpmRcvdBufCrLost;
    if (bXmlOutPut != 0) {
      XML_EmitDisplayAdapterBBCreditsStats(device, data->State, received, transmitted, header, wrapper);
    } else {
      char serial[64];
      serial_of(device, serial);
      tcfxPrint(kRule);
      line("%s (SN %s) ", model, serial);
      line("Port %d Instance %d", GetPortIndex(device), zvportset::instance_of(device));
      line("Link Speed: %s", zvportset::speed_text(device->DevicePortProperty.PortSpeed));
      tcfxPrint(kRule);
      // The console shows the losses only while recovery is enabled and prints the word Disabled
      // in place of each number otherwise, so a count of 0 always means a real zero.
      if (data->Status == 1) {
        line("Transmitted Credits Loss: %u", transmitted);
        line("Received Credits Loss   : %u", received);
      } else {
        tcfxPrint("Transmitted Credits Loss: Disabled");
        tcfxPrint("Received Credits Loss   : Disabled");
      }
    }
    CoreFree(stats);
  }
  CoreFree(data);
  TCLILogMessage(100, "DisplayAdapterBBCreditsStats: return %d", 0);
  return 0;
}

void PrintBBCrData(const BBCRDATA* data) {
  if (data == nullptr) return;
  // Status is tested before State because the state, values and reason are printed only for a port
  // with recovery enabled.
  if (data->Status != 1) {
    tcfxPrint(" Status: Disabled");
    return;
  }
  tcfxPrint("Status: Enabled");
  if (data->State == 1) {
    tcfxPrint("State: Online");
    line("Configured BBSCN: 0x%X", data->ConfiguredBBSCN);
    line("Negotiated BBSCN: 0x%X", data->NegotiatedBBSCN);
    return;
  }
  tcfxPrint("State: Offline");
  line("Configured BBSCN: 0x%X", data->ConfiguredBBSCN);
  tcfxPrint("Offline Reason:");
  const int code = data->OfflineReasonCode;
  // Only codes 1 to 4 are looked up as text. Any other is shown raw, so 5 prints as Unknown (0x5)
  // and the number is not lost.
  if (code >= 1 && code <= 4) {
    char reason[64];
    GetBBCreditOfflineReasonCodeString(static_cast<std::uint32_t>(code), reason, sizeof reason);
    tcfxPrint(reason);
  } else {
    line("Unknown (0x%x)", code);
  }
}

}  // extern "C"
