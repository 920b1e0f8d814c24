// The simulated switch's device: attribute defaults that follow the profile
// and the utility-message replies of the chassis and switch reads. Offsets
// are the peer's own (payload bytes after the 16-byte header).
#include "device_peer.h"

#include <algorithm>
#include <array>
#include <crypt.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "frame.h"

namespace zvsim::swdevice {

namespace {

constexpr std::uint16_t kCmdConfig = 48;
constexpr std::uint16_t kCmdChassisInfo = 52;
constexpr std::uint16_t kCmdGetIpConfig = 132;
constexpr std::uint16_t kCmdSetIpConfig = 133;
constexpr std::uint16_t kCmdGetSnmpConfig = 134;
constexpr std::uint16_t kCmdSetSnmpConfig = 135;
constexpr std::uint16_t kCmdSetSnmpCommunity = 136;
constexpr std::uint16_t kCmdGetSnmpCommunity = 140;

std::string version_text(std::uint32_t revision) {
  char text[32];
  std::snprintf(text, sizeof text, "v%u.%u.%u.%u", revision >> 24, (revision >> 16) & 0xFF, (revision >> 8) & 0xFF,
                revision & 0xFF);
  return text;
}

}  // namespace

// Seeds the attribute store from the profile. Values are formatted here once, so a later change to
// the profile does not reach the store.
void sml_defaults(swsml::Store& store, const SwitchProfile& p) {
  // Sixteen hex digits and the terminator; the MAC text below needs twelve and one.
  char wwn[17];
  std::snprintf(wwn, sizeof wwn, "%02X%02X%02X%02X%02X%02X%02X%02X", p.wwn[0], p.wwn[1], p.wwn[2], p.wwn[3],
                p.wwn[4], p.wwn[5], p.wwn[6], p.wwn[7]);
  char mac[13];
  std::snprintf(mac, sizeof mac, "%02x%02x%02x%02x%02x%02x", p.mac[0], p.mac[1], p.mac[2], p.mac[3], p.mac[4],
                p.mac[5]);
  const std::string version = version_text(p.flash_revision);
  store.set("Config.Snmp.SysDescr", "Simulated FC switch");
  store.set("Config.Mfg.WWN", wwn);
  store.set("Oper.Switch.OperState", "Online");
  store.set("Oper.Switch.PrincipalSwitch", "True");
  store.set("Config.Mfg.Mac", mac);
  store.set("Config.Mfg.ChassisSerialNum", "SIM0000001");
  store.set("Oper.Switch.ActiveVersion", "0");
  store.set("Oper.Switch.SwVersion.0", version);
  store.set("Oper.Switch.SwVersion.1", "v0.0.0.0");
  store.set("Oper.Switch.MaxPorts", std::to_string(p.ports));
  store.set("Oper.Switch.Chassis", "1");
  store.set("Oper.Chassis.0.Blades", "1");
  store.set("Oper.Chassis.1.Blades", "0");
  store.set("Oper.Chassis.0.MaxSlots", "1");
  store.set("Oper.Blade.0.NumberOfAsics", "1");
  store.set("Oper.Switch.DiagStatus", "Passed");
  store.set("Oper.Switch.FlasherVersion", "v1.0");
  store.set("Oper.Switch.UpstrmPrincipal", "65535");
  store.set("Oper.Switch.ActiveVer", version);
  store.set("Oper.Switch.PendingVer", "");
  store.set("Oper.Switch.ResetReason", "PowerUp");
  store.set("Oper.Switch.PrimaryCPU", "8");
  store.set("Oper.Switch.FTSecondaryStatus", "HotStandby");
  store.set("Oper.Switch.FTFailoverReason", "None");
  store.set("Oper.Switch.FTFailoverTimestamp", "NotApplicable");
  // Configuration: factory values and the current ones (edits change the
  // current ones on SaveConfig).
  const std::pair<const char*, std::string> config[] = {
      {"SymName", "sim-switch"}, {"AdminState", "Online"}, {"R_A_TOV", "10000"},
      {"R_T_TOV", "100"},        {"E_D_TOV", "2000"},      {"FS_TOV", "5000"},
      {"DS_TOV", "5000"},        {"DomainID", std::to_string(p.domain)}, {"DomainIDLock", "False"},
      {"PriPriority", "254"},    {"FdmiEnable", "True"},   {"BcastEnable", "False"},
      {"MFSHardEnable", "False"}, {"AutoLoopInhibit", "False"}, {"DNSRouteDelay", "0"},
      {"EnforceMediaSpeeds", "False"}};
  for (const auto& [name, value] : config) {
    store.set(std::string("Config.Switch.") + name, value);
    store.set(std::string("Default.Switch.") + name, value);
  }
  // These must follow the loop, which gave the Default side the current values. With a profile
  // domain of 5, Config.Switch.DomainID stays "5" while Default.Switch.DomainID becomes "1".
  store.set("Default.Switch.SymName", "");
  store.set("Default.Switch.DomainID", "1");
  store.set("Default.Switch.NonSW2Legacy", "False");
}

namespace {

// Result codes for the client: command handlers return them, with 0 for success, and resolvers put
// them in error while returning nullopt.
constexpr int kSmlUserNotFound = 84;
constexpr int kSmlDuplicateUser = 85;
constexpr int kSmlInvalidPassword = 89;
constexpr int kSmlEndOfList = 24;
constexpr int kSmlBadCommand = 3;

// Cuts at the first max_parts - 1 separators and leaves the rest whole, so "bob.True.$1$x.y" with
// a limit of 3 gives "bob", "True" and "$1$x.y". The result has at least one element even for
// empty text, which is why callers may read f[0] before checking the size.
std::vector<std::string> split(const std::string& text, char sep, std::size_t max_parts) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (parts.size() + 1 < max_parts) {
    const std::size_t next = text.find(sep, at);
    if (next == std::string::npos) break;
    parts.push_back(text.substr(at, next - at));
    at = next + 1;
  }
  parts.push_back(text.substr(at));
  return parts;
}

// Hashes with MD5-crypt under a fixed setting, so equal passwords give equal text and the
// OldPassword handler can compare strings. The result points into data and is copied into the
// returned string before data goes away.
std::string md5_text(const std::string& password) {
  crypt_data data{};
  const char* out = crypt_r(password.c_str(), "$1$PaKeRoWi$", &data);
  return out != nullptr ? out : "";
}

struct SmlAccount {
  std::string hash;
  bool admin = false;
  int days = 0;
};

// State shared by the account handlers. The map's sorted order is the order in which accounts are
// listed, and next_days carries the value of an Expiration command over to the next successful
// AddUser.
struct SmlAccounts {
  std::map<std::string, SmlAccount> accounts;
  std::vector<std::string> logged_in;
  int next_days = 0;
};

// Takes the prefix without its trailing point and skips one more character for it:
// "Cmd.Switch.DeleteUser.bob" with "Cmd.Switch.DeleteUser" gives "bob". The prefix is not
// compared, so callers pass the one their handler was registered under. A command with nothing
// after the prefix gives an empty string.
std::string after(const std::string& command, const std::string& prefix) {
  return command.size() > prefix.size() ? command.substr(prefix.size() + 1) : "";
}

}  // namespace

