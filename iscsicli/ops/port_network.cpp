// A port's network and iSNS settings as the displays show them, and the
// conversions between 16 address bytes and their texts the whole engine uses.
#include <cstdio>
#include <cstring>

#include "addr_checks.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

// Prints a port's network and iSNS records through the log at info level, and converts between
// address bytes and text for these displays and other callers. The instance displays look up the
// port, load its firmware image if the record has none, and pass the records to printers that do
// no device reads. Each record has two forms, labelled lines or fields parted by bars, chosen by
// the field output option. The field form switches the log to bare strings and must put the former
// mode back. An iSNS record that could not be read is reported as an error instead of being shown.
#define NET_OUT(...) trace_LogMessage0(__LINE__, __FILE__, TCIX_LVL_INFO, __VA_ARGS__)

// C linkage from their declarations in port_ops.h.
ZV_EXPORT const char* AddressState[7] = {"Unconfigured", "Invalid",    "Acquiring", "Tentative",
                                      "Deprecated",   "Valid",      "Disabling"};
ZV_EXPORT const char* RouterState[5] = {"No router", "Router configured", "Reserved", "Router advertised",
                                     "Router stale"};

namespace {

// The index of "Valid" in AddressState; the displays compare raw states with it, so the two have
// to stay in step.
constexpr std::uint8_t kStateValid = 5;

// Image bytes come from the firmware: a state past the table has no name.
const char* address_state_name(unsigned state) { return state < 7 ? AddressState[state] : "Unknown"; }
const char* router_state_name(unsigned state) { return state < 5 ? RouterState[state] : "Unknown"; }

void line_end(int newline) {
  // Only the value 1 ends the line; another non-zero value prints nothing.
  if (newline == 1) NET_OUT("\n");
}

// checkFieldOutput answers 0 when the field form is wanted, so the sense is turned round here.
bool field_output() { return checkFieldOutput() == 0; }

// The port shows iSNS only when both it and its driver version carry it.
bool isns_shown(hbaEntry_t* hba) {
  // The two tests answer in opposite senses: non-zero means supported for the port, while 0 means
  // supported for the driver version.
  return HBA_iSNSSupported(hba) != 0 && OSD_iSNSSupported(hba->PortalInfo.DriverVersion) == 0;
}

// A record the adapter did not give would show as iSNS turned off: its
// failure is said instead. False then.
bool isns_read_or_said(const hbaEntry_t* hba) { return tcix::read_or_said(hba, tcix::Piece::isns, "iSNS settings"); }

// 0, or 102 when the record could not be read.
int show_isns_or_reason(hbaEntry_t* hba, int newline) {
  // Support is tested before the read status, so a port without iSNS gets the plain message and
  // TCIX_OK even if a read of the record had failed.
  if (!isns_shown(hba)) {
    NET_OUT("ISNS not supported by driver version %s\n", hba->PortalInfo.DriverVersion);
    return TCIX_OK;
  }
  if (!isns_read_or_said(hba)) return TCIX_ERR_SDM_CALL;
  displayiSNS(&hba->IFW->iSNSInfo, newline);
  return TCIX_OK;
}

void label(const char* text) { NET_OUT("%-25s: ", text); }

}  // namespace

// ---- Address texts ---------------------------------------------------------

