/*
 * Carries out switch operations by two routes. Most functions log in over IP through the zsw
 * library: they open a Connection, call the library and translate its result into a SWITCH_
 * status, though the beacon pair returns the library's own codes. Setting the IP address instead
 * sends in-band CT requests through an HBA attached to the switch, first the new values and then a
 * commit on the same adapter handle. begin_change is called once the preparations have succeeded,
 * just before the first request that alters the switch. Connections, adapter handles and password
 * copies are released or wiped on the failure paths too.
 */
#include "fabric/switch_ops.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "core/corelog.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "fabric/ctrequests.h"
#include "fabric/switch_ops_internal.h"
#include "zsw_routeapi.h"
#include "zv/bytes.h"
#include "zv/secret.h"

namespace {

constexpr int kDebug = 100;
constexpr int kError = 3;

// Firmware poll after a hot reset: 60 reads two seconds apart, two minutes
// at most.
constexpr int kPollTries = 60;
constexpr int kPollSeconds = 2;
constexpr int kPollLimitSeconds = 120;

// In-band switch configuration requests.
constexpr std::uint8_t kManagementService = 0xFA;
constexpr std::uint8_t kSwitchConfig = 0xE2;
constexpr std::uint16_t kSetIpConfig = 0x0200;
constexpr std::uint16_t kCommitConfig = 0x0401;
// The three address fields end at 24 + 3 * 16 = 72; the last 16 bytes stay zero.
constexpr std::size_t kSetIpRequest = 88;
// Ends where the address fields of the longer request would begin, so a commit carries no values
// of its own.
constexpr std::size_t kCommitRequest = 24;
constexpr std::size_t kResponse = 16;
constexpr std::size_t kAddressFields = 24;  // IP address, then mask, then gateway, 16 bytes each
constexpr std::uint16_t kAccept = 0x8002;
constexpr std::size_t kAddressTextMax = 127;

// A connection that closes on every path once made.
class Connection {
 public:
  explicit Connection(const SwitchLoginInfo& login) {
    result_ = zsw_IPConnect(login.IPAddress, login.UserName, login.Password, &handle_);
    // A null handle means not connected, which keeps the destructor from disconnecting after a
    // failed connect.
    if (result_ != ZSW_SUCCESS) handle_ = nullptr;
  }
  ~Connection() {
    if (handle_ != nullptr) zsw_Disconnect(handle_);
  }
  // Copying is disabled because two owners would disconnect the same handle twice.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ZSW_RESULT_T result() const { return result_; }
  ZSW_SWITCH_HANDLE_T handle() const { return handle_; }