// Registers the account reads and commands. The lambdas share one SmlAccounts through a
// shared_ptr, which keeps it alive after this function returns, and they call knobs() per request
// so that a changed knob takes effect at once.
void sml_accounts(swsml::Store& store, const SwitchProfile& p, std::function<SwitchKnobs&()> knobs) {
  auto a = std::make_shared<SmlAccounts>();
  // Profile lines are name:password:level. A line with fewer than three parts is skipped, and a
  // repeated name replaces the earlier entry. The password may hold no colon, but the last part
  // may.
  for (const auto& line : p.accounts) {
    const auto f = split(line, ':', 3);
    if (f.size() == 3) a->accounts[f[0]] = SmlAccount{md5_text(f[1]), f[2] == "3" || f[2] == "True", 0};
  }
  a->logged_in = p.logged_in;
  store.resolver("Oper.Switch.FirstPotentialUser", [a](const std::string&, int& error) -> std::optional<std::string> {
    if (a->accounts.empty()) {
      error = kSmlEndOfList;
      return std::nullopt;
    }
    return a->accounts.begin()->first;
  });
  store.resolver("Oper.Switch.NextPotentialUser.", [a, knobs](const std::string& path, int& error) -> std::optional<std::string> {
    // upper_bound finds the first name after the given one, so a client's walk goes on even if
    // that account was deleted in between. With accounts "admin" and "images", asking after
    // "admin" gives "images", and asking after "images" ends the list.
    auto it = a->accounts.upper_bound(after(path, "Oper.Switch.NextPotentialUser"));
    // With the knob set, the end of the list wraps to the first name, so a client that waits for
    // the end-of-list code does not get it.
    if (it == a->accounts.end() && knobs().sml_lists_repeat && !a->accounts.empty()) return a->accounts.begin()->first;
    if (it == a->accounts.end()) {
      error = kSmlEndOfList;
      return std::nullopt;
    }
    return it->first;
  });
  store.resolver("Oper.Switch.User.", [a](const std::string& path, int& error) -> std::optional<std::string> {
    const std::string rest = after(path, "Oper.Switch.User");
    // The item name follows the last point, so account names may hold points: "a.b.Expiration"
    // asks for Expiration of "a.b". Text without a point is answered as an unknown user, which
    // also means dot is valid once the check below has passed.
    const std::size_t dot = rest.rfind('.');
    auto it = dot == std::string::npos ? a->accounts.end() : a->accounts.find(rest.substr(0, dot));
    if (it == a->accounts.end()) {
      error = kSmlUserNotFound;
      return std::nullopt;
    }
    const std::string item = rest.substr(dot + 1);
    if (item == "AdminAuthority") return it->second.admin ? "True" : "False";
    if (item == "Expiration") return std::to_string(it->second.days);
    error = kSmlBadCommand;
    return std::nullopt;
  });
  store.resolver("Oper.Switch.FirstCurrentUser", [a](const std::string&, int& error) -> std::optional<std::string> {
    if (a->logged_in.empty()) {
      error = kSmlEndOfList;
      return std::nullopt;
    }
    return a->logged_in.front();
  });
  store.resolver("Oper.Switch.NextCurrentUser.", [a, knobs](const std::string& path, int& error) -> std::optional<std::string> {
    const std::string current = after(path, "Oper.Switch.NextCurrentUser");
    // Sessions are listed in profile order, not sorted, and the next one is found by matching the
    // current name. Writing the bound as i + 1 < size() keeps an empty list from wrapping the
    // unsigned size. An unknown name or the last one falls through to the end-of-list code, unless
    // the knob wraps the last name to the front.
    for (std::size_t i = 0; i + 1 < a->logged_in.size(); ++i)
      if (a->logged_in[i] == current) return a->logged_in[i + 1];
    if (knobs().sml_lists_repeat && !a->logged_in.empty() && a->logged_in.back() == current) return a->logged_in.front();
    error = kSmlEndOfList;
    return std::nullopt;
  });
  // Must come before the AddUser it applies to. Text that is not a number counts as 0 days.
  store.set_handler("Cmd.Switch.Expiration.", [a](const std::string& c) {
    a->next_days = std::atoi(after(c, "Cmd.Switch.Expiration").c_str());
    return 0;
  });
  // Name, admin flag and hash; the hash may hold dots.
  store.set_handler("Cmd.Switch.AddUser.", [a](const std::string& c) {
    const auto f = split(after(c, "Cmd.Switch.AddUser"), '.', 3);
    // rfind with position 0 is a starts-with test: the client sends an MD5-crypt hash, not the
    // plain password. Both checks come before the insertion, so a refused command changes no
    // account and keeps next_days for another try.
    if (f.size() != 3 || f[2].rfind("$1$", 0) != 0) return kSmlBadCommand;
    if (a->accounts.count(f[0]) != 0) return kSmlDuplicateUser;
    a->accounts[f[0]] = SmlAccount{f[2], f[1] == "True", a->next_days};
    // Cleared so that the expiration applies to one new account and not to later ones.
    a->next_days = 0;
    return 0;
  });
  store.set_handler("Cmd.Switch.DeleteUser.", [a](const std::string& c) {
    return a->accounts.erase(after(c, "Cmd.Switch.DeleteUser")) != 0 ? 0 : kSmlUserNotFound;
  });
  // Compares the client's hash text with the stored one and changes nothing. A match needs the
  // client to hash with the same setting as md5_text.
  store.set_handler("Cmd.Switch.OldPassword.", [a](const std::string& c) {
    const auto f = split(after(c, "Cmd.Switch.OldPassword"), '.', 2);
    auto it = a->accounts.find(f[0]);
    if (it == a->accounts.end()) return kSmlUserNotFound;
    return f.size() == 2 && f[1] == it->second.hash ? 0 : kSmlInvalidPassword;
  });
  // The hash is taken as sent, points included, since the split stops after the name. A text
  // without the "$1$" start is refused and the old hash stays.
  store.set_handler("Cmd.Switch.NewPassword.", [a](const std::string& c) {
    const auto f = split(after(c, "Cmd.Switch.NewPassword"), '.', 2);
    auto it = a->accounts.find(f[0]);
    if (it == a->accounts.end()) return kSmlUserNotFound;
    if (f.size() != 2 || f[1].rfind("$1$", 0) != 0) return kSmlBadCommand;
    it->second.hash = f[1];
    return 0;
  });
  store.set_handler("Cmd.Switch.ExpChange.", [a](const std::string& c) {
    const auto f = split(after(c, "Cmd.Switch.ExpChange"), '.', 2);
    auto it = a->accounts.find(f[0]);
    if (it == a->accounts.end()) return kSmlUserNotFound;
    // A command without a day field sets 0.
    it->second.days = std::atoi(f.size() == 2 ? f[1].c_str() : "0");
    return 0;
  });
  store.set_handler("Cmd.Switch.AuthChange.", [a](const std::string& c) {
    const auto f = split(after(c, "Cmd.Switch.AuthChange"), '.', 2);
    auto it = a->accounts.find(f[0]);
    if (it == a->accounts.end()) return kSmlUserNotFound;
    // Just the exact text "True" grants the admin flag; other text, or a missing field, takes it
    // away.
    it->second.admin = f.size() == 2 && f[1] == "True";
    return 0;
  });
}

