// iSCSI ports of the gateway blades: membership tests, settings, attributes
// and counters.
#include "zsw_iports.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zsw_blades.h"
#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_portconfig.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_trace.h"

namespace {

// Time limit handed to each group exchange below, whether it carries two commands or the 68 of the
// counters.
constexpr std::uint32_t kIPortExchangeMs = 5000;

// Owns one message group for the length of a scope, so the many early returns below need no
// cleanup of their own. Creation can leave g null, which each user checks before adding commands.
// Response values are used or copied while the group is still alive.
struct Group {
  ZSW_SML_MSGGROUP_T* g;
  explicit Group(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~Group() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // A copy would free the same group twice.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

// Formats a whole command; one too long for the switch fails when added
// rather than being cut to a different command.
template <typename... Args>
ZSW_RESULT_T addCommand(ZSW_SML_MSGGROUP_T* group, const char* format, Args... args) {
  char command[1024];
  const int n = std::snprintf(command, sizeof command, format, args...);
  // snprintf returns the length it wanted to write, so 1023 characters still fit with the
  // terminator and 1024 or more mean the text was cut.
  if (n < 0 || n >= static_cast<int>(sizeof command)) return ZSW_ERR_INVALID_SML_CMD_LEN;
  return zsw_smlMgAddCommand(group, command);
}

// Copies at most size - 1 characters, so a 256-byte field takes up to 255. The bounded length scan
// also stops there when the source is longer.
void copyText(char* field, std::size_t size, const char* text) {
  zsw_charcpy(field, static_cast<int>(size), text, static_cast<int>(strnlen(text, size - 1)));
}

// The gate used by all four front ends. It wants exactly this platform as well as the gateway
// feature, and it folds any failure of the feature check into false, so callers report an
// unsupported command and not the original code.
bool gatewaySwitch(ZSW_CONNECTION_T* connection) {
  return zsw_connGetPlatform(connection) == ZSW_PFM_HALDER &&
         zsw_connCheckFeature(connection, ZSW_SF_GWTOLM) == ZSW_SUCCESS;
}

// These are the item names sent to the switch, and their order is also the storage order: the
// reader puts the answer for entry i into the i-th 64-bit counter of the record, counted from
// IPDgramReassembly. Moving a name without moving its field would file values under the wrong
// counter.
const char* const kCounterNames[] = {
    "IPDgramReassembly",     "IPDgramReassemblyTO",  "IPErrorPackets",       "IPRxBytes",
    "IPRxFragmentOverlap",   "IPRxOutOfOrder",       "IPRxPackets",          "IPTxBytes",
    "IPTxFragments",         "IPTxPackets",          "IscsiDataDigestErr",   "IscsiFormatErrors",
    "IscsiHeaderDigestErr",  "IscsiIOsCompleted",    "IscsiRxDataBytes",     "IscsiRxPDUs",
    "IscsiRxUnexpectedIO",   "IscsiSequenceErrors",  "IscsiTxDataBytes",     "IscsiTxPDUs",
    "MACTxAborted",          "MACTxBroadcastFrames", "MACTxBytes",           "MACTxCollisions",
    "MACTxControlFrames",    "MACTxDeferrals",       "MACTxDroppedFrames",   "MACTxFrames",
    "MACTxJumboFrames",      "MACTxLateCollisions",  "MACTxMultiCollisions", "MACTxMulticastFrames",
    "MACTxPauseFrames",      "MACTxSingleCollisions", "MACRxBroadcastFrames", "MACRxBytes",
    "MACRxCarrierSenseErr",  "MACRxControlFrames",   "MACRxCRCErrors",       "MACRxDribbles",
    "MACRxDroppedFrames",    "MACRxEncodingErrors",  "MACRxFrameLenErrors",  "MACRxFrames",
    "MACRxJabbers",          "MACRxLenErrorsLarge",  "MACRxLenErrorsSmall",  "MACRxMulticastFrames",
    "MACRxPauseFrames",      "MACRxUnknownCtrlFr",   "TCPEccErrorCorrection", "TCPPersistTimerExp",
    "TCPRxBytes",            "TCPRxDuplicateAcks",   "TCPRxmitTimerExpired", "TCPRxPureAcks",
    "TCPRxSegmentErrors",    "TCPRxSegmentOutOfOrd", "TCPRxSegments",        "TCPRxWindowProbes",
    "TCPRxWindowUpdates",    "TCPTxBytes",           "TCPTxDelayedAcks",     "TCPTxPureAcks",
    "TCPTxSegments"};
// The reading loop uses the same 65 as a literal, so a new name needs a new field, this number and
// that loop bound changed together.
static_assert(sizeof kCounterNames / sizeof kCounterNames[0] == 65);

}  // namespace

// ---- Membership ------------------------------------------------------------------------

ZSW_RESULT_T zsw_smlIsIPort(ZSW_CONNECTION_T* connection, int portNo) {
  // Narrows the question in steps: the switch must have the gateway feature, the number must lie
  // below the switch's port maximum, and the port must fall in the range that its own blade
  // reports as installed. ZSW_SUCCESS means yes; a number outside either range gives
  // ZSW_ERR_INVALID_INSTANCE, and failed requests pass their own code on.
  ZSW_RESULT_T rc = zsw_connCheckFeature(connection, ZSW_SF_GWTOLM);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_SML_STR value{};
  if ((rc = zsw_smlGetAttribute(connection, "Oper.Switch.MaxIPorts", value)) != ZSW_SUCCESS) return rc;
  // The second argument is the fallback for a text that gives no number, here and in the other
  // conversions in this code.
  const std::int32_t count = zsw_libStrToInt32(value, 128);
  if (portNo < 0 || portNo >= count) return ZSW_ERR_INVALID_INSTANCE;
  char path[80];
  std::snprintf(path, sizeof path, "Oper.IPort.0.%u.BladeSlotNumber", static_cast<unsigned>(portNo));
  if ((rc = zsw_smlGetAttribute(connection, path, value)) != ZSW_SUCCESS) return rc;
  // The fallback assumes 16 ports to a slot, so port 35 would be looked up on blade 2.
  const auto slot = static_cast<unsigned>(zsw_libStrToInt32(value, portNo / 16));
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // Each step runs only if the one before it succeeded, so the single check after the exchange
  // covers both adds and the exchange.
  rc = addCommand(group.g, "Oper.Blade.%u.FirstIPort", slot);
  if (rc == ZSW_SUCCESS) rc = addCommand(group.g, "Oper.Blade.%u.InstalledIPorts", slot);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kIPortExchangeMs);
  if (rc != ZSW_SUCCESS) return rc;
  char* first = nullptr;
  char* installed = nullptr;
  // Responses are fetched by the position in which their commands were added: 0 is FirstIPort, 1
  // is InstalledIPorts.
  if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 0), &first)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 1), &installed)) != ZSW_SUCCESS) return rc;
  // 64-bit sums: a first port near the top of the range must not wrap.
  const std::int64_t lo = zsw_libStrToInt32(first, 999);
  // The range includes both ends: first port 16 with 4 installed gives 16 to 19. With none
  // installed hi is lo - 1, an empty range that no port matches.
  const std::int64_t hi = lo + zsw_libStrToInt32(installed, 0) - 1;
  return lo <= portNo && portNo <= hi ? ZSW_SUCCESS : ZSW_ERR_INVALID_INSTANCE;
}

