// The FCoE engine, DCB, FCoE information, virtual-port and persistent LUN
// name reports.
#include "xml/fcoereports.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "cna/board_predicates.h"
#include "fabric/capabilities.h"
#include "fabric/qos_model.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "targets/geninfo.h"
#include "mfgcfg/mpi/dcb.h"
#include "targets/udevnames.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

// Writes XML reports on the FCoE engine, DCB settings, FCoE details, virtual ports and persistent
// LUN names. The reports check their inputs first, then open the frames asked for, write elements
// line by line and close the frames in reverse order. The per-device report nests the engine
// reports with both frame flags at 0, so that its single HBA element encloses them all. Work
// buffers are taken and freed within one call. Settings come from the passed record, while
// preferences and the chip type decide which attributes appear.
constexpr const char* kNoPorts = "No compatible HBA(s) found in current system !";

// Both flags at 0 write nothing, which is how the nested reports stay inside an outer frame. Pass
// the same flags to close_report.
void open_report(SDMDevice* device, int header, int withHba) {
  if (header != 0) XML_EmitMainHeader();
  if (withHba != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
}

// The status comes last and reports success, so failures must write their own status block.
void close_report(int header, int withHba) {
  if (withHba != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (header != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
}

// The callers read this as a switch: zero leaves the optional attribute out of the report.
int preference(const char* key) { return TCLIPreferenceGetKeyValue(key, 0); }

// Only 0 and 1 have fixed texts; any other value, negative ones included, shows the caller's
// fallback.
const char* enable_text(int v, const char* other) { return v == 0 ? "Disabled" : v == 1 ? "Enabled" : other; }

// A fixed inquiry field up to its width or its first zero byte.
void fixed_field(const char* label, const char* field, std::size_t width) {
  // The length is bounded by the width because an inquiry field can fill its space without a zero
  // byte.
  Line().markupf("\t\t%s=\"", label).value(field, strnlen(field, width)).markup("\"").emit();
}

}  // namespace
}  // namespace zvxml

using zvxml::Line;

extern "C" {

// ---------------------------------------------------------------- FCoE engine

int XML_EmitAlderParametersSettingInfo(SDMDevice* device, AlderParams* p, int, int header, int withHba) {
  // A missing record is refused like a missing device, with the same message and the answer 8.
  // Nothing has been opened yet, so the status block is given the frame flags.
  if (device == nullptr || p == nullptr) {
    XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, header, withHba);
    return 8;
  }
  zvxml::open_report(device, header, withHba);
  zvxml::line("<Alder>");
  zvxml::line("<Parameters ");
  Line().markupf("PortSelection=\"%d\"", p->PortSelection).emit();
  Line().markupf("PortType=\"%s\"", p->PortType == 0 ? "Access" : p->PortType == 1 ? "Trunk" : "Unknown").emit();
  Line()
      .markupf("PauseType=\"%s\"", p->PauseType == 1   ? "Standard Pause"
                                   : p->PauseType == 2 ? "Prioriry Flow Control"
                                                       : "Unknown")
      .emit();
  // The mask has meaning only with pause type 2; other types leave out both mask attributes.
  if (p->PauseType == 2) {
    Line().markupf("PriorityPauseMask=\"0x%x\"", static_cast<unsigned>(p->PriorityPauseMask)).emit();
    // The engine's menus read the flags this leaves.
    setBitMask(p->PriorityPauseMask);
    // Each of the eight marks takes five characters, so 40 and the final zero byte fit in 64.
    // Widening the format or the bit count means checking this size again.
    char marks[64] = "";
    std::size_t used = 0;
    // Bit 0 comes first: a mask of 0x08 gives 0[ ] 1[ ] 2[ ] 3[x] 4[ ] and so on up to 7.
    for (int i = 0; i < 8; ++i)
      used += static_cast<std::size_t>(std::snprintf(marks + used, sizeof marks - used,
                                                     (p->PriorityPauseMask >> i) & 1 ? "%d[x] " : "%d[ ] ", i));
    Line().markup("PriorityPauseBitMask=\"").markup(marks).markup("\"").emit();
  }
  // The T11 text needs a range of exactly 0 to 1 and a nonzero setting. A minimum of 0, a maximum
  // of 1 and a setting of 1 give T11; with a maximum of 0 the same setting shows as Pre-T11.
  const bool t11 = p->FCoEConfigMin == 0 && p->FCoEConfigMax == 1 && p->FCoEConfig != 0;
  Line().markupf("FCoEConfig=\"%s\"", t11 ? "T11 Rev 0 Frame Format" : "Pre-T11 Frame Format").emit();
  if (zvxml::preference("node.alder.params.fcmap.enable") != 0)
    Line().markupf("FC_MAP=\"%02X-%02X-%02X\"", p->FCMap[0], p->FCMap[1], p->FCMap[2]).emit();
  if (zvxml::preference("node.alder.params.retrycount.enable") != 0)
    Line().markupf("RetryCount=\"%d\"", p->RetryCount).emit();
  if (zvxml::preference("node.alder.params.updatefwtimeout.enable") != 0)
    Line().markupf("FirmwareUpdateTimeout=\"%d\"", p->FirmwareUpdateTimeOut).emit();
  // The last attribute carries the end of the element, so each branch must close Parameters
  // exactly once. An attribute added after this point has to take over the closing.
  if (zvxml::preference("node.alder.params.timeout.enable") != 0) {
    Line().markupf("FCoECOS=\"%d\"", p->FCoECOS).emit();
    Line().markupf("AlderTimeout=\"%d\"/>", p->AlderTimeOut).emit();
  } else {
    Line().markupf("FCoECOS=\"%d\"/>", p->FCoECOS).emit();
  }
  zvxml::line("</Alder>");
  zvxml::close_report(header, withHba);
  return 0;
}

// Writes host name, model, description and firmware version of the engine. A version that can't be
// read is no failure: the report shows N/A and still answers 0. Only a null device (8) and a
// failed allocation (115) end it early.
int XML_EmitAlderGenInfo(SDMDevice* device, int header, int withHba) {
  if (device == nullptr) {
    if (bXmlOutPut2)
      XML_2_EmitStatusMessage(1, zvxml::kNoPorts, 0, withHba, withHba);
    else
      XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, withHba, withHba);
    return 8;
  }
  if (header != 0) XML_EmitMainHeader();
  if (withHba != 0) XML_EmitHBAHeaderFooter(nullptr, 1, 0);
  zvxml::line("<Alder>");
  // One byte longer than the field, so a host name of full width still has room for its zero byte.
  // The text stays Unknown when no information object can be created.
  char host[sizeof HostInformation::HostName + 1] = "Unknown";
  if (HostInformation* info = CreateNewHostInformation()) {
    GetHostInformation(info);
    std::memcpy(host, info->HostName, sizeof info->HostName);
    // The copy takes the whole field, which may hold no zero byte, so the end is set by hand.
    host[sizeof info->HostName] = '\0';
    DeleteHostInformation(info);
  }
  Line().markup("\t\t<GeneralInfo HostName=\"").value(host).markup("\"").emit();
  char model[64] = "";
  zvxml::display_model(device, model, sizeof model);
  Line().markup("\t\tModel=\"").value(model).markup("\"").emit();
  char description[129] = "";
  // The limit of 128 leaves the last byte of the 129 untouched, and the initializer has already
  // made it zero.
  GetAdapterDescription(device, description, 128);
  Line().markup("\t\tDescription=\"").value(description).markup("\"").emit();
  auto* status = static_cast<AlderOpStatus*>(CoreZMalloc(sizeof(AlderOpStatus)));
  if (status == nullptr) {
    // The open elements are closed first so the document stays well formed.
    zvxml::line("\t\t/>");
    zvxml::line("</Alder>");
    XML_EmitStatusMessage(1, "Unable to allocate memory for temporary buffer!", 0, 0, 0);
    zvxml::close_report(header, withHba);
    return 115;
  }
  char version[64] = "N/A";
  // Both the call and the status inside the record must report 0 before the version is used.
  if (ReadAlderFirmwareVersion(device, status) == 0 && status->Status == 0) {
    // One byte per part, and the top byte is ignored: 0x00010A02 gives major 1, minor 10 and sub
    // 2, shown as 1.10.2 (Operational).
    const unsigned major = (status->FwVersion >> 16) & 0xFF;
    const unsigned minor = (status->FwVersion >> 8) & 0xFF;
    const unsigned sub = status->FwVersion & 0xFF;
    // The golden image's parts are printed in hexadecimal, so the same value would read 1.a.2
    // (Golden).
    std::snprintf(version, sizeof version, status->Golden == 0 ? "%u.%u.%u (Operational)" : "%x.%x.%x (Golden)",
                  major, minor, sub);
  }
  // The version text is already in the local buffer, so the record can go before the line is
  // written.
  CoreFree(status);
  Line().markup("\t\tFirmwareVersion=\"").value(version).markup("\" />").emit();
  zvxml::line("</Alder>");
  zvxml::close_report(header, withHba);
  return 0;
}