ZV_API void IPv4addToStr(const std::uint8_t* address, char* out) {
  if (address == nullptr || out == nullptr) return;
  std::snprintf(out, 16, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
}

// Dotted decimal of the first four bytes; out holds at least 16 characters.
ZV_API char* HBA_IPAdd2Str(const std::uint8_t* address, char* out) {
  if (out == nullptr) return out;
  // A null address gives an empty text rather than leaving the buffer as it was, so the returned
  // pointer can be printed at once.
  if (address == nullptr) {
    out[0] = '\0';
    return out;
  }
  IPv4addToStr(address, out);
  return out;
}

// Type 4 or 6 decides the form; any other type guesses IPv6 from a non-zero
// byte past the first four.
ZV_API void IPaddToStr(const std::uint8_t* address, char* out, int type) {
  if (address == nullptr || out == nullptr) return;
  bool v6 = type == 6;
  if (type != 4 && type != 6)
    for (int i = 4; i < 16; ++i) v6 = v6 || address[i] != 0;
  if (v6) {
    // The caller's buffer must hold 40 characters here, 39 for the longest plain IPv6 text and one
    // for the terminator. Unless the type is 4, it has to be sized for this form.
    std::memset(out, 0, 40);
    ipv6addr_build_ipv6_str_compact(address, 0, out);
  } else {
    std::memset(out, 0, 16);
    IPv4addToStr(address, out);
  }
}

// Type 4 tries IPv4 alone and type 6 IPv6 alone; another type tries IPv4 first, then IPv6. On
// success found holds 4 or 6, and on failure -1. The output is 16 bytes in both cases, with an
// IPv4 address in the first four and the rest zero.
ZV_API int IPaddStrToUintWithProtType(const char* text, std::uint8_t* out16, int type, int* found) {
  int scratch = 0;
  // A caller that does not care about the family may pass null; the writes below then go to the
  // local.
  if (found == nullptr) found = &scratch;
  *found = -1;
  if (out16 == nullptr) return TCIX_ERR_INVALID_PARAM;
  std::memset(out16, 0, 16);
  // Done before parsing, because the message fetched after a failed IPv6 parse has to belong to
  // this text.
  ipv6addr_init_error_msg();
  if (type != 6) {
    const int rc = IPv4addStrToUint(text, out16);
    if (rc == 0) {
      *found = 4;
      return 0;
    }
    // With type 4 the parser's own code is returned and the output stays as that parser left it.
    if (type == 4) return rc;
    // Clears anything the failed IPv4 attempt may have written, so that it cannot mix with the
    // IPv6 result.
    std::memset(out16, 0, 16);
  }
  int error = 0;
  // Both answers must agree: a return of 1 with an error set still counts as a failure.
  if (ipv6addr_IsIPv6Address(text, &error, out16) == 1 && error == 0) {
    *found = 6;
    return 0;
  }
  // A failed IPv6 parse leaves sixteen zero bytes, not a partial address.
  std::memset(out16, 0, 16);
  const char* why = ipv6addr_get_error_msg();
  if (error != 0 && why != nullptr && why[0] != '\0') TCIX_LOG(TCIX_LVL_ERROR, "%s\n", why);
  return TCIX_ERR_ADDRESS_FORMAT;
}

ZV_API int IPaddStrToUint(const char* text, std::uint8_t* out16, int type) {
  // Null text is refused here, before it reaches the parsers.
  if (text == nullptr) return TCIX_ERR_INVALID_PARAM;
  int found = -1;
  return IPaddStrToUintWithProtType(text, out16, type, &found);
}

// ---- Address printers --------------------------------------------------------

ZV_API void displayIPadd(const std::uint8_t* address, int newline) {
  // A null address prints no digits, but the line end still follows if asked for.
  if (address != nullptr) NET_OUT("%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
  line_end(newline);
}

ZV_API void displayIPv6add(const std::uint8_t* address, int newline) {
  char text[128] = {};
  ipv6addr_build_ipv6_str_compact(address, 0, text);
  NET_OUT("%s", text);
  line_end(newline);
}

ZV_API void displaySD_UINT16(unsigned value, int newline) {
  // Only the low 16 bits are shown: 0x10005 prints as 5.
  NET_OUT("%u", value & 0xFFFFu);
  line_end(newline);
}

// fe80:: with the interface identifier as its last 64 bits.
ZV_API int buildLLAddress(const INITFWISCSI* image, char* out, int /*unused*/) {
  std::uint8_t address[16] = {};
  // Parsing fe80:: sets the first two bytes and leaves the others zero, then the identifier fills
  // bytes 8 to 15. Identifier 02 11 22 ff fe 33 44 55 gives fe80::211:22ff:fe33:4455. Without an
  // image the address stays all zero and its text is still built.
  if (image != nullptr && IPaddStrToUint("fe80::", address, 6) == 0)
    std::memcpy(address + 8, image->IPv6InterfaceID, sizeof image->IPv6InterfaceID);
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  ipv6addr_build_ipv6_str_compact(address, 0, out);
  return 0;
}

ZV_API void displayLLAddress(const INITFWISCSI* image) {
  std::uint8_t address[16] = {};
  if (image != nullptr && IPaddStrToUint("fe80::", address, 6) == 0)
    std::memcpy(address + 8, image->IPv6InterfaceID, sizeof image->IPv6InterfaceID);
  displayIPv6add(address, 1);
}

// ---- Network settings ----------------------------------------------------------

ZV_API void displayIFW_IPv4(const INITFWISCSI* image) {
  NET_OUT("%s", (image->DeviceInfo.TCPOptions & 0x200) != 0 ? "Using DHCP to obtain an IP Addresses."
                                                             : "User Defined IP Address.");
  NET_OUT("\n");
  // Version 1 images show their addresses whatever the option bit says; later ones need 0x8000
  // set.
  if ((image->DeviceInfo.IPOptions & 0x8000) != 0 || image->Version == 1) {
    label("IPv4 Address");
    displayIPadd(image->IPAddr.IPAddress, 1);
    label("Gateway");
    displayIPadd(image->Gateway.IPAddress, 1);
    label("Subnet Mask");
    displayIPadd(image->SubnetMask.IPAddress, 1);
    NET_OUT("\n");
  } else {
    label("IPv4 Address");
    NET_OUT("Source Address Not Valid\n");
  }
}

ZV_API void displayIFW_IPv6(const INITFWISCSI* image) {
  label("Link Local Address");
  // The state hides the address only while option bit 0x1 is set. With the bit set, state 3 prints
  // "Source Address Not Valid"; with it clear, the address is shown with "Tentative (0x3)".
  if ((image->DeviceInfo.IPv6Options & 0x1) != 0 && image->IPv6LinkLocalAddrState != kStateValid) {
    NET_OUT("Source Address Not Valid\n");
  } else {
    displayLLAddress(image);
    label("IPv6 Local Address State");
    NET_OUT("%s (0x%x)\n", address_state_name(image->IPv6LinkLocalAddrState), image->IPv6LinkLocalAddrState);
  }
  struct Routable {
    const char* name;
    const char* stateName;
    // A reference into the image, not a copy; the table is used up within this call, while the
    // image is still there.
    const ISCSIIPADDR& address;
    std::uint8_t state;
  };
  const Routable routable[] = {
      {"IPv6 Address 0", "IPv6 Address 0 State", image->IPv6Address0, image->IPv6Address0State},
      {"IPv6 Address 1", "IPv6 Address 1 State", image->IPv6Address1, image->IPv6Address1State},
  };
  for (const Routable& r : routable) {
    label(r.name);
    // One option bit, 0x2, governs both routable addresses, but each is judged by its own state,
    // so one may be shown and the other not.
    if ((image->IPv6AddOptions & 0x2) != 0 && r.state != kStateValid) {
      NET_OUT("Source Address Not Valid\n");
      continue;
    }
    displayIPv6add(r.address.IPAddress, 1);
    label(r.stateName);
    NET_OUT("%s (0x%x)\n", address_state_name(r.state), r.state);
  }
  label("IPv6 Default Router");
  const std::uint8_t router = image->IPv6DefaultRouterState;
  // The router address is shown for states 1, 3 and 4. "No router", "Reserved" and states past the
  // name table get the message instead.
  if (router == 1 || router == 3 || router == 4) {
    displayIPv6add(image->IPv6DefaultRouterIPAddr.IPAddress, 1);
    label("IPv6 Default Router State");
    NET_OUT("%s (0x%x)\n", router_state_name(router), router);
  } else {
    NET_OUT("Router Address Not Valid\n");
  }
  label("IPv6 Port Number");
  NET_OUT("%u\n", static_cast<unsigned>(image->DeviceInfo.IPv6PortNumber));
  label("IPv6 Router Adv Link MTU");
  NET_OUT("%u bytes\n", static_cast<unsigned>(image->IPv6RouterAdvLinkMTU));
  NET_OUT("\n\n");
}

ZV_API void displayIFW(const INITFWISCSI* image, int newline) {
  if (image == nullptr) return;
  if (field_output()) {
    NET_OUT("%s", "");
    // The former mode is kept and restored, so a caller that had already switched it is not
    // switched back by this display.
    const int before = trace_set_display_str_only(1);
    NET_OUT("%s|", (image->DeviceInfo.TCPOptions & 0x200) != 0 ? "on" : "off");
    displayIPadd(image->IPAddr.IPAddress, newline);
    NET_OUT("|");
    displayIPadd(image->Gateway.IPAddress, newline);
    NET_OUT("|");
    displayIPadd(image->SubnetMask.IPAddress, newline);
    NET_OUT("|");
    trace_set_display_str_only(before);
    return;
  }
  // The enable tests judge the current port, whatever image is shown.
  if (HBA_isIPv6Supported(-1) == 0) {
    // Without IPv6 support the IPv4 settings are printed without asking whether IPv4 is enabled.
    displayIFW_IPv4(image);
    return;
  }
  if (HBA_isIPv4Enabled(-1) != 0)
    displayIFW_IPv4(image);
  else
    NET_OUT("IPv4 Protocol is currently disabled.\n");
  if (HBA_isIPv6Enabled(-1) != 0)
    displayIFW_IPv6(image);
  else
    NET_OUT("IPv6 Protocol is currently disabled.\n");
}

ZV_API int HBA_DisplayHBANetSet(int instance, int newline) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_LOW, "DBG:No HBA w/instance %d in detected.\n", instance);
    // An empty instance is not an error for this display, unlike the iSNS displays below, which
    // return TCIX_ERR_BAD_INSTANCE.
    return 0;
  }
  if (hba->IFW == nullptr) {
    // The image is loaded on first need. A failed load must return here, since the record is
    // dereferenced below.
    const int rc = HBA_getHbaIFW(instance);
    if (rc != 0) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:Back from HBA_getHbaIFW, Error getting IFW\n");
      return rc;
    }
  }
  TCIX_LOG(TCIX_LVL_LOW, "DBG:Going to display IFW\n");
  displayIFW(&hba->IFW->IFW_image, newline);
  line_end(newline);
  if (!isns_shown(hba)) {
    NET_OUT("ISNS not supported by driver version %s\n", hba->PortalInfo.DriverVersion);
  } else {
    // The network settings are already on screen by now, so an error from here means that only the
    // iSNS part is absent.
    if (!isns_read_or_said(hba)) return TCIX_ERR_SDM_CALL;
    displayiSNS(&hba->IFW->iSNSInfo, newline);
    line_end(newline);
  }
  return 0;
}