 private:
  ZSW_SWITCH_HANDLE_T handle_ = nullptr;
  ZSW_RESULT_T result_ = ZSW_ERR_FAILED;
};

// The login arrives by value: its password copy on this stack is wiped on
// the way out.
class WipeOnExit {
 public:
  explicit WipeOnExit(SwitchLoginInfo& login) : login_(login) {}
  ~WipeOnExit() { zv::wipe(login_.Password, sizeof login_.Password); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  // Held by reference, so the login must outlive this object; a by-value parameter of the same
  // function does.
  SwitchLoginInfo& login_;
};

// Connection failures 32 to 40 map to 6 to 14; any other to `other`.
int connection_code(ZSW_RESULT_T rc, int other) {
  // Relies on both sets of codes running in the same order without gaps: 35 gives 35 - 32 + 6 = 9.
  if (rc >= ZSW_ERR_INVALID_IPADDRESS && rc <= ZSW_ERR_CONNECTION_LOST)
    return static_cast<int>(rc) - ZSW_ERR_INVALID_IPADDRESS + SWITCH_INVALID_IPADDRESS;
  return other;
}

// Copies a whole fixed-size text field; the assertion makes a target smaller than its source fail
// to compile. The terminator is forced into the last source position, so a field filled to its end
// loses its final character instead of running on. Target bytes beyond the source size are left as
// they were.
template <std::size_t N, std::size_t M>
void copy_text(char (&to)[N], const char (&from)[M]) {
  static_assert(N >= M);
  std::memcpy(to, from, M);
  to[M - 1] = '\0';
}

void copy_attributes(const ZSW_SWITCH_ATTRIBUTES_T& a, SwitchInfo& info) {
  copy_text(info.Model, a.Model);
  // A binary name of fixed length, so it gets no terminator.
  std::memcpy(info.Name, a.Name, sizeof info.Name);
  // Stored as domain, area, port, the order of a Fibre Channel address from its high byte down.
  info.ManagementID[0] = a.ManagementID.domain;
  info.ManagementID[1] = a.ManagementID.area;
  info.ManagementID[2] = a.ManagementID.port;
  copy_text(info.FirmwareImageVersion, a.FirmwareImageVersion);
  copy_text(info.MacAddress, a.MacAddress);
  copy_text(info.SerialNo, a.SerialNo);
  info.SwitchState = static_cast<std::uint32_t>(a.SwitchState);
  info.DomainID = a.DomainID;
  info.PrincipalSwitch = static_cast<std::uint32_t>(a.PrincipalSwitch);
  info.FirmwareImageCode = a.FirmwareImageCode;
  copy_text(info.PendingImageVersion, a.PendingImageVersion);
  info.PortCount = static_cast<std::uint32_t>(a.PortCount);
  info.AsicCount = static_cast<std::uint32_t>(a.AsicCount);
  info.ChassisCount = static_cast<std::uint32_t>(a.ChassisCount);
  info.BladeCount = static_cast<std::uint32_t>(a.BladeCount);
  info.SwitchStatus = static_cast<std::uint32_t>(a.SwitchStatus);
  info.LastReset = static_cast<std::uint32_t>(a.LastReset);
}

void copy_config(const ZSW_SWITCH_CONFIG_T& c, SwitchInfo& info) {
  copy_text(info.SymbolicName, c.SymbolicName);
  info.DomainIDLocked = static_cast<std::uint32_t>(c.DomainIDLocked);
  info.RATimeout = c.RATimeout;
  info.RTTimeout = c.RTTimeout;
  info.EDTimeout = c.EDTimeout;
  info.FSTimeout = c.FSTimeout;
  info.DSTimeout = c.DSTimeout;
  info.PriPriority = c.PriPriority;
  info.BroadcastEnable = static_cast<std::uint32_t>(c.BroadcastEnable);
  info.MFSHardEnable = static_cast<std::uint32_t>(c.MFSHardEnable);
  info.FDMIEnable = static_cast<std::uint32_t>(c.FDMIEnable);
}

void copy_network(const ZSW_NETWORK_CONFIG_T& n, SwitchInfo& info) {
  copy_text(info.IPAddress, n.IPAddress);
  copy_text(info.NetworkMask, n.NetworkMask);
  copy_text(info.GatewayAddress, n.GatewayAddress);
  info.NetworkDiscovery = static_cast<std::uint32_t>(n.NetworkDiscovery);
  info.ARPTimeout = n.ARPTimeout;
  info.SecurityMode = static_cast<std::uint32_t>(n.SecurityMode);
}

// The CT header of a switch configuration request: revision 1, GS type and
// subtype, the command, and a maximum size of 0.
std::vector<std::uint8_t> config_request(std::size_t size, std::uint16_t command) {
  std::vector<std::uint8_t> r(size, 0);
  r[0] = 1;
  r[4] = kManagementService;
  r[5] = kSwitchConfig;
  // The command occupies bytes 8 and 9, high byte first, so 0x0401 is stored as 04 01.
  zv::write_be<std::uint16_t>(r, 8, command);
  return r;
}

// The answer carries its code at the same offset where the request carries its command. rsp must
// point to at least kResponse bytes.
std::uint16_t response_code(const std::uint8_t* rsp) {
  std::uint16_t code = 0;
  zv::read_u16_be(std::span<const std::uint8_t>(rsp, kResponse), 8, code);
  return code;
}

// Sends a switch configuration request; the result code of its answer.
int send_config(HBA_HANDLE handle, std::vector<std::uint8_t>& request, const char* what) {
  // Zeroed so that the code and reason logged after a failed pass-through are 0, not stray memory,
  // if no answer was stored.
  auto* rsp = static_cast<std::uint8_t*>(std::calloc(1, kResponse));
  // Negative to stay apart from the SWITCH_ codes; each caller turns it into a status of its own.
  if (rsp == nullptr) return -1;
  HBA_STATUS st = HBA_STATUS_OK;
  zvcli::begin_change();
  const zvfabric::CtSent sent = zvfabric::send_ct_request(handle, request.data(), request.size(), rsp, kResponse, st);
  int rc = SWITCH_OK;
  if (sent == zvfabric::CtSent::PortAttributesFailed) {
    CoreLogMessage(kError, "%s - Port attributes Status Error %x.", what, static_cast<unsigned>(st));
    rc = SWITCH_PORT_ATTRIBUTES_FAILED;
  } else if (sent == zvfabric::CtSent::PassThroughFailed) {
    CoreLogMessage(kError, "%s - Status Error %x.", what, static_cast<unsigned>(st));
    CoreLogMessage(kError, "%s Command Response 0x%x - Reason Code %x", what, response_code(rsp), rsp[13]);
    rc = SWITCH_PASS_THROUGH_FAILED;
  } else if (response_code(rsp) != kAccept) {
    // The exchange itself worked, but the switch did not accept the command; byte 13 of a CT
    // answer holds the reason.
    CoreLogMessage(kError, "%s Command Response 0x%x - Reason Code %x", what, response_code(rsp), rsp[13]);
    rc = SWITCH_REQUEST_REJECTED;
  }
  std::free(rsp);
  return rc;
}

}  // namespace

namespace zvfabric {

// Accepts exactly four decimal parts of one to three digits with nothing before, between or after
// them but the dots. A leading zero does not mean octal here: 010 is read as 10. On failure out
// may already hold the parts read so far.
bool parse_dotted_quad(const char* text, std::uint8_t (&out)[4]) {
  if (text == nullptr) return false;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text[at] != '.') return false;
      ++at;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    while (text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
      // Checked after each digit, so value cannot overflow: 256 is refused for its size and 0001
      // at its fourth digit.
      if (++digits > 3 || value > 255) return false;
    }
    if (digits == 0) return false;
    out[part] = static_cast<std::uint8_t>(value);
  }
  return text[at] == '\0';
}

