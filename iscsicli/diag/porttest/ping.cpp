// The "Ping Target" dialog of the port diagnostics menu and the checks of
// ping count and packet size it shares with the command-line ping.
#include <cstdlib>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/addrtext/addrtext.h"
#include "diag/porttest/porttest.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "ops/port_maint.h"

namespace {

// Collects and checks the answers for one ping and sends it through HBA_Ping(). HBADIAG_Ping()
// carries a status from step to step: address, count, packet size and IPv6 source are handled in
// that order, and a bad answer skips the rest. Count and size each pass a digit check, a length
// check on the text and then a range check on the number, so the conversion cannot overflow. The
// numeric validators also work alone on a value that is already converted.
constexpr int kCountMin = 1, kCountMax = 1000000;
constexpr int kSizeMin = 1, kSizeMax = 64000;
// Used only for its length, which caps the digits accepted before conversion. It has to change
// together with kCountMax, as kSizeMaxText does with kSizeMax.
constexpr const char* kCountMaxText = "1000000";
constexpr const char* kSizeMaxText = "64000";
constexpr std::uint16_t kDefaultSize = 32;
// The size passed on when the port does not report ACB support, in which case the user is not
// asked for one.
constexpr std::uint16_t kSizeWithoutAcb = 1;
constexpr int kPingSuppressed = 0x20000066;

// The text as a decimal number; callers have bounded its length, so it fits.
int decimal(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

bool unusable_ipv4(const char* text) {
  std::uint8_t a[16] = {};
  if (IPv4addStrToUint(text, a) != 0) return false;
  const bool zero = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
  const bool ones = a[0] == 0xff && a[1] == 0xff && a[2] == 0xff && a[3] == 0xff;
  return zero || ones;
}

bool is_ipv6_text(const char* text) {
  std::uint8_t a[16] = {};
  int error = 0;
  // Both signals must agree: a return of 1 with an error set does not count as IPv6.
  return ipv6addr_IsIPv6Address(text, &error, a) == 1 && error == 0;
}

// Reads one answer; end of input cancels the dialog.
bool ask(const char* prompt, char* answer, int size) {
  TCIX_LOG(TCIX_LVL_INFO, "%s", prompt);
  return ui_readUserInput(answer, size) == TCIX_OK;
}

}  // namespace

extern "C" {

const std::uint32_t V6_ADDRESS_FLAG[4] = {0, 4, 8, 12};

ZV_API int HBADIAG_validate_pingCountNumber_Numeric(int count) {
  if (count >= kCountMin && count <= kCountMax) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO, "Ping Count allowed range: %d ... %d\n", kCountMin, kCountMax);
  return TCIX_ERR_INVALID_PARAM;
}

// Seven characters are let through, so 9999999 is converted and then refused by the range check,
// while an eighth character is refused unread. Digits are not checked here, so the caller runs
// CORE_verifyNumStr() first.
ZV_API int HBADIAG_validate_pingCountNumber(const char* text) {
  if (text == nullptr || text[0] == '\0' || std::strlen(text) > std::strlen(kCountMaxText)) {
    TCIX_LOG(TCIX_LVL_INFO, "Ping Count allowed range: %d ... %d\n", kCountMin, kCountMax);
    return TCIX_ERR_INVALID_PARAM;
  }
  return HBADIAG_validate_pingCountNumber_Numeric(decimal(text));
}

ZV_API int HBADIAG_valideat_pingPacketSize_Numeric(int size) {
  if (size >= kSizeMin && size <= kSizeMax) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO, "Packet Size allowed range: %d ... %d\n", kSizeMin, kSizeMax);
  return TCIX_ERR_INVALID_PARAM;
}

// The limit is on characters, not value: 00032 passes as 32, but 000032 is refused for having six.
ZV_API int HBADIAG_valideat_pingPacketSize(const char* text) {
  if (text == nullptr || text[0] == '\0' || std::strlen(text) > std::strlen(kSizeMaxText)) {
    TCIX_LOG(TCIX_LVL_INFO, "Packet Size allowed range: %d ... %d\n", kSizeMin, kSizeMax);
    return TCIX_ERR_INVALID_PARAM;
  }
  // Checked as a whole number first: 65537 must not pass as 1 once narrowed.
  return HBADIAG_valideat_pingPacketSize_Numeric(decimal(text));
}