// Fills in the address and RADIUS attributes, then registers a staged edit for six categories:
// values sent as Config.<category> are held back until Cmd.<category>.SaveSetup writes them to the
// store.
void sml_network(swsml::Store& store, const SwitchProfile&, std::uint32_t own_address) {
  char ip[9];
  std::snprintf(ip, sizeof ip, "%8.8x", own_address);
  for (const char* set : {"Config", "Default"}) {
    const std::string s = set;
    store.set(s + ".System.IPAddress", s == "Config" ? ip : "0a000001");
    store.set(s + ".System.IPMask", "ff000000");
    store.set(s + ".System.GatewayAddr", "00000000");
    store.set(s + ".System.Discovery", "Static");
    store.set(s + ".System.OBSecEnable", "False");
    for (int port = 0; port < 2; ++port) {
      const std::string eth = s + ".System.Eth." + std::to_string(port) + ".";
      store.set(eth + "IPAddress", port == 0 && s == "Config" ? ip : "0a000001");
      store.set(eth + "IPMask", "ff000000");
      store.set(eth + "GatewayAddr", "00000000");
      store.set(eth + "Discovery", "Static");
      store.set(eth + "UseFrontPort", port == 0 ? "True" : "False");
    }
  }
  // One category's edit: whether it is open, and the values waiting by attribute path.
  struct Setup {
    bool started = false;
    std::map<std::string, std::string> pending;
  };
  // Shared by the Cmd and Config handlers, so that both see the same edit. Entries are created on
  // first access as not started.
  auto setups = std::make_shared<std::map<std::string, Setup>>();
  // The handlers keep this plain pointer, so the store must stay at its address for as long as
  // they can run.
  swsml::Store* st = &store;
  // RADIUS: the sources, the server count and five server slots.
  store.set("Config.Radius.AuthOrder", "Local");
  store.set("Config.Radius.UserAuthOrder", "Local");
  store.set("Config.Radius.Servers", "0");
  for (int i = 0; i < 5; ++i) {
    const std::string srv = "Config.Radius.Server." + std::to_string(i) + ".";
    store.set(srv + "IPAddr", "00000000");
    store.set(srv + "UDPPort", "1812");
    store.set(srv + "Timeout", "2");
    store.set(srv + "Retries", "0");
    store.set(srv + "AuthServer", "False");
    store.set(srv + "UserAuthServer", "False");
    store.set(srv + "SignPackets", "False");
    store.set(srv + "Secret", "");
  }
  for (const std::string category : {"System", "Services", "Snmp", "Ntp", "Temperature", "Radius"}) {
    store.set_handler("Cmd." + category + ".", [setups, st, category](const std::string& c) {
      Setup& s = (*setups)[category];
      // The 5 covers "Cmd." and the point after the category: for "Cmd.System.StartSetup" the verb
      // begins at 6 + 5 = 11.
      const std::string verb = c.substr(category.size() + 5);
      // Checked before the started test because it is the verb that opens an edit. Starting again
      // throws away values still pending.
      if (verb == "StartSetup") {
        s = Setup{true, {}};
        return 0;
      }
      if (!s.started) return swsml::kNotEdit;
      // Saving leaves the edit open, so more values can follow. CancelSetup closes it and drops
      // what is pending. ActSetup closes it without writing, so a client has to save first;
      // leftovers are cleared by the next StartSetup.
      if (verb == "SaveSetup") {
        for (const auto& [path, value] : s.pending) st->set(path, value);
        s.pending.clear();
      } else if (verb == "CancelSetup") {
        s = Setup{};
      } else if (verb == "ActSetup") {
        s.started = false;
      } else {
        return kSmlBadCommand;
      }
      return 0;
    });
    // A value: the attribute path, a point and the value (no point in it).
    // The longest known attribute before a point is the path, so values may
    // hold points of their own.
    store.set_handler("Config." + category + ".", [setups, st, category](const std::string& c) {
      Setup& s = (*setups)[category];
      std::size_t dot = std::string::npos;
      // Tries each point from left to right and keeps the last one whose left side the store
      // knows. For "Config.Snmp.Contact.a.b" that is the point after Contact, so the value is
      // "a.b".
      for (std::size_t at = c.find('.'); at != std::string::npos; at = c.find('.', at + 1))
        if (st->value(c.substr(0, at))) dot = at;
      // An unknown path is reported before a missing StartSetup is, so this code comes back even
      // outside an edit.
      if (dot == std::string::npos) return swsml::kAttributeNotFound;
      const std::string key = c.substr(0, dot);
      if (!s.started) return swsml::kNotEdit;
      // A second value for the same path replaces the first. The store keeps its old value until
      // SaveSetup.
      s.pending[key] = c.substr(dot + 1);
      return 0;
    });
  }
}