// Prints a log as numbered entries. The data starts with four bytes that are skipped, followed by
// entries of a fixed size; the table entry for logId gives their number and size. Answers 1116 for
// missing or short data, 1117 for an unknown ID, 115 without memory and 0 on success.
int XML_EmitPrintSpecificLogData(SDMDevice* device, const std::uint8_t* data, int length, int logId, int header,
                                 int withHba) {
  const AlderLogTableEntry* log = nullptr;
  char message[128] = "";
  int rc = 0;
  if (data == nullptr || length < 4) {
    std::snprintf(message, sizeof message, "No Data!");
    rc = 1116;
  } else if ((log = FindLogEntryInAlderLogTableList(logId)) == nullptr) {
    std::snprintf(message, sizeof message, "Unable to find matching Log ID (Log id=%d) in database!", logId);
    rc = 1117;
  } else if (log->NumberOfEntries < 0 || log->EntrySize < 0 ||
             static_cast<long long>(log->NumberOfEntries) * log->EntrySize > length - 4) {
    // Entries the data does not hold are not read.
    std::snprintf(message, sizeof message, "No Data!");
    // The product is widened before it is compared, so large table values can't overflow int. Four
    // entries of 32 bytes need a length of at least 132.
    rc = 1116;
  }
  // Refusals are checked before anything is written: the status block then
  // frames the document itself.
  if (rc != 0) {
    XML_EmitStatusMessage(1, message, 0, header, withHba);
    return rc;
  }
  // One byte more than an entry, so an entry without a zero byte ends.
  auto* work = static_cast<char*>(CoreZMalloc(log->EntrySize + 1));
  // Allocating before open_report means this exit leaves no half-written document.
  if (work == nullptr) return 115;
  zvxml::open_report(device, header, withHba);
  zvxml::line("<FCoELogs>");
  Line().markupf("\t\t<LogID ID=\"%d\"", logId).emit();
  Line().markup("\t\tLogName=\"").value(log->LogName, strnlen(log->LogName, sizeof log->LogName)).markup("\"/>").emit();
  for (int i = 0; i < log->NumberOfEntries; ++i) {
    // Clearing one byte past the entry on each round gives Trim and the test for an empty text a
    // terminated string.
    std::memset(work, 0, static_cast<std::size_t>(log->EntrySize) + 1);
    // The offset skips the four leading bytes: with entries of 32 bytes, entry 2 starts at byte
    // 68.
    std::memcpy(work, data + 4 + static_cast<std::size_t>(i) * log->EntrySize, static_cast<std::size_t>(log->EntrySize));
    Trim(work);
    Line().markupf("\t\t<Entry  No=\"%d\"", i).emit();
    // An entry that is empty, or empty after trimming, is still listed so the numbering has no
    // gaps.
    Line().markup("\t\tInfo=\"").value(work[0] != '\0' ? work : "No Data").markup("\"/>").emit();
  }
  zvxml::line("</FCoELogs>");
  CoreFree(work);
  zvxml::close_report(header, withHba);
  return 0;
}

