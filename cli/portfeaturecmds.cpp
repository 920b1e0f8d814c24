// The port feature commands of the second pass: each takes an adapter and
// one sub-option word ("--info" or "/info" alike) that becomes the request's
// operation code.
#include "cli/portfeaturecmds.h"

#include <cstddef>

#include "cli/cmdwords.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli/secondpass.h"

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
  // TODO(pending): -bbcr and -sfp wait for the BB-credit, statistics and EDC
  // option parsers.
  return pending_parse_branch(command, direct);
}

}  // namespace zvcli