// Returns the index of the first record in which another switch uses domainId, or -1 when there is
// none or no records were given. ownName must be as long as a record's SwitchName.
int find_duplicate_domain(const ZSW_LSDB_RECORD_T* records, int count, const std::uint8_t* ownName,
                          std::uint8_t domainId) {
  if (records == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    const ZSW_LSDB_RECORD_T& r = records[i];
    // The switch's own record is skipped; otherwise asking about the ID it already has would
    // report a clash with itself.
    if (std::memcmp(r.SwitchName, ownName, sizeof r.SwitchName) == 0) continue;
    if (r.DomainID == domainId) return i;
  }
  return -1;
}

}  // namespace zvfabric

extern "C" {

// Fills info from four separate library reads and succeeds when at least one of them worked.
// SWITCH_OK therefore does not promise that every field was read; a failed read is logged and the
// next one is still tried.
int SwitchGetAttributes(SwitchLoginInfo login, SwitchInfo* info) {
  // Declared before the connection and so destroyed after it; it also covers each early return
  // below.
  WipeOnExit wipe(login);
  if (info == nullptr) return SWITCH_NO_INFORMATION;
  // Fields whose read fails later keep this zero.
  std::memset(info, 0, sizeof *info);
  Connection c(login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    // Failures without a code of their own read as no information, the same answer as when all
    // four reads fail.
    return connection_code(c.result(), SWITCH_NO_INFORMATION);
  }
  bool any = false;
  ZSW_SWITCH_ATTRIBUTES_T attributes{};
  ZSW_RESULT_T rc = zsw_swSwitchGetAttributes(c.handle(), &attributes);
  if (rc == ZSW_SUCCESS) {
    copy_attributes(attributes, *info);
    any = true;
  } else {
    CoreLogMessage(kError, "Error (%x), call to zsw_swSwitchGetAttributes failed.", static_cast<unsigned>(rc));
  }
  ZSW_SWITCH_CONFIG_T config{};
  rc = zsw_swSwitchGetConfig(c.handle(), 0, &config);
  if (rc == ZSW_SUCCESS) {
    copy_config(config, *info);
    any = true;
  } else {
    CoreLogMessage(kError, "Error (%x), call to zsw_swSwitchGetConfig failed.", static_cast<unsigned>(rc));
  }
  ZSW_NETWORK_CONFIG_T network{};
  rc = zsw_swNetworkGetSettings(c.handle(), 0, 0, &network);
  if (rc == ZSW_SUCCESS) {
    copy_network(network, *info);
    any = true;
  } else {
    CoreLogMessage(kError, "Error (%x), call to zsw_swNetworkGetSettings failed.", static_cast<unsigned>(rc));
  }
  ZSW_ZONE_MERGE_MODE_T mode = ZSW_MM_UNKNOWN;
  rc = zsw_fzsGetZoneMergeMode(c.handle(), &mode);
  if (rc == ZSW_SUCCESS) {
    info->ZoneMergeMode = static_cast<std::uint32_t>(mode);
    any = true;
  } else {
    CoreLogMessage(kError, "Error (%x), call to zsw_fzsGetZoneMergeMode failed.", static_cast<unsigned>(rc));
  }
  return any ? SWITCH_OK : SWITCH_NO_INFORMATION;
}

// Loads the image and, if asked, resets the switch so that the new firmware runs. A hot reset is
// tried first and checked by comparing versions; a post reset is the fallback. Its success is
// taken as the result without another version check.
int LoadFirmwareImage(SwitchLoginInfo login, int imageSize, const std::uint8_t* image,
                      ZSW_FIRMWARELOAD_CALLBACK_T callback, std::uint32_t options) {
  WipeOnExit wipe(login);
  Connection c(login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x\n", static_cast<unsigned>(c.result()));
    return connection_code(c.result(), SWITCH_CONNECT_FAILED);
  }
  zvcli::begin_change();
  ZSW_RESULT_T rc = zsw_swFirmwareLoadImage(c.handle(), imageSize, image, callback);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Switch firmware load failed: (error %x)", static_cast<unsigned>(rc));
    return SWITCH_FIRMWARE_LOAD_FAILED;
  }
  // Bit 0 of options asks for the reset; without it the work ends with the image loaded.
  if ((options & 1u) == 0) return SWITCH_OK;

  ZSW_SWITCH_ATTRIBUTES_T attributes{};
  std::string expected = "Pending";
  // Read before the reset, because the pending version seen now is what the running version is
  // compared with afterwards.
  rc = zsw_swSwitchGetAttributes(c.handle(), &attributes);
  if (rc == ZSW_SUCCESS)
    expected.assign(attributes.PendingImageVersion, strnlen(attributes.PendingImageVersion, sizeof attributes.PendingImageVersion));
  else
    CoreLogMessage(kError, "Failed to get pending f/w image version, (error %x), reset aborted.",
                   static_cast<unsigned>(rc));

  rc = zsw_swSwitchForceHotReset(c.handle());
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Hot reset failed, (error %x), trying Post reset...", static_cast<unsigned>(rc));
    // The switch refused the hot reset, so there is nothing to poll for and the fallback is tried
    // at once.
    rc = zsw_swSwitchForcePostReset(c.handle());
    if (rc == ZSW_SUCCESS) return SWITCH_OK;
    CoreLogMessage(kError, "Post reset failed, (error %x), manual reset required.", static_cast<unsigned>(rc));
    return SWITCH_RESET_FAILED;
  }
  int elapsed = 0;
  for (int tries = 0; tries < kPollTries && elapsed < kPollLimitSeconds; ++tries) {
    // Sleeps before reading, so the switch gets time to go down and come back.
    OSSSleep(kPollSeconds);
    rc = zsw_swSwitchGetAttributes(c.handle(), &attributes);
    // Only a lost connection means that the switch is still restarting. Success or any other error
    // ends the wait and is judged below.
    if (rc != ZSW_ERR_CONNECTION_LOST) break;
    elapsed += kPollSeconds;
  }
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Failed to get f/w image version, (error %x).", static_cast<unsigned>(rc));
  } else if (expected == std::string(attributes.FirmwareImageVersion,
                                     strnlen(attributes.FirmwareImageVersion, sizeof attributes.FirmwareImageVersion))) {
    return SWITCH_OK;
  }
  // Reached when the version could not be read or is not the expected one.
  rc = zsw_swSwitchForcePostReset(c.handle());
  if (rc == ZSW_SUCCESS) return SWITCH_OK;
  CoreLogMessage(kError, "Post reset failed (error %x). manual reset required.", static_cast<unsigned>(rc));
  return SWITCH_RESET_FAILED;
}