// ---- iSNS settings ---------------------------------------------------------------

ZV_API void displayiSNSIPadd(const SDM_ISNS_CONFIG* isns, int newline) {
  if (isns->ipAddr.Type != 0)
    displayIPv6add(isns->ipAddr.IPAddress, newline);
  else
    displayIPadd(isns->ipAddr.IPAddress, newline);
}

ZV_API void displayiSNSIPort(const SDM_ISNS_CONFIG* isns, int newline) {
  label("iSNS Port Number");
  NET_OUT("%u\n", static_cast<unsigned>(isns->PortNumber));
  line_end(newline);
}

ZV_API void displayiSNSConnOpen(const SDM_ISNS_CONFIG* isns, int newline) {
  // Without response bit 0x2 nothing is printed about the connection, and Flags3 is not looked at.
  if ((isns->ResponseFlags & 0x2) == 0) return;
  label("iSNS Server Conn Status");
  NET_OUT("%s", isns->Flags3 != 0 ? "open\n" : "closed\n");
  line_end(newline);
}

ZV_API void displayiSNS(const SDM_ISNS_CONFIG* isns, int newline) {
  if (isns == nullptr) return;
  if (field_output()) {
    NET_OUT("%s", "");
    const int before = trace_set_display_str_only(1);
    const bool on = isns->performiSNSDiscovery != 0;
    NET_OUT("%s|", on ? "on" : "off");
    displayiSNSIPadd(isns, newline);
    displayiSNSIPort(isns, newline);
    // The connection status is a field only when discovery is on, so the number of fields differs
    // between the two cases.
    if (on) displayiSNSConnOpen(isns, newline);
    NET_OUT("%s", newline == 1 ? "\n" : "|");
    trace_set_display_str_only(before);
    return;
  }
  if (isns->performiSNSDiscovery == 0) {
    NET_OUT("iSNS                     : Disabled.");
    NET_OUT("\n");
    return;
  }
  NET_OUT("iSNS                     : Enabled.");
  NET_OUT("\n");
  label("iSNS IP Address");
  displayiSNSIPadd(isns, 1);
  // The port line ends itself, so 0 is passed to avoid an empty line after it; the address printer
  // above needs its 1.
  displayiSNSIPort(isns, 0);
  displayiSNSConnOpen(isns, newline);
}

ZV_API int HBA_DisplayiSNSSet_forInstance(int instance) {
  hbaEntry_t* hba = instance == -1 ? HBA_getCurrentHBA() : HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->IFW == nullptr) {
    // Loads by the record's own table instance, because instance may still be -1 for the current
    // port.
    const int rc = HBA_getHbaIFW(hba->tableInst);
    if (rc != 0) return rc;
  }
  return show_isns_or_reason(hba, 0);
}

ZV_API int HBA_DisplayiSNSSet(void) {
  if (HBA_getCurrentHBA() == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int rc = HBA_DisplayiSNSSet_forInstance(-1);
  if (rc != 0) return rc;
  // The pause comes only after a successful display; an error goes straight back to the caller.
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
  return 0;
}