// Gathers general information, parameters and logs of one device in a single HBA element. It
// writes neither a document header nor a final status, so the caller must supply them.
int XML_EmitAllInfoForThisFCoEDevice(SDMDevice* device) {
  XML_2_EmitHBAHeaderFooter(device, 1, 0);
  zvxml::line("<FCoE_General_Information>");
  XML_EmitAlderGenInfo(device, 0, 0);
  zvxml::line("</FCoE_General_Information>");
  zvxml::line("<FCoE_Parameters>");
  // Each engine port gets a fresh record, freed in the same round. A port whose parameters can't
  // be read is left out, and a failed allocation reports itself and moves on to the next port.
  for (int enginePort = 0; enginePort < 2; ++enginePort) {
    auto* params = static_cast<AlderParams*>(CoreZMalloc(sizeof(AlderParams)));
    if (params == nullptr) {
      XML_EmitStatusMessage(1, "Unable to allocate memory for temporary buffer!", 0, 0, 0);
      continue;
    }
    if (GetAlderParams(device, params, enginePort) == 0)
      XML_EmitAlderParametersSettingInfo(device, params, enginePort, 0, 0);
    CoreFree(params);
  }
  zvxml::line("</FCoE_Parameters>");
  zvxml::line("<FCoE_Logs>");
  DisplayAlderLogDataPerLogID(device, 8);
  DisplayAlderLogDataPerLogID(device, 9);
  zvxml::line("</FCoE_Logs>");
  return XML_2_EmitHBAHeaderFooter(nullptr, 0, 1);
}

