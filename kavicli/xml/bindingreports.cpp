// The persistent binding and selective LUN reports of a port. Both formats
// share one body per report; the second writes every discovered target or
// LUN with "Yes" or "No" where the first writes only what is bound.
#include "xml/bindingreports.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/failover.h"
#include "targets/binding.h"
#include "targets/bindlists.h"
#include "targets/targetinfo.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

// Turns a port's stored target bindings and its selective LUN settings into XML elements. The
// extern "C" entry points choose a format and pass it as a flag to shared bodies, which walk the
// discovered targets of a port and match them by name against what the store returns. Store access
// goes through one replaceable table of calls, and the binding reports share the engine's single
// target item list, so that list is freed, built, searched and freed again within one port.
// Selective LUN data is read afresh for each target, and reads that fail are counted so that a
// complete report can end with an error status.
constexpr const char* kNoHba = "Unable to locate the specified HBA!";
// Expands to eight arguments, one for each %02X of a name format, and evaluates n eight times, so
// pass a plain pointer or array without side effects.
#define ZV_XML_WWN(n) (n)[0], (n)[1], (n)[2], (n)[3], (n)[4], (n)[5], (n)[6], (n)[7]

// The driver's stored codes for "nothing stored for this port": an empty
// answer, not a failure.
constexpr std::uint32_t kNothingStored1 = 0x20000076u;
constexpr std::uint32_t kNothingStored2 = 0x20000078u;
// Upper bound on the entries read from a LUN answer, whatever count the driver gives.
constexpr std::uint16_t kMaxLunEntries = 256;
// LUN numbers run from 0 to 255, and each one is also the index of its byte in an entry's Data.
constexpr int kLunNumbers = 256;

// The binding store's engine-wide target item list, searched by the binding
// mode's key.
bool search_list(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId, int byPortName,
                 BindingEntry* entry) {
  // The item found belongs to the engine's list, which is freed at the end of the port's report.
  // Its names and port ID are therefore copied into the caller's entry instead of handing out the
  // pointer. Without a match the entry is left untouched, and the caller fills it.
  const TargetItem* item = SearchTargetInTargetItemList(node, port, portId, 0, byPortName);
  if (item == nullptr) return false;
  std::memcpy(entry->node, item->NodeName, sizeof entry->node);
  std::memcpy(entry->port, item->PortName, sizeof entry->port);
  std::memcpy(entry->port_id, item->PortId, sizeof entry->port_id);
  return true;
}

// The calls used unless others are installed, and the ones a null table brings back. The count is
// wrapped in a lambda only to give it the int result the table expects.
const BindingReportCalls kBuiltIn = {
    .free_list = FreeTargetItemList,
    .build_list = GetTargetItemBindingListfromHBA,
    .list_count = [] { return static_cast<int>(GetTotalTargetInTargetItemList()); },
    .search_list = search_list,
    .get_lun_data = ISDFoGetLunData,
    .get_target_data = ISDFoGetTargetData,
};

// The table in force. Reports look their calls up here at each use, so a replacement takes effect
// from the next call on.
BindingReportCalls g_calls = kBuiltIn;

// A fixed set of characters, independent of the locale, that also accepts negative char values,
// which isspace does not.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The INQUIRY vendor and product of a target ("vendor product"), each read
// to its field's end or first zero, trimmed at both ends.
void description(const SDMTarget* t, char* out, std::size_t size) {
  // The fields may fill their arrays without a closing zero, so strnlen bounds the length and the
  // precision in the format below keeps snprintf from reading past them.
  const std::size_t vendor = strnlen(t->TargetVendorID, sizeof t->TargetVendorID);
  const std::size_t product = strnlen(t->TargetProductID, sizeof t->TargetProductID);
  // The two extra bytes hold the space between the fields and the closing zero, so the joined text
  // is never cut here.
  char raw[sizeof t->TargetVendorID + sizeof t->TargetProductID + 2] = "";
  std::snprintf(raw, sizeof raw, "%.*s %.*s", static_cast<int>(vendor), t->TargetVendorID, static_cast<int>(product),
                t->TargetProductID);
  // Only the ends are trimmed. Vendor "ABC" padded with spaces to eight characters and product
  // "DISK" give "ABC", six spaces, "DISK": five of padding and one from the format. If both fields
  // are blank, the first loop runs to the end and the result is an empty string.
  const char* from = raw;
  while (*from != '\0' && is_space(*from)) ++from;
  std::size_t len = std::strlen(from);
  while (len > 0 && is_space(from[len - 1])) --len;
  std::snprintf(out, size, "%.*s", static_cast<int>(len), from);
}

