// The entry of the interactive mode and what every menu shares: the main
// menu, its exit with the save questions of every port, the status header
// under each heading, and the host information and version screens.
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "sdmgt.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

// Prints the status header, host and version screens of the interactive mode and handles entering
// and leaving the main menu. MM_DispCurrent first gathers names and addresses from the current
// port's firmware image into local buffers and prints them afterwards, so a port without an image
// still gets a header made of fallback texts. The three state functions share write_suffix, and
// the header calls them through a small table, one for each IPv6 line. On exit, the save questions
// for the ports come before the menu is marked inactive.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr const char* kDashes = "-------------------------------------------------------------\n";
constexpr const char* kNotAvailable = "Not Available";
constexpr const char* kSourceNotValid = "Source Address Not Valid";
// This is the index of "Valid" in state_name's table, and the two must stay in step.
constexpr std::uint8_t kAddressValid = 5;
// The masks belong to different words: this one is tested in TCPOptions, the two auto bits in
// IPv6AddOptions and the enable bit in IPv6Options.
constexpr std::uint16_t kDhcpBit = 0x0200;
constexpr std::uint16_t kLinkLocalAutoBit = 0x0001;
constexpr std::uint16_t kRoutableAutoBit = 0x0002;
constexpr std::uint16_t kIPv6EnableBit = 0x8000;
constexpr std::uint16_t kLinkUp = 0x10;
constexpr unsigned kEngineIC = 2;
// What the state suffix writes at most, terminator included.
constexpr std::size_t kSuffixSize = 32;

const char* state_name(unsigned state) {
  // A name's position is its state number, so a name inserted in the middle would relabel the
  // states after it.
  static const char* const names[] = {"Unconfigured", "Invalid", "Acquiring", "Tentative",
                                      "Deprecated",   "Valid",   "Disabling"};
  // The firmware may grow states this table has no name for.
  return state < sizeof names / sizeof names[0] ? names[state] : "Unknown";
}

// Reads hba without a null test, so callers make sure of the port first. The header uses the
// answer to decide whether a DHCP address may be hidden and whether IPv6 lines appear.
bool new_address_class(const hbaEntry_t* hba) {
  return hba->hbaModel == 0x4032 || CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0;
}

// Copies a fixed-size field that need not carry its own terminator.
template <std::size_t N>
void field_text(char (&out)[N], const void* field, std::size_t field_size) {
  // Cuts at N - 1 to keep room for the terminator: a 32-byte field copied into a 32-byte buffer
  // keeps 31 characters.
  const std::size_t n = field_size < N - 1 ? field_size : N - 1;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

// Returns 0 only when a suffix was written. On 1 a non-null out holds an empty string, so it can
// be printed without looking at the result. The bit and the member pointer pick the address, which
// lets one body serve all three.
int write_suffix(const hbaEntry_t* hba, char* out, std::uint16_t auto_bit, std::uint8_t INITFWISCSI::*state_field) {
  if (out == nullptr) return 1;
  out[0] = '\0';
  if (hba == nullptr || hba->IFW == nullptr) return 1;
  const INITFWISCSI& image = hba->IFW->IFW_image;
  const std::uint8_t state = image.*state_field;
  // The header shows no address in this case, so there is nothing to add a state to. With the auto
  // bit clear and state 3 the suffix is " (Tentative, 0x3)".
  if ((image.IPv6AddOptions & auto_bit) != 0 && state != kAddressValid) return 1;
  // The buffer size is assumed, not passed, so out must have kSuffixSize bytes. The longest text
  // comes from state 0, " (Unconfigured, 0x0)", with 20 characters and a terminator.
  std::snprintf(out, kSuffixSize, " (%s, 0x%x)", state_name(state), state);
  return 0;
}

// An auto-configured address the firmware has not validated has no source yet.
void ipv6_text(const INITFWISCSI& image, std::uint16_t auto_bit, std::uint8_t state, const ISCSIIPADDR& address,
               char* out) {
  // This must stay the same test as in write_suffix, or a hidden address would be printed with a
  // state behind it.
  if ((image.IPv6AddOptions & auto_bit) != 0 && state != kAddressValid)
    std::strcpy(out, kSourceNotValid);
  else
    IPaddToStr(address.IPAddress, out, 6);
}

}  // namespace