// ---------------------------------------------------------------- DCB, FCoE

}  // extern "C"

namespace zvxml {

// Writes a DCBX and an ETS element from one settings record. The chip type decides which priority
// and bandwidth attributes appear; the unnamed argument is not read.
int nic_mpi_params(SDMDevice* device, MpiConfigTableParams* r, int, int header, int withHba) {
  if (device == nullptr || r == nullptr) {
    XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, header, withHba);
    return 8;
  }
  const int chip = CoreGetKXCType(device);
  zvxml::open_report(device, header, withHba);
  zvxml::line("<DCBX>");
  zvxml::line("<Parameters ");
  Line().markupf("DCBXEnable=\"%s\"", zvxml::enable_text(r->DCBXEnable, "Unknown")).emit();
  Line().markupf("Willing=\"%s\"", zvxml::enable_text(r->Willing, "Unknown")).emit();
  static constexpr const char* kPause[] = {"Disabled", "Standard", "Per Priority Pause"};
  // The range is checked before the value indexes the table; a value outside it, such as 3, is
  // printed as a number.
  if (r->PortPauseType >= 0 && r->PortPauseType <= 2)
    Line().markupf("PortPauseType=\"%s\"", kPause[r->PortPauseType]).emit();
  else
    Line().markupf("PortPauseType=\"%d\"", r->PortPauseType).emit();
  // These two chips show one SAN priority. The others show the same field under the FCoE name and
  // add the iSCSI priority, and both branches end the element.
  if (chip == 15 || chip == 17) {
    Line().markupf("SANPriorityCoS=\"%d\"/>", r->SANPriorityCoS).emit();
  } else {
    Line().markupf("FCoEPriorityCoS=\"%d\"", r->SANPriorityCoS).emit();
    Line().markupf("iSCSIPriorityCoS=\"%d\"/>", r->iSCSIPriorityCoS).emit();
  }
  zvxml::line("</DCBX>");
  zvxml::line("<ETS>");
  zvxml::line("<Parameters ");
  Line().markupf("PriorityTxMode=\"%s\"", r->PriorityTxtMode == 1 ? "Strict" : "Bandwidth").emit();
  // Chip 26 joins the first branch here but not above, so it shows separate FCoE and iSCSI
  // priorities together with one SAN percentage.
  if (chip == 15 || chip == 17 || chip == 26) {
    Line().markupf("SANBandwidthPercent=\"%d\"", r->SANBandwidthPerc).emit();
  } else {
    for (int i = 0; i < 8; ++i) Line().markupf("PriorityGroup%d=\"%d\"", i, r->PriorityGroup[i]).emit();
  }
  Line().markupf("SANUnusedBwToLAN=\"%s\"", zvxml::enable_text(r->SANUnusedBwToLAN, "Unknown")).emit();
  Line().markupf("LANUnusedBwToSAN=\"%s\"/>", zvxml::enable_text(r->LANUnusedBwToSAN, "Unknown")).emit();
  zvxml::line("</ETS>");
  zvxml::close_report(header, withHba);
  return 0;
}