// The type and description texts of a target, built once and reused for each line about it. A null
// target is allowed and gives "Device" and "N/A", which the single LUN report relies on when it
// has no target to describe.
struct TargetTexts {
  char type[32] = "";
  char info[64] = "";
  explicit TargetTexts(const SDMTarget* t) {
    if (t == nullptr) {
      std::snprintf(type, sizeof type, "Device");
      std::snprintf(info, sizeof info, "N/A");
      return;
    }
    GetDeviceTypeStr(t, type, sizeof type);
    description(t, info, sizeof info);
  }
};

// The port's binding mode; a query that cannot tell counts as binding by
// port name.
int bind_by_port_name(SDMDevice* device) {
  int flag = 0;
  if (isBindByPortName(device, &flag) != 0) flag = 1;
  return flag;
}

// ---- persistent binding

void one_port_bindings(SDMDevice* device, int hbaWrapper, bool second) {
  // Without a port only the second format says so, with a status block; the first writes nothing
  // at all.
  if (device == nullptr) {
    if (second) XML_EmitStatusMessage(1, kNoHba, 0, 1, 1);
    return;
  }
  if (hbaWrapper != 0) XML_EmitHBAHeader(device);
  // One list serves the whole engine: whatever the last report left goes.
  g_calls.free_list();
  // The same mode must go to both the build and the search, since it decides which name the list
  // is keyed by.
  const int byPortName = bind_by_port_name(device);
  if (second) line("<PersistentBinding>");
  g_calls.build_list(device, byPortName);
  // An empty list skips the targets altogether, so a port with nothing stored gives an empty
  // PersistentBinding element in the second format, not a row of "No" lines.
  if (g_calls.list_count() > 0) {
    for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
      const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
      BindingEntry bound{};
      const bool found = g_calls.search_list(p.NodeWWN, p.PortWWN, p.PortID, byPortName, &bound);
      // With no match the discovered target's own names and port ID are filled in, so the line's
      // addresses are not left as zeros. In the second format found still decides between "Yes"
      // and "No".
      if (!found) {
        std::memcpy(bound.node, p.NodeWWN, 8);
        std::memcpy(bound.port, p.PortWWN, 8);
        std::memcpy(bound.port_id, p.PortID, 3);
      }
      if (!second) {
        Line()
            .markupf("<TargetBinding TargetWWNN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", ZV_XML_WWN(bound.node))
            .markupf(" TargetWWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", ZV_XML_WWN(bound.port))
            .markupf(" TargetPortID=\"%02X-%02X-%02X\" TargetID=\" \" />", bound.port_id[0], bound.port_id[1],
                     bound.port_id[2])
            .emit();
      } else {
        const TargetTexts texts(t);
        Line()
            .markupf("<BindingInfo Bind=\"%s\" Type=\"", found ? "Yes" : "No")
            .value(texts.type)
            .markup("\" TargetInfo=\"")
            .value(texts.info)
            .markupf("\" TargetWWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", ZV_XML_WWN(bound.port))
            .markupf(" TargetPortID=\"%02X-%02X-%02X\" TargetID=\" \" />", bound.port_id[0], bound.port_id[1],
                     bound.port_id[2])
            .emit();
      }
    }
  }
  if (second) line("</PersistentBinding>");
  // The list is shared by all ports, so it is emptied before the next port builds its own.
  g_calls.free_list();
  if (hbaWrapper != 0) XML_EmitHBAFooter(device);
}

// Writes one port, or each port in the device list when device is null. The per-port call picks
// the format from bXmlOutPut2, so this body needs no format argument. The closing status is
// success in every case, because the per-port reports return nothing.
int target_persist_binding(SDMDevice* device, int complete, int hbaWrapper) {
  if (complete != 0) XML_EmitMainHeader();
  if (device != nullptr) {
    XML_EmitJustOneHBATargetPersistBinding(device, hbaWrapper);
  } else {
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
      XML_EmitJustOneHBATargetPersistBinding(d, hbaWrapper);
  }
  if (complete != 0) {
    XML_EmitStatusMessage(0, nullptr, 0, 0, 0);
    XML_EmitMainFooter();
  }
  return 0;
}