namespace {

constexpr int kSmlDateInvalid = 109;
constexpr int kSmlTimeZoneInvalid = 251;

// Indexed by tm_wday and tm_mon, which both count from 0, with Sunday and January first.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The switch's date text: 24 characters, or 28 with a zone before the year.
std::string date_text(const std::tm& t, bool with_zone) {
  // Both forms share their first 19 characters, as in "Tue Mar 04 05:06:07 2025", so the seconds
  // sit at offset 17 in either. The SetDate handler relies on that and on the two lengths, so a
  // change to the format must be matched there.
  char text[40];
  if (with_zone)
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d UTC %04d", kWeekdays[t.tm_wday], kMonths[t.tm_mon],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  else
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kWeekdays[t.tm_wday], kMonths[t.tm_mon],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return text;
}

}  // namespace

// Adds the SNMP, service, zoning, date and time zone attributes, with the commands that change the
// admin state, date and zone. The Config and Default sides differ just in contact, location and
// the first trap target.
void sml_setup(swsml::Store& store, const SwitchProfile& p) {
  swsml::Store* st = &store;
  // SNMP agent: five trap targets, the first one in use.
  for (const std::string set : {"Config", "Default"}) {
    const std::string snmp = set + ".Snmp.";
    store.set(snmp + "Contact", set == "Config" ? "ops desk" : "");
    store.set(snmp + "Location", set == "Config" ? "rack 4" : "");
    store.set(snmp + "ReadComm", "public");
    store.set(snmp + "WriteComm", "private");
    store.set(snmp + "TrapComm", "public");
    store.set(snmp + "TrapAuth", "False");
    for (int t = 0; t < 5; ++t) {
      // The first target has no number in its names: TrapAddr, then TrapAddr1 to TrapAddr4.
      const std::string n = t == 0 ? "" : std::to_string(t);
      store.set(snmp + "TrapAddr" + n, t == 0 && set == "Config" ? "0a000005" : "00000000");
      store.set(snmp + "TrapPort" + n, "162");
      store.set(snmp + "TrapVersion" + n, "2");
      store.set(snmp + "TrapSeverity" + n, "warning");
      store.set(snmp + "TrapEnable" + n, t == 0 && set == "Config" ? "True" : "False");
    }
    // Management services, and the two older firmware keeps among its
    // system settings.
    const std::pair<const char*, const char*> services[] = {
        {"EmbeddedGUIEnable", "False"}, {"TelnetEnable", "True"}, {"ExternalGUIEnable", "True"},
        {"SSHEnable", "False"},         {"SSLEnable", "False"},   {"SNMPEnable", "True"},
        {"NTPEnable", "False"},         {"CIMEnable", "False"},   {"FTPEnable", "True"},
        {"MSEnable", "True"}};
    for (const auto& [name, value] : services) store.set(set + ".Services." + name, value);
    store.set(set + ".System.NTPClientEnable", "False");
    store.set(set + ".System.EmbeddedGUIEnable", "False");
    store.set(set + ".System.NTPServerIP", "00000000");
    store.set(set + ".System.TempWarning", "60");
    store.set(set + ".System.TempFailure", "70");
    store.set(set + ".System.TempMonEnable", "True");
  }
  store.set("Config.Switch.McDATA239Domains", "False");
  // Zoning settings (changed in a switch configuration edit) and limits.
  store.set("Config.Zoning.Default", "All");
  store.set("Config.Zoning.AutoSave", "True");
  store.set("Config.Zoning.DiscardInactive", "False");
  store.set("Config.Zoning.DefaultZone", "False");
  store.set("Oper.Zoning.MaxZoneSets", "16");
  store.set("Oper.Zoning.MaxZones", "2048");
  store.set("Oper.Zoning.MaxMemPerZone", "512");
  store.set("Oper.Zoning.MaxTotalMem", "8192");
  store.set("Oper.Switch.AdminState", "Online");
  store.set_handler("Cmd.Switch.AdminState.", [st](const std::string& c) {
    const std::string state = c.substr(std::string("Cmd.Switch.AdminState.").size());
    // Accepts four exact words; anything else is refused and leaves the state as it was.
    if (state != "Online" && state != "Offline" && state != "Diagnostics" && state != "Downed") return kSmlBadCommand;
    st->set("Oper.Switch.AdminState", state);
    return 0;
  });
  // Date: the long form on firmware that names the zone. A set carries
  // month, day, hour, minute and year; the seconds run on.
  std::tm start{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 4 March 2025. The weekday is set by
  // hand because date_text prints tm_wday as it finds it.
  start.tm_year = 2025 - 1900;
  start.tm_mon = 2;
  start.tm_mday = 4;
  start.tm_hour = 5;
  start.tm_min = 6;
  start.tm_sec = 7;
  start.tm_wday = 2;
  store.set("Oper.Switch.DateString", date_text(start, p.flash_revision > 0x04FFFFFFu));
  store.set_handler("Cmd.Switch.SetDate.", [st](const std::string& c) {
    const std::string digits = c.substr(std::string("Cmd.Switch.SetDate.").size());
    // Twelve digits in the order MMDDhhmmYYYY: "030405062025" is 4 March 2025, 05:06. Letting
    // through nothing but digits means the atoi calls below cannot meet a sign or stray text.
    if (digits.size() != 12 || digits.find_first_not_of("0123456789") != std::string::npos) return kSmlDateInvalid;
    // The old text supplies the two things the command lacks: the seconds, and by its length
    // whether the zone is shown.
    const std::string now = st->value("Oper.Switch.DateString").value_or("");
    std::tm t{};
    t.tm_mon = std::atoi(digits.substr(0, 2).c_str()) - 1;
    t.tm_mday = std::atoi(digits.substr(2, 2).c_str());
    t.tm_hour = std::atoi(digits.substr(4, 2).c_str());
    t.tm_min = std::atoi(digits.substr(6, 2).c_str());
    t.tm_year = std::atoi(digits.substr(8, 4).c_str()) - 1900;
    t.tm_sec = now.size() >= 19 ? std::atoi(now.substr(17, 2).c_str()) : 0;
    // A month of "00" turns into -1 above and is caught here, before date_text could use it as an
    // index.
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59)
      return kSmlDateInvalid;
    // timegm normalizes its argument, so an impossible day moves: 31 April comes back as 1 May,
    // and the changed tm_mday gives it away. It works on a copy to keep the original day for that
    // comparison, and it also fills in the weekday.
    std::tm check = t;
    if (timegm(&check) == static_cast<std::time_t>(-1) || check.tm_mday != t.tm_mday) return kSmlDateInvalid;
    t.tm_wday = check.tm_wday;
    // A length of 28 marks the form with the zone, so a set keeps the form chosen at startup.
    st->set("Oper.Switch.DateString", date_text(t, now.size() == 28));
    return 0;
  });
  // Time zones: the current one and the list, read 100 names at a time.
  std::vector<std::string> zones{"UTC", "America/Chicago", "America/New_York", "Europe/Berlin", "Asia/Tokyo"};
  // With the five real names this makes 300, enough that the list takes three full reads.
  for (int i = 0; i < 245; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Etc/Zone%03d", i);
    zones.emplace_back(name);
  }
  store.set("Oper.Switch.TimeZone", "UTC");
  store.paged("Oper.Switch.TZList", zones);
  // Captures its own copy of the names, since the local vector ends with this function. Names must
  // match exactly, and a refused one leaves the current zone in place.
  store.set_handler("Cmd.Switch.TimeZone.", [st, zones](const std::string& c) {
    const std::string zone = c.substr(std::string("Cmd.Switch.TimeZone.").size());
    if (std::find(zones.begin(), zones.end(), zone) == zones.end()) return kSmlTimeZoneInvalid;
    st->set("Oper.Switch.TimeZone", zone);
    return 0;
  });
}