// Tells whether another switch in the link state database already uses domainId, and changes
// nothing. The switch's own attributes are read first because its name is needed to leave its own
// record out of the search.
int SwitchVerifyDomainID(SwitchLoginInfo login, std::uint8_t domainId) {
  WipeOnExit wipe(login);
  Connection c(login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    return connection_code(c.result(), SWITCH_CONNECT_FAILED);
  }
  ZSW_SWITCH_ATTRIBUTES_T attributes{};
  ZSW_RESULT_T rc = zsw_swSwitchGetAttributes(c.handle(), &attributes);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_swSwitchGetAttributes failed.", static_cast<unsigned>(rc));
    return SWITCH_NO_INFORMATION;
  }
  int count = 0;
  ZSW_LSDB_RECORD_T* records = nullptr;
  rc = zsw_rtGetLinkStateDB(c.handle(), &count, &records);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_rtGetLinkStateDB failed.", static_cast<unsigned>(rc));
    // The library allocates the records, so they go back through its own release call, even when
    // it reports an error but has set the pointer.
    if (records != nullptr) zsw_libFreeMemory(records);
    return SWITCH_LSDB_READ_FAILED;
  }
  int result = SWITCH_OK;
  const int at = zvfabric::find_duplicate_domain(records, count, attributes.Name, domainId);
  if (at >= 0) {
    // n points into the records, so the message has to be written before they are released.
    const std::uint8_t* n = records[at].SwitchName;
    CoreLogMessage(kError,
                   "Error: duplicate DomainID (%u) found on switch \t\t\t\t\t\t"
                   "(%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
                   static_cast<unsigned>(domainId), n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    result = SWITCH_DUPLICATE_DOMAIN_ID;
  }
  if (records != nullptr) zsw_libFreeMemory(records);
  return result;
}

