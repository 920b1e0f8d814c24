// The record dumpers: each record is one field table (label, offset, form)
// walked by one routine; the InitFW comparison walks the same table against
// the kept image.
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <span>

#include "diag/dumps/dumps.h"
#include "support/tcix_log.h"
#include "zv/export.h"

// Dumps run at the memory-dump level; a note about the walk itself runs at
// the level of entering lines.
extern "C" int hbaChap_getMAX_CHAP_ENTRIES(int instance);

namespace {

// Writes whole configuration records to the trace by walking constant field tables. An exported
// dump checks the trace level, the record pointer and mostly a settings key, writes its opening
// lines, and hands the record's bytes to walk with the matching table. walk joins prefix and label
// for each field and calls the line form that Form names, going into nested tables by recursion.
// With a previous image it calls the comparison forms instead. dump_hbaEntry strings the other
// dumps together for one adapter port.
enum class Form : std::uint8_t { Uns, Int, Float, Addr, TAddr, Raw, Masked, Block };

// Field points to a Table and Table holds a span of Fields, so one of them has to be declared
// ahead.
struct Table;

// One line, or one nested block, of a dump. The offset counts from the start of the record that
// the table describes, so a nested table's offsets count from the start of its block.
struct Field {
  const char* label;
  std::size_t offset;
  Form form;
  std::size_t size;
  const Table* block = nullptr;  // Form::Block: the nested table, labelled with `label` as prefix
  bool note = false;             // a "dealing with" note goes before the line
};

// The span only refers to its fields, so the array behind it must live as long as the table. TABLE
// ensures this by defining both at namespace scope.
struct Table {
  std::span<const Field> fields;
  // Lets fits check that a nested block ends within the record around it.
  std::size_t record_size;
};

// sizeof doesn't evaluate its operand, so the null pointer is not followed. The member may be a
// path such as PrimaryDNS.IPAddr.
#define MEMBER_SIZE(Rec, m) sizeof(static_cast<Rec*>(nullptr)->m)
// The member's spelling becomes the label, so renaming a member also changes the trace text. Use
// FL where the shown label has to differ from the member path.
#define F(Rec, m, form) Field{#m, offsetof(Rec, m), Form::form, MEMBER_SIZE(Rec, m)}
#define FL(Rec, m, form, label) Field{label, offsetof(Rec, m), Form::form, MEMBER_SIZE(Rec, m)}
// The same as F with note set, so walk can announce the field before its line.
#define FN(Rec, m, form) Field{#m, offsetof(Rec, m), Form::form, MEMBER_SIZE(Rec, m), nullptr, true}

// Runs at compile time and turns a wrong table entry into a build error. walk relies on it and
// checks no sizes itself: it reads four bytes for Int and Float and a full ISCSIIPADDR for Addr.
constexpr bool fits(std::span<const Field> fields, std::size_t record_size) {
  for (const Field& f : fields) {
    if (f.offset + f.size > record_size) return false;
    // These are the sizes type_name knows; at another size dump_unsigned would drop the line
    // without a word.
    if (f.form == Form::Uns && f.size != 1 && f.size != 2 && f.size != 4 && f.size != 8) return false;
    if ((f.form == Form::Int || f.form == Form::Float) && f.size != 4) return false;
    if (f.form == Form::Addr && f.size != sizeof(ISCSIIPADDR)) return false;
    // The nested table brings its own record size, which must also end within this record.
    if (f.form == Form::Block && (f.block == nullptr || f.offset + f.block->record_size > record_size)) return false;
  }
  return true;
}

// Defines the field array, checks it against the record type and wraps it as a Table. The order of
// the arguments is the order of the trace lines. A table used as a block has to be defined before
// the table that points to it.
#define TABLE(name, Rec, ...)                                    \
  constexpr Field name##_fields[] = {__VA_ARGS__};               \
  static_assert(fits(name##_fields, sizeof(Rec)), #name " fits"); \
  constexpr Table name{name##_fields, sizeof(Rec)};

// Shared by the firmware image, the DDB dump and the target dump, which nest it under the prefix
// "DeviceInfo.". A change here therefore alters all three.
TABLE(kDeviceInfo, DEVICEINFOISCSI, F(DEVICEINFOISCSI, deviceType, Uns), F(DEVICEINFOISCSI, exeThrottle, Uns),
      F(DEVICEINFOISCSI, TCPTxWindowScaleFactor, Uns), F(DEVICEINFOISCSI, TCPRxWindowScaleFactor, Uns),
      F(DEVICEINFOISCSI, IPv6TCPTxWindowScale, Uns), F(DEVICEINFOISCSI, IPv6TCPRxWindowScale, Uns),
      F(DEVICEINFOISCSI, Reserved2, Uns), F(DEVICEINFOISCSI, retryCount, Uns), F(DEVICEINFOISCSI, retryDelay, Uns),
      F(DEVICEINFOISCSI, iSCSIOptions, Uns), F(DEVICEINFOISCSI, IPv6TCPOptions, Uns),
      F(DEVICEINFOISCSI, IPOptions, Uns), F(DEVICEINFOISCSI, IPv6Options, Uns),
      F(DEVICEINFOISCSI, MaxRxDataSegmentLen, Uns), F(DEVICEINFOISCSI, firstBurstSize, Uns),
      F(DEVICEINFOISCSI, DefaultTime2Wait, Uns), F(DEVICEINFOISCSI, DefaultTime2Retain, Uns),
      F(DEVICEINFOISCSI, maxOutstandingR2T, Uns), F(DEVICEINFOISCSI, keepAliveTimeout, Uns),
      F(DEVICEINFOISCSI, portNumber, Uns), F(DEVICEINFOISCSI, IPv6PortNumber, Uns),
      F(DEVICEINFOISCSI, maxBurstSize, Uns), F(DEVICEINFOISCSI, taskMngmntTimeout, Uns),
      F(DEVICEINFOISCSI, targetAddr, TAddr), F(DEVICEINFOISCSI, IPv4TOS, Uns), F(DEVICEINFOISCSI, IPv4TTL, Uns),
      F(DEVICEINFOISCSI, IPv6TrafficClass, Uns), F(DEVICEINFOISCSI, Reserved, Raw),
      F(DEVICEINFOISCSI, IPv6FlowLabel, Raw))

TABLE(kInitFw, INITFWISCSI, F(INITFWISCSI, Reserved1, Uns), F(INITFWISCSI, Version, Uns),
      F(INITFWISCSI, ACBVersion, Uns), F(INITFWISCSI, FWOptions, Uns), F(INITFWISCSI, addFWOptions, Uns),
      F(INITFWISCSI, wakeupThreshold, Uns), F(INITFWISCSI, IPv6AddOptions, Uns), F(INITFWISCSI, IPAddr, Addr),
      F(INITFWISCSI, SubnetMask, Addr), F(INITFWISCSI, Gateway, Addr), F(INITFWISCSI, PrimaryDNS.IPAddr, Addr),
      F(INITFWISCSI, PrimaryDNS.Reserved, Raw), F(INITFWISCSI, SecondaryDNS.IPAddr, Addr),
      F(INITFWISCSI, SecondaryDNS.Reserved, Raw), F(INITFWISCSI, SLPDAAddr, Addr), F(INITFWISCSI, Alias, Raw),
      F(INITFWISCSI, iSCSIName, Raw),
      (Field{"DeviceInfo.", offsetof(INITFWISCSI, DeviceInfo), Form::Block, sizeof(DEVICEINFOISCSI), &kDeviceInfo}),
      F(INITFWISCSI, EthernetMTU, Uns), F(INITFWISCSI, TCI, Uns), F(INITFWISCSI, IPv6VLANTagControlInfo, Uns),
      F(INITFWISCSI, ZIO, Uns), F(INITFWISCSI, TCPWindowScaleFactor, Uns), F(INITFWISCSI, IPv6TCPWindowScale, Uns),
      F(INITFWISCSI, HeartBeat, Uns), F(INITFWISCSI, Instance, Uns), F(INITFWISCSI, IPv4AddrState, Uns),
      F(INITFWISCSI, Reserved, Raw), F(INITFWISCSI, EphemeralPortMin, Uns), F(INITFWISCSI, EphemeralPortMax, Uns),
      F(INITFWISCSI, TargPortalGrp, Uns), F(INITFWISCSI, AbortTimer, Uns),
      F(INITFWISCSI, IPv4iSNSServerIPAddr, Addr), F(INITFWISCSI, IPv6Address0, Addr),
      F(INITFWISCSI, IPv6Address1, Addr), F(INITFWISCSI, IPv6DefaultRouterIPAddr, Addr),
      F(INITFWISCSI, IPv6LinkLocalAddrState, Uns), F(INITFWISCSI, IPv6Address0State, Uns),
      F(INITFWISCSI, IPv6Address1State, Uns), F(INITFWISCSI, IPv6DefaultRouterState, Uns),
      F(INITFWISCSI, IPv6HopLimit, Uns), F(INITFWISCSI, IPv6InterfaceID, Raw),
      F(INITFWISCSI, IPv6NDReachableTimeMSec, Uns), F(INITFWISCSI, IPv6NDRetransTimerMSec, Uns),
      F(INITFWISCSI, IPv6NDStaleTimeoutMSec, Uns), F(INITFWISCSI, IPv6DadCount, Uns),
      F(INITFWISCSI, IPv6CacheID, Uns), F(INITFWISCSI, IPv6iSNSServerIPAddr, Addr),
      F(INITFWISCSI, IPv6RouterAdvLinkMTU, Uns))

// The record's serial number text is left out.
TABLE(kPortal, HBAISCSIPORTAL, F(HBAISCSIPORTAL, IPAddr, Addr), F(HBAISCSIPORTAL, MacAddr, Raw),
      F(HBAISCSIPORTAL, Manufacturer, Raw), F(HBAISCSIPORTAL, Model, Raw), F(HBAISCSIPORTAL, DriverVersion, Raw),
      F(HBAISCSIPORTAL, FWVersion, Raw), F(HBAISCSIPORTAL, OptRomVersion, Raw), F(HBAISCSIPORTAL, State, Uns),
      F(HBAISCSIPORTAL, Type, Uns), F(HBAISCSIPORTAL, DiscTargetCount, Uns), F(HBAISCSIPORTAL, DriverAttr, Uns),
      F(HBAISCSIPORTAL, FWAttr, Uns), F(HBAISCSIPORTAL, iscsiVersion, Raw), F(HBAISCSIPORTAL, dhcpState, Uns),
      F(HBAISCSIPORTAL, linkStatus, Uns), F(HBAISCSIPORTAL, flowControlDuplexLinkSpeed, Uns),
      F(HBAISCSIPORTAL, Reserved, Raw))

TABLE(kNode, HBAISCSINODE, F(HBAISCSINODE, DeviceName, Raw), F(HBAISCSINODE, PortNumber, Uns),
      F(HBAISCSINODE, NodeInfoISCSI.IPAddr, Addr), F(HBAISCSINODE, NodeInfoISCSI.iSCSIName, Raw),
      F(HBAISCSINODE, NodeInfoISCSI.Alias, Raw), F(HBAISCSINODE, NodeInfoISCSI.PortalCount, Uns),
      F(HBAISCSINODE, NodeInfoISCSI.Reserved, Raw), F(HBAISCSINODE, Reserved, Uns))

TABLE(kChip, CHIPINFO, F(CHIPINFO, VendorID, Uns), F(CHIPINFO, DeviceID, Uns), F(CHIPINFO, SubVendorID, Uns),
      F(CHIPINFO, SubSystemID, Uns), F(CHIPINFO, BoardType, Raw), F(CHIPINFO, BoardName, Raw),
      F(CHIPINFO, ChipVersion, Uns), F(CHIPINFO, boardId, Uns), F(CHIPINFO, ChipModel, Raw),
      F(CHIPINFO, ipSecConfig, Raw), F(CHIPINFO, Reserved, Raw))

TABLE(kParams, HBA_PARAMS, F(HBA_PARAMS, modified, Int), FL(HBA_PARAMS, params.TCPMaxWindowSize, Uns, "hbaParms.TCPMaxWindowSize"),
      FL(HBA_PARAMS, params.FragReassTimeout, Uns, "hbaParms.FragReassTimeout"),
      FL(HBA_PARAMS, params.ReservedTCPConfig, Uns, "hbaParms.ReservedTCPConfig"),
      FL(HBA_PARAMS, params.Alias, Raw, "hbaParms.Alias"), FL(HBA_PARAMS, params.Reserved, Raw, "hbaParms.Reserved"))

TABLE(kIsns, SDM_ISNS_CONFIG, F(SDM_ISNS_CONFIG, performiSNSDiscovery, Uns),
      F(SDM_ISNS_CONFIG, AutomaticiSNSDiscovery, Uns), F(SDM_ISNS_CONFIG, initiatorName, Raw),
      F(SDM_ISNS_CONFIG, ipAddr, Addr), F(SDM_ISNS_CONFIG, PortNumber, Uns), F(SDM_ISNS_CONFIG, Reserved2, Raw))

TABLE(kBoot, HBABOOTCODE, F(HBABOOTCODE, modified, Int), F(HBABOOTCODE, BootcodeData.Flags, Uns),
      F(HBABOOTCODE, BootcodeData.PriLUN, Uns), F(HBABOOTCODE, BootcodeData.SecID, Uns),
      F(HBABOOTCODE, BootcodeData.SecLUN, Uns), F(HBABOOTCODE, BootcodeData.MajorVer, Uns),
      F(HBABOOTCODE, BootcodeData.MinorVer, Uns), F(HBABOOTCODE, BootcodeData.BootcodeValid, Uns),
      F(HBABOOTCODE, BootcodeDhcpData.VendorID, Raw), F(HBABOOTCODE, BootcodeDhcpData.Reserved, Raw),
      F(HBABOOTCODE, BootcodeDhcpData.AltClientID, Raw), F(HBABOOTCODE, BootcodeDhcpData.Reserved1, Raw),
      F(HBABOOTCODE, BootcodeDhcpData.VendorIDLength, Uns),
      F(HBABOOTCODE, BootcodeDhcpData.UseRequireVIDLearnIQN, Uns),
      F(HBABOOTCODE, BootcodeDhcpData.AltClientIDLength, Uns), F(HBABOOTCODE, BootcodeDhcpData.UseRequireRootPath, Uns),
      F(HBABOOTCODE, BootcodeDhcpData.Reserved2, Raw), F(HBABOOTCODE, BootcodeDhcpData.Reserved3, Raw))

// The secret never reaches the trace: its place shows asterisks of the same
// width, the length as it stands.
TABLE(kChapEntry, HBACHAPENTRY, F(HBACHAPENTRY, modified, Int), F(HBACHAPENTRY, deleted, Int),
      F(HBACHAPENTRY, ce.Link, Uns), F(HBACHAPENTRY, ce.Flags, Uns), F(HBACHAPENTRY, ce.ChapSecretLength, Uns),
      F(HBACHAPENTRY, ce.ChapSecret, Masked), F(HBACHAPENTRY, ce.ChapName, Raw))

TABLE(kChapTable, HBACHAPTBL, F(HBACHAPTBL, modified, Int), F(HBACHAPTBL, entries, Int),
      F(HBACHAPTBL, need_conv, Int))

TABLE(kDdbEntry, DEVICEENTRYISCSI,
      (Field{"DeviceInfo.", offsetof(DEVICEENTRYISCSI, DeviceInfo), Form::Block, sizeof(DEVICEINFOISCSI), &kDeviceInfo}),
      FL(DEVICEENTRYISCSI, EntryInfo.IPAddr, Addr, "ddb->EntryInfo.IPAddr"),
      FL(DEVICEENTRYISCSI, EntryInfo.iSCSIName, Raw, "ddb->EntryInfo.iSCSIName"),
      FL(DEVICEENTRYISCSI, EntryInfo.Alias, Raw, "ddb->EntryInfo.Alias"),
      FL(DEVICEENTRYISCSI, EntryInfo.PortalCount, Uns, "ddb->EntryInfo.PortalCount"),
      FL(DEVICEENTRYISCSI, EntryInfo.Reserved, Raw, "ddb->ddbiceInfo.Reserved"))

// A target's DDB under the "tgt[i].dev->" prefix; its node part is shown
// under DeviceInfo labels.
TABLE(kTgtDev, DEVICEENTRYISCSI, FN(DEVICEENTRYISCSI, Options, Uns), FN(DEVICEENTRYISCSI, exeCount, Uns),
      FN(DEVICEENTRYISCSI, TargetSessID, Uns), FN(DEVICEENTRYISCSI, InitiatorSessID, Raw),
      FN(DEVICEENTRYISCSI, Reserved0, Raw), FN(DEVICEENTRYISCSI, SetDDBRAMOnlyFlag, Uns),
      (Field{"DeviceInfo.", offsetof(DEVICEENTRYISCSI, DeviceInfo), Form::Block, sizeof(DEVICEINFOISCSI), &kDeviceInfo}),
      FL(DEVICEENTRYISCSI, EntryInfo.IPAddr, Addr, "DeviceInfo.IPAddr"),
      FL(DEVICEENTRYISCSI, EntryInfo.iSCSIName, Raw, "DeviceInfo.iSCSIName"),
      FL(DEVICEENTRYISCSI, EntryInfo.Alias, Raw, "DeviceInfo.Alias"),
      FL(DEVICEENTRYISCSI, EntryInfo.PortalCount, Uns, "DeviceInfo.PortalCount"),
      FL(DEVICEENTRYISCSI, EntryInfo.Reserved, Raw, "DeviceInfo.Reserved"), F(DEVICEENTRYISCSI, TargetID, Uns),
      F(DEVICEENTRYISCSI, DeviceState, Uns), F(DEVICEENTRYISCSI, ReservedFlags, Uns),
      F(DEVICEENTRYISCSI, NextValid, Uns), F(DEVICEENTRYISCSI, DDBLink, Uns),
      F(DEVICEENTRYISCSI, CHAPTableIndex, Uns), F(DEVICEENTRYISCSI, MaxTxDataSegmentLen, Uns),
      F(DEVICEENTRYISCSI, TargetPortalGroupID, Uns), F(DEVICEENTRYISCSI, MaxSegmentSize, Uns),
      F(DEVICEENTRYISCSI, LocalTCPPort, Uns), F(DEVICEENTRYISCSI, IPv6AddrLocal, Addr))

TABLE(kTgtCurrentIP, HBATgtCurrentIP_t, F(HBATgtCurrentIP_t, Addr, Addr), F(HBATgtCurrentIP_t, Flags, Uns),
      F(HBATgtCurrentIP_t, DeviceState, Uns), F(HBATgtCurrentIP_t, Reserved, Raw))

TABLE(kTgtLun, HBATgtLunEntry_t, F(HBATgtLunEntry_t, LunNum, Uns), F(HBATgtLunEntry_t, Vendor, Raw),
      F(HBATgtLunEntry_t, ProdID, Raw), F(HBATgtLunEntry_t, ProdRv, Raw), F(HBATgtLunEntry_t, LunSize, Float))

TABLE(kTgtCount, HBATgtEntry_t, F(HBATgtEntry_t, NumberOfLuns, Uns))
TABLE(kTgtFlags, HBATgtEntry_t, F(HBATgtEntry_t, modified, Uns), F(HBATgtEntry_t, logout, Uns),
      F(HBATgtEntry_t, ActionFlags, Uns))

TABLE(kHbaHead, hbaEntry_t, F(hbaEntry_t, index, Int), F(hbaEntry_t, tableInst, Int), F(hbaEntry_t, driverInst, Int),
      FL(hbaEntry_t, device, Uns, "SDMGT_HANDLE device"))
TABLE(kHbaIfw, hbaIFW_t, FL(hbaIFW_t, modified, Int, "IFW->modified"),
      FL(hbaIFW_t, acbSupported, Int, "IFW->acbSupported"))
TABLE(kHbaPort, hbaEntry_t, F(hbaEntry_t, hbaPort, Int), F(hbaEntry_t, hbaModel, Int))
TABLE(kHbaTail, hbaEntry_t, FL(hbaEntry_t, IPv6Supported, Int, "int IPv6Supported"))

std::uint64_t read_le(const std::uint8_t* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = v << 8 | p[i];
  return v;
}

// What stays the same while one table is walked. The strings are borrowed, so the buffers behind
// word, prefix and note_prefix must outlive the walk.
struct Walk {
  int instance;
  int level;
  const char* word;
  const char* prefix = "";     // put before every label
  int index = -1;              // the note's table index; -1: no notes
  const char* note_prefix = "";
};

// Goes through the table in order and writes the lines for each field. A null previous means plain
// lines; otherwise both pointers must refer to records of the table's type, since the same offsets
// are applied to both.
void walk(const Walk& w, const Table& table, const std::uint8_t* record, const std::uint8_t* previous) {
  for (const Field& f : table.fields) {
    char label[512];
    // The label is put together anew for each field: prefix "tgt[3].dev->" and label "Options"
    // give "tgt[3].dev->Options".
    dump_mksprintf(label, sizeof label, "%s%s", w.prefix, f.label);
    // Needs both the field's flag and an index, so a table with flagged fields can also be walked
    // without notes.
    if (f.note && w.index >= 0)
      trace_LogMessage(__LINE__, __FILE__, TCIX_LVL_TRACE, "dealing with %s%s for idx: %d\n", w.note_prefix, f.label,
                       w.index);
    const std::uint8_t* p = record + f.offset;
    const std::uint8_t* q = previous != nullptr ? previous + f.offset : nullptr;
    const int size = static_cast<int>(f.size);
    switch (f.form) {
      case Form::Uns:
        if (q != nullptr) dump_unsigned_cmp(w.instance, w.level, read_le(p, f.size), size, label, read_le(q, f.size), w.word);
        else dump_unsigned(w.instance, w.level, read_le(p, f.size), size, label, w.word);
        break;
      case Form::Int:
        // The cast brings back the sign after the unsigned read. Int fields are shown without
        // comparison even when there is a previous image; the firmware table and its nested block
        // contain none.
        dump_int(w.instance, w.level, static_cast<std::int32_t>(read_le(p, 4)), size, label, w.word);
        break;
      case Form::Float: {
        float value;
        std::memcpy(&value, p, sizeof value);
        dump_float(w.instance, w.level, value, size, label, w.word);
        break;
      }
      case Form::Addr: {
        // The record is handled as raw bytes, so the address is copied into a real ISCSIIPADDR
        // before it is passed on. The second copy is filled and used only when there is a previous
        // image.
        ISCSIIPADDR a, b;
        std::memcpy(&a, p, sizeof a);
        if (q != nullptr) {
          std::memcpy(&b, q, sizeof b);
          dump_ISCSIIPADDR_cmp(w.instance, w.level, &a, label, &b, w.word);
        } else {
          dump_ISCSIIPADDR(w.instance, w.level, &a, label, w.word);
        }
        break;
      }
      case Form::TAddr:
        // Never compared: the address text is rebuilt by every read.
        dump_targetAddr(w.instance, w.level, p, size, label, w.word);
        break;
      case Form::Raw:
        if (q != nullptr) dump_raw_data_cmp(w.instance, w.level, p, size, label, q, w.word);
        else dump_raw_data(w.instance, w.level, p, size, label, w.word);
        break;
      case Form::Masked: {
        std::uint8_t stars[256];
        std::memset(stars, '*', sizeof stars);
        dump_raw_data(w.instance, w.level, stars, size < 256 ? size : 256, label, w.word);
        break;
      }
      case Form::Block: {
        // The joined label becomes the prefix of the nested fields, as in
        // "tgt[3].dev->DeviceInfo.deviceType". It lives in this call's buffer, which stays valid
        // until the recursion returns. Passing p and q moves both records to the start of the
        // block, so nested fields are compared too.
        Walk inner = w;
        inner.prefix = label;
        walk(inner, *f.block, p, q);
        break;
      }
    }
  }
}

template <typename Rec>
const std::uint8_t* bytes_of(const Rec* record) {
  return reinterpret_cast<const std::uint8_t*>(record);
}

// Passes the text as an argument, so a percent sign in it is not taken for a format. The text must
// bring its own line break.
void line(int level, const char* text) { trace_LogMessage(__LINE__, __FILE__, level, "%s", text); }

void entering(const char* name) { trace_entering(__LINE__, __FILE__, name, name, nullptr); }

// Closes what entering opened. Callers must pass the same name to both, or the two lines in the
// trace don't pair up.
void leaving(const char* name) {
  char text[64];
  dump_mksprintf(text, sizeof text, "End of %s", name);
  trace_entering(__LINE__, __FILE__, name, text, nullptr);
}

// Asks for the settings on each call instead of keeping a reference. The pointer is followed
// without a test, so it must not be null.
const tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }

// The common shape: level, record and key first, so a dump switched off
// costs one settings lookup and one level test.
bool begin(int level, const void* record, const tcix_cfg_num_t& key, const char* name, const char* title) {
  // All tests come before the first output, so a refused dump leaves no trace line. After true the
  // entering line is already written, and the caller has to finish with leaving under the same
  // name.
  if (trace_is_trace_needed(level) == 0 || record == nullptr || key.value == 0) return false;
  entering(name);
  if (title != nullptr) trace_LogMessage(__LINE__, __FILE__, level, "%s\n", title);
  return true;
}

// The whole dump of a record that needs just one table. The table must be the one built for Rec:
// walk sees only bytes, so a wrong pairing would compile and show values from wrong offsets.
template <typename Rec>
void dump_record(int instance, int level, const Rec* record, const tcix_cfg_num_t& key, const char* name,
                 const char* title, const Table& table, const char* word) {
  if (!begin(level, record, key, name, title)) return;
  walk(Walk{instance, level, word}, table, bytes_of(record), nullptr);
  leaving(name);
}

// Serves both firmware dumps. They share one settings key and the name "dump_FW" in the opening
// and closing lines, so only the word in each line tells them apart.
void fw_walk(int instance, int level, const INITFWISCSI* image, const INITFWISCSI* previous, const char* title,
             const char* word) {
  if (!begin(level, image, cfg().dump_fw, "dump_FW", title)) return;
  walk(Walk{instance, level, word}, kInitFw, bytes_of(image), previous != nullptr ? bytes_of(previous) : nullptr);
  leaving("dump_FW");
}

// Shows the table's own fields first and then each entry present, under a prefix such as
// "ct[5]->". The caller has already checked that the table is not null.
void chap_walk(int instance, int level, const HBACHAPTBL* table) {
  const char* word = "Value ChapTbl";
  walk(Walk{instance, level, word}, kChapTable, bytes_of(table), nullptr);
  // The number of entries depends on the instance. It is cut to 512, and with zero or a negative
  // number the loop doesn't run.
  int max = hbaChap_getMAX_CHAP_ENTRIES(instance);
  if (max > 512) max = 512;
  for (int i = 0; i < max; ++i) {
    const HBACHAPENTRY* entry = table->ct[i];
    // An empty slot is passed over without a line, so gaps in the idx lines are the unused slots.
    if (entry == nullptr) continue;
    trace_LogMessage(__LINE__, __FILE__, level, "CHAP idx=%d\n", i);
    char prefix[512];
    dump_mksprintf(prefix, sizeof prefix, "ct[%d]->", i);
    Walk w{instance, level, word};
    w.prefix = prefix;
    walk(w, kChapEntry, bytes_of(entry), nullptr);
  }
}

// Notes go out at the trace level and not at the level of the dump, so they can be filtered apart
// from the values.
void note(const char* item, int index) {
  trace_LogMessage(__LINE__, __FILE__, TCIX_LVL_TRACE, "dealing with %s for idx: %d\n", item, index);
}

void absent(int level, const char* label) { trace_LogMessage(__LINE__, __FILE__, level, "%s = NULL\n", label); }

// Walks exactly 512 entries and looks for no count or end mark, so the table must be that long.
// Each entry shows its device, current address, LUN count, LUN record and flags in this order. A
// null pointer gets a "= NULL" line in place of its fields.
void target_walk(int instance, int level, const HBATgtEntry_t* table) {
  const char* word = "Value TGTENTRY";
  for (int i = 0; i < 512; ++i) {
    const HBATgtEntry_t& t = table[i];
    trace_LogMessage(__LINE__, __FILE__, level, "TARGET idx=%d\n", i);
    char prefix[128];
    Walk w{instance, level, word};
    // The walk keeps a pointer to this buffer, not a copy. Rewriting the buffer below is enough to
    // change the prefix, but it has to happen before each walk, as the buffer starts without
    // content.
    w.prefix = prefix;
    if (t.dev != nullptr) {
      dump_mksprintf(prefix, sizeof prefix, "tgt[%d].dev->", i);
      // Switches the field notes on for the device table, the one table here with flagged fields;
      // they are switched off again right after it.
      w.index = i;
      w.note_prefix = "dev->";
      walk(w, kTgtDev, bytes_of(t.dev), nullptr);
      w.index = -1;
    } else {
      note("tgt[d].dev", i);
      dump_mksprintf(prefix, sizeof prefix, "tgt[%d].dev", i);
      absent(level, prefix);
    }
    if (t.CurrentIPInfo != nullptr) {
      note("tgt[d].CurrentIPInfo->Addr", i);
      dump_mksprintf(prefix, sizeof prefix, "tgt[%d].CurrentIPInfo->", i);
      walk(w, kTgtCurrentIP, bytes_of(t.CurrentIPInfo), nullptr);
    } else {
      note("tgt[d].CurrentIPInfo", i);
      dump_mksprintf(prefix, sizeof prefix, "tgt[%d].CurrentIPInfo", i);
      absent(level, prefix);
    }
    // The entry itself is walked in two parts, its LUN count here and its flags at the end, so
    // that the LUN lines stand between them.
    dump_mksprintf(prefix, sizeof prefix, "tgt[%d].", i);
    walk(w, kTgtCount, bytes_of(&t), nullptr);
    if (t.LunTbl != nullptr) {
      note("tgt[d].LunTbl->LunNum", i);
      dump_mksprintf(prefix, sizeof prefix, "tgt[%d].LunTbl->", i);
      // Shows a single LUN record, the one LunTbl points to, whatever NumberOfLuns says.
      walk(w, kTgtLun, bytes_of(t.LunTbl), nullptr);
    } else {
      note("tgt[d].LunTbl", i);
      dump_mksprintf(prefix, sizeof prefix, "tgt[%d].LunTbl", i);
      absent(level, prefix);
    }
    note("tgt[d].modified", i);
    dump_mksprintf(prefix, sizeof prefix, "tgt[%d].", i);
    walk(w, kTgtFlags, bytes_of(&t), nullptr);
  }
}

}  // namespace

extern "C" {

ZV_API void dump_FW(int instance, int level, const INITFWISCSI* image, const INITFWISCSI*, const char* title) {
  // The fourth parameter has no name and is ignored: passing null here gives plain lines without
  // change markers. Use dump_FW_cmp to compare.
  fw_walk(instance, level, image, nullptr, title, "Value FW");
}

// A null previous image is the image itself: nothing differs.
ZV_API void dump_FW_cmp(int instance, int level, const INITFWISCSI* image, const INITFWISCSI* previous,
                        const char* title) {
  // Comparing the image with itself keeps the lines under "Value FWcmp" without producing a
  // marker.
  fw_walk(instance, level, image, previous != nullptr ? previous : image, title, "Value FWcmp");
}

ZV_API void dump_HBAISCSIPORTAL(int instance, int level, const HBAISCSIPORTAL* portal, const char* title) {
  // This dump names itself before it looks at the record and the key.
  if (trace_is_trace_needed(level) == 0) return;
  entering("dump_HBAISCSIPORTAL");
  if (title != nullptr) trace_LogMessage(__LINE__, __FILE__, level, "%s\n", title);
  // Returning here leaves the opening line without its "End of" line, which shows that the dump
  // was entered but had nothing to write or was switched off.
  if (portal == nullptr || cfg().dump_portal.value == 0) return;
  walk(Walk{instance, level, "Value Portal"}, kPortal, bytes_of(portal), nullptr);
  leaving("dump_HBAISCSIPORTAL");
}

ZV_API void dump_HBAISCSINODE(int instance, int level, const HBAISCSINODE* node, const char* title) {
  dump_record(instance, level, node, cfg().dump_node, "dump_HBAISCSINODE", title, kNode, "Value Node");
}

ZV_API void dump_CHIPINFO(int instance, int level, const CHIPINFO* chip, const char* title) {
  dump_record(instance, level, chip, cfg().dump_chip, "dump_CHIPINFO", title, kChip, "Value Chip");
}

ZV_API void dump_HBA_PARAMS(int instance, int level, const HBA_PARAMS* params, const char* title) {
  dump_record(instance, level, params, cfg().dump_params, "dump_HBA_PARAMS", title, kParams, "Value HBAParams");
}

ZV_API void dump_SDM_ISNS_CONFIG(int instance, int level, const SDM_ISNS_CONFIG* isns, const char* title) {
  dump_record(instance, level, isns, cfg().dump_isns, "dump_SDM_ISNS_CONFIG", title, kIsns, "Value ISNS");
}

ZV_API void dump_HBABOOTCODE(int instance, int level, const HBABOOTCODE* boot, const char* title) {
  dump_record(instance, level, boot, cfg().dump_bootcode, "dump_HBABOOTCODE", title, kBoot, "Value BOOTCODE");
}

// The CHAP table has no key of its own: the level alone decides.
ZV_API void dump_HBACHAPTBL(int instance, int level, const HBACHAPTBL* table, const char* title) {
  // begin wants a key, so this one stands in with a value that is not zero. It is static, so one
  // object serves all calls.
  static const tcix_cfg_num_t kAlwaysOn{1, 1};
  if (!begin(level, table, kAlwaysOn, "dump_HBACHAPTBL", title)) return;
  chap_walk(instance, level, table);
  leaving("dump_HBACHAPTBL");
}

// Does its own tests instead of using begin, because the opening line comes first and each refusal
// states its reason at the trace level. A refused dump has no "End of" line.
ZV_API void dump_HBATgtEntry(int instance, int level, const HBATgtEntry_t* table, const char* title) {
  entering("dump_HBATgtEntry");
  if (trace_is_trace_needed(level) == 0) {
    line(TCIX_LVL_TRACE, "Trace not needed.\n");
    return;
  }
  if (table == nullptr) {
    line(TCIX_LVL_TRACE, "tgt  == NULL \n");
    return;
  }
  if (cfg().dump_targets.value == 0) {
    line(TCIX_LVL_TRACE, " ! cfg->iscsi_cli_trace_output_dump_mem_targets.\n");
    return;
  }
  if (title != nullptr) trace_LogMessage(__LINE__, __FILE__, level, "%s\n", title);
  // The table is known to be present here; target_walk doesn't test it again.
  target_walk(instance, level, table);
  leaving("dump_HBATgtEntry");
}

// Shows one DDB, with the target number in a line before and after it. That number is only printed
// and doesn't select anything. The second record parameter is ignored, so no values are compared.
// As in dump_HBATgtEntry, the opening line precedes the tests, but the reasons go out at the
// caller's level.
ZV_API void dump_DEVICEENTRYISCSI(int instance, int level, const DEVICEENTRYISCSI* ddb, const DEVICEENTRYISCSI*,
                                  const char* title, std::uint32_t target) {
  entering("dump_DEVICEENTRYISCSI");
  if (trace_is_trace_needed(level) == 0) {
    line(level, "Dbg not needed.\n");
    return;
  }
  if (ddb == nullptr) {
    line(level, "ddb == NULL .\n");
    return;
  }
  if (cfg().dump_ddb.value == 0) {
    line(level, "! cfg->iscsi_cli_trace_output_dump_mem_ddb.\n");
    return;
  }
  if (title != nullptr) trace_LogMessage(__LINE__, __FILE__, level, "%s\n", title);
  trace_LogMessage(__LINE__, __FILE__, level, "target Id: 0x%x (%u)\n", target, target);
  walk(Walk{instance, level, "Value ddb"}, kDdbEntry, bytes_of(ddb), nullptr);
  trace_LogMessage(__LINE__, __FILE__, level, "End of target Id: 0x%x (%u)\n", target, target);
  leaving("dump_DEVICEENTRYISCSI");
}

// Needs its own key, but the nested dumps also apply theirs. A "LEVEL" line followed by no values
// can therefore mean that the nested dump is switched off. The nested calls pass no title, since
// the "LEVEL" line before each already names the part.
ZV_API void dump_hbaEntry(int instance, int level, const hbaEntry_t* hba, const char* title) {
  if (!begin(level, hba, cfg().dump_hbaentry, "dump_hbaEntry", title)) return;
  const Walk w{instance, level, "Value HBAEntry"};
  line(level, "LEVEL hba->\n");
  // The port record is walked with three small tables, here and twice near the end, so that the
  // nested records come in between.
  walk(w, kHbaHead, bytes_of(hba), nullptr);
  line(level, "LEVEL hba->IFW->\n");
  // Every entry of the table has its holder; one being built may not yet.
  if (hba->IFW != nullptr) walk(w, kHbaIfw, bytes_of(hba->IFW), nullptr);
  line(level, "LEVEL hba->IFW->IFW_image\n");
  // The image lies inside the IFW record, so its address may be formed only after the null test.
  if (hba->IFW != nullptr) dump_FW(instance, level, &hba->IFW->IFW_image, nullptr, nullptr);
  line(level, "LEVEL hba->hbaParms\n");
  // hbaParms is a pointer and may be null: begin refuses it then and no lines follow. PortalInfo,
  // NodeInfo, ChapTbl and BootcodeInfo are parts of the port record, so their addresses are not
  // null.
  dump_HBA_PARAMS(instance, level, hba->hbaParms, nullptr);
  line(level, "LEVEL hba->PortalInfo\n");
  dump_HBAISCSIPORTAL(instance, level, &hba->PortalInfo, nullptr);
  line(level, "LEVEL hba->NodeInfo\n");
  dump_HBAISCSINODE(instance, level, &hba->NodeInfo, nullptr);
  line(level, "LEVEL hba->ChapTbl\n");
  dump_HBACHAPTBL(instance, level, &hba->ChapTbl, nullptr);
  line(level, "LEVEL hba->BootcodeInfo\n");
  dump_HBABOOTCODE(instance, level, &hba->BootcodeInfo, nullptr);
  line(level, "LEVEL hba->TgtTbl\n");
  // A null table is handled inside, with a note at the trace level.
  dump_HBATgtEntry(instance, level, hba->TgtTbl, nullptr);
  line(level, "LEVEL hba->\n");
  // Prints the record's address as a number, so it can be matched with the parent address in the
  // next line.
  trace_LogMessage(__LINE__, __FILE__, level, "       hba=0x%" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(hba));
  // The first port of an adapter is the one its adapter record leads with.
  const bool own = hba->parent != nullptr && hba->parent->port0 == hba;
  trace_LogMessage(__LINE__, __FILE__, level, "parent_hba=0x%" PRIxPTR " %s\n",
                   reinterpret_cast<std::uintptr_t>(hba->parent), own ? "parent same as hba" : "");
  walk(w, kHbaPort, bytes_of(hba), nullptr);
  line(level, "LEVEL hba->\n");
  walk(w, kHbaTail, bytes_of(hba), nullptr);
  leaving("dump_hbaEntry");
}

}  // extern "C"
