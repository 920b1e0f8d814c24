// The port feature commands of the second pass: each takes an adapter and
// one sub-option word ("--info" or "/info" alike) that becomes the request's
// operation code.
#include "cli/portfeaturecmds.h"

#include <cstddef>

#include "cli/cmdwords.h"
#include "cli/diagoptions.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "core/logmessage.h"
#include "diag/monitor/settings.h"

namespace zvcli {
namespace {

using namespace cmdwords;

constexpr const char* kUnrecognized = "Unrecognized command line option!";

int n() { return argumentCount; }

struct SubOption {
  const char* name;  // without its "--" or "/"
  int code;
};

// The code of a sub-option word, or 0.
template <std::size_t N>
int code_of(const char* w, const SubOption (&options)[N]) {
  if (w == nullptr) return 0;
  const char* name = w[0] == '/' ? w + 1 : (w[0] == '-' && w[1] == '-') ? w + 2 : nullptr;
  if (name == nullptr) return 0;
  for (const SubOption& o : options)
    if (is(name, o.name)) return o.code;
  return 0;
}

constexpr SubOption kFec[] = {{"info", 124}, {"enable", 125}, {"disable", 126}, {"stats", 143}, {"clear", 148}};
constexpr SubOption kBBCredit[] = {{"info", 127}, {"enable", 128}, {"disable", 129}, {"stats", 130}};
constexpr SubOption kSmartSan[] = {{"info", 131}, {"enable", 132}, {"disable", 133}};
constexpr SubOption kDPort[] = {{"info", 139}, {"enable", 140}, {"disable", 141}, {"show", 142}};

// Words after the sub-option come in threes; they are not read.
int host_fec(bool* direct) {
  bOptionEnable = 1;
  bCfgHostFEC = 1;
  if (help(direct)) return 0;
  if (n() < 3 || (n() - 3) % 3 != 0) return refuse(kMissingInput, 134);
  if (const int rc = ParseHBAId(word(1))) return rc;
  const int code = code_of(word(2), kFec);
  if (code == 0) return refuse(kUnrecognized, 137);
  g_CmdOperation = code;
  return 0;
}

int bb_credit(bool* direct) {
  bOptionEnable = 1;
  bBBCR = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = ParseHBAId(word(1))) return rc;
  const int code = code_of(word(2), kBBCredit);
  if (code == 127) {
    if (n() != 3) return refuse(kUnrecognized, 137);
    g_CmdOperation = code;
    return 0;
  }
  if (code == 130) {
    g_CmdOperation = code;
    // Whole pairs only; a refused pair does not stop the loop, so the last
    // refusal is the one shown.
    int rc = 0;
    for (int i = 3; i + 1 < n(); i += 2) {
      const int answer = ParseHBAStatisticsParameters(word(i), word(i + 1), g_statusMsg);
      if (answer == 0)
        AddUserDataForHBAStatistics(word(i), word(i + 1), 3);
      else
        rc = answer;
    }
    if (rc != 0) bParseErr = 1;
    return rc;
  }
  if (n() != 4 || (code != 128 && code != 129)) return refuse(kUnrecognized, 137);
  g_CmdOperation = code;
  // A value out of range must not reach the dispatcher, which would write
  // the previous count to the adapter.
  if (CheckBBCRCmdInputs(word(2), word(3)) != 0) return refuse("Invalid/unsupported value!", 134);
  return 0;
}

// The EDC preference leaves the command disabled unless a display request
// enables it.
int edc_firmware(bool* direct) {
  bFirmwareOptionSFP = 1;
  bOptionEnable = preference_enable_check("node.hba.utility.edc.enable");
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  TCLILogMessage(100, "argumentCount=%d", n());
  if (const int rc = ParseHBAId(word(1))) return rc;
  TCLILogMessage(100, "count=%d", (n() - 2) / 2);
  for (int i = 2; i + 1 < n(); i += 2) {
    TCLILogMessage(100, "Param Name=%s Value=%s", word(i), word(i + 1));
    if (const int rc = parseUserEdcInputs(word(i), word(i + 1))) {
      bParseErr = 1;
      return rc;
    }
  }
  return 0;
}

int smart_san(bool* direct) {
  bOptionEnable = 1;
  bSmartSAN = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = ParseHBAId(word(1))) return rc;
  const int code = code_of(word(2), kSmartSan);
  if (code == 0 || n() != 3) return refuse(kUnrecognized, 137);
  g_CmdOperation = code;
  return 0;
}

int d_port(bool* direct) {
  bOptionEnable = 1;
  bDPort = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = parse_single_adapter(word(1))) return rc;
  const int code = code_of(word(2), kDPort);
  if (code == 0) return refuse(kUnrecognized, 137);
  g_CmdOperation = code;
  return 0;
}

}  // namespace

int parse_port_feature_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-fec")) return host_fec(direct);
  if (is(w, "-ss")) return smart_san(direct);
  if (is(w, "-dport")) return d_port(direct);
  if (is(w, "-bbcr")) return bb_credit(direct);
  if (is(w, "-sfp")) return edc_firmware(direct);
  return refuse(kUnrecognized, 137);
}

}  // namespace zvcli