int SwitchSetSymbolicName(SwitchLoginInfo login, const char* symbolicName) {
  WipeOnExit wipe(login);
  Connection c(login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    return connection_code(c.result(), SWITCH_CONNECT_FAILED);
  }
  ZSW_SWITCH_CONFIG_T config{};
  // The library writes the configuration as a whole, so the present one is read first and only the
  // name replaced; starting from the zeroed structure would overwrite the other settings.
  ZSW_RESULT_T rc = zsw_swSwitchGetConfig(c.handle(), 0, &config);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_swSwitchGetConfig failed (for symbolic name update).",
                   static_cast<unsigned>(rc));
    return SWITCH_CONFIG_READ_FAILED;
  }
  // Clearing the field and copying at most its size less one keeps the name terminated. A longer
  // name is cut, and a null one leaves the name empty.
  std::memset(config.SymbolicName, 0, sizeof config.SymbolicName);
  if (symbolicName != nullptr)
    std::memcpy(config.SymbolicName, symbolicName, strnlen(symbolicName, sizeof config.SymbolicName - 1));
  zvcli::begin_change();
  rc = zsw_swSwitchSetConfig(c.handle(), config);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_swSwitchSetConfig failed (for symbolic name update).",
                   static_cast<unsigned>(rc));
    return SWITCH_CONFIG_WRITE_FAILED;
  }
  return SWITCH_OK;
}