// ---- selective LUNs

FOHBADATA port_identity(const SDMDevice* device) {
  // Cleared first, so that fields not set below reach the driver as zeros and not as stack
  // contents.
  FOHBADATA hba;
  std::memset(&hba, 0, sizeof hba);
  std::memcpy(hba.NodeName, device->DeviceNodeProperty.WWN, 8);
  std::memcpy(hba.PortName, device->DevicePortProperty.WWN, 8);
  std::memcpy(hba.Model, device->DeviceNodeProperty.Model, sizeof hba.Model);
  return hba;
}

// Reads of the selective-LUN store that failed: a complete report that saw
// one more of them says so in its status, as the text form does.
unsigned g_unreadable_luns = 0;

// The port's stored selective-LUN configuration; empty when it cannot be
// had. The entry count comes from the driver and is held to what the area
// holds.
class LunData {
 public:
  // Reads the whole configuration of the port at once. On a failed allocation or read the count
  // stays 0, so loops over count() do nothing and list_ is never followed. The two "nothing
  // stored" codes go on to the entry count like a success and do not raise the failure counter.
  explicit LunData(SDMDevice* device) {
    list_ = static_cast<FOLUNDATALIST*>(CoreZMalloc(static_cast<int>(sizeof(FOLUNDATALIST))));
    if (list_ == nullptr) {
      ++g_unreadable_luns;
      return;
    }
    FOHBADATA hba = port_identity(device);
    const std::uint32_t rc = g_calls.get_lun_data(device->DeviceHandle,
                                                  static_cast<std::uint16_t>(device->DeviceNumber), &hba, list_, 1);
    if (rc != 0 && rc != kNothingStored1 && rc != kNothingStored2) {
      TCLILogMessage(100, "XML_EmitSelectiveLuns: ISDFoGetLunData failed 0x%x", static_cast<unsigned>(rc));
      ++g_unreadable_luns;
      return;
    }
    // For example, a count of 300 from the driver is cut to 256, while 12 stays 12.
    count_ = list_->EntryCount < kMaxLunEntries ? list_->EntryCount : kMaxLunEntries;
  }
  ~LunData() { CoreFree(list_); }
  // The destructor frees the buffer, so a copy would free it a second time.
  LunData(const LunData&) = delete;
  LunData& operator=(const LunData&) = delete;

  std::uint16_t count() const { return count_; }
  // Valid only for i below count(); there is no check here, and list_ may be null when the count
  // is 0.
  const FOEXTERNALLUNDATAENTRY& entry(std::uint16_t i) const { return list_->DataEntry[i]; }
  // Whether entry i holds the target's names.
  bool matches(std::uint16_t i, const SDMTarget* t) const {
    // Both names must agree: two targets behind the same node name differ in their port names and
    // must not take each other's entry.
    const FOEXTERNALLUNDATAENTRY& e = list_->DataEntry[i];
    return std::memcmp(e.NodeName, t->DiscTargetProperty.NodeWWN, 8) == 0 &&
           std::memcmp(e.PortName, t->DiscTargetProperty.PortWWN, 8) == 0;
  }

 private:
  FOLUNDATALIST* list_ = nullptr;
  std::uint16_t count_ = 0;
};

