// The question-and-answer dialogs that set a port's IPv4 and IPv6 network
// settings. Answers are staged in the port parameter table and posted into
// the port's firmware settings in memory; the save writes them.
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

// Asks for a port's IPv4 or IPv6 settings row by row, staging accepted answers in HBAParam and
// moving them into the port's firmware image in one post at the end. A staged value takes
// precedence over what the image holds, so later questions can depend on answers not yet posted.
// The table is shared by both dialogs, so once questions have begun they leave through post or
// cancel, which both clear it. The combined dialog runs IPv4 first, and each half posts on its
// own.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr int kRowTcpDhcp = 52;
constexpr int kRowEnableIPv4 = 71;
constexpr int kRowEnableIPv6 = 72;
constexpr int kRowLinkLocalAuto = 73;
constexpr int kRowRoutableAuto = 74;
constexpr int kRowRouterAuto = 75;
constexpr int kRowLinkLocal = 76;
constexpr int kRowRouter = 81;
constexpr int kRow4022IPv4 = 114;
constexpr std::uint32_t kGroupStaticIPv4 = 0x8;
constexpr std::uint32_t kGroupRoutable = 0x2000;
constexpr std::uint8_t kAddressValid = 5;
constexpr int kAnswerChars = 256;

enum class Read { Kept, Accepted, Refused, EndOfInput };

// Shows the row's present value as the default and takes one line. An empty line keeps that value
// and stages nothing; other text must pass the row's setter and then its check, if it has one.
Read read_row(int index, paramEntry_t* table, void* image, const char* label, const char* name) {
  paramEntry_t& row = table[index];
  char current[kAnswerChars + 1] = {};
  HBA_getCharVal(&row, image, current);
  OUT("%s [%s] :", label, current);
  char answer[kAnswerChars + 1];
  if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) return Read::EndOfInput;
  if (answer[0] == '\0') return Read::Kept;
  // A row without a setter cannot take text, so a typed answer for it counts as refused.
  int rc = row.set != nullptr ? row.set(answer) : TCIX_ERR_INVALID_PARAM;
  if (rc == TCIX_OK && row.check != nullptr) rc = row.check();
  if (rc != TCIX_OK) {
    OUT("HBA parameter value %s invalid for %s.\n", answer, name);
    // The setter may have stored the value before the check turned it down, so the row is cleared
    // to keep it out of a later post.
    FW_clearParam(table, index);
    return Read::Refused;
  }
  return Read::Accepted;
}

// Kept and Accepted both become TCIX_OK, so the exported caller cannot tell an empty answer from a
// new value.
int result_of(Read r) { return r == Read::Refused || r == Read::EndOfInput ? TCIX_ERR_INVALID_PARAM : TCIX_OK; }

// What the user entered and had accepted, else the port's own setting.
bool chosen_on(int index, const INITFWISCSI* image) {
  const paramEntry_t& row = HBAParam[index];
  // The value is read as a 32-bit switch, so this helper fits on/off rows only.
  if (row.value != nullptr) return *static_cast<const std::int32_t*>(row.value) == kParamOn;
  return row.get != nullptr && row.get(const_cast<INITFWISCSI*>(image), nullptr) != 0;
}

void set_row(int index, const char* text) {
  char copy[64];
  std::snprintf(copy, sizeof copy, "%s", text);
  if (HBAParam[index].set != nullptr) HBAParam[index].set(copy);
}

// The table is cleared whether or not the transfer succeeded, so the next dialog starts with no
// staged answers.
int post(int instance) {
  const int rc = ParamsToIFW(HBAParam, instance);
  FW_clearParamTbl(HBAParam);
  return rc;
}

// End of input or a refused answer leaves the dialog with nothing posted,
// and nothing staged that a later post (maybe to another port) would carry.
int cancel() {
  FW_clearParamTbl(HBAParam);
  return TCIX_ERR_INVALID_PARAM;
}

bool at_end_of_input() { return std::feof(stdin) != 0; }

}  // namespace