extern "C" {

ZV_API int get_IPv6LinkLocalAddrState(hbaEntry_t* hba, char* out) {
  return write_suffix(hba, out, kLinkLocalAutoBit, &INITFWISCSI::IPv6LinkLocalAddrState);
}
// Both routable addresses are governed by the same auto bit; only the state byte differs.
ZV_API int get_IPv6Address0State(hbaEntry_t* hba, char* out) {
  return write_suffix(hba, out, kRoutableAutoBit, &INITFWISCSI::IPv6Address0State);
}
ZV_API int get_IPv6Address1State(hbaEntry_t* hba, char* out) {
  return write_suffix(hba, out, kRoutableAutoBit, &INITFWISCSI::IPv6Address1State);
}

ZV_API void MM_DispCurrent(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  // Null when there is no port or the port has no image; the fallback texts set below then stand.
  const INITFWISCSI* image = hba != nullptr && hba->IFW != nullptr ? &hba->IFW->IFW_image : nullptr;

  // sizeof does not evaluate hba, so this holds for a null pointer too. The extra byte lets
  // field_text keep the full model name.
  char model[sizeof hba->modelName + 1] = "";
  char name[224] = "";
  char alias[32] = "";
  char address[128] = "";
  char link_local[128] = "";
  char routable0[128] = "";
  char routable1[128] = "";
  const char* link = kNotAvailable;
  std::snprintf(name, sizeof name, "%s", kNotAvailable);
  std::snprintf(alias, sizeof alias, "%s", kNotAvailable);
  std::snprintf(address, sizeof address, "%s", kNotAvailable);

  if (image != nullptr) {
    field_text(model, hba->modelName, sizeof hba->modelName);
    field_text(name, image->iSCSIName, sizeof image->iSCSIName);
    field_text(alias, image->Alias, sizeof image->Alias);
    TCIX_LOG(TCIX_LVL_LOW, "hba->IFW->IFW_image.IPv4AddrState = 0x%x\n", image->IPv4AddrState);
    // An unvalidated DHCP address is hidden on these models. In the other cases the address is
    // shown, marked "(Not Active)" unless its state is valid.
    if (new_address_class(hba) && (image->DeviceInfo.TCPOptions & kDhcpBit) != 0 && image->IPv4AddrState != kAddressValid) {
      std::snprintf(address, sizeof address, "%s", kSourceNotValid);
    } else {
      // A type other than 0 is only logged; the bytes are still formatted as IPv4 below.
      if (image->IPAddr.Type != 0)
        TCIX_LOG(TCIX_LVL_LOW, "hba->IFW->IFW_image.IPAddr.Type != SDMGT_IPV4_TYPE (Type=%x)", image->IPAddr.Type);
      char dotted[64] = "";
      IPaddToStr(image->IPAddr.IPAddress, dotted, 4);
      if (image->IPv4AddrState != kAddressValid)
        std::snprintf(address, sizeof address, "%s %s", dotted, "(Not Active)");
      else
        std::snprintf(address, sizeof address, "%s", dotted);
    }
    if (new_address_class(hba)) {
      // The link-local address is built by buildLLAddress from the whole image and not from one
      // address field, so ipv6_text cannot serve here.
      if ((image->IPv6AddOptions & kLinkLocalAutoBit) != 0 && image->IPv6LinkLocalAddrState != kAddressValid)
        std::strcpy(link_local, kSourceNotValid);
      else
        buildLLAddress(image, link_local, 0);
      ipv6_text(*image, kRoutableAutoBit, image->IPv6Address0State, image->IPv6Address0, routable0);
      ipv6_text(*image, kRoutableAutoBit, image->IPv6Address1State, image->IPv6Address1, routable1);
    }
    // Only this one status value counts as up. Without an image the line is not reached, and the
    // link stays "Not Available".
    link = hba->PortalInfo.linkStatus == kLinkUp ? "Up" : "Down";
  }

  OUT("%s", kDashes);
  OUT("Program Version: %s", getProgramVersion());
  OUT(" ");
  if (hba != nullptr) {
    char driver[sizeof hba->PortalInfo.DriverVersion + 1];
    field_text(driver, hba->PortalInfo.DriverVersion, sizeof hba->PortalInfo.DriverVersion);
    OUT("Driver Version: %s", driver);
  }
  OUT(" IC: %x", kEngineIC);
  OUT("\n");
  if (hba != nullptr) displayFWVersionAndType(hba, "", 1);

  char hba_alias[sizeof(HBA_PARAMS::params.Alias) + 1] = "";
  if (hba != nullptr && hba->hbaParms != nullptr)
    field_text(hba_alias, hba->hbaParms->params.Alias, sizeof hba->hbaParms->params.Alias);
  OUT("Current HBA/Port Information: HBA Alias: %s\n", hba_alias);
  // Table indexes count from 0 and the operator's port numbers from 1, so index 0 is shown as 1.
  if (hba != nullptr)
    OUT("HBA: %d Port: %d HBA Port Index: %d HBA Model: %s\n", hba->hbaNumber, hba->hbaPort, hba->tableInst + 1,
        model);
  else
    OUT("HBA/Port Information: Not Available\n");

  // The IPv4 line is left out only if the port supports IPv6 and has IPv4 disabled. With no port
  // at all it is still printed, with the fallback texts.
  const bool ipv4_disabled = hba != nullptr && HBA_isIPv4Enabled(hba->tableInst) == 0;
  if (!(hba != nullptr && hba->IPv6Supported != 0 && ipv4_disabled)) OUT("IP Address: %s    Link: %s \n", address, link);

  if (hba != nullptr && new_address_class(hba)) {
    if (ipv4_disabled) OUT("IPv4 Protocol is currently disabled.\n");
    if (image != nullptr && (image->DeviceInfo.IPv6Options & kIPv6EnableBit) != 0) {
      char suffix[kSuffixSize];
      // Each row ties a label to its text and state function. The label is used as the format
      // itself, so it must contain exactly one %s.
      const struct {
        const char* label;
        const char* text;
        int (*state)(hbaEntry_t*, char*);
      } lines[] = {{"IPv6 Link Local Address: %s", link_local, get_IPv6LinkLocalAddrState},
                   {"IPv6 Routable Address 0: %s", routable0, get_IPv6Address0State},
                   {"IPv6 Routable Address 1: %s", routable1, get_IPv6Address1State}};
      for (const auto& line : lines) {
        OUT(line.label, line.text);
        line.state(hba, suffix);
        trace_LogMessage0(__LINE__, __FILE__, TCIX_LVL_INFO, "%s", suffix);
        OUT("\n");
      }
    } else {
      OUT("IPv6 Protocol is currently disabled.\n");
    }
  }
  OUT("Port iSCSI Name: %s \n", name);
  OUT("Port iSCSI Alias: %s \n", alias);
  OUT("%s", kDashes);
}

ZV_API int MM_MainMenu(void) { return ui_enterMenu(&mainMenu); }

ZV_API int MM_exitMenu(void) {
  // Goes through the whole table and not just the current port, since other ports may hold unsaved
  // changes too.
  for (int slot = 0; slot < kHbaTableSlots; ++slot)
    if (HBA_checkForChanges(slot) == 1) HBA_askToSaveChanges(slot);
  mainMenu.active = 0;
  return TCIX_OK;
}

ZV_API int MM_DisplaySysInfo(void) {
  // Zeroed because the result of the call is not looked at: a field it leaves alone prints as
  // empty text.
  tcix_host_info_t info{};
  tcix_OSSGetHostInformation(&info);
  OUT("\n");
  // The precision stops at 127 characters, even in a field that carries no terminator.
  OUT("Host Name   : %.127s\n", info.host_name);
  OUT("Host Version: %.127s\n", info.host_version);
  OUT("Host Type   : %.127s\n", info.host_type);
  OUT("User Type   : %s\n", OSD_is_privileged_usr() == 1 ? "Privileged; Adapter setup allowed"
                                                          : "Non Privileged; Adapter setup not allowed");
  OUT("\n");
  pause_step();
  return TCIX_OK;
}

ZV_API int MM_displayVersion(void) {
  OUT("Tarlow iSCSI HBA CLI\n");
  OUT("Program Version : %s\n", getProgramVersion());
  char version[128] = {};
  const SDMGT_STATUS rc = SDGetVersioniSCSI(version, sizeof version);
  // The buffer starts zeroed and its last byte is forced to 0, so %s finds an end whatever the
  // call wrote, and the line is printed even if the call failed.
  version[sizeof version - 1] = '\0';
  TCIX_LOG(TCIX_LVL_TRACE, "Call SDGetVersioniSCSI ret=0x%x (rc=0x%x)\n", rc, rc);
  OUT("rARADAD : %s\n", version);
  pause_step();
  return TCIX_OK;
}

}  // extern "C"
