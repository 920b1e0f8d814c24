// The result elements of the diagnostics and the monitors' samples. Both
// formats write the same lines; the second differs only in its frame, which
// the frame's own functions choose.
#include "xml/diagreports.h"

#include <cstdint>
#include <cstdio>

#include "core/print.h"
#include "core/utils.h"
#include "diag/diagstate.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/temperature.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

// Writes diagnostic results and monitor samples of one port as XML and passes back a result code.
// The reports share one path: refuse a null device with 8, open the frame, build an element line
// by line from attributes, and close the frame. Four of the _result functions branch on
// bXmlOutPut2 to an XML_2_ twin, and both ways end in the same body. The loopback and read/write
// bodies also store their outcome in g_iDiagResult, and the latter adds to g_iDiagTotalErrors,
// which outlives the call.
#define ZV_DIAG_WWN "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define ZV_DIAG_WWN_ARGS(n) (n)[0], (n)[1], (n)[2], (n)[3], (n)[4], (n)[5], (n)[6], (n)[7]

// Mode 1 makes the reports label the address as a port ID; every other mode is labelled as a loop
// ID.
bool point_to_point(const SDMDevice* device) { return device->DevicePortProperty.ConnectionMode == 1; }

// The document header must precede the HBA element. Either flag may be 0, which lets a caller
// place several results inside a frame it wrote itself.
void open_frame(SDMDevice* device, int header, int wrapper) {
  if (header != 0) XML_EmitMainHeader();
  if (wrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
}

// A whole document ends with the status of what it reports.
void close_frame(int header, int wrapper, bool failed = false) {
  // The HBA element closes before the status is written, the reverse of open_frame, so pass the
  // same two flags to both. No device is needed to close.
  if (wrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (header != 0) XML_EmitStatusMessage(failed ? 1 : 0, nullptr, 0, 0, 1);
}

// Writes one attribute of an element that is still open, so the element's tag must come before it
// and a line ending in \"/>\" after it.
void count_line(const char* name, long value) { Line().markupf("\t\t%s=\"%ld\"", name, value).emit(); }

// The result and status texts are fixed fields the tests fill; read within
// them.
void result_line(const char* text, std::size_t n) {
  // This line also closes the element, so it must be the last attribute written.
  Line().markup("\t\tResult=\"").value(text, n).markup("\"/>").emit();
}

// The name is used for both the opening and the closing tag of the run. An unlisted kind falls
// back to the read/write buffer name.
const char* test_element(int kind) {
  switch (kind) {
    case 2: return "FCPingTest";
    case 3: return "CTPingTest";
    case 4: return "CTFTRTest";
    default: return "RWBufferTest";
  }
}

// The per-target results that count as errors of the run.
// A target that did not pass: not present, not tested or failed, as the
// document's status counts it, so the answer and the status agree.
bool counts_as_error(const DiagRWBufferTestResult& r) { return r.DiagnosticsCode != 0 || r.Result != 0; }

// Leaves the LinkStatus element open; the counts follow, and time_line closes it.
void link_line(const LinkStatusEntry* e) {
  Line()
      .markup("\t\t<LinkStatus PortName=\"")
      .value(e->acDevType, sizeof e->acDevType)
      .markupf("(" ZV_DIAG_WWN ")\"", ZV_DIAG_WWN_ARGS(e->acPortWWN))
      .emit();
}

// Pass closes as true when the stamp is the last attribute, and false when more follow, as in the
// temperature report.
void time_line(const char* stamp, std::size_t n, bool closes) {
  Line().markup("\t\tTimeStamp=\"").value(stamp, n).markup(closes ? "\"/>" : "\"").emit();
}

// The casts print each count as a signed 32-bit number, so a count of 0xFFFFFFFF shows as -1.
void fc_counts(const LinkStatusEntry* e) {
  count_line("LinkFailure", static_cast<std::int32_t>(e->LinkFailureCount));
  count_line("SyncLoss", static_cast<std::int32_t>(e->LossOfSyncCount));
  count_line("SignalLoss", static_cast<std::int32_t>(e->LossOfSignalCount));
  count_line("InvalidCRC", static_cast<std::int32_t>(e->InvalidCRCCount));
}

// Walks the list through pNext and writes one element per entry. An empty list still gives the
// frame and the answer 0. The fcoe flag changes only how the port's own entry is labelled; other
// entries keep the plain names.
int link_status(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper, bool fcoe) {
  if (device == nullptr) return 8;
  open_frame(device, header, wrapper);
  for (const LinkStatusEntry* e = list; e != nullptr; e = e->pNext) {
    link_line(e);
    // A converged port's own entry carries its virtual link, symbol and
    // frame check counts in the sync, signal and protocol places.
    char name[sizeof e->acDevType + 1] = "";
    // The precision stops the copy at the field's width, so a device type that fills the field
    // without a zero byte still becomes a terminated string for the compare.
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof e->acDevType), e->acDevType);
    if (fcoe && striscmp(name, "Port") == 0) {
      count_line("LinkFailure", static_cast<std::int32_t>(e->LinkFailureCount));
      count_line("VirtLinkFailure", static_cast<std::int32_t>(e->LossOfSyncCount));
      count_line("SymbolError", static_cast<std::int32_t>(e->LossOfSignalCount));
      count_line("FrameCheck", static_cast<std::int32_t>(e->PrimitiveSeqProtocolErrorCount));
    } else {
      fc_counts(e);
    }
    time_line(e->acTimeStamp, sizeof e->acTimeStamp, true);
  }
  close_frame(header, wrapper);
  return 0;
}