// The MAC address is required, as is the device; mpi and edc may be null, but each must hold three
// numbers when given.
int fcoe_gen_info(SDMDevice* device, std::uint16_t vlanId, std::uint16_t addressingMode, const std::uint8_t* mac,
                  const std::uint16_t* mpi, const std::uint16_t* edc, int header, int withHba) {
  if (device == nullptr || mac == nullptr) {
    XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, header, withHba);
    return 8;
  }
  // The port status is fetched only while the stored one is 0, and before any output begins.
  if (device->DeviceStatus == 0) GetHBADevicePortStatus(device);
  zvxml::open_report(device, header, withHba);
  zvxml::line("<FCoE>");
  zvxml::line("<GenenalInfo ");
  // A version not read (none given) is left out rather than shown as zeros.
  if (!isVirtualPortHBA(device) && !isK7XHBA(device)) {
    if (mpi != nullptr) Line().markupf("MPIFwVersion=\"%02d.%02d.%02d\"", mpi[0], mpi[1], mpi[2]).emit();
    // The EDC version needs three things at once: a version passed in, a chip type above 14 and a
    // device that supports the update.
    if (edc != nullptr && CoreGetKXCType(device) > 14 && isEDCUpdateSupported(device))
      Line().markupf("EDCFwVersion=\"%02d.%02d.%02d\"", edc[0], edc[1], edc[2]).emit();
  }
  Line()
      .markupf("VNPortMacAddress=\"%02X:%02X:%02X:%02X:%02X:%02X\"", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5])
      .emit();
  Line().markupf("VLANId=\"%d\"", vlanId).emit();
  // The frame size is a fixed text, not a value read from the device.
  Line().markupf("MaxFrameSize=\"%d %s\"", 2500, "Baby Jumbo").emit();
  // Only 0x8000 is shown as FPMA; every other mode, 0 included, is shown as SPMA.
  Line().markupf("AddressingMode=\"%s\"/>", addressingMode == 0x8000 ? "FPMA" : "SPMA").emit();
  zvxml::line("</FCoE>");
  zvxml::close_report(header, withHba);
  return 0;
}

// ---------------------------------------------------------------- virtual ports