extern "C" {

ZV_API int HBAFW_ReadIPParam(int index, paramEntry_t* table, void* image, const char* label, const char* name) {
  if (table == nullptr || index < 0) return TCIX_ERR_INVALID_PARAM;
  return result_of(read_row(index, table, image, label != nullptr ? label : "", name != nullptr ? name : ""));
}

ZV_API int HBAFW_IPv4SetByInstance(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_INVALID_PARAM;
  INITFWISCSI* image = &hba->IFW->IFW_image;
  // Staged before the first question; cancel drops it with the rest if the dialog is left early.
  if (hba->hbaModel == 0x4022 && hba->IFW->acbSupported != 0) set_row(kRow4022IPv4, "on");
  const bool ipv6 = HBA_isIPv6Supported(instance) != 0;
  if (ipv6) {
    const Read r = read_row(kRowEnableIPv4, HBAParam, image, "Enable IPv4", HBAParam[kRowEnableIPv4].name);
    if (r == Read::EndOfInput) return cancel();
    if (r == Read::Refused) return cancel();
    if (!chosen_on(kRowEnableIPv4, image)) {
      // The choice is staged even if the user just pressed Enter, so the post carries it
      // explicitly. With IPv4 off, the DHCP and address questions are skipped.
      set_row(kRowEnableIPv4, "off");
      return post(instance);
    }
    set_row(kRowEnableIPv4, "on");
  }
  const Read dhcp = read_row(kRowTcpDhcp, HBAParam, image,
                             ipv6 ? "DHCP to obtain IPv4 Network Information:" : "DHCP to obtain TCP Information:",
                             "TCP using DHCP");
  if (dhcp == Read::EndOfInput) return cancel();
  if (chosen_on(kRowTcpDhcp, image)) {
    set_row(kRowTcpDhcp, "on");
  } else {
    set_row(kRowTcpDhcp, "off");
    // Fixed address settings are asked for only when DHCP is off.
    HBA_readGrp(kGroupStaticIPv4, HBAParam, image);
    // The stream's end-of-file flag shows whether input ran out during the group's questions.
    if (at_end_of_input()) return cancel();
  }
  return post(instance);
}

ZV_API int HBAFW_IPv4Set(void) { return HBAFW_IPv4SetByInstance(HBA_getCurrentInstance()); }

ZV_API int HBAFW_IPv6NetworkSet(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_INVALID_PARAM;
  INITFWISCSI* image = &hba->IFW->IFW_image;
  auto ask = [&](int index, const char* label) {
    return read_row(index, HBAParam, image, label, HBAParam[index].name);
  };
  if (hba->IPv6Supported == 1) {
    const Read r = ask(kRowEnableIPv6, "Enable IPv6");
    if (r == Read::EndOfInput) return cancel();
    if (r == Read::Refused) return cancel();
    if (!chosen_on(kRowEnableIPv6, image)) {
      set_row(kRowEnableIPv6, "off");
      return post(instance);
    }
    set_row(kRowEnableIPv6, "on");
  } else {
    // Staging off here makes the test below read the staged value rather than the image, so a port
    // without IPv6 support gets no address questions.
    set_row(kRowEnableIPv6, "off");
  }
  if (chosen_on(kRowEnableIPv6, image)) {
    // Each question stops the dialog at once on a refused answer.
    const struct {
      int row;
      const char* label;
    } autos[] = {{kRowLinkLocalAuto, "Obtain Link Local Auto"},
                 {kRowRoutableAuto, "Obtain Routable Addr Auto"},
                 {kRowRouterAuto, "Obtain Router Addr Auto"}};
    for (const auto& a : autos) {
      const Read r = ask(a.row, a.label);
      if (r == Read::EndOfInput) return cancel();
      if (r == Read::Refused) return cancel();
      // Read before the row is staged again; it decides whether a manual address is asked for.
      const bool on = chosen_on(a.row, image);
      set_row(a.row, on ? "on" : "off");
      Read more = Read::Kept;
      if (a.row == kRowLinkLocalAuto && !on) {
        more = ask(kRowLinkLocal, "Link Local IP Address");
      } else if (a.row == kRowRoutableAuto && !on) {
        HBA_readGrp(kGroupRoutable, HBAParam, image);
        if (at_end_of_input()) return cancel();
        image->IPv6Address0State = kAddressValid;
        image->IPv6Address1State = kAddressValid;
      } else if (a.row == kRowRouterAuto) {
        // The router row is written either way: automatic stages the unspecified address "::",
        // manual asks for one.
        if (on)
          set_row(kRowRouter, "::");
        else
          more = ask(kRowRouter, "IPv6 Default Router IPAddress");
      }
      // Stays Kept when no single-row follow-up was asked, so the loop goes on to the next
      // question.
      if (more == Read::EndOfInput) return cancel();
      if (more == Read::Refused) return cancel();
    }
  }
  return post(instance);
}

ZV_API int HBAFW_IPSet(void) {
  const int rc = HBAFW_IPv4Set();
  // The IPv4 answers are already posted by now, so leaving the IPv6 dialog early does not take
  // them back.
  if (rc == TCIX_OK && HBA_isIPv6Supported(HBA_getCurrentInstance()) != 0) return HBAFW_IPv6NetworkSet();
  return rc;
}

}  // extern "C"