// Codes 0 to 2 come with a reading; 8 and unlisted codes get a text of their own, and
// thermal_temp_info shows no number for them.
const char* temperature_status(int status) {
  switch (status) {
    case 0: return "Good";
    case 1: return "Error (Below Min Threshold Value)";
    case 2: return "Error (Exceeded Max Threshold Value)";
    case 8: return "N/A";  // a board without a sensor
    default: return "Error (Unknown)";
  }
}

// Writes one loopback run and answers with its result code. A null result counts as 0, both in the
// answer and in the document's status, and writes an empty Result.
int loopback_body(SDMDevice* device, DiagTestResult* result, int header, int wrapper) {
  if (device == nullptr) return 8;
  open_frame(device, header, wrapper);
  const std::uint8_t* id = device->DevicePortProperty.PortID;
  // Both labels print the same three address bytes; only the attribute name depends on the
  // connection mode.
  Line().markupf(point_to_point(device) ? "\t\t<Port ID=\"%02X-%02X-%02X\"" : "\t\t<Loop ID=\"%02X-%02X-%02X\"", id[0],
                 id[1], id[2])
      .emit();
  if (result != nullptr) {
    count_line("CRCError", static_cast<std::int32_t>(result->CRCErrorCount));
    count_line("DisparityError", static_cast<std::int32_t>(result->DisparityErrorCount));
    count_line("FrameLengthError", static_cast<std::int32_t>(result->FrameLengthErrorCount));
    result_line(result->StatusText, sizeof result->StatusText);
  } else {
    // No run to tell of: the element still closes.
    line("\t\tResult=\"\"/>");
  }
  close_frame(header, wrapper, result != nullptr && result->ResultCode != 0);
  // Kept in the global as well as returned, so the stored last result changes even when result is
  // null.
  g_iDiagResult = result != nullptr ? result->ResultCode : 0;
  return g_iDiagResult;
}

// Writes one Target element per list entry inside an element named after the test, counting failed
// targets on the way. The count goes to a global that is not cleared here, so errors from earlier
// calls also turn the answer into -1.
int rw_buffer_body(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header, int wrapper) {
  if (device == nullptr) return 8;
  open_frame(device, header, wrapper);
  const char* element = test_element(kind);
  Line().markupf("<%s>", element).emit();
  for (const DiagRWBufferTestResult* r = list; r != nullptr; r = r->next) {
    line("<Target>");
    Line().markupf("\t\t<WWNN>" ZV_DIAG_WWN "</WWNN>", ZV_DIAG_WWN_ARGS(r->NodeWWN)).emit();
    Line().markupf("\t\t<WWPN>" ZV_DIAG_WWN "</WWPN>", ZV_DIAG_WWN_ARGS(r->PortWWN)).emit();
    // On a loop only the low byte of the stored ID is shown: 0x01E8 prints as 0xE8.
    if (point_to_point(device))
      Line().markupf("\t\t<Port ID=\"%02X-%02X-%02X\"", r->PortID[0], r->PortID[1], r->PortID[2]).emit();
    else
      Line().markupf("\t\t<Loop ID=\"0x%02X\"", static_cast<unsigned>(r->PortOrLoopID & 0xFF)).emit();
    count_line("DataMiscompare", r->DataMiscompareCount);
    count_line("LinkFailure", r->LinkFailureCount);
    count_line("LossOfSync", r->LossOfSyncCount);
    count_line("LossOfSignal", r->LossOfSignalCount);
    count_line("InvalidCRC", r->InvalidCRCCount);
    result_line(r->StatusText, sizeof r->StatusText);
    line("</Target>");
    // A target adds at most one error, however many of its counters are nonzero; the counters
    // themselves are not looked at.
    if (counts_as_error(*r)) ++g_iDiagTotalErrors;
  }
  Line().markupf("</%s>", element).emit();
  // Uses the running total: two failed targets, or none now but one from before, both give -1.
  g_iDiagResult = g_iDiagTotalErrors > 0 ? -1 : 0;
  // The document's status looks at this list alone, not at the running total.
  close_frame(header, wrapper, zvdiag::any_target_failed(list));
  return g_iDiagResult;
}