// Tells a slot that does not exist (ZSW_ERR_INVALID_INSTANCE) from one whose blade has no iSCSI
// ports (ZSW_ERR_NOT_SUPPORTED_BY_BLADE). The platform test here is a bit mask and so can accept
// more platforms than the exact comparison in gatewaySwitch.
ZSW_RESULT_T zsw_smlIsIPBlade(ZSW_CONNECTION_T* connection, int slotNo) {
  if ((zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) == 0) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  ZSW_RESULT_T rc = zsw_connCheckFeature(connection, ZSW_SF_GWTOLM);
  if (rc == ZSW_SUCCESS) rc = zsw_connCheckFeature(connection, ZSW_SF_BLADED);
  if (rc != ZSW_SUCCESS) return rc;
  int slots = 0;
  if ((rc = zsw_connGetSlotCount(connection, &slots)) != ZSW_SUCCESS) return rc;
  if (slotNo < 0 || slotNo >= slots) return ZSW_ERR_INVALID_INSTANCE;
  char path[80];
  ZSW_SML_STR value{};
  std::snprintf(path, sizeof path, "Oper.Blade.%u.Type", static_cast<unsigned>(slotNo));
  if ((rc = zsw_smlGetAttribute(connection, path, value)) != ZSW_SUCCESS) return rc;
  // The type is settled first, so the port count is requested only from an I/O blade.
  if (zsw_smlCnvToZSWBladeType(value) != ZSW_BLADETYPE_IO) return ZSW_ERR_NOT_SUPPORTED_BY_BLADE;
  std::snprintf(path, sizeof path, "Oper.Blade.%d.InstalledIPorts", slotNo);
  if ((rc = zsw_smlGetAttribute(connection, path, value)) != ZSW_SUCCESS) return rc;
  // A count that cannot be read falls back to 0 and is treated as a blade without such ports.
  return zsw_libStrToInt32(value, 0) != 0 ? ZSW_SUCCESS : ZSW_ERR_NOT_SUPPORTED_BY_BLADE;
}