// Walks the target's LUN list for the number, so stored settings for LUNs that are not currently
// seen can be left out.
bool discovered(const SDMTarget* t, int lun) {
  for (const SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
    if (l->LunID == lun) return true;
  return false;
}

// The top bit of the LUN's byte is the enabled mark and the other bits are ignored: 0x80 and 0x81
// are enabled, 0x01 is not. lun must lie within Data.
bool enabled(const FOEXTERNALLUNDATAENTRY& e, int lun) { return (e.Data[lun] & 0x80) != 0; }

void selective_info_line(const char* enable, const TargetTexts& texts, const std::uint8_t* port, unsigned lun) {
  Line()
      .markupf("\t\t<SelectiveLunInfo Enable=\"%s\" Type=\"", enable)
      .value(texts.type)
      .markup("\" LUNInfo=\"")
      .value(texts.info)
      .markupf("\" LUNWWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", ZV_XML_WWN(port))
      .markupf(" LUNID=\"%u\" />\n", lun)
      .emit();
}

// Writes a line for a LUN only if a stored entry carries the target's names and the LUN is
// discovered. With LUNs 0, 1 and 5 discovered and only byte 0 holding 0x80, the first format
// writes one EnabledLUN with ID 0, and the second writes "Yes" for 0 and "No" for 1 and 5. A
// target without an entry gets no lines in either format.
void target_luns(SDMDevice* device, SDMTarget* target, int targetWrapper, bool second) {
  if (device == nullptr || target == nullptr) return;
  // A new read for each target, so a store that keeps failing raises the counter once per target.
  // The complete report only asks whether the counter moved, so the repeats do no harm.
  const LunData data(device);
  const TargetTexts texts(target);
  for (std::uint16_t i = 0; i < data.count(); ++i) {
    if (!data.matches(i, target)) continue;
    const FOEXTERNALLUNDATAENTRY& e = data.entry(i);
    for (int lun = 0; lun < kLunNumbers; ++lun) {
      if (!discovered(target, lun)) continue;
      if (!second) {
        if (!enabled(e, lun)) continue;
        Line()
            .markupf("                <EnabledLUN ID=\"%u\"  LUNWWNN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"",
                     static_cast<unsigned>(lun), ZV_XML_WWN(e.NodeName))
            .markupf("                 LUNWWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\" />\n",
                     ZV_XML_WWN(e.PortName))
            .emit();
        continue;
      }
      // The wrapper goes around each LUN line, not around the target's lines as a group, so three
      // LUNs give three Target elements.
      if (targetWrapper != 0) XML_EmitTargetHeader(target);
      selective_info_line(enabled(e, lun) ? "Yes" : "No", texts, e.PortName, static_cast<unsigned>(lun));
      if (targetWrapper != 0) XML_EmitTargetFooter();
    }
  }
}

// Every target of a port: the first format wraps each in its Target
// element, the second lets each LUN line carry its own when asked.
void port_luns(SDMDevice* device, int targetWrapper, bool second) {
  // The target's own report is called for each target, and a target without matching entries still
  // gets its empty Target element in the first format.
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (second) {
      XML_2_EmitSelectiveLunsThisOneTarget(device, t, targetWrapper);
      continue;
    }
    XML_EmitTargetHeader(t);
    XML_EmitSelectiveLunsThisOneTarget(device, t);
    XML_EmitTargetFooter();
  }
}

// Covers three scopes: every port when both pointers are null, one port with all its targets, or
// one target of one port. A target without a port is refused before the document header is
// written, and silently when complete is 0.
void selective_luns(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper, int targetWrapper,
                    bool second) {
  if (device == nullptr && target != nullptr) {
    if (complete != 0) XML_EmitStatusMessage(1, "Invalid Target/Device Combination", 0, 1, 1);
    return;
  }
  if (complete != 0) XML_EmitMainHeader();
  // The counter is never reset, so its value is noted before the reads and compared after them.
  // Going from 3 to 5 means this report had failures; staying at 3 means it had none, whatever
  // earlier reports met.
  const unsigned unreadable = g_unreadable_luns;
  if (device == nullptr) {
    // With all ports, each gets its HBA element regardless of hbaWrapper, since the LUN lines
    // could not otherwise be told apart by port.
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
      XML_EmitHBAHeader(d);
      port_luns(d, targetWrapper, second);
      XML_EmitHBAFooter(d);
    }
  } else if (target == nullptr) {
    if (hbaWrapper != 0) XML_EmitHBAHeader(device);
    if (second) line("<SelectiveLUN>");
    port_luns(device, targetWrapper, second);
    if (second) line("</SelectiveLUN>");
    if (hbaWrapper != 0) XML_EmitHBAFooter(device);
  } else {
    if (hbaWrapper != 0) XML_EmitHBAHeader(device);
    if (second) {
      XML_2_EmitSelectiveLunsThisOneTarget(device, target, targetWrapper);
    } else {
      if (targetWrapper != 0) XML_EmitTargetHeader(target);
      XML_EmitSelectiveLunsThisOneTarget(device, target);
      if (targetWrapper != 0) XML_EmitTargetFooter();
    }
    if (hbaWrapper != 0) XML_EmitHBAFooter(device);
  }
  if (complete == 0) return;
  // LUNs that were read stay in the document; the error status tells the reader that the report is
  // incomplete.
  if (g_unreadable_luns != unreadable)
    XML_EmitStatusMessage(1, "Unable to read persistent data from persistent storage!", 0, 0, 1);
  else
    XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
}