// Fills the table of utility-message handlers. kCmdConfig entries are keyed by sub-command and the
// other commands use -1. A handler returns the reply payload; the writes that need a full record
// refuse a short one by setting flag to 0x0100 and returning nothing. Records that can be written
// live in shared_ptrs held by their read and write handlers, so a write shows up in the next read.
void um_handlers(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                 const SwitchProfile& p, std::function<SwitchKnobs&()> knobs, std::uint32_t own_address) {
  // Starts a reply with the sub-command echoed big-endian in its first four bytes and the rest
  // zero. size must be at least 4.
  auto sub_reply = [](std::uint32_t sub, std::size_t size) {
    std::vector<std::uint8_t> out(size, 0);
    swframe::put_be32(out, 0, sub);
    return out;
  };
  utility[{kCmdChassisInfo, -1}] = [p](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(96, 0);
    out[4] = p.ports;
    out[7] = p.um_heat_status;
    um_port_media(out, p);
    return out;
  };
  // Fabric topology from the domain and link asked: the principal switch's WWN.
  utility[{kCmdConfig, 17}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(17, 68);
    // The domain is bits 16 to 23 of the module address: 0x640000 gives 100.
    swframe::put_be32(out, 4, (p.module_addr >> 16) & 0xFF);
    std::array<std::uint8_t, 8> principal = p.wwn;
    // Flipping the last byte yields a WWN that is sure to differ from the switch's own, so the
    // client sees another switch as principal.
    if (!p.um_principal) principal[7] ^= 0xFF;
    std::copy(principal.begin(), principal.end(), out.begin() + 12);
    return out;
  };
  utility[{kCmdConfig, 32}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(32, 8);
    out[4] = p.um_oper_mode;
    return out;
  };
  utility[{kCmdConfig, 514}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(514, 8);
    out[4] = p.um_model;
    return out;
  };
  utility[{kCmdConfig, 96}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(96, 196);
    out[4] = p.um_asics;
    out[5] = 4;
    swframe::put_be32(out, 16, p.resets);
    return out;
  };
  // The switch configuration body (72 bytes after the header) as written
  // last, and the SNMP record (200 bytes).
  auto body = std::make_shared<std::vector<std::uint8_t>>(72, 0);
  (*body)[4] = p.um_config_ports.value_or(p.ports);
  (*body)[5] = 0;
  (*body)[6] = static_cast<std::uint8_t>(((p.module_addr >> 16) & 0x0F) << 2);
  (*body)[8] = static_cast<std::uint8_t>((p.module_addr >> 20) & 0x0F);
  (*body)[9] = p.um_admin_mode;
  // Bytes 6 and 8 above split the domain: the low four bits go into byte 6 shifted left by two,
  // the high four into byte 8. Domain 0x64 gives 0x10 and 0x06.
  swframe::put_be16(*body, 10, 2000);
  swframe::put_be32(*body, 12, 100);
  swframe::put_be32(*body, 16, 10000);
  swframe::put_be32(*body, 20, 2000);
  // Every port administratively online.
  for (std::size_t port = 0; port < 16; ++port) (*body)[24 + port] = 1;
  // Works on a copy, because the first four bytes of the stored body are whatever the last write
  // sent and the reply must carry this sub-command there.
  utility[{kCmdConfig, 1}] = [body](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = *body;
    swframe::put_be32(out, 0, 1);
    return out;
  };
  utility[{kCmdConfig, 5}] = [body](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    // The length is checked before the copy so that a short payload is refused with the body
    // unchanged. Bytes past the 72nd are ignored.
    if (payload.size() < body->size()) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::copy(payload.begin(), payload.begin() + static_cast<long>(body->size()), body->begin());
    return std::vector<std::uint8_t>(4, 0);
  };
  // A port's administrative state (offline 2 and back): byte p of the
  // per-port run of the configuration body.
  utility[{kCmdConfig, 84}] = [body](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    // Byte 4 is the port and byte 5 its new state. The limit of 16 keeps the write inside bytes 24
    // to 39 of the body; port 3 changes byte 27. The next configuration read shows the change.
    if (payload.size() < 8 || payload[4] >= 16) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    (*body)[24 + payload[4]] = payload[5];
    std::vector<std::uint8_t> out(8, 0);
    swframe::put_be32(out, 0, 84);
    return out;
  };
  // Acknowledged with the bare sub-command; no state changes.
  for (std::uint32_t sub : {7u, 9u})
    utility[{kCmdConfig, sub}] = [sub_reply, sub](const std::vector<std::uint8_t>&, std::uint16_t&) {
      return sub_reply(sub, 4);
    };
  auto snmp = std::make_shared<std::vector<std::uint8_t>>(200, 0);
  // Copies the characters without a terminator. The zeroed buffer supplies the padding, and the
  // text has to fit its field because nothing here checks the length.
  const auto put_text = [](std::vector<std::uint8_t>& b, std::size_t at, const std::string& t) {
    std::copy(t.begin(), t.end(), b.begin() + static_cast<long>(at));
  };
  // Three text fields of 64 bytes, then two 32-bit values at 192 and 196, which makes up the 200
  // bytes.
  put_text(*snmp, 0, "torvik-1");
  put_text(*snmp, 64, "ops desk");
  put_text(*snmp, 128, "rack 4");
  swframe::put_be32(*snmp, 192, 1);
  swframe::put_be32(*snmp, 196, 0x7F000001);
  utility[{kCmdGetSnmpConfig, -1}] = [snmp](const std::vector<std::uint8_t>&, std::uint16_t&) { return *snmp; };
  // Replaces the whole record. Success also returns an empty payload, so the untouched flag is
  // what tells it from a refusal.
  utility[{kCmdSetSnmpConfig, -1}] = [snmp](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < snmp->size()) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::copy(payload.begin(), payload.begin() + static_cast<long>(snmp->size()), snmp->begin());
    return std::vector<std::uint8_t>{};
  };

  // Community texts (three of 64 bytes).
  auto community = std::make_shared<std::vector<std::uint8_t>>(192, 0);
  put_text(*community, 0, "public");
  put_text(*community, 64, "private");
  put_text(*community, 128, "public");
  utility[{kCmdGetSnmpCommunity, -1}] = [community](const std::vector<std::uint8_t>&, std::uint16_t&) {
    return *community;
  };
  utility[{kCmdSetSnmpCommunity, -1}] = [community](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < community->size()) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::copy(payload.begin(), payload.begin() + static_cast<long>(community->size()), community->begin());
    return std::vector<std::uint8_t>{};
  };

  // Default zoning: whether unzoned devices may talk (1) or not (0).
  auto unzoned = std::make_shared<std::uint8_t>(1);
  utility[{kCmdConfig, 0x32D}] = [unzoned, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(0x32D, 8);
    out[4] = *unzoned;
    return out;
  };
  utility[{kCmdConfig, 0x32C}] = [unzoned, sub_reply](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    // A payload without the value byte leaves the setting alone but is still acknowledged.
    if (payload.size() > 4) *unzoned = payload[4];
    return sub_reply(0x32C, 4);
  };

  // Address configuration (24 bytes) and the security level.
  auto ipcfg = std::make_shared<std::vector<std::uint8_t>>(24, 0);
  swframe::put_be32(*ipcfg, 0, own_address);
  swframe::put_be32(*ipcfg, 4, 0xFF000000u);
  swframe::put_be32(*ipcfg, 8, own_address | 0x00FFFFFFu);
  swframe::put_be32(*ipcfg, 12, 0);
  swframe::put_be32(*ipcfg, 16, 0);
  swframe::put_be32(*ipcfg, 20, 12345);
  utility[{kCmdGetIpConfig, -1}] = [ipcfg](const std::vector<std::uint8_t>&, std::uint16_t&) { return *ipcfg; };
  utility[{kCmdSetIpConfig, -1}] = [ipcfg](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < ipcfg->size()) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::copy(payload.begin(), payload.begin() + 24, ipcfg->begin());
    return std::vector<std::uint8_t>{};
  };
  auto level = std::make_shared<std::uint8_t>(0);
  utility[{kCmdConfig, 1280}] = [level, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(1280, 8);
    out[4] = *level;
    return out;
  };
  // A write carries the level in byte 7, while the read above returns it in byte 4. A payload
  // under 8 bytes sets the level to 0.
  utility[{kCmdConfig, 1281}] = [level, sub_reply](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    *level = payload.size() >= 8 ? payload[7] : 0;
    return sub_reply(1281, 4);
  };

  // Login records of 20 bytes: name (8), password (8), level, 3 reserved.
  auto logins = std::make_shared<std::vector<std::array<std::uint8_t, 20>>>();
  // Built from the same profile lines as the SML accounts but kept apart, so accounts added or
  // deleted on one side do not show on the other. Names and passwords are cut to 8 bytes, and
  // shorter ones are padded with zeros.
  for (const auto& line : p.accounts) {
    const auto f = split(line, ':', 3);
    if (f.size() != 3) continue;
    std::array<std::uint8_t, 20> r{};
    std::copy_n(f[0].begin(), std::min<std::size_t>(8, f[0].size()), r.begin());
    std::copy_n(f[1].begin(), std::min<std::size_t>(8, f[1].size()), r.begin() + 8);
    r[16] = static_cast<std::uint8_t>(std::atoi(f[2].c_str()));
    logins->push_back(r);
  }
  // Compares all 8 name bytes, padding included. b must have 8 readable bytes, which the callers
  // ensure by first checking for a payload of 28.
  auto same_name = [](const std::array<std::uint8_t, 20>& a, const std::uint8_t* b) {
    return std::equal(a.begin(), a.begin() + 8, b);
  };
  utility[{kCmdConfig, 1285}] = [logins, knobs](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    SwitchKnobs& k = knobs();
    // Byte 4 of the request is the index of the first record wanted, so a client reads a long list
    // in several messages.
    const std::size_t from = payload.size() > 4 ? payload[4] : 0;
    std::vector<std::uint8_t> out(308, 0);
    swframe::put_be32(out, 0, 1285);
    std::size_t n = 0;
    // At most 15 records fit: 8 + 15 * 20 = 308. With 20 logins, a read from 0 returns 15 and
    // leaves byte 6 at 0; a read from 15 returns the last 5 and sets it to 1.
    for (std::size_t i = from; i < logins->size() && n < 15; ++i, ++n)
      std::copy((*logins)[i].begin(), (*logins)[i].end(), out.begin() + 8 + static_cast<long>(20 * n));
    out[4] = static_cast<std::uint8_t>(from);
    // The knob changes just the count reported, not the records copied. The other knob holds the
    // end mark at 0, so the list appears to go on.
    out[5] = static_cast<std::uint8_t>(k.um_logins_this_msg > 0 ? k.um_logins_this_msg : static_cast<int>(n));
    out[6] = !k.um_list_never_ends && from + n >= logins->size() ? 1 : 0;
    return out;
  };
  utility[{kCmdConfig, 1286}] = [logins, knobs, same_name](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    std::vector<std::uint8_t> out(308, 0);
    swframe::put_be32(out, 0, 1286);
    SwitchKnobs& k = knobs();
    // Eight leading bytes and a 20-byte record. Byte 5 of the reply is the result: 0 for success,
    // 6 for a short payload, 1 for a refused add.
    if (payload.size() < 28) {
      out[5] = 6;
      return out;
    }
    // Counts down through the reference, so a knob of 2 refuses two adds and lets the third go on
    // to the duplicate check.
    if (k.um_add_fails > 0) {
      --k.um_add_fails;
      out[5] = 1;
      return out;
    }
    for (const auto& r : *logins)
      if (same_name(r, payload.data() + 8)) {
        out[5] = 1;
        return out;
      }
    std::array<std::uint8_t, 20> r{};
    std::copy_n(payload.begin() + 8, 20, r.begin());
    logins->push_back(r);
    return out;
  };
  utility[{kCmdConfig, 1287}] = [logins, same_name](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    std::vector<std::uint8_t> out(308, 0);
    swframe::put_be32(out, 0, 1287);
    if (payload.size() < 28) {
      out[5] = 6;
      return out;
    }
    const auto before = logins->size();
    // Matches on the name alone; the password and level in the request are ignored, though the
    // full 28 bytes are still required. An unchanged size afterwards means no such login, reported
    // as 2.
    logins->erase(std::remove_if(logins->begin(), logins->end(),
                                 [&](const auto& r) { return same_name(r, payload.data() + 8); }),
                  logins->end());
    if (logins->size() == before) out[5] = 2;
    return out;
  };
}

}  // namespace zvsim::swdevice