// Writes one statistics sample and answers with its status, so a failed read reaches the caller as
// a nonzero value unless the device is null, which gives 8.
int statistics_body(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper) {
  if (device == nullptr) return 8;
  open_frame(device, header, wrapper);
  const std::uint8_t* id = device->DevicePortProperty.PortID;
  Line().markupf(point_to_point(device) ? "\t\t<Statistics PortID=\"%02X-%02X-%02X\""
                                        : "\t\t<Statistics LoopID=\"%02X-%02X-%02X\"",
                 id[0], id[1], id[2])
      .emit();
  if (sample != nullptr && sample->Status != 0) {
    // A sample whose read failed carries no counters: it says it failed.
    line("\t\tStatus=\"Failed\"");
    time_line(sample->TimeStamp, sizeof sample->TimeStamp, true);
  } else if (sample != nullptr) {
    count_line("PortError", sample->PortErrors);
    count_line("DeviceError", sample->DeviceErrors);
    count_line("Reset", sample->Resets);
    count_line("IOCount", sample->IOCount);
    count_line("IOPS", static_cast<std::int32_t>(sample->IOPS));
    count_line("BPS", static_cast<std::int32_t>(sample->BPS));
    time_line(sample->TimeStamp, sizeof sample->TimeStamp, true);
  }
  close_frame(header, wrapper);
  // The answer -1 means there was no sample at all, as opposed to one whose read failed.
  return sample != nullptr ? sample->Status : -1;
}

}  // namespace

// The twin calls the body directly. Were it to call this function instead, the two would call each
// other without end while bXmlOutPut2 is set.
int loopback_result(SDMDevice* device, DiagTestResult* result, int header, int wrapper) {
  if (bXmlOutPut2) return XML_2_EmitHBALoopbackTestResult(device, result, header, wrapper);
  return loopback_body(device, result, header, wrapper);
}

int rw_buffer_result(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header, int wrapper) {
  if (bXmlOutPut2) return XML_2_EmitHBAReadWriteBufferTestResult(device, list, kind, header, wrapper);
  return rw_buffer_body(device, list, kind, header, wrapper);
}

int statistics_result(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper) {
  if (bXmlOutPut2) return XML_2_EmitHBAStatisticsResult(device, sample, header, wrapper);
  return statistics_body(device, sample, header, wrapper);
}

int link_status_result(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  if (bXmlOutPut2) return XML_2_EmitLinkStatusResult(device, list, header, wrapper);
  return link_status(device, list, header, wrapper, false);
}

// No twin: the frame functions pick the format themselves.
int fcoe_link_status_result(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return link_status(device, list, header, wrapper, true);
}

// Unlike the other reports here, a null device also writes a status block, which receives the
// frame flags since open_frame has not run.
int thermal_temp_info(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper) {
  if (device == nullptr) {
    XML_EmitStatusMessage(1, "No compatible HBA(s) found in current system !", 0, header, wrapper);
    return 8;
  }
  open_frame(device, header, wrapper);
  const std::uint8_t* id = device->DevicePortProperty.PortID;
  Line().markupf("\t\t<Statistics PortID=\"%02X-%02X-%02X\"", id[0], id[1], id[2]).emit();
  if (entry != nullptr) {
    // The element stays open here because the temperature and status attributes still follow.
    time_line(entry->TimeStamp, sizeof entry->TimeStamp, false);
    // A reading that was not had (a status past the three a reading gives)
    // shows no number.
    if (entry->Status > 2)
      Line().markup("\t\tTemperature=\"N/A\"").emit();
    else
      Line().markupf("\t\tTemperature=\"%d.%d\"", entry->IntTemp, entry->FracTemp).emit();
    // Status picks the text and closes the element, while the function's answer comes from the
    // separate ResultCode.
    Line().markupf("\t\tStatus=\"%s\"/>", temperature_status(entry->Status)).emit();
  }
  close_frame(header, wrapper);
  return entry != nullptr ? entry->ResultCode : -1;
}

}  // namespace zvxml

extern "C" {

int XML_2_EmitHBALoopbackTestResult(SDMDevice* device, DiagTestResult* result, int header, int wrapper) {
  return zvxml::loopback_body(device, result, header, wrapper);
}

int XML_2_EmitHBAReadWriteBufferTestResult(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header,
                                           int wrapper) {
  return zvxml::rw_buffer_body(device, list, kind, header, wrapper);
}

int XML_2_EmitHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper) {
  return zvxml::statistics_body(device, sample, header, wrapper);
}

int XML_2_EmitLinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return zvxml::link_status(device, list, header, wrapper, false);
}

}  // extern "C"