// ---- Configuration ---------------------------------------------------------------------

ZSW_RESULT_T zsw_smlIPortGetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_BOOLEAN_T defaults,
                                   ZSW_IPORT_CONFIG_T* c) {
  // Reads the whole record in one exchange, after making sure the port exists. The fields are
  // filled one by one, so a failed response part way leaves the earlier fields set and the later
  // ones as the caller had them; the front end clears the record beforehand for this reason.
  ZSW_RESULT_T rc = zsw_smlIsIPort(connection, portNo);
  if (rc != ZSW_SUCCESS) return rc;
  // The order here must match the order of the reads below, because answers are matched by
  // position and not by name. An item added in the middle needs its read at the same place.
  static const char* const kItems[] = {
      "SymPortName",    "LinkRate",       "IPAddress",      "IPMask",           "GatewayAddr",
      "TCPPort",        "JumboFramesEnabled", "MTUSize",    "TCPMaxWindowSize", "HeaderDigestsEnabled",
      "DataDigestsEnabled", "WindowScalingEnabled", "WindowScalingFactor", "TCPSelectiveACKEnabled",
      "BiDiDisChapEnabled", "MaxBurst",   "MaxFirstBurst",  "ISNS_Enabled",     "ISNS_IPAddress",
      "ISNS_TCPPort",   "VLAN_Enabled",   "VLAN_Priority",  "VLAN_ID"};
  static_assert(sizeof kItems / sizeof kItems[0] == 23);
  // Any value other than ZSW_TRUE selects the current settings. Both sets use the same item names,
  // so a request reads, for example, "Config.IPort.0.5.TCPPort".
  const char* set = defaults == ZSW_TRUE ? "Default" : "Config";
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  for (const char* item : kItems) {
    if ((rc = addCommand(group.g, "%s.IPort.0.%d.%s", set, portNo, item)) != ZSW_SUCCESS) return rc;
  }
  if ((rc = zsw_smlMgExchange(connection, group.g, kIPortExchangeMs)) != ZSW_SUCCESS) return rc;
  int index = 0;
  char* v = nullptr;
  // Moves to the next answer: stores the result in rc, points v at the value and steps the index
  // even on failure. Call it exactly once per item, and use v only after it returned ZSW_SUCCESS.
  auto next = [&]() { return rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
  auto address = [&](char* field) {
    char dotted[16];
    copyText(field, sizeof(ZSW_STRING_T), zsw_smlCnvToIPString(dotted, v));
  };
  auto flag = [&]() { return zsw_smlCnvToZSWBoolean(v); };
  if (next() != ZSW_SUCCESS) return rc;
  copyText(c->SymbolicName, sizeof c->SymbolicName, v);
  if (next() != ZSW_SUCCESS) return rc;
  c->LinkSpeed = zsw_smlCnvToZSWLinkSpeed(v);
  if (next() != ZSW_SUCCESS) return rc;
  address(c->IPAddress);
  if (next() != ZSW_SUCCESS) return rc;
  address(c->IPMask);
  if (next() != ZSW_SUCCESS) return rc;
  address(c->GatewayAddress);
  if (next() != ZSW_SUCCESS) return rc;
  // 3260 is the registered iSCSI port.
  c->TCPPort = static_cast<std::uint16_t>(zsw_libStrToUInt32(v, 3260));
  if (next() != ZSW_SUCCESS) return rc;
  c->JumboFramesEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  // 1500 bytes is the usual Ethernet payload size without jumbo frames.
  c->MTUSize = static_cast<std::uint16_t>(zsw_libStrToUInt32(v, 1500));
  if (next() != ZSW_SUCCESS) return rc;
  c->TCPMaxWindowSize = zsw_libStrToUInt32(v, 32768);
  if (next() != ZSW_SUCCESS) return rc;
  c->HeaderDigestsEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  c->DataDigestsEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  c->WindowScalingEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  c->WindowScalingFactor = static_cast<std::uint8_t>(zsw_libStrToUInt32(v, 0));
  if (next() != ZSW_SUCCESS) return rc;
  c->TCPSelectiveAckEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  c->BiDiDisChapEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  // The fallbacks for the two burst lengths are 256 KiB and 32 KiB.
  c->MaxBurst = zsw_libStrToUInt32(v, 262144);
  if (next() != ZSW_SUCCESS) return rc;
  c->MaxFirstBurst = zsw_libStrToUInt32(v, 32768);
  if (next() != ZSW_SUCCESS) return rc;
  c->ISNSEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  address(c->ISNSIPAddress);
  if (next() != ZSW_SUCCESS) return rc;
  c->ISNSTCPPort = static_cast<std::uint16_t>(zsw_libStrToUInt32(v, 0));
  if (next() != ZSW_SUCCESS) return rc;
  c->VLanEnabled = flag();
  if (next() != ZSW_SUCCESS) return rc;
  c->VLanPriority = static_cast<std::uint8_t>(zsw_libStrToUInt32(v, 2));
  if (next() != ZSW_SUCCESS) return rc;
  c->VLanIdentifier = static_cast<std::uint16_t>(zsw_libStrToUInt32(v, 45));
  return ZSW_SUCCESS;
}

// Sends only what differs from the port's present settings. It reads those first, checks the new
// addresses and any new name, then builds one group of set commands, so a rejected value leaves
// the switch untouched. The record arrives by value, which lets the terminators below be written
// without changing the caller's copy.
ZSW_RESULT_T zsw_smlIPortSetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_IPORT_CONFIG_T config) {
  // The caller's texts end within their fields whatever they hold.
  for (char* text : {config.SymbolicName, config.IPAddress, config.IPMask, config.GatewayAddress, config.ISNSIPAddress})
    text[sizeof(ZSW_STRING_T) - 1] = '\0';
  ZSW_IPORT_CONFIG_T current;
  // Going through the front end clears the record and repeats the switch check. The read also
  // proves that portNo is an iSCSI port, so no separate membership test is needed here.
  ZSW_RESULT_T rc = zsw_swIPortGetConfig(connection, portNo, ZSW_FALSE, &current);
  if (rc != ZSW_SUCCESS) return rc;
  // Every new address must be one before anything is sent.
  struct Address {
    // The item name used in the command. The other two members point into current and config,
    // which must outlive this table.
    const char* item;
    const char* now;
    const char* want;
  } const addresses[] = {{"IPAddress", current.IPAddress, config.IPAddress},
                         {"IPMask", current.IPMask, config.IPMask},
                         {"GatewayAddr", current.GatewayAddress, config.GatewayAddress},
                         {"ISNS_IPAddress", current.ISNSIPAddress, config.ISNSIPAddress}};
  // Both arrays share the index of the address table, and so do the addressCommand calls below: 0
  // to 2 are the port's own addresses, 3 is the iSNS server.
  std::uint32_t wanted[4] = {};
  bool changed[4] = {};
  for (int i = 0; i < 4; ++i) {
    // An address that does not parse ends the call even if it is the same text the port already
    // has.
    if ((rc = zsw_ipConvIPAddrStrToUInt(&wanted[i], addresses[i].want)) != ZSW_SUCCESS) return rc;
    std::uint32_t now = 0;
    if (zsw_ipConvIPAddrStrToUInt(&now, addresses[i].now) != ZSW_SUCCESS) now = 0;
    changed[i] = now != wanted[i];
  }
  // The name travels inside a command: no separators or markers in it.
  if (std::strcmp(current.SymbolicName, config.SymbolicName) != 0 &&
      zsw_smlCheckValue(config.SymbolicName, static_cast<int>(strnlen(config.SymbolicName, sizeof config.SymbolicName))) !=
          ZSW_SUCCESS)
    return ZSW_ERR_INVALID_VALUE;

  Group group(ZSW_MGT_SMLSET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // Only ZSW_TRUE counts as set, so two different values that are both something else compare as
  // equal and produce no command.
  const auto differs = [](ZSW_BOOLEAN_T a, ZSW_BOOLEAN_T b) { return (a == ZSW_TRUE) != (b == ZSW_TRUE); };
  char text[32];
  // The three helpers do nothing once rc holds an error. The list of calls below can therefore run
  // straight through, with the first failure kept for the one check at its end.
  auto flagCommand = [&](const char* item, ZSW_BOOLEAN_T now, ZSW_BOOLEAN_T want) {
    if (rc != ZSW_SUCCESS || !differs(now, want)) return;
    rc = addCommand(group.g, "Config.IPort.0.%d.%s.%s", portNo, item, zsw_smlCnvFromZSWBoolean(text, want));
  };
  auto numberCommand = [&](const char* item, std::uint32_t now, std::uint32_t want) {
    if (rc != ZSW_SUCCESS || now == want) return;
    rc = addCommand(group.g, "Config.IPort.0.%d.%s.%u", portNo, item, want);
  };
  auto addressCommand = [&](int i) {
    if (rc != ZSW_SUCCESS || !changed[i]) return;
    // The switch takes the address in another form than the dotted text. The text has already
    // passed the parser in the loop above.
    char hex[16];
    rc = addCommand(group.g, "Config.IPort.0.%d.%s.%s", portNo, addresses[i].item,
                    zsw_smlCnvFromIPString(hex, addresses[i].want));
  };
  // rc is still ZSW_SUCCESS here, because each wanted address converted without error. The name
  // was checked above under this same condition, so the two tests must stay alike.
  if (std::strcmp(current.SymbolicName, config.SymbolicName) != 0)
    rc = addCommand(group.g, "Config.IPort.0.%d.SymPortName.%s", portNo, config.SymbolicName);
  // Text is a shared scratch buffer; each use is formatted into its command before the next one
  // overwrites it.
  if (rc == ZSW_SUCCESS && current.LinkSpeed != config.LinkSpeed)
    rc = addCommand(group.g, "Config.IPort.0.%d.LinkRate.%s", portNo, zsw_smlCnvFromZSWLinkSpeed(text, config.LinkSpeed));
  // From here the commands keep the item order of zsw_smlIPortGetConfig, which makes it easy to
  // see that each setting read is also written.
  addressCommand(0);
  addressCommand(1);
  addressCommand(2);
  numberCommand("TCPPort", current.TCPPort, config.TCPPort);
  flagCommand("JumboFramesEnabled", current.JumboFramesEnabled, config.JumboFramesEnabled);
  numberCommand("MTUSize", current.MTUSize, config.MTUSize);
  numberCommand("TCPMaxWindowSize", current.TCPMaxWindowSize, config.TCPMaxWindowSize);
  flagCommand("HeaderDigestsEnabled", current.HeaderDigestsEnabled, config.HeaderDigestsEnabled);
  flagCommand("DataDigestsEnabled", current.DataDigestsEnabled, config.DataDigestsEnabled);
  flagCommand("WindowScalingEnabled", current.WindowScalingEnabled, config.WindowScalingEnabled);
  numberCommand("WindowScalingFactor", current.WindowScalingFactor, config.WindowScalingFactor);
  flagCommand("TCPSelectiveACKEnabled", current.TCPSelectiveAckEnabled, config.TCPSelectiveAckEnabled);
  flagCommand("BiDiDisChapEnabled", current.BiDiDisChapEnabled, config.BiDiDisChapEnabled);
  numberCommand("MaxBurst", current.MaxBurst, config.MaxBurst);
  numberCommand("MaxFirstBurst", current.MaxFirstBurst, config.MaxFirstBurst);
  flagCommand("ISNS_Enabled", current.ISNSEnabled, config.ISNSEnabled);
  // The fourth address waits until here so that it stays with the other iSNS settings.
  addressCommand(3);
  numberCommand("ISNS_TCPPort", current.ISNSTCPPort, config.ISNSTCPPort);
  flagCommand("VLAN_Enabled", current.VLanEnabled, config.VLanEnabled);
  numberCommand("VLAN_Priority", current.VLanPriority, config.VLanPriority);
  numberCommand("VLAN_ID", current.VLanIdentifier, config.VLanIdentifier);
  if (rc != ZSW_SUCCESS) return rc;
  // Nothing differed, so the call succeeds without writing to the switch.
  if (group.g->cmdcount == 0) return ZSW_SUCCESS;
  return zsw_smlWriteConfigGroup(connection, group.g);
}

// ---- Attributes and counters -----------------------------------------------------------

ZSW_RESULT_T zsw_smlIPortGetAttributes(ZSW_CONNECTION_T* connection, int portNo, ZSW_IPORT_ATTRIBUTES_T* a) {
  // Works like the settings reader: membership first, then one exchange whose answers are taken in
  // the order of the item list. These items come from the operating state and have no default set.
  ZSW_RESULT_T rc = zsw_smlIsIPort(connection, portNo);
  if (rc != ZSW_SUCCESS) return rc;
  // The reads below follow this order, so change both together.
  static const char* const kItems[] = {"SymPortName", "BladeSlotNumber", "LinkStatus",  "LinkRate",
                                       "BaseName",    "MACAddress",      "AsicVersion", "OpenConnections"};
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  for (const char* item : kItems) {
    if ((rc = addCommand(group.g, "Oper.IPort.0.%u.%s", static_cast<unsigned>(portNo), item)) != ZSW_SUCCESS)
      return rc;
  }
  if ((rc = zsw_smlMgExchange(connection, group.g, kIPortExchangeMs)) != ZSW_SUCCESS) return rc;
  int index = 0;
  char* v = nullptr;
  auto next = [&]() { return rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
  if (next() != ZSW_SUCCESS) return rc;
  copyText(a->SymbolicName, sizeof a->SymbolicName, v);
  // The port number comes from the argument; no item is requested for it, so it uses up no answer.
  a->PortNo = portNo;
  if (next() != ZSW_SUCCESS) return rc;
  a->SlotNo = zsw_libStrToInt32(v, 0);
  if (next() != ZSW_SUCCESS) return rc;
  a->LinkState = static_cast<ZSW_LINKSTATE_T>(zsw_smlCnvToZSWLinkState(v));
  if (next() != ZSW_SUCCESS) return rc;
  a->LinkSpeed = zsw_smlCnvToZSWLinkSpeed(v);
  if (next() != ZSW_SUCCESS) return rc;
  copyText(a->BaseName, sizeof a->BaseName, v);
  if (next() != ZSW_SUCCESS) return rc;
  copyText(a->MacAddress, sizeof a->MacAddress, v);
  if (next() != ZSW_SUCCESS) return rc;
  copyText(a->AsicVersion, sizeof a->AsicVersion, v);
  if (next() != ZSW_SUCCESS) return rc;
  a->OpenTCPConnections = zsw_libStrToInt32(v, 0);
  return ZSW_SUCCESS;
}

// Fetches 3 counters of 32 bits and 65 of 64 bits in a single exchange and stores them by
// position. The port is checked before the record is touched.
ZSW_RESULT_T zsw_smlIPortGetCounters(ZSW_CONNECTION_T* connection, int portNo, ZSW_IPORT_COUNTERS_T* c) {
  ZSW_RESULT_T rc = zsw_smlIsIPort(connection, portNo);
  if (rc != ZSW_SUCCESS) return rc;
  // Sets each counter to all ones, so that one not reached after a failed exchange or answer
  // cannot be mistaken for a real zero. A failed membership test returns before this and leaves
  // the zeros from the front end.
  std::memset(c, 0xFF, sizeof *c);
  const unsigned p = static_cast<unsigned>(portNo);
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // These three go first and so take answers 0 to 2; the loop over the 64-bit counters relies on
  // that with its offset of 3.
  for (const char* item : {"Interrupts", "InitiatorCmds", "TargetCmds"}) {
    if ((rc = addCommand(group.g, "Oper.IPort.0.%u.%s", p, item)) != ZSW_SUCCESS) return rc;
  }
  for (const char* name : kCounterNames) {
    if ((rc = addCommand(group.g, "Oper.IPort.0.%u.C64.%s", p, name)) != ZSW_SUCCESS) return rc;
  }
  if ((rc = zsw_smlMgExchange(connection, group.g, kIPortExchangeMs)) != ZSW_SUCCESS) return rc;
  char* v = nullptr;
  // Same order as the three item names above.
  std::uint32_t* small[] = {&c->Interrupts, &c->InitiatorCommands, &c->TargetCommands};
  for (int i = 0; i < 3; ++i) {
    if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, i), &v)) != ZSW_SUCCESS) return rc;
    *small[i] = zsw_libStrToUInt32(v, 0xFFFFFFFFu);
  }
  // Treats the 64-bit counters as one array starting at IPDgramReassembly. This holds only while
  // the record declares 65 of them in a row, in the order of kCounterNames, with nothing in
  // between.
  ZSW_INT64* wide = &c->IPDgramReassembly;
  for (int i = 0; i < 65; ++i) {
    // Answer 3 fills the first counter, IPDgramReassembly, and answer 67 the last, TCPTxSegments.
    if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 3 + i), &v)) != ZSW_SUCCESS) return rc;
    zsw_DecToUINT64(&wide[i], v);
  }
  return ZSW_SUCCESS;
}

