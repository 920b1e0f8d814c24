// Every exported device and gateway front end of the switch library answers
// a null handle with ZSW_ERR_INVALID_PARAMETER before any other check: the
// other arguments of each call below are ones a later check would refuse
// (names and passwords too long, slots and ports out of range, values no
// switch takes), so a front end that looked at them first answers otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built.h"
#include "zsw_api.h"
#include "zsw_gatewayapi.h"
#include "zsw_portapi.h"

namespace {

// The device and gateway front ends the library's export map names.
std::set<std::string> mapped_front_ends() {
  // If the map cannot be opened the text stays empty and so does the set. The comparison in the
  // test below then fails, so a wrong path cannot pass unnoticed.
  std::ifstream in(ZSW_EXPORT_MAP);
  std::stringstream text;
  text << in.rdbuf();
  // The iterators below point into this string, so it has to be a named object that outlives the
  // loop and not a temporary.
  const std::string map = text.str();
  // Takes names beginning with zsw_sw or zsw_gw that run in word characters up to a semicolon. An
  // entry zsw_swUserAdd; yields zsw_swUserAdd, while zsw_fdmiGetHBAEntries; is passed over. A
  // pattern such as zsw_sw*; would match nothing, so the map has to list these exports by name.
  const std::regex entry(R"((zsw_(?:sw|gw)\w*);)");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(map.begin(), map.end(), entry); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  // A name found more than once in the map counts once, which suits the comparison with a set
  // built from the rows.
  return names;
}

// Works from a table with one row for each front end, first compared with the export map and then
// called row by row. A new zsw_sw or zsw_gw export therefore fails here until it has a row, and a
// row fails once its export is gone.
TEST(NullSwitchHandle, IsRefusedFirstByEveryFrontEnd) {
  const ZSW_SWITCH_HANDLE_T h = nullptr;
  char name[] = "sixteen-letters!";      // one more than a name holds
  char password[] = "twenty-one-characters";  // one more than a password holds
  // Serves as the time zone and also as the initiator text in the gateway rows. Its 83 characters
  // are well past the 64 it speaks of.
  char zone[] = "Not/A/Zone/Of/Any/Kind/At/All/Beyond/Its/Field/Length/Of/Sixty/Four/Characters/Long";
  // Real bytes, so the pointer itself gives no ground for refusal; the -1 passed beside it in the
  // firmware row is the argument a later check would object to.
  const std::uint8_t image[4] = {};
  // From here on most objects exist only to give the calls valid addresses. A missing output
  // pointer might be refused with the very code the test expects, and a pass would then say
  // nothing about the handle.
  ZSW_TARGET_ID_T target{};
  int count = 0;
  int count2 = 0;
  std::uint32_t word = 0;
  long date = 0;
  ZSW_BOOLEAN_T flag = ZSW_FALSE;
  ZSW_BEACON_STATUS_T beacon{};
  ZSW_OPERATING_MODE_T mode{};
  ZSW_STRING_T text{};
  ZSW_DATETIME_T when{};
  // The list pointers start as null and the test frees none of them, as it relies on a refused
  // call handing nothing out.
  std::uint8_t* bytes = nullptr;
  ZSW_FAULT_RECORD_T* faults = nullptr;
  ZSW_USERNAME_T* names = nullptr;
  ZSW_USER_INFO_T* users = nullptr;
  ZSW_STRING_T* texts = nullptr;
  ZSW_DONOR_GROUP_T* donors = nullptr;
  ZSW_INTERCONNECT_STATUS_T* interconnect = nullptr;
  ZSW_INITIATOR_T* initiators = nullptr;
  ZSW_LUNMASK_T* masks = nullptr;
  ZSW_PRESENTED_TARGET_T* presented = nullptr;
  ZSW_TARGET_T* targets = nullptr;
  ZSW_BLADE_ATTRIBUTES_T blade{};
  // Shared by two rows, as the output of the get and the input of the set. That works because a
  // refused get is expected to leave it alone; the other configuration records used by such pairs
  // follow the same pattern.
  ZSW_BLADE_CONFIG_T bladeConfig{};
  ZSW_CHASSIS_ATTRIBUTES_T chassis{};
  ZSW_RADIUS_CONFIG_T radius{};
  ZSW_SWITCH_SETUP_CAPS_T caps{};
  ZSW_IPORT_ATTRIBUTES_T iport{};
  ZSW_IPORT_CONFIG_T iportConfig{};
  ZSW_IPORT_COUNTERS_T iportCounters{};
  ZSW_NTP_CONFIG_T ntp{};
  ZSW_NETWORK_CONFIG_T network{};
  ZSW_PORT_ATTRIBUTES_T port{};
  ZSW_PORT_CONFIG_T portConfig{};
  ZSW_PORT_CONFIG_CAPS_T portCaps{};
  ZSW_PORT_COUNTERS_T portCounters{};
  ZSW_SERVICES_CONFIG_T services{};
  ZSW_SNMP_CONFIG_T snmp{};
  ZSW_SWITCH_ATTRIBUTES_T attributes{};
  ZSW_SWITCH_CONFIG_T config{};
  ZSW_SWITCH_COUNTERS counters{};
  ZSW_SWITCH_FEATURES_T features{};
  ZSW_TEMP_MON_CONFIG_T temperature{};
  ZSW_TRANSCEIVER_ATTRIBUTES_T transceiver{};
  ZSW_TRANSCEIVER_DIAGNOSTICS_T diagnostics{};
  ZSW_FIRMWARE_SERVER_INFO server{};
  ZSW_NEW_USER_INFO_T user{};
  // Fills the whole field and leaves no zero byte. A front end that measured the name before
  // looking at the handle would read on into whatever follows the field.
  std::fill(std::begin(user.Name), std::end(user.Name), 'n');  // no terminator
  // Stops one short of the end, so the zero from the initialisation stays as terminator. Unlike
  // the user name this is a proper string, as long as the field can hold, but it is no address.
  std::fill(std::begin(radius.RadiusServers[0].ServerIPAddress), std::end(radius.RadiusServers[0].ServerIPAddress) - 1, 'x');
  // Cast from a number in place of a named status, so a front end that judged the value before the
  // handle would have something to refuse.
  const auto status = static_cast<ZSW_BEACON_STATUS_T>(77);
  // Stands in for blade, port and other numeric arguments in the rows, where a range check made
  // too early would find it.
  const int bad = -1;

  // The name serves both the comparison with the map and the failure message. The call is wrapped
  // in a function so that nothing runs while the table is being built.
  struct Row {
    const char* name;
    std::function<ZSW_RESULT_T()> call;
  };
  // The lambdas capture by reference, so the handle and the arguments above must stay in scope
  // until the last loop has run. Name and call are typed separately and the compiler does not tie
  // them together: a row that names one function and calls another would still satisfy the map
  // comparison, so keep the two alike when copying a row.
  const std::vector<Row> rows = {
      {"zsw_swBladeForceReset", [&] { return zsw_swBladeForceReset(h, bad); }},
      {"zsw_swBladeGetAttributes", [&] { return zsw_swBladeGetAttributes(h, bad, &blade); }},
      {"zsw_swBladeGetBeacon", [&] { return zsw_swBladeGetBeacon(h, bad, &beacon); }},
      {"zsw_swBladeGetConfig", [&] { return zsw_swBladeGetConfig(h, ZSW_FALSE, bad, &bladeConfig); }},
      {"zsw_swBladeGetFaultList", [&] { return zsw_swBladeGetFaultList(h, bad, &count, &faults); }},
      {"zsw_swBladeResetIPorts", [&] { return zsw_swBladeResetIPorts(h, bad); }},
      {"zsw_swBladeSetBeacon", [&] { return zsw_swBladeSetBeacon(h, bad, status); }},
      {"zsw_swBladeSetConfig", [&] { return zsw_swBladeSetConfig(h, bad, bladeConfig); }},
      {"zsw_swChassisGetAttributes", [&] { return zsw_swChassisGetAttributes(h, bad, &chassis); }},
      {"zsw_swCurrUserList", [&] { return zsw_swCurrUserList(h, &count, &names); }},
      {"zsw_swFetchAndInstallFirmware", [&] { return zsw_swFetchAndInstallFirmware(h, server); }},
      {"zsw_swFirmwareFallBack", [&] { return zsw_swFirmwareFallBack(h); }},
      {"zsw_swFirmwareLoadImage", [&] { return zsw_swFirmwareLoadImage(h, bad, image, nullptr); }},
      {"zsw_swGetInterconnectStatus", [&] { return zsw_swGetInterconnectStatus(h, &interconnect, &count); }},
      {"zsw_swGetMcDATA239DomainsEnabled", [&] { return zsw_swGetMcDATA239DomainsEnabled(h, &flag); }},
      {"zsw_swGetOperatingMode", [&] { return zsw_swGetOperatingMode(h, &mode); }},
      {"zsw_swGetRadiusServerConfig", [&] { return zsw_swGetRadiusServerConfig(h, &radius); }},
      {"zsw_swGetRateInterval", [&] { return zsw_swGetRateInterval(h, &word); }},
      {"zsw_swGetSetupCapabilities", [&] { return zsw_swGetSetupCapabilities(h, &caps); }},
      {"zsw_swGetSupportFile", [&] { return zsw_swGetSupportFile(h, &bytes, &count, nullptr); }},
      {"zsw_swGetSwitchDate", [&] { return zsw_swGetSwitchDate(h, &date); }},
      {"zsw_swGetSwitchDateTime", [&] { return zsw_swGetSwitchDateTime(h, &when); }},
      {"zsw_swGetSwitchTimeZoneID", [&] { return zsw_swGetSwitchTimeZoneID(h, &text); }},
      {"zsw_swGetTimeZoneIdentifiers", [&] { return zsw_swGetTimeZoneIdentifiers(h, &count, &texts); }},
      {"zsw_swIPortGetAttributes", [&] { return zsw_swIPortGetAttributes(h, bad, &iport); }},
      {"zsw_swIPortGetConfig", [&] { return zsw_swIPortGetConfig(h, bad, ZSW_FALSE, &iportConfig); }},
      {"zsw_swIPortGetCounters", [&] { return zsw_swIPortGetCounters(h, bad, &iportCounters); }},
      {"zsw_swIPortSetConfig", [&] { return zsw_swIPortSetConfig(h, bad, iportConfig); }},
      {"zsw_swNTPGetConfig", [&] { return zsw_swNTPGetConfig(h, ZSW_FALSE, &ntp); }},
      {"zsw_swNTPSetConfig", [&] { return zsw_swNTPSetConfig(h, ntp); }},
      {"zsw_swNetworkGetSettings", [&] { return zsw_swNetworkGetSettings(h, ZSW_FALSE, bad, &network); }},
      {"zsw_swNetworkSetSettings", [&] { return zsw_swNetworkSetSettings(h, bad, network); }},
      {"zsw_swPortClearCounters", [&] { return zsw_swPortClearCounters(h, bad); }},
      {"zsw_swPortForceLip", [&] { return zsw_swPortForceLip(h, bad); }},
      {"zsw_swPortForceReset", [&] { return zsw_swPortForceReset(h, bad); }},
      {"zsw_swPortGetAttributes", [&] { return zsw_swPortGetAttributes(h, bad, &port); }},
      {"zsw_swPortGetConfig", [&] { return zsw_swPortGetConfig(h, bad, ZSW_FALSE, &portConfig); }},
      {"zsw_swPortGetConfigCaps", [&] { return zsw_swPortGetConfigCaps(h, bad, &portCaps); }},
      {"zsw_swPortGetCounters", [&] { return zsw_swPortGetCounters(h, bad, &portCounters); }},
      {"zsw_swPortSetConfig", [&] { return zsw_swPortSetConfig(h, bad, portConfig); }},
      {"zsw_swServicesGetConfig", [&] { return zsw_swServicesGetConfig(h, ZSW_FALSE, &services); }},
      {"zsw_swServicesSetConfig", [&] { return zsw_swServicesSetConfig(h, services); }},
      {"zsw_swSetMcDATA239DomainsEnabled", [&] { return zsw_swSetMcDATA239DomainsEnabled(h, static_cast<ZSW_BOOLEAN_T>(7)); }},
      {"zsw_swSetOperatingMode", [&] { return zsw_swSetOperatingMode(h, static_cast<ZSW_OPERATING_MODE_T>(77)); }},
      {"zsw_swSetRadiusServerConfig", [&] { return zsw_swSetRadiusServerConfig(h, radius); }},
      {"zsw_swSetRateInterval", [&] { return zsw_swSetRateInterval(h, 0xFFFFFFFFu); }},
      {"zsw_swSetSwitchDate", [&] { return zsw_swSetSwitchDate(h, -1); }},
      {"zsw_swSetSwitchDateTime", [&] { return zsw_swSetSwitchDateTime(h, when); }},
      {"zsw_swSetSwitchTimeZoneID", [&] { return zsw_swSetSwitchTimeZoneID(h, zone); }},
      {"zsw_swSnmpGetConfig", [&] { return zsw_swSnmpGetConfig(h, ZSW_FALSE, &snmp); }},
      {"zsw_swSnmpSetConfig", [&] { return zsw_swSnmpSetConfig(h, snmp); }},
      {"zsw_swSwitchForceHotReset", [&] { return zsw_swSwitchForceHotReset(h); }},
      {"zsw_swSwitchForcePostReset", [&] { return zsw_swSwitchForcePostReset(h); }},
      {"zsw_swSwitchForceReset", [&] { return zsw_swSwitchForceReset(h); }},
      {"zsw_swSwitchForceShutdown", [&] { return zsw_swSwitchForceShutdown(h); }},
      {"zsw_swSwitchGetAttributes", [&] { return zsw_swSwitchGetAttributes(h, &attributes); }},
      {"zsw_swSwitchGetBeacon", [&] { return zsw_swSwitchGetBeacon(h, &beacon); }},
      {"zsw_swSwitchGetConfig", [&] { return zsw_swSwitchGetConfig(h, ZSW_FALSE, &config); }},
      {"zsw_swSwitchGetCounters", [&] { return zsw_swSwitchGetCounters(h, &counters); }},
      {"zsw_swSwitchGetDonorGroups", [&] { return zsw_swSwitchGetDonorGroups(h, &count, &donors); }},
      {"zsw_swSwitchGetFaultList", [&] { return zsw_swSwitchGetFaultList(h, &count, &faults); }},
      {"zsw_swSwitchGetSupportedFeatures", [&] { return zsw_swSwitchGetSupportedFeatures(h, &features); }},
      {"zsw_swSwitchOver", [&] { return zsw_swSwitchOver(h); }},
      {"zsw_swSwitchSetBeacon", [&] { return zsw_swSwitchSetBeacon(h, status); }},
      {"zsw_swSwitchSetConfig", [&] { return zsw_swSwitchSetConfig(h, config); }},
      {"zsw_swTempMonGetConfig", [&] { return zsw_swTempMonGetConfig(h, ZSW_FALSE, &temperature); }},
      {"zsw_swTempMonSetConfig", [&] { return zsw_swTempMonSetConfig(h, temperature); }},
      {"zsw_swTransceiverGetAttributes", [&] { return zsw_swTransceiverGetAttributes(h, bad, &transceiver); }},
      {"zsw_swTransceiverGetDiagnostics", [&] { return zsw_swTransceiverGetDiagnostics(h, bad, &diagnostics); }},
      {"zsw_swUserAdd", [&] { return zsw_swUserAdd(h, name, password, ZSW_TRUE); }},
      {"zsw_swUserAddNew", [&] { return zsw_swUserAddNew(h, user); }},
      {"zsw_swUserChangeAdminAccess", [&] { return zsw_swUserChangeAdminAccess(h, name, ZSW_TRUE); }},
      {"zsw_swUserChangeExpiration", [&] { return zsw_swUserChangeExpiration(h, name, -5); }},
      {"zsw_swUserChangePW", [&] { return zsw_swUserChangePW(h, name, password, password); }},
      {"zsw_swUserGetList", [&] { return zsw_swUserGetList(h, &count, &users); }},
      {"zsw_swUserRemove", [&] { return zsw_swUserRemove(h, name); }},
      {"zsw_gwAddISCSIInitiator",
       [&] { return zsw_gwAddISCSIInitiator(h, bad, zone, static_cast<ZSW_INITIATOR_OSTYPE_T>(77), ZSW_TRUE, zone); }},
      {"zsw_gwAddISCSILunMask", [&] { return zsw_gwAddISCSILunMask(h, bad, zone, &target, bad); }},
      {"zsw_gwGetInitiators", [&] { return zsw_gwGetInitiators(h, bad, &count2, &initiators); }},
      {"zsw_gwGetLunMaskEntries", [&] { return zsw_gwGetLunMaskEntries(h, bad, &count2, &masks); }},
      {"zsw_gwGetPresentedTargets", [&] { return zsw_gwGetPresentedTargets(h, bad, &count2, &presented); }},
      {"zsw_gwGetTargets", [&] { return zsw_gwGetTargets(h, bad, &count2, &targets); }},
      {"zsw_gwRemoveISCSIInitiator", [&] { return zsw_gwRemoveISCSIInitiator(h, bad, zone); }},
      {"zsw_gwRemoveISCSILunMask", [&] { return zsw_gwRemoveISCSILunMask(h, bad, zone, &target, bad); }},
  };
  // Every zsw_sw and zsw_gw export has its row, once.
  std::set<std::string> named;
  // Collecting the names in a set drops repeats, which is what the size check relies on: three
  // rows with two equal names would give a set of two.
  for (const Row& r : rows) named.insert(r.name);
  EXPECT_EQ(named.size(), rows.size()) << "a front end with two rows";
  // Equality works in both directions. An export without a row and a row without an export each
  // make the sets differ, and the failure output shows both sets.
  EXPECT_EQ(named, mapped_front_ends());
  // A non-fatal check, so one front end that answers otherwise does not hide the rest; the row's
  // name in the message tells which it was.
  for (const Row& r : rows) EXPECT_EQ(r.call(), ZSW_ERR_INVALID_PARAMETER) << r.name;
}

}  // namespace
