// The converged-adapter commands of the second pass: -fcoe (the FCoE engine,
// with its own operation code), -cna (MPI, DCB, statistics, DCBX, board and
// iSCSI templates, FCF VLAN) and -pc (the adapter's personality). The port
// words of -fcoe and -cna may stand anywhere and count in n.
#include <cstdio>
#include <cstring>

#include "cli/cmdwords.h"
#include "cli/convergedparams.h"
#include "cli/convergedroutines.h"
#include "cli/diagoptions.h"
#include "cli/families.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "diag/cna/dcestats.h"

namespace zvcli {
namespace {

using namespace cmdwords;

// Parses the words of one converged-adapter command into globals that the dispatcher reads later;
// no device is touched here. parse_converged_family picks the parser by command word. Each parser
// raises its request flag, lets help answer first, reads the adapter from word(1) and the option
// from word(2), then stores an operation code, g_AlderOperation for -fcoe and g_CmdOperation for
// the others. A result of 0 accepts the line and any other number is the refusal code. Name and
// value pairs start at word(4) and go into user tables one by one, so pairs taken before a refused
// one stay stored.
constexpr const char* kUnrecognized = "Unrecognized command line option!";

// The count includes the command word, which is word(0). So n() <= 2 means no option word, and n()
// == 4 means exactly one word after the option.
int n() { return argumentCount; }
// Pairs begin at word(4), and taking off 2 instead of 4 leaves the parity the same. Six words hold
// one full pair and pass; five leave a name without its value and are refused. Four words also
// pass, as a request with no pairs.
bool odd_pairs() { return (n() - 2) % 2 != 0; }

// Port (or LIF) words: "--port0" or "/port0" names that number and ends the
// scan; any other word holding "--port" marks a port named without a number
// the command takes. Returns whether such a word was seen.
bool scan_numbered(const char* stem, int highest, std::int32_t* out) {
  char dashed[16];
  char slashed[16];
  bool named = false;
  // The whole line is scanned, command word included, because the word has no fixed place.
  for (int i = 0; i < n(); ++i) {
    const char* w = word(i);
    if (w == nullptr) continue;
    // The highest number is included: 1 allows 0 and 1, 3 allows 0 to 3.
    for (int k = 0; k <= highest; ++k) {
      std::snprintf(dashed, sizeof dashed, "--%s%d", stem, k);
      std::snprintf(slashed, sizeof slashed, "/%s%d", stem, k);
      // The first numbered word wins, so "--port0 --port1" gives 0 and the second word is not
      // looked at.
      if (is(w, dashed, slashed)) {
        *out = k;
        return true;
      }
    }
    std::snprintf(dashed, sizeof dashed, "--%s", stem);
    // The scan goes on after such a word, because a later one may still carry a number in range.
    // With a highest of 1, "--port7 --port1" stores 1, while "--port7" alone returns true and
    // leaves *out as it was. Callers must therefore tell "named" from "stored" themselves.
    if (strnistr(w, dashed, 0) != nullptr) named = true;
  }
  return named;
}

// A file word measured while parsing: 0 when it can be opened and sized.
int measured_file(const char* w) {
  // The order matters: a missing word, then the name's form, then the file itself. copy_file_name
  // comes last, so a file refused with 1 or 13 is not passed on to the request.
  if (w == nullptr) return refuse(kMissingInput, 134);
  if (const int rc = check_file_name(w)) return rc;
  int size = 0;
  const int rc = getFileSize(w, &size);
  if (rc == 1) {
    parse_error("Unable to open boot/multi-boot image file (%s)!", w);
    return 1;
  }
  if (rc == 13) {
    parse_error("Selected file (%s) appears to be corrupted!", w);
    return 13;
  }
  return copy_file_name(w);
}

// ---------------------------------------------------------------- -fcoe

int fcoe_log() {
  // Code 18 has no case in the dispatcher's fcoe_engine. It stands until a known word replaces it,
  // so a refused word leaves no engine operation selected.
  g_AlderOperation = 18;
  const char* w = word(3);
  if (is(w, "--list")) {
    // A port word counts here too: "--log --list --port0" makes five words and is refused.
    if (n() > 4) return refuse(kUnrecognized, 137);
    g_AlderOperation = 19;
    return 0;
  }
  if (is(w, "--id")) {
    if (n() != 5) return refuse(kUnrecognized, 137);
    g_AlderOperation = 20;
    g_AlderLogID = CheckNumber(word(4));
    // CheckNumber answers below zero for a word it cannot take as a number, so the sign is the
    // whole test.
    if (g_AlderLogID < 0) {
      parse_error("Invalid log id (%s)!", word(4));
      return 137;
    }
    return 0;
  }
  if (is(w, "--panic")) {
    if (n() > 4) return refuse(kUnrecognized, 137);
    g_AlderOperation = 24;
    return 0;
  }
  return refuse(kMissingInput, 134);
}

// Builds one operation code from the kind of statistics and the port or LIF number. The caller has
// already run both scans and checked that the numbers are 0 or 1; a larger one would run into the
// codes of the next kind.
int fcoe_monitor(bool port_named, bool lif_named) {
  g_AlderOperation = 18;
  if (n() <= 3) return refuse(kUnrecognized, 137);
  const char* w = word(3);
  if (is(w, "--asic") || is(w, "--cpu")) {
    g_AlderOperation = is(w, "--asic") ? 6 : 7;
    return n() == 4 ? 0 : refuse(kUnrecognized, 137);
  }
  const bool eth = is(w, "--eth");
  const bool fc = is(w, "--fc");
  const bool nsl = is(w, "--nsl");
  if (!eth && !fc && !nsl) return refuse(kUnrecognized, 137);
  // Exactly one word may follow the kind, which is where the port or LIF word stands.
  if (n() != 5) return refuse(kUnrecognized, 137);
  // Each kind owns a block of codes: the base and base + 1 for ports, base + 2 and base + 3 for
  // LIFs. "--fc --lif1" gives 12 + 2 + 1 = 15, which the dispatcher serves as Fibre Channel
  // statistics of a LIF.
  const int base = eth ? 8 : fc ? 12 : 16;
  if (port_named) {
    g_AlderOperation = base + g_AlderPortNo;
  } else if (lif_named) {
    // The NSL block has only the port codes 16 and 17. A LIF would give 18 or 19, and 19 already
    // means the log list.
    if (nsl) return refuse_word(word(4), 135);
    g_AlderOperation = base + 2 + g_AlderLIFNo;
  }
  return 0;
}

// Gives the reason for a code from parse_alder_diag_input. Three codes have their own sentence and
// every other one gets the general text.
const char* alder_refusal_reason(int code) {
  switch (code) {
    case 1122: return "Offset value must be 0-32768";
    case 1123: return "Byte value must be 0-0xFF";
    case 1125: return "Data size value must be 0-32768";
    default: return "Invalid/unsupported diagnostics inputs";
  }
}

// Each pair has one of three outcomes: -1 ends the parse with 1126, another non-zero answer is
// kept for the dispatcher, and 0 stores the value with add_user_config. The dispatcher later reads
// the stored values back under "AD" and "DS".
int fcoe_memory() {
  const char* w = word(3);
  if (is(w, "--read"))
    g_AlderOperation = 21;
  else if (is(w, "--write"))
    g_AlderOperation = 22;
  else if (is(w, "--modwrite"))
    g_AlderOperation = 23;
  else
    return refuse(kMissingInput, 134);
  if (n() <= 4) return 0;
  if (odd_pairs()) return refuse(kMissingInput, 134);
  const ConvergedRoutines& r = converged_routines();
  for (int i = 4; i + 1 < n(); i += 2) {
    const int answer = r.parse_alder_diag_input(word(i), word(i + 1));
    if (answer == -1) {
      parse_error("Invalid/unsupported diagnostics inputs (%s = %s)!", word(i), word(i + 1));
      return 1126;
    }
    if (answer != 0) {
      // A value the check refuses never reaches the engine; the request
      // answers the check's own code with its reason when it is dispatched.
      if (g_AlderDiagRefusal == 0) {
        // Only the first refusal is kept, so the code and the text describe the same pair. If one
        // pair answers 1122 and a later one 1123, the request reports 1122.
        g_AlderDiagRefusal = answer;
        std::snprintf(g_AlderDiagRefusalText, sizeof g_AlderDiagRefusalText, "%s (%s = %s)!",
                      alder_refusal_reason(answer), word(i), word(i + 1));
      }
      continue;
    }
    const long value = TrimHexString(word(i + 1));
    TCLILogMessage(100, "*** uValue=%lx", value);
    TCLILogMessage(100, "Adding %s value=%lx", word(i), value);
    r.add_user_config(word(i), value);
  }
  return 0;
}

// The order of steps is fixed: flags, help, word count, port and LIF scans, adapter, then the
// option. bAlderDevice is the flag by which dispatch_converged chooses the FCoE engine.
int fcoe(bool* direct) {
  bAlderDevice = 1;
  bOptionEnable = 1;
  TCLILogMessage(100, "Number of argument = %d index=%d \n", n(), 0);
  if (help(direct)) return 0;
  // A missing option is held in rc while the scans still run and the port is logged. The rc == 0
  // test further down keeps a port refusal from replacing this first one.
  int rc = 0;
  if (n() <= 2) rc = refuse(kMissingInput, 134);
  // The port scan and the LIF scan each stop at their first numbered word.
  const bool port_named = scan_numbered("port", 1, &g_AlderPortNo);
  const bool lif_named = scan_numbered("lif", 1, &g_AlderLIFNo);
  TCLILogMessage(100, "Alder Access Port=%d", g_AlderPortNo);
  if (rc == 0 && ((port_named && (g_AlderPortNo < 0 || g_AlderPortNo > 1)) ||
                  (lif_named && (g_AlderLIFNo < 0 || g_AlderLIFNo > 1))))
    rc = refuse("Specified FCoE engine port is invalid!", 134);
  if (rc != 0) return rc;
  // A single adapter is asked for here, where -cna uses ParseHBAId, because the FCoE dispatch has
  // no path for all adapters.
  if (const int id = parse_single_adapter(word(1))) return id;
  const char* w = word(2);
  if (is(w, "--info")) {
    g_AlderOperation = 0;
    return n() > 3 ? refuse(kUnrecognized, 137) : 0;
  }
  if (is(w, "--reset")) {
    g_AlderOperation = 3;
    return n() > 3 ? refuse_word(w, 137) : 0;
  }
  if (is(w, "--loadfw")) {
    g_AlderOperation = 4;
    if (n() > 4) return refuse(kUnrecognized, 137);
    // A missing file word needs no test here, since measured_file refuses a null word.
    return measured_file(word(3));
  }
  if (is(w, "--getparam")) {
    g_AlderOperation = 1;
    return n() == 4 ? 0 : refuse(kUnrecognized, 137);
  }
  if (is(w, "--setparam")) {
    g_AlderOperation = 2;
    if (odd_pairs()) return refuse(kMissingInput, 134);
    // word(3) is left for the port word, which the scan has already read. "-fcoe 0 --setparam
    // --port0 PS 1" has six words and one pair, PS and 1.
    for (int i = 4; i + 1 < n(); i += 2) {
      if (ParseAlderParameterInputs(word(i), word(i + 1)) == -1) {
        parse_error("Invalid FCoE parameter setting (%s=%s)!", word(i), word(i + 1));
        return -1;
      }
    }
    return 0;
  }
  if (is(w, "--log")) return fcoe_log();
  if (is(w, "--mon")) return fcoe_monitor(port_named, lif_named);
  if (is(w, "--diag")) return fcoe_memory();
  return 0;
}

// ---------------------------------------------------------------- -cna

struct FileOption {
  const char* word;
  // Becomes g_CmdOperation and must match a case in converged_adapter.
  int code;
  bool measured;  // an update: the file must exist
  bool file;      // the word after it names a file
};
// The cna parser searches these rows before it tries the other option words. A row marked measured
// must also be marked file, because the file test comes first and would end the parse.
constexpr FileOption kFileOptions[] = {
    {"--geninfo", 18, false, false},       {"--savecfg", 20, false, true},
    {"--savebrdcfg", 28, false, true},     {"--verifyiscsipara", 30, false, true},
    {"--verifyiscsifd", 32, false, true},  {"--updatecfg", 19, true, true},
    {"--updatebrdcfg", 27, true, true},    {"--updateiscsipara", 29, true, true},
    {"--updateiscsifd", 31, true, true},
};

int cna_dcb() {
  if (n() <= 3) return refuse(kUnrecognized, 137);
  const char* w = word(3);
  if (is(w, "--info")) {
    g_CmdOperation = 21;
    if (n() != 4) return refuse(kUnrecognized, 137);
    // The port goes into the same user table that the pairs of --set fill, under its PN row.
    AddUserNicMpiParamConfig("PN", g_AlderPortNo);
    return 0;
  }
  if (is(w, "--set")) {
    g_CmdOperation = 22;
    if (odd_pairs()) return refuse(kMissingInput, 134);
    for (int i = 4; i + 1 < n(); i += 2) {
      if (ParseNicMpiParameterInputs(word(i), word(i + 1)) == -1) {
        parse_error("Invalid FCoE parameter setting (%s=%s)!", word(i), word(i + 1));
        return -1;
      }
    }
    return 0;
  }
  return refuse(kUnrecognized, 137);
}

// Unlike the other pair loops, this one does not stop at a refused pair. Good pairs are stored,
// and the code of the last refused pair is returned: answers 5, 0, 6 would give 6.
int cna_monitor() {
  if (n() <= 3) return refuse(kUnrecognized, 137);
  if (!is(word(3), "--dce")) return refuse(kUnrecognized, 137);
  g_CmdOperation = 23;
  if (n() <= 4) return 0;
  if (odd_pairs()) return refuse(kMissingInput, 134);
  int rc = 0;
  for (int i = 4; i + 1 < n(); i += 2) {
    const int answer = ParseCNAStatisticsParameters(word(i), word(i + 1), g_statusMsg);
    if (answer == 0) {
      AddUserDataForCNAStatistics(word(i), word(i + 1));
    } else {
      bParseErr = 1;
      rc = answer;
    }
  }
  return rc;
}

int cna_fcf() {
  if (n() <= 3) return refuse(kUnrecognized, 137);
  const char* w = word(3);
  if (is(w, "--info")) {
    g_CmdOperation = 116;
    return n() == 4 ? 0 : refuse(kUnrecognized, 137);
  }
  if (is(w, "--set")) {
    g_CmdOperation = 117;
    if (odd_pairs()) return refuse(kMissingInput, 134);
    for (int i = 4; i + 1 < n(); i += 2) {
      if (ParseFCFVLANParameterInputs(word(i), word(i + 1)) == -1) {
        // Only the flag is raised, because an unknown name or a value out of range has already
        // left its text through set_status.
        bParseErr = 1;
        return -1;
      }
    }
    return 0;
  }
  return refuse(kUnrecognized, 137);
}

// bEbbardCmdOp sends the request to converged_adapter. The words that take a file are settled by
// the table, and the rest go to a parser of their own or are refused.
int cna(bool* direct) {
  bEbbardCmdOp = 1;
  bOptionEnable = 1;
  TCLILogMessage(100, "Number of argument = %d index=%d \n", n(), 0);
  if (help(direct)) return 0;
  int rc = 0;
  if (n() <= 2) rc = refuse(kMissingInput, 134);
  g_AlderPortNo = 0;
  // Starting from -1 separates two cases: no port word at all keeps port 0, while "--port4" is
  // seen but stores nothing and is refused.
  std::int32_t port = -1;
  const bool named = scan_numbered("port", 3, &port);
  if (port >= 0) g_AlderPortNo = port;
  if (rc == 0 && named && port < 0) rc = refuse("Specified MPI config port number is invalid!", 134);
  if (rc != 0) return rc;
  if (const int id = ParseHBAId(word(1))) return id;
  const char* w = word(2);
  for (const FileOption& o : kFileOptions) {
    if (!is(w, o.word)) continue;
    g_CmdOperation = o.code;
    if (n() > 4) return refuse(kUnrecognized, 137);
    if (!o.file) return 0;
    if (o.measured) return measured_file(word(3));
    // Where the save goes is named by the user; without a name there is
    // nowhere to write.
    if (word(3) == nullptr) return refuse(kMissingInput, 134);
    // Only the name is taken, without opening the file, since a save may create it.
    return copy_file_name(word(3));
  }
  if (is(w, "--dcb")) return cna_dcb();
  if (is(w, "--mon")) return cna_monitor();
  if (is(w, "--tlv", "/tlv")) {
    // Only a lower limit is set, so a port word may follow --detail or --raw.
    if (n() <= 3) return refuse(kUnrecognized, 137);
    if (is(word(3), "--detail")) {
      g_CmdOperation = 24;
      return 0;
    }
    if (is(word(3), "--raw")) {
      g_CmdOperation = 25;
      return 0;
    }
    return refuse_word(word(3), 137);
  }
  if (is(w, "--fcf")) return cna_fcf();
  return refuse_word(w, 137);
}

// ---------------------------------------------------------------- -pc

int personality(bool* direct) {
  bPersonalityChange = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = ParseHBAId(word(1))) return rc;
  const char* w = word(2);
  // The count is part of the match, so --info with an extra word falls through to the refusal at
  // the end.
  if (is(w, "--info", "/info") && n() == 3) {
    g_CmdOperation = 33;
    bOptionEnable = 1;
    return 0;
  }
  if (is(w, "--type", "/type") && n() == 4) {
    const char* t = word(3);
    if (is_any(t, {"fc", "fco", "0"})) {
      // Codes 34 and 35 must stay next to each other: the dispatcher subtracts 34 to get
      // personality 0 for fc and 1 for cna.
      g_CmdOperation = 34;
      bOptionEnable = 1;
      return 0;
    }
    if (is(t, "cna", "1")) {
      g_CmdOperation = 35;
      bOptionEnable = 1;
      return 0;
    }
  }
  // An unknown option, a wrong count and an unknown type all end here, and the word reported is
  // the option, not the type.
  return refuse_word(w, 135);
}

}  // namespace

// Any word other than -fcoe and -cna is taken as -pc, so the caller must send only this family's
// commands here.
int parse_converged_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-fcoe")) return fcoe(direct);
  if (is(w, "-cna")) return cna(direct);
  return personality(direct);
}

}  // namespace zvcli