// Reads the configuration, replaces the domain ID and writes the whole structure back. It does not
// look for duplicates; SwitchVerifyDomainID is the separate call for that.
int SwitchSetDomainID(SwitchLoginInfo login, std::uint8_t domainId) {
  WipeOnExit wipe(login);
  Connection c(login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    return connection_code(c.result(), SWITCH_CONNECT_FAILED);
  }
  ZSW_SWITCH_CONFIG_T config{};
  ZSW_RESULT_T rc = zsw_swSwitchGetConfig(c.handle(), 0, &config);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_swSwitchGetConfig failed (for Domain ID update).",
                   static_cast<unsigned>(rc));
    return SWITCH_CONFIG_READ_FAILED;
  }
  config.DomainID = domainId;
  zvcli::begin_change();
  rc = zsw_swSwitchSetConfig(c.handle(), config);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_swSwitchSetConfig failed (for Domain ID update).",
                   static_cast<unsigned>(rc));
    return SWITCH_CONFIG_WRITE_FAILED;
  }
  return SWITCH_OK;
}

int SwitchAddNewUser(SwitchLoginInfo login, ZSW_NEW_USER_INFO_T newUser) {
  WipeOnExit wipe(login);
  Connection c(login);
  // The outcome is collected here instead of returned early, so that the wipe of the new user's
  // password at the end is reached on each path. begin_change runs only once the connection
  // stands.
  int result = SWITCH_OK;
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    result = connection_code(c.result(), SWITCH_CONNECT_FAILED);
  } else if (const ZSW_RESULT_T rc = (zvcli::begin_change(), zsw_swUserAddNew(c.handle(), newUser));
             rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_swUserAddNew failed.", static_cast<unsigned>(rc));
    result = SWITCH_ADD_USER_FAILED;
  }
  zv::wipe(newUser.Password, sizeof newUser.Password);
  return result;
}

int SwitchChangePassword(SwitchLoginInfo login, const char* userName, const char* oldPassword,
                         const char* newPassword) {
  WipeOnExit wipe(login);
  // A text the switch cannot keep whole is refused before anything is sent:
  // cut, it would set a password the user never typed.
  ZSW_USERNAME_T name{};
  ZSW_PASSWORD_T oldPw{};
  ZSW_PASSWORD_T newPw{};
  // A length equal to the field size means no terminator was found within it, so a field of N
  // bytes takes at most N - 1 characters. Null texts pass this test and are sent as empty ones.
  if ((userName != nullptr && strnlen(userName, sizeof name) == sizeof name) ||
      (oldPassword != nullptr && strnlen(oldPassword, sizeof oldPw) == sizeof oldPw) ||
      (newPassword != nullptr && strnlen(newPassword, sizeof newPw) == sizeof newPw)) {
    CoreLogMessage(kError, "SwitchChangePassword: a user name over %d or a password over %d characters is refused.",
                   static_cast<int>(sizeof name - 1), static_cast<int>(sizeof newPw - 1));
    return SWITCH_CHANGE_PASSWORD_FAILED;
  }
  // Opened only after the length test, so a refused text costs no login.
  Connection c(login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    return connection_code(c.result(), SWITCH_CONNECT_FAILED);
  }
  // The library takes writable texts; hand it copies that are wiped after.
  if (userName != nullptr) std::memcpy(name, userName, strnlen(userName, sizeof name - 1));
  // The target starts zeroed and its last byte is never copied over, so the text stays terminated.
  if (oldPassword != nullptr) std::memcpy(oldPw, oldPassword, strnlen(oldPassword, sizeof oldPw - 1));
  if (newPassword != nullptr) std::memcpy(newPw, newPassword, strnlen(newPassword, sizeof newPw - 1));
  zvcli::begin_change();
  const ZSW_RESULT_T rc = zsw_swUserChangePW(c.handle(), name, oldPw, newPw);
  // Wiped before the result is examined, which covers success and failure alike. The earlier
  // returns leave before anything was copied.
  zv::wipe(oldPw, sizeof oldPw);
  zv::wipe(newPw, sizeof newPw);
  if (rc != ZSW_SUCCESS) {
    CoreLogMessage(kError, "Error (%x), call to zsw_swUserChangePW failed.", static_cast<unsigned>(rc));
    return SWITCH_CHANGE_PASSWORD_FAILED;
  }
  return SWITCH_OK;
}