// One LUN of an entry, enabled (the LUN element) or not (the second format's
// "No" line only).
void single_lun(SDMDevice* device, SDMTarget* target, const FOEXTERNALLUNDATAENTRY* entry, std::uint16_t lun,
                int complete, int hbaWrapper, int targetWrapper, int status, bool isEnabled, bool second) {
  // Stands in for both names when there is no entry, so they print as eight 00 bytes.
  static const std::uint8_t kNoName[8] = {};
  const std::uint8_t* node = entry != nullptr ? entry->NodeName : kNoName;
  const std::uint8_t* port = entry != nullptr ? entry->PortName : kNoName;
  if (complete != 0) XML_EmitMainHeader();
  // Decided once, so the opening element here and the closing line below are written together or
  // not at all.
  const bool hba = hbaWrapper != 0 && device != nullptr;
  if (hba) XML_EmitHBAHeaderFooter(device, 1, 0);
  // A LUN that is not enabled never gets a Target element, even when the caller asks for one.
  const bool wrapped = isEnabled && targetWrapper != 0;
  if (wrapped) XML_EmitTargetHeader(target);
  if (second) {
    // In the first format a LUN that is not enabled matches neither branch, so only the requested
    // wrappers and status are written.
    selective_info_line(isEnabled ? "Yes" : "No", TargetTexts(target), port, lun);
  } else if (isEnabled) {
    Line()
        .markupf("<EnabledLUN ID=\"%u\"  LUNWWNN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", static_cast<unsigned>(lun),
                 ZV_XML_WWN(node))
        .markupf(" LUNWWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\" />\n", ZV_XML_WWN(port))
        .emit();
  }
  if (wrapped) XML_EmitTargetFooter();
  if (hba) line("\t</HBA>");
  // The status block depends on its own argument and not on complete, so a caller that writes
  // several LUNs into one document can leave it to the last.
  if (status != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 0);
  if (complete != 0) XML_EmitMainFooter();
}

}  // namespace

const BindingReportCalls& binding_report_calls() { return g_calls; }

// Installs a copy of the given table, or the built-in one for null, and returns the table it
// replaced. Passing the address of the returned value back in restores the earlier state. The
// caller's struct may go away after the call, but the functions it points to must remain.
BindingReportCalls set_binding_report_calls(const BindingReportCalls* calls) {
  const BindingReportCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : kBuiltIn;
  return previous;
}

}  // namespace zvxml