ZV_API int HBADIAG_Ping(void) {
  const int inst = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_WARNING, "No HBAs Detected in system\n\n");
    return TCIX_ERR_BAD_INSTANCE;
  }
  // A suppressed ping is reported to the user but is no error to the caller.
  if (hba_isPingFeatureSupportedAtDRVAPILevel() == kPingSuppressed) {
    TCIX_LOG(TCIX_LVL_INFO, "Feature not supported for this operating system version.\n");
    TCIX_LOG(TCIX_LVL_TRACE, "DRVAPI RELATED: Ping feature suppressed at DRVAPI level.\n");
    return TCIX_OK;
  }
  char text[256] = {};
  if (!ask("Enter an IP Address:", text, sizeof text)) return TCIX_ERR_INVALID_PARAM;
  if (unusable_ipv4(text)) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid IP address\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  std::uint8_t address[16] = {};
  // A failed parse prints nothing here. Its status skips the questions and the ping, and is
  // returned after the pause.
  int status = IPaddStrToUint(text, address, 0);
  const bool ipv6 = is_ipv6_text(text);
  int count = 0;
  std::uint16_t size = kSizeWithoutAcb;
  std::uint32_t source = 0;
  char answer[256];
  if (status == TCIX_OK) {
    if (!ask("Enter the number of PING attempts to make:", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
    if (CORE_verifyNumStr(answer) != 0) {
      TCIX_LOG(TCIX_LVL_INFO, "Only digits are allowed\n");
      status = TCIX_ERR_INVALID_PARAM;
    } else if (HBADIAG_validate_pingCountNumber(answer) != TCIX_OK) {
      status = TCIX_ERR_INVALID_PARAM;
    } else {
      count = decimal(answer);
    }
  }
  if (status == TCIX_OK && hba->IFW != nullptr && hba->IFW->acbSupported != 0) {
    if (!ask("Enter the packet size in bytes for the PING [32]:", answer, sizeof answer))
      return TCIX_ERR_INVALID_PARAM;
    // Tested before the digit check, so that just pressing Enter selects the default of 32.
    if (answer[0] == '\0') {
      size = kDefaultSize;
    } else if (CORE_verifyNumStr(answer) != 0) {
      TCIX_LOG(TCIX_LVL_INFO, "Only digits are allowed\n");
      status = TCIX_ERR_INVALID_PARAM;
    } else if (HBADIAG_valideat_pingPacketSize(answer) != TCIX_OK) {
      status = TCIX_ERR_INVALID_PARAM;
    } else {
      // The narrowing loses nothing, since the validator has capped the value at 64000, below the
      // 65535 a 16-bit size can hold.
      size = static_cast<std::uint16_t>(decimal(answer));
    }
  }
  if (status == TCIX_OK) {
    // The source question is put only for an IPv6 target on a port that supports IPv6; an IPv4
    // target keeps source 0. A port without IPv6 support refuses an IPv6 target.
    if (hba->IPv6Supported != 0) {
      if (ipv6) {
        if (!ask("Which IPv6 address should be used as the source:\n\t0 = Don't Care\n\t1 = Link Local\n\t2 = "
                 "Address 0\n\t3 = Address 1\nEnter Choice:",
                 answer, sizeof answer))
          return TCIX_ERR_INVALID_PARAM;
        if (answer[0] == '\0') {
          source = 0;
        } else if (CORE_verifyNumStr(answer) != 0) {
          TCIX_LOG(TCIX_LVL_INFO, "Only digits are allowed\n");
          status = TCIX_ERR_INVALID_PARAM;
        } else if (std::strlen(answer) > 9 || decimal(answer) > 3) {
          TCIX_LOG(TCIX_LVL_INFO, "Invalid selection\n");
          status = TCIX_ERR_INVALID_PARAM;
        } else {
          // The choice is an index, not the flag itself: answering 2 sends 8, and 3 sends 12.
          source = V6_ADDRESS_FLAG[decimal(answer)];
        }
      }
    } else if (ipv6) {
      TCIX_LOG(TCIX_LVL_WARNING, "Unexpected IPv6 address for selected adapter\n");
      status = TCIX_ERR_ADDRESS_FORMAT;
    }
  }
  if (status == TCIX_OK)
    status = HBA_Ping(inst, text, address, ipv6 ? 1 : 0, count, size, static_cast<std::uint16_t>(source));
  pause_step();
  return status;
}

}  // extern "C"
