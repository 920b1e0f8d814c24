// The sections of the host configuration file, each over its record.
#include "diag/hostcfg/hostcfg_tree.h"

#include "tcix/engine_abi.h"

namespace tcixhost {
namespace {

// Lays out the host file as constant data: each table lists a section's elements in the order they
// are written, with tag, kind, place in the record, field size and file width. Most offsets and
// sizes are taken from the record types at compile time, and ELEMENTS checks each table against
// its record. Tables are built from the inside out, because a parent takes the address, and mostly
// the name, of its child section. A whole-host save starts from kHba, goes through kPort and
// reaches kChapEntry and kTargetEntry once for each table row it keeps.
#define MSIZE(Rec, m) sizeof(static_cast<Rec*>(nullptr)->m)
// A number or array of the field's own width.
#define NUM(Rec, m, name, read) Element{name, Kind::Number, 'b', kDirect, offsetof(Rec, m), MSIZE(Rec, m), MSIZE(Rec, m), read, nullptr}
// Same place and sizes as NUM; the kind is what differs, and it sends the bytes through
// CoreWriteArrayXML instead of CoreBytesToAscii. kDirect stands in the via position and means the
// field lies in the record itself. The read flag plays no part in saving, so an element given
// false is still written.
#define ARR(Rec, m, name, read) Element{name, Kind::Array, 'a', kDirect, offsetof(Rec, m), MSIZE(Rec, m), MSIZE(Rec, m), read, nullptr}
// A number or array of a width the file fixes apart from the field's.
#define NUMW(Rec, m, name, w, read) Element{name, Kind::Number, 'b', kDirect, offsetof(Rec, m), MSIZE(Rec, m), w, read, nullptr}
// The field size still comes from the member and w sets only the written length, so leaf pads or
// cuts. SerialNumber is handed on as 16 bytes whatever the member's size.
#define ARRW(Rec, m, name, w, read) Element{name, Kind::Array, 'a', kDirect, offsetof(Rec, m), MSIZE(Rec, m), w, read, nullptr}
// When saving, only the field size bounds the text; the file width is not consulted.
#define TXT(Rec, m, name) Element{name, Kind::Text, 's', kDirect, offsetof(Rec, m), MSIZE(Rec, m), MSIZE(Rec, m), true, nullptr}
// The member must be a whole ISCSIIPADDR, because leaf copies that many bytes from the offset
// without looking at the field size or the 16.
#define IP(Rec, m, name) Element{name, Kind::Ip, 'a', kDirect, offsetof(Rec, m), sizeof(ISCSIIPADDR), 16, true, nullptr}
// For a record embedded in its parent: the child's offsets count from the start of the member, and
// the member's size is kept so that inside can check that all of it lies in the parent.
#define SEC(Rec, m, sec) Element{sec.name, Kind::Section, 0, kDirect, offsetof(Rec, m), MSIZE(Rec, m), 0, true, &sec}
// For a record the parent only points to: via is the place of the pointer, and offset 0 is the
// start of what it points to. A null pointer leaves out the whole section, tags included.
#define SECP(Rec, ptr, sec) Element{sec.name, Kind::Section, 0, offsetof(Rec, ptr), 0, 0, 0, true, &sec}

// Bytes taken past a field stay inside its record, and a file width never
// reads beyond the field unless the file fixes that width over neighbours
// the record holds (checked below per table).
constexpr bool inside(std::span<const Element> elements, std::size_t record) {
  for (const Element& e : elements) {
    // The offset counts from the pointed-to record, whose size is not known here, so these
    // elements are passed over.
    if (e.via != kDirect) continue;
    // The same smaller-of-two rule that leaf uses for numbers and arrays, so the two must change
    // together. A field of 2 with a file width of 4 counts as 2 bytes, since the padding is not
    // read from the record.
    std::size_t taken = e.width < e.field ? e.width : e.field;
    // Sections have a file width of 0 and would count as nothing, though the whole embedded member
    // has to fit. Table and index elements have a field size of 0, so only their start is checked.
    if (e.kind == Kind::Section) taken = e.field;
    if (e.offset + taken > record) return false;
  }
  return true;
}

// A table Foo becomes the array Foo_e, and one that reaches past Rec stops the build with the
// table's name as the message. Rec has to be the record the offsets were taken from, or the check
// measures against the wrong size.
#define ELEMENTS(name, Rec, ...)            \
  constexpr Element name##_e[] = {__VA_ARGS__}; \
  static_assert(inside(name##_e, sizeof(Rec)), #name);

// The DeviceInfo block: the port form carries the first two flow-label bytes
// in storage order, the target form as a number.
#define DEVICE_INFO(name, FLOW)                                                                                     \
  ELEMENTS(name, DEVICEINFOISCSI, NUM(DEVICEINFOISCSI, deviceType, "deviceType", true),                            \
           NUM(DEVICEINFOISCSI, exeThrottle, "exeThrottle", true),                                                 \
           NUM(DEVICEINFOISCSI, TCPTxWindowScaleFactor, "TCPTxWindowScaleFactor", true),                           \
           NUM(DEVICEINFOISCSI, TCPRxWindowScaleFactor, "TCPRxWindowScaleFactor", true),                           \
           NUM(DEVICEINFOISCSI, retryCount, "retryCount", true), NUM(DEVICEINFOISCSI, retryDelay, "retryDelay", true), \
           NUM(DEVICEINFOISCSI, iSCSIOptions, "iSCSIOptions", true),                                               \
           NUM(DEVICEINFOISCSI, TCPOptions, "TCPOptions", true), NUM(DEVICEINFOISCSI, IPOptions, "IPOptions", true), \
           NUM(DEVICEINFOISCSI, IPv6Options, "IPv6Options", true),                                                 \
           NUM(DEVICEINFOISCSI, MaxRxDataSegmentLen, "MaxRxDataSegmentLen", true),                                 \
           NUM(DEVICEINFOISCSI, firstBurstSize, "firstBurstSize", true),                                           \
           NUM(DEVICEINFOISCSI, DefaultTime2Wait, "DefaultTime2Wait", true),                                       \
           NUM(DEVICEINFOISCSI, DefaultTime2Retain, "DefaultTime2Retain", true),                                   \
           NUM(DEVICEINFOISCSI, maxOutstandingR2T, "maxOutstandingR2T", true),                                     \
           NUM(DEVICEINFOISCSI, keepAliveTimeout, "keepAliveTimeout", true),                                       \
           NUM(DEVICEINFOISCSI, portNumber, "portNumber", true),                                                   \
           NUM(DEVICEINFOISCSI, maxBurstSize, "maxBurstSize", true),                                               \
           NUM(DEVICEINFOISCSI, taskMngmntTimeout, "taskMngmntTimeout", true),                                     \
           ARR(DEVICEINFOISCSI, targetAddr, "targetAddr", true),                                                   \
           NUM(DEVICEINFOISCSI, IPv6PortNumber, "IPv6PortNumber", true),                                           \
           NUM(DEVICEINFOISCSI, IPv4TOS, "IPv4TOS", true), NUM(DEVICEINFOISCSI, IPv4TTL, "IPv4TTL", true),         \
           FLOW(DEVICEINFOISCSI, IPv6FlowLabel, "IPv6FlowLabel", 2, true),                                         \
           NUM(DEVICEINFOISCSI, IPv6TrafficClass, "IPv6TrafficClass", true),                                       \
           NUM(DEVICEINFOISCSI, IPv6TCPOptions, "IPv6TCPOptions", true),                                           \
           NUM(DEVICEINFOISCSI, IPv6TCPRxWindowScale, "IPv6TCPRxWindowScale", true),                               \
           NUM(DEVICEINFOISCSI, IPv6TCPTxWindowScale, "IPv6TCPTxWindowScale", true))

// FLOW receives the name of a macro, which is expanded once it stands in the list. Both blocks
// thus share one list and differ in a single element: IPv6FlowLabel is an Array for the port and a
// Number for the target, two bytes wide in each.
DEVICE_INFO(kPortDeviceInfo, ARRW)
DEVICE_INFO(kTargetDeviceInfo, NUMW)
constexpr Section kPortDeviceInfoS{"DeviceInfo", kPortDeviceInfo_e};
// Both sections have the tag DeviceInfo and the same record type, so the parent decides which form
// applies: kInitFw takes the port form and kDdb the target form. Swapping them would still build,
// but would change how the flow label is written.
constexpr Section kTargetDeviceInfoS{"DeviceInfo", kTargetDeviceInfo_e};

// The file fixes four bytes; the record holds two, the rest go out as zeros.
ELEMENTS(kIsns, SDM_ISNS_CONFIG, NUM(SDM_ISNS_CONFIG, performiSNSDiscovery, "performiSNSDiscovery", true),
         NUM(SDM_ISNS_CONFIG, AutomaticiSNSDiscovery, "AutomaticiSNSDiscovery", true),
         TXT(SDM_ISNS_CONFIG, initiatorName, "initiatorName"), IP(SDM_ISNS_CONFIG, ipAddr, "IPAddr"),
         NUM(SDM_ISNS_CONFIG, PortNumber, "PortNumber", true), ARRW(SDM_ISNS_CONFIG, Reserved2, "Reserved2", 4, true))
constexpr Section kIsnsS{"iSNSConfig", kIsns_e};

// Over the IFW holder: the image and the holder's iSNS settings. Reserved
// carries ten bytes from the image's reserved area on.
ELEMENTS(kInitFw, hbaIFW_t, NUM(hbaIFW_t, IFW_image.Version, "Version", true),
         NUM(hbaIFW_t, IFW_image.ACBVersion, "ACBVersion", true), NUM(hbaIFW_t, IFW_image.FWOptions, "FWOptions", true),
         NUM(hbaIFW_t, IFW_image.addFWOptions, "addFWOptions", true),
         NUM(hbaIFW_t, IFW_image.wakeupThreshold, "wakeupThreshold", true), IP(hbaIFW_t, IFW_image.IPAddr, "IPAddr"),
         IP(hbaIFW_t, IFW_image.SubnetMask, "SubnetMask"), IP(hbaIFW_t, IFW_image.Gateway, "Gateway"),
         IP(hbaIFW_t, IFW_image.PrimaryDNS.IPAddr, "PrimaryDNS"),
         IP(hbaIFW_t, IFW_image.SecondaryDNS.IPAddr, "SecondaryDNS"), IP(hbaIFW_t, IFW_image.SLPDAAddr, "SLPDAAddr"),
         TXT(hbaIFW_t, IFW_image.Alias, "Alias"), TXT(hbaIFW_t, IFW_image.iSCSIName, "iSCSIName"),
         SEC(hbaIFW_t, IFW_image.DeviceInfo, kPortDeviceInfoS),
         NUM(hbaIFW_t, IFW_image.EthernetMTU, "EthernetMTU", true), NUM(hbaIFW_t, IFW_image.TCI, "TCI", true),
         NUM(hbaIFW_t, IFW_image.ZIO, "ZIO", true),
         NUM(hbaIFW_t, IFW_image.TCPWindowScaleFactor, "TCPWindowScaleFactor", true),
         NUM(hbaIFW_t, IFW_image.IPv6AddOptions, "IPv6AddOptions", true),
         IP(hbaIFW_t, IFW_image.IPv6Address0, "IPv6Address0"), IP(hbaIFW_t, IFW_image.IPv6Address1, "IPv6Address1"),
         IP(hbaIFW_t, IFW_image.IPv6DefaultRouterIPAddr, "IPv6DefaultRouterIPAddr"),
         IP(hbaIFW_t, IFW_image.IPv6iSNSServerIPAddr, "IPv6iSNSServerIPAddr"),
         NUM(hbaIFW_t, IFW_image.IPv6DadCount, "IPv6DadCount", true),
         NUM(hbaIFW_t, IFW_image.IPv6HopLimit, "IPv6HopLimit", true),
         ARR(hbaIFW_t, IFW_image.IPv6InterfaceID, "IPv6InterfaceID", true),
         NUM(hbaIFW_t, IFW_image.DeviceInfo.IPv6TrafficClass, "IPv6TrafficClass", false),
         NUM(hbaIFW_t, IFW_image.IPv6VLANTagControlInfo, "IPv6VLANTagControlInfo", true),
         (Element{"Reserved", Kind::Array, 'a', kDirect, offsetof(hbaIFW_t, IFW_image.Reserved), 10, 10, true, nullptr}),
         SEC(hbaIFW_t, iSNSInfo, kIsnsS))
constexpr Section kInitFwS{"InitFW", kInitFw_e};

// Laid over the PortalInfo member embedded in hbaEntry_t. The tag strings are the file's format
// and are independent of the members: SerialNumber goes out as SerialNum, so renaming a member
// must leave its tag alone.
ELEMENTS(kPortal, HBAISCSIPORTAL, IP(HBAISCSIPORTAL, IPAddr, "IPAddr"),
         ARRW(HBAISCSIPORTAL, SerialNumber, "SerialNum", 16, true), ARR(HBAISCSIPORTAL, MacAddr, "MacAddr", true),
         TXT(HBAISCSIPORTAL, Manufacturer, "Manufacturer"), TXT(HBAISCSIPORTAL, Model, "Model"),
         TXT(HBAISCSIPORTAL, DriverVersion, "DriverVersion"), TXT(HBAISCSIPORTAL, FWVersion, "FWVersion"),
         TXT(HBAISCSIPORTAL, OptRomVersion, "OptRomVersion"), NUM(HBAISCSIPORTAL, State, "State", true),
         NUM(HBAISCSIPORTAL, Type, "Type", true), NUM(HBAISCSIPORTAL, DiscTargetCount, "DiscTargetCount", true),
         NUM(HBAISCSIPORTAL, DriverAttr, "DriverAttr", true), NUM(HBAISCSIPORTAL, FWAttr, "FWAttr", true),
         ARR(HBAISCSIPORTAL, iscsiVersion, "iscsiVersion", true), NUM(HBAISCSIPORTAL, dhcpState, "dhcpState", true),
         NUM(HBAISCSIPORTAL, linkStatus, "linkStatus", true),
         NUM(HBAISCSIPORTAL, flowControlDuplexLinkSpeed, "flowControlDuplexLinkSpeed", true),
         ARR(HBAISCSIPORTAL, Reserved, "Reserved", true))
constexpr Section kPortalS{"PortalInfo", kPortal_e};

// The port form has no iSCSIName; the port's name is written in InitFW, from the firmware image.
ELEMENTS(kPortNode, NODEINFOISCSI, IP(NODEINFOISCSI, IPAddr, "IPAddr"), TXT(NODEINFOISCSI, Alias, "Alias"),
         NUM(NODEINFOISCSI, PortalCount, "PortalCount", true), ARR(NODEINFOISCSI, Reserved, "Reserved", true))
constexpr Section kPortNodeS{"NodeInfoISCSI", kPortNode_e};
// Same record and tag as the port form, with iSCSIName added between Alias and PortalCount,
// because this block is where a target's name is written.
ELEMENTS(kTargetNode, NODEINFOISCSI, IP(NODEINFOISCSI, IPAddr, "IPAddr"), TXT(NODEINFOISCSI, Alias, "Alias"),
         TXT(NODEINFOISCSI, iSCSIName, "iSCSIName"), NUM(NODEINFOISCSI, PortalCount, "PortalCount", true),
         ARR(NODEINFOISCSI, Reserved, "Reserved", true))
constexpr Section kTargetNodeS{"NodeInfoISCSI", kTargetNode_e};

// PortNumber and Reserved have a false read flag, yet they are written like the rest. Reserved
// goes out as a two-byte number whatever the member's size, and the nested node block is the port
// form without a name.
ELEMENTS(kNode, HBAISCSINODE, TXT(HBAISCSINODE, DeviceName, "DeviceName"),
         NUM(HBAISCSINODE, PortNumber, "PortNumber", false), SEC(HBAISCSINODE, NodeInfoISCSI, kPortNodeS),
         NUMW(HBAISCSINODE, Reserved, "Reserved", 2, false))
constexpr Section kNodeS{"NodeInfo", kNode_e};

// ChapTableIndex is not stored in the entry: its offset and field size are 0, and the value is the
// slot number passed down by chap_entries, so slot 5 gives the bytes 5, 0. ChapSecret is spelled
// out by hand because no macro sets the Secret kind, which makes leaf take the byte count from the
// entry's length. ChapSecretLength itself is written as stored.
ELEMENTS(kChapEntryE, HBACHAPENTRY, (Element{"ChapTableIndex", Kind::Index, 'b', kDirect, 0, 0, 2, false, nullptr}),
         TXT(HBACHAPENTRY, ce.ChapName, "ChapName"),
         (Element{"ChapSecret", Kind::Secret, 'a', kDirect, offsetof(HBACHAPENTRY, ce.ChapSecret),
                  MSIZE(HBACHAPENTRY, ce.ChapSecret), MSIZE(HBACHAPENTRY, ce.ChapSecret), true, nullptr}),
         NUM(HBACHAPENTRY, ce.ChapSecretLength, "ChapSecretLength", true), NUM(HBACHAPENTRY, ce.Flags, "Flags", true),
         NUM(HBACHAPENTRY, ce.Link, "Link", true))
static_assert(MSIZE(HBACHAPENTRY, ce.ChapSecret) == kChapSecretMax);

// ct is an array of entry pointers inside the table, so the sizes are 0 and chap_entries does the
// reading. kChapEntry is defined further down: its address can already be used in a constant
// expression, but its name cannot, so the tag is typed out here.
ELEMENTS(kChapTable, HBACHAPTBL,
         (Element{"ChapEntry", Kind::ChapTable, 0, kDirect, offsetof(HBACHAPTBL, ct), 0, 0, true, &kChapEntry}))
constexpr Section kChapTableS{"ChapTable", kChapTable_e};

// Five plain numbers, each at its member's own width. The offsets count from the BootcodeData
// member of HBABOOTCODE, not from the port record.
ELEMENTS(kBootData, BOOTCODEINFOISCSI, NUM(BOOTCODEINFOISCSI, Flags, "Flags", true),
         NUM(BOOTCODEINFOISCSI, PriID, "PriID", true), NUM(BOOTCODEINFOISCSI, PriLUN, "PriLUN", true),
         NUM(BOOTCODEINFOISCSI, SecID, "SecID", true), NUM(BOOTCODEINFOISCSI, SecLUN, "SecLUN", true))
constexpr Section kBootDataS{"BootcodeData", kBootData_e};

// Reserved2 takes eight bytes on from its start, the last two of them
// Reserved3's first.
ELEMENTS(kBootDhcp, BOOTCODEDHCPISCSI, ARR(BOOTCODEDHCPISCSI, VendorID, "VendorID", true),
         NUM(BOOTCODEDHCPISCSI, VendorIDLength, "VendorIDLength", true),
         ARR(BOOTCODEDHCPISCSI, Reserved, "Reserved", false), ARR(BOOTCODEDHCPISCSI, AltClientID, "AltClientID", true),
         NUM(BOOTCODEDHCPISCSI, AltClientIDLength, "AltClientIDLength", true),
         ARR(BOOTCODEDHCPISCSI, Reserved1, "Reserved1", false),
         NUM(BOOTCODEDHCPISCSI, UseRequireVIDLearnIQN, "UseRequireVIDLearnIQN", true),
         NUM(BOOTCODEDHCPISCSI, UseRequireRootPath, "UseRequireRootPath", true),
         (Element{"Reserved2", Kind::Array, 'a', kDirect, offsetof(BOOTCODEDHCPISCSI, Reserved2), 8, 8, false, nullptr}),
         ARR(BOOTCODEDHCPISCSI, Reserved3, "Reserved3", false))
constexpr Section kBootDhcpS{"BootcodeDhcpData", kBootDhcp_e};

// The walk moves its base to BootcodeInfo in the port and from there to each of these two embedded
// records. With no pointer on the way, both blocks are written for every port, unlike InitFW.
ELEMENTS(kBoot, HBABOOTCODE, SEC(HBABOOTCODE, BootcodeData, kBootDataS),
         SEC(HBABOOTCODE, BootcodeDhcpData, kBootDhcpS))
constexpr Section kBootS{"BootcodeInfo", kBoot_e};

// Options goes out as its two bytes: 0x100 marks an IPv6 target.
ELEMENTS(kDdb, DEVICEENTRYISCSI, NUM(DEVICEENTRYISCSI, Options, "Options", true),
         NUM(DEVICEENTRYISCSI, exeCount, "exeCount", true), NUM(DEVICEENTRYISCSI, TargetSessID, "TargetSessID", true),
         ARR(DEVICEENTRYISCSI, InitiatorSessID, "InitiatorSessID", true),
         (Element{"Reserved0", Kind::Array, 'a', kDirect, offsetof(DEVICEENTRYISCSI, Reserved0), 64, 64, true, nullptr}),
         SEC(DEVICEENTRYISCSI, DeviceInfo, kTargetDeviceInfoS), SEC(DEVICEENTRYISCSI, EntryInfo, kTargetNodeS),
         NUM(DEVICEENTRYISCSI, TargetID, "TargetID", true), NUM(DEVICEENTRYISCSI, DeviceState, "DeviceState", true),
         NUM(DEVICEENTRYISCSI, ReservedFlags, "ReservedFlags", true),
         NUM(DEVICEENTRYISCSI, NextValid, "NextValid", true), NUM(DEVICEENTRYISCSI, DDBLink, "DDBLink", true),
         NUM(DEVICEENTRYISCSI, CHAPTableIndex, "CHAPTableIndex", true),
         NUM(DEVICEENTRYISCSI, MaxTxDataSegmentLen, "MaxTxDataSegmentLen", true),
         NUM(DEVICEENTRYISCSI, TargetPortalGroupID, "TargetPortalGroupID", true))
constexpr Section kDdbS{"DeviceEntryiSCSI", kDdb_e};

// TargetID here is the row number in the target table, so row 7 gives the bytes 7, 0.
// DeviceEntryiSCSI has another TargetID, taken from the device record. That section goes through
// dev, which target_entries has already found to be non-null.
ELEMENTS(kTargetEntryE, HBATgtEntry_t, (Element{"TargetID", Kind::Index, 'b', kDirect, 0, 0, 2, false, nullptr}),
         SECP(HBATgtEntry_t, dev, kDdbS))

ELEMENTS(kTgtTable, hbaEntry_t,
         (Element{"TargetEntry", Kind::TgtTable, 0, kDirect, offsetof(hbaEntry_t, TgtTbl), 0, 0, true, &kTargetEntry}))
constexpr Section kTgtTableS{"TgtTbl", kTgtTable_e};

// IFW is reached through a pointer, while the other records are embedded. TgtTbl is a section at
// offset 0 with no size: it adds a tag level but keeps the same hbaEntry_t as its base, which is
// why kTgtTable is laid over hbaEntry_t too. Any other offset here would make target_entries fetch
// its table pointer from the wrong place.
ELEMENTS(kPort, hbaEntry_t, TXT(hbaEntry_t, modelName, "BoardType"), NUM(hbaEntry_t, hbaModel, "hbaModel", true),
         NUM(hbaEntry_t, IPv6Supported, "IPv6Supported", true), SECP(hbaEntry_t, IFW, kInitFwS),
         SEC(hbaEntry_t, PortalInfo, kPortalS), SEC(hbaEntry_t, NodeInfo, kNodeS),
         SEC(hbaEntry_t, ChapTbl, kChapTableS), SEC(hbaEntry_t, BootcodeInfo, kBootS),
         (Element{"TgtTbl", Kind::Section, 0, kDirect, 0, 0, 0, true, &kTgtTableS}))

#define PARM(m, name, kind, letter) \
  Element{name, Kind::kind, letter, offsetof(hbaEntry_t, hbaParms), offsetof(HBA_PARAMS, m), MSIZE(HBA_PARAMS, m), MSIZE(HBA_PARAMS, m), true, nullptr}
ELEMENTS(kHbaE, hbaEntry_t, (Element{"port", Kind::Section, 0, kDirect, 0, 0, 0, true, &kPort}),
         PARM(params.Alias, "Alias", Text, 's'), PARM(params.TCPMaxWindowSize, "TCPMaxWindowSize", Number, 'b'),
         PARM(params.FragReassTimeout, "FragReassTimeout", Number, 'b'),
         PARM(params.ReservedTCPConfig, "ReservedTCPConfig", Number, 'b'),
         PARM(progVersion, "programVersion", Text, 's'))

}  // namespace

// Laid over a single HBACHAPENTRY, not over the table. chap_entries opens it for each slot it
// keeps and passes the slot number that ChapTableIndex needs.
const Section kChapEntry{"ChapEntry", kChapEntryE_e};
// Laid over one row of the target table. It needs a row number from 0 to 511 passed in, since its
// first element writes nothing else.
const Section kTargetEntry{"TargetEntry", kTargetEntryE_e};
// This object's identity matters: kHbaE stores its address, and hbaImport_SaveXMLHba compares
// against it to give the port a Writer with the CHAP limit. A copy with the same content would not
// match, and the CHAP entries would then be walked with a limit of 0 and left out.
const Section kPort{"port", kPort_e};
// Root of the tree for one table slot: the port section first, then five adapter parameters
// reached through the hbaParms pointer. If that pointer is null those five are left out and the
// port is still written. inside passes over them because of the pointer; their offsets come from
// HBA_PARAMS itself.
const Section kHba{"hba", kHbaE_e};

}  // namespace tcixhost