// Takes the login by pointer and does not wipe it, so the password stays in the caller's hands.
// The result is a ZSW code, not a SWITCH_ status, and status is left untouched when the connection
// fails.
int SwitchGetBeacon(SwitchLoginInfo* login, std::uint32_t* status) {
  if (login == nullptr || status == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Connection c(*login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    return c.result();
  }
  // The starting value is what the caller sees if the read fails without storing a state.
  ZSW_BEACON_STATUS_T beacon = ZSW_BS_UNKNOWN;
  const ZSW_RESULT_T rc = zsw_swSwitchGetBeacon(c.handle(), &beacon);
  *status = static_cast<std::uint32_t>(beacon);
  return rc;
}

// Like SwitchGetBeacon it returns library codes and leaves the login to its owner.
int SwitchSetBeacon(SwitchLoginInfo* login, ZSW_BEACON_STATUS_T status) {
  if (login == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Connection c(*login);
  if (c.result() != ZSW_SUCCESS) {
    CoreLogMessage(kDebug, "Connection error: %x", static_cast<unsigned>(c.result()));
    return c.result();
  }
  zvcli::begin_change();
  return zsw_swSwitchSetBeacon(c.handle(), status);
}

// Translates the state SwitchGetBeacon stores; any value other than on or off becomes
// undetermined.
int MapBeaconState(std::uint32_t status) {
  if (status == ZSW_BS_ON) return SWITCH_BEACON_ON;
  if (status == ZSW_BS_OFF) return SWITCH_BEACON_OFF;
  return SWITCH_BEACON_UNDETERMINED;
}

// The reverse mapping, for use with SwitchSetBeacon; any state other than on or off becomes
// ZSW_BS_UNKNOWN.
ZSW_BEACON_STATUS_T MapSwitchBeaconState(int state) {
  if (state == SWITCH_BEACON_ON) return ZSW_BS_ON;
  if (state == SWITCH_BEACON_OFF) return ZSW_BS_OFF;
  return ZSW_BS_UNKNOWN;
}

// Sends the header-only commit request over an adapter the caller has opened and still has to
// close. Lack of memory, -1 from send_config, is reported as SWITCH_CONNECT_FAILED.
int CommitSwitchConfiguration(HBA_HANDLE handle) {
  std::vector<std::uint8_t> request = config_request(kCommitRequest, kCommitConfig);
  const int rc = send_config(handle, request, "CommitSwitchConfiguration");
  return rc < 0 ? SWITCH_CONNECT_FAILED : rc;
}

// Checks all three texts, finds the adapter whose topology entry names this switch, then sends the
// new values and commits them over that adapter. It needs no login, but it works only for a switch
// attached directly to a local HBA.
int SwitchSetIPAddress(const std::uint8_t* switchName, const char* ipAddress, const char* subnetMask,
                       const char* gateway) {
  if (switchName == nullptr) return SWITCH_NOT_ATTACHED;
  // Only a whole dotted quad is sent: a short or wrapped form would
  // re-address the switch somewhere nobody asked for.
  std::uint8_t fields[3][4] = {};
  const char* texts[3] = {ipAddress, subnetMask, gateway};
  for (int i = 0; i < 3; ++i) {
    char text[kAddressTextMax + 1] = "";
    // A null text stays empty and is refused by the parser. The copy is limited to kAddressTextMax
    // characters, so the zeroed last byte still ends it.
    if (texts[i] != nullptr) std::memcpy(text, texts[i], strnlen(texts[i], kAddressTextMax));
    if (!zvfabric::parse_dotted_quad(text, fields[i])) {
      CoreLogMessage(kError, "SetSwitchConfiguration - invalid address `%s'.", text);
      return SWITCH_INVALID_IPADDRESS;
    }
  }
  const std::uint8_t* n = switchName;

  HBA_HANDLE handle = 0;
  bool chosen = false;
  // Guards the scan of g_topoArray. The section is left only if it was really entered, on each way
  // out of the loop.
  const bool locked = OSSEnterCriticalSection() == 0;
  const HBA_UINT32 adapters = HBA_GetNumberOfAdapters();
  // The index serves both as topology slot and as HBA adapter number, so it must stay below both
  // limits.
  for (HBA_UINT32 index = 0; index < adapters && index < ZV_TOPO_SLOTS; ++index) {
    InterConnectElement** slot = g_topoArray[index];
    if (slot == nullptr || *slot == nullptr) continue;
    const InterConnectElement* first = *slot;
    // Only the first element of a slot is examined; it must have type 1 and carry the wanted name.
    if (first->Type != 1 || std::memcmp(first->Name, switchName, sizeof first->Name) != 0) continue;
    char name[256] = "";
    if (HBA_GetAdapterName(index, name) != HBA_STATUS_OK) {
      CoreLogMessage(kError, "Unable to get the adapter name from the specified adapter number:  %d.\n",
                     static_cast<int>(index));
      if (locked) OSSLeaveCriticalSection();
      return SWITCH_ADAPTER_NAME_FAILED;
    }
    handle = HBA_OpenAdapter(name);
    if (handle == 0) {
      CoreLogMessage(kError, "Unable to open the specified adapter:  %s, number:  %d.\n", name,
                     static_cast<int>(index));
      if (locked) OSSLeaveCriticalSection();
      return SWITCH_ADAPTER_OPEN_FAILED;
    }
    chosen = true;
    break;
  }
  // From here on only the open handle is needed, so the section is not held while the switch
  // answers.
  if (locked) OSSLeaveCriticalSection();
  if (!chosen) {
    CoreLogMessage(kError,
                   "Switch (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) not directly connected to any HBA, IP address "
                   "set aborted...",
                   n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    return SWITCH_NOT_ATTACHED;
  }

  std::vector<std::uint8_t> request = config_request(kSetIpRequest, kSetIpConfig);
  for (int i = 0; i < 3; ++i) {
    // IPv4-mapped IPv6: ten bytes 0, two bytes 0xFF, the address.
    const std::size_t at = kAddressFields + static_cast<std::size_t>(i) * 16;
    // For the mask, i = 1, the field starts at 24 + 16 = 40: the two 0xFF bytes go to 50 and 51
    // and the address to 52 through 55.
    request[at + 10] = 0xFF;
    request[at + 11] = 0xFF;
    std::memcpy(request.data() + at + 12, fields[i], 4);
  }
  // The commit is sent only after the switch has accepted the new values, and its status then
  // becomes the result.
  int rc = send_config(handle, request, "SetSwitchConfiguration");
  if (rc < 0)
    rc = SWITCH_NO_MEMORY;
  else if (rc == SWITCH_OK)
    rc = CommitSwitchConfiguration(handle);
  // Closes the adapter whatever the two requests returned.
  HBA_CloseAdapter(handle);
  return rc;
}

}  // extern "C"