extern "C" {

// The unnumbered entry points follow bXmlOutPut2 and pass on to their XML_2_ counterparts when it
// is set. Those never call back to the same entry point, so the redirection cannot loop.
int XML_EmitTargetPersistBinding(SDMDevice* device, int complete, int hbaWrapper) {
  if (bXmlOutPut2) return XML_2_EmitTargetPersistBinding(device, complete, hbaWrapper);
  return zvxml::target_persist_binding(device, complete, hbaWrapper);
}

int XML_2_EmitTargetPersistBinding(SDMDevice* device, int complete, int hbaWrapper) {
  return zvxml::target_persist_binding(device, complete, hbaWrapper);
}

void XML_EmitJustOneHBATargetPersistBinding(SDMDevice* device, int hbaWrapper) {
  if (bXmlOutPut2) return XML_2_EmitJustOneHBATargetPersistBinding(device, hbaWrapper);
  zvxml::one_port_bindings(device, hbaWrapper, false);
}

void XML_2_EmitJustOneHBATargetPersistBinding(SDMDevice* device, int hbaWrapper) {
  zvxml::one_port_bindings(device, hbaWrapper, true);
}

// Lists what the driver has stored for the port instead of walking the discovered targets, so
// bindings to absent targets appear too, and TargetID carries the stored number. The buffer is
// allocated before any output, so a failed allocation writes nothing. A failed read leaves just
// the HBA element, if asked for, with no status.
void XML_3_EmitJustOneHBATargetPersistBinding(SDMDevice* device, int hbaWrapper) {
  if (device == nullptr) return;
  auto* list = static_cast<FOPORTSUMMARYLISTBUFFER*>(CoreZMalloc(static_cast<int>(sizeof(FOPORTSUMMARYLISTBUFFER))));
  if (list == nullptr) return;
  if (hbaWrapper != 0) XML_2_EmitHBAHeader(device);
  FOHBADATA hba = zvxml::port_identity(device);
  const std::uint32_t rc = zvxml::binding_report_calls().get_target_data(
      device->DeviceHandle, static_cast<std::uint16_t>(device->DeviceNumber), &hba, list, 1);
  if (rc == 0) {
    // The count comes from the driver: no more entries than the answer holds.
    const std::uint16_t count = list->EntryCount < 256 ? list->EntryCount : 256;
    for (std::uint16_t i = 0; i < count; ++i) {
      const FOPORTSUMMARYENTRY& e = list->Entry[i];
      static const std::uint8_t kNone[8] = {};
      // Entries whose port name is all zeros are passed over without ending the loop, since used
      // entries may follow.
      if (std::memcmp(e.PortName, kNone, 8) == 0) continue;
      // The port ID is the discovered target's; a bound target not seen now
      // still shows, without one.
      const SDMTarget* t = FindTargetByWWNNAndWWPNInTargetList(device, e.NodeName, e.PortName);
      // For a target not found, the first three bytes of kNone serve as the port ID, which prints
      // as 00-00-00.
      const std::uint8_t* id = t != nullptr ? t->DiscTargetProperty.PortID : kNone;
      zvxml::Line()
          .markupf("<TargetBinding TargetWWNN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", ZV_XML_WWN(e.NodeName))
          .markupf(" TargetWWPN=\"%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\"", ZV_XML_WWN(e.PortName))
          .markupf(" TargetPortID=\"%02X-%02X-%02X\" TargetID=\"%u\" />", id[0], id[1], id[2],
                   static_cast<unsigned>(e.TargetId))
          .emit();
    }
  }
  if (hbaWrapper != 0) XML_2_EmitHBAFooter(device);
  CoreFree(list);
}

void XML_EmitSelectiveLuns(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper, int targetWrapper) {
  if (bXmlOutPut2) return XML_2_EmitSelectiveLuns(device, target, complete, hbaWrapper, targetWrapper);
  zvxml::selective_luns(device, target, complete, hbaWrapper, targetWrapper, false);
}

void XML_2_EmitSelectiveLuns(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper,
                             int targetWrapper) {
  zvxml::selective_luns(device, target, complete, hbaWrapper, targetWrapper, true);
}

// The first format writes no Target element here, so the caller must supply it. When bXmlOutPut2
// redirects the call, each LUN line is wrapped in its own.
void XML_EmitSelectiveLunsThisOneTarget(SDMDevice* device, SDMTarget* target) {
  if (bXmlOutPut2) return XML_2_EmitSelectiveLunsThisOneTarget(device, target, 1);
  zvxml::target_luns(device, target, 0, false);
}

void XML_2_EmitSelectiveLunsThisOneTarget(SDMDevice* device, SDMTarget* target, int targetWrapper) {
  zvxml::target_luns(device, target, targetWrapper, true);
}

void XML_EmitSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                    std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper, int status) {
  if (bXmlOutPut2)
    return XML_2_EmitSelectiveSingleLunInfo(device, target, entry, lun, complete, hbaWrapper, targetWrapper, status);
  zvxml::single_lun(device, target, entry, lun, complete, hbaWrapper, targetWrapper, status, true, false);
}

void XML_2_EmitSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                      std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper,
                                      int status) {
  zvxml::single_lun(device, target, entry, lun, complete, hbaWrapper, targetWrapper, status, true, true);
}

// Shares the body of the enabled report with the enabled flag off: the LUN line is written only in
// the second format, as "No", and targetWrapper has no effect.
void XML_EmitUnSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                      std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper,
                                      int status) {
  if (bXmlOutPut2)
    return XML_2_EmitUnSelectiveSingleLunInfo(device, target, entry, lun, complete, hbaWrapper, targetWrapper,
                                              status);
  zvxml::single_lun(device, target, entry, lun, complete, hbaWrapper, targetWrapper, status, false, false);
}

void XML_2_EmitUnSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                        std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper,
                                        int status) {
  zvxml::single_lun(device, target, entry, lun, complete, hbaWrapper, targetWrapper, status, false, true);
}

}  // extern "C"