int virtual_port_info(const AdapterEntry* e, int header, int withHba) {
  // The list entry supplies nearly all the values shown, but its number must still lead to a known
  // device. A null entry takes the same refusal path as an unknown number.
  SDMDevice* device = e != nullptr ? FindDeviceInDeviceListByDeviceNumber(static_cast<int>(e->Number)) : nullptr;
  if (device == nullptr) {
    XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, header, header);
    return 8;
  }
  if (header != 0) XML_EmitMainHeader();
  if (withHba != 0) XML_EmitHBAHeaderFooter(nullptr, 1, 0);
  // The formats differ here only in the attribute name for the same number.
  Line().markupf(bXmlOutPut2 ? "\t\t<GeneralInfo Instance=\"%u\"" : "\t\t<GeneralInfo Port=\"%u\"", e->Number).emit();
  GetHBADevicePortStatus(device);
  Line().markup("\t\tModel=\"").value(e->Model, strnlen(e->Model, sizeof e->Model)).markup("\"").emit();
  Line()
      .markup("\t\tDescription=\"")
      .value(e->Description, strnlen(e->Description, sizeof e->Description))
      .markup("\"")
      .emit();
  Line().markupf("\t\tVirtualPort=\"%d\"", e->vPortId).emit();
  const std::uint8_t* n = e->WWNN;
  const std::uint8_t* p = e->WWPN;
  Line()
      .markupf("\t\tWWNN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7])
      .emit();
  Line()
      .markupf("\t\tWWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7])
      .emit();
  Line().markupf("\t\tPortID=\"%02X-%02X-%02X\"", e->PortID[0], e->PortID[1], e->PortID[2]).emit();
  Line()
      .markup("\t\tSerialNumber=\"")
      .value(e->SerialNumber, strnlen(e->SerialNumber, sizeof e->SerialNumber))
      .markup("\"")
      .emit();
  Line().markupf("\t\tBoundVF=\"%d\"/>", e->vSANBound).emit();
  if (withHba != 0) zvxml::line("\t</HBA>");
  if (header != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

}  // namespace zvxml

extern "C" {

// The two flags allow a run of calls to share one enclosing element: open on the first fabric,
// neither in between, close on the last. The VF line is written on every call.
void XML_EmitVirtualFabricHeaderFooter(int fabric, int open, int close) {
  if (open != 0) zvxml::line("\t<VirtualFabric>");
  Line().markupf("\t<VF Id=\"%d\"/>", fabric).emit();
  if (close != 0) zvxml::line("\t</VirtualFabric>");
}

// Writes one LUN element whose attributes spread over many lines. The persistent name is always
// the final one and closes the element, so each way out past this check must write it.
void XML_EmitOnlyThisLunUdevInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun) {
  if (device == nullptr || target == nullptr || lun == nullptr) return;
  Line().markupf("\t<LUN ID=\"%d\"", lun->LunID).emit();
  // The reported size is capped at the array's length, so a larger value can't read past the name
  // or overrun the text buffer below.
  const std::size_t size = lun->LunWWULNSize < sizeof lun->WWULN ? lun->LunWWULNSize : sizeof lun->WWULN;
  if (size != 0) {
    // Each byte needs two digits, and each after the first also a dash: 60 06 becomes 60-06. Three
    // characters per byte plus one is therefore enough.
    char text[3 * sizeof lun->WWULN + 1] = "";
    std::size_t used = 0;
    for (std::size_t i = 0; i < size; ++i)
      used += static_cast<std::size_t>(
          std::snprintf(text + used, sizeof text - used, i == 0 ? "%02X" : "-%02X", lun->WWULN[i]));
    Line().markup("\t\tWWULN=\"").markup(text).markup("\"").emit();
  } else {
    zvxml::line("\t\tWWULN=\"Unknown\"");
  }
  zvxml::fixed_field("Vendor", lun->LunVendorID, sizeof lun->LunVendorID);
  zvxml::fixed_field("Product", lun->LunProductID, sizeof lun->LunProductID);
  zvxml::fixed_field("Revision", lun->LunRevision, sizeof lun->LunRevision);
  if (isLinux24Kernel())
    zvxml::line("\t\tOS_LUN_Name=\"N/A\"");
  else
    Line()
        .markup("\t\tOS_LUN_Name=\"")
        .value(lun->LunOSSDeviceName, strnlen(lun->LunOSSDeviceName, sizeof lun->LunOSSDeviceName))
        .markup("\"")
        .emit();
  // The support check comes before the allocation, so this exit has nothing to free.
  if (!IsSupportedUDevLunType(lun)) {
    zvxml::line("\t\tPersistent_LUN_Name=\"Unsupported\"/>");
    return;
  }
  constexpr int kNameBuffer = 253;
  // The extra byte lies beyond the 253 characters that the output reads at most.
  auto* name = static_cast<char*>(CoreZMalloc(kNameBuffer + 1));
  if (name == nullptr) {
    zvxml::line("\t\tPersistent_LUN_Name=\"MemoryAllocError\"/>");
    return;
  }
  // Zero means the name was found; any other answer shows N/A, and both ways reach the CoreFree
  // below.
  if (GetUdevLunName(device, target->DiscTargetProperty.TargetID, lun->LunID, name) == 0)
    Line().markup("\t\tPersistent_LUN_Name=\"").value(name, strnlen(name, kNameBuffer)).markup("\"/>").emit();
  else
    zvxml::line("\t\tPersistent_LUN_Name=\"N/A\"/>");
  CoreFree(name);
}

// Lists the persistent names of all LUNs of a port, target by target. It covers whole ports only:
// a given target or LUN is refused with 1, as is a null device, before anything is written.
int XML_EmitUdevLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int header, int withHba, int) {
  if (device == nullptr || target != nullptr || lun != nullptr) return 1;
  if (header != 0) XML_EmitMainHeader();
  if (withHba != 0) XML_EmitHBAHeader(device);
  // A target without LUNs still gets its header and footer, so it appears as an empty element.
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    XML_EmitTargetHeader(t);
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) XML_EmitOnlyThisLunUdevInfo(device, t, l);
    XML_EmitTargetFooter();
  }
  if (withHba != 0) XML_EmitHBAFooter(device);
  if (header != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

}  // extern "C"