// ---- Front ends ------------------------------------------------------------------------

extern "C" {

// Clears the record before the switch is checked, so any failure after the null test leaves zeros
// or the fields read so far, not old contents. The handle is passed on directly as the connection.
// zsw_smlIPortSetConfig also calls this to learn the present settings.
ZSW_RESULT_T zsw_swIPortGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_BOOLEAN_T defaults,
                                  ZSW_IPORT_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  if (!gatewaySwitch(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlIPortGetConfig(hSwitch, portNo, defaults, pConfig);
}

// Has no output record to clear; the settings come by value, so there is no pointer to test
// either.
ZSW_RESULT_T zsw_swIPortSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_IPORT_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!gatewaySwitch(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlIPortSetConfig(hSwitch, portNo, config);
}

// Follows the same order as the settings front end: null test, clear, switch check, then the read.
ZSW_RESULT_T zsw_swIPortGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_IPORT_ATTRIBUTES_T* pAttributes) {
  if (hSwitch == nullptr || pAttributes == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pAttributes, 0, sizeof *pAttributes);
  if (!gatewaySwitch(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlIPortGetAttributes(hSwitch, portNo, pAttributes);
}

// The zeros set here remain when the switch is not a gateway or the port is not an iSCSI port.
// Callers must look at the result code, since a zero then does not mean that nothing was counted.
ZSW_RESULT_T zsw_swIPortGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_IPORT_COUNTERS_T* pCounters) {
  if (hSwitch == nullptr || pCounters == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pCounters, 0, sizeof *pCounters);
  if (!gatewaySwitch(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlIPortGetCounters(hSwitch, portNo, pCounters);
}

}  // extern "C"
