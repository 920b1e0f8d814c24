// The diagnostics, statistics, beacon and temperature commands: their
// branches fill the option tables of the tests and monitors with the pairs of
// the command line, so the run the dispatcher starts uses them.
#include "cli/diagcmds.h"

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/diagoptions.h"
#include "cli/diagroutines.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/settings.h"
#include "diag/params/diagparams.h"
#include "diag/params/exclusion.h"

namespace zvcli {
namespace {

using namespace cmdwords;

constexpr const char* kUnrecognized = "Unrecognized command line option!";

int n() { return argumentCount; }

// A closed command whose menu entry is missing returns at once.
bool enable_check(const char* entry, int* flag, bool* direct, int* rc) {
  *rc = menu_enable_check(entry, flag, Unset::Closed);
  if (*rc >= 0) {
    *direct = true;
    return true;
  }
  if (help(direct)) {
    *rc = 0;
    return true;
  }
  return false;
}

// The tests gated by the FC ping preference return 136 silently when it is
// off, their flag left clear.
bool ping_check(int* flag, bool* direct, int* rc) {
  if (preference_enable_check("node.hba.diagnostics.fcping.enable") == 0) {
    *direct = true;
    *rc = 136;
    return true;
  }
  *flag = 1;
  if (help(direct)) {
    *rc = 0;
    return true;
  }
  return false;
}

// A count of 0 runs until stopped; otherwise the increment must be from 1
// to the count.
int increment_rule() {
  const int answer = CompareUserDiagParamValue("tc", "ti");
  if (answer != 1 && answer != 2) return 0;
  parse_error("Diagnostics Test Increment value (%d) must be less than Test Count value (%d)!",
              GetUserDiagParamValue("ti"), GetUserDiagParamValue("tc"));
  return 48;
}

bool odd_pairs(int first) { return n() <= 1 || (n() - first) % 2 != 0; }

int loopback(bool* direct) {
  int rc = 0;
  if (enable_check("ENABLE_DIAGNOSTICS", &bLoopBackTest, direct, &rc)) return rc;
  InitializeUserDiagnosticsTable(2);
  if (odd_pairs(2)) return refuse(kMissingInput, 134);
  if ((rc = ParseHBAId(word(1))) != 0) return rc;
  for (int i = 2; i + 1 < n(); i += 2) {
    // Exclusions and destinations are not options of this test: a valid
    // port name after one is refused by its option word.
    if (const int answer = ParseDiagnosticsParameters(word(i), word(i + 1), g_statusMsg); answer != 0) {
      if (answer == 1 || answer == 2) parse_error(kUnrecognizedWord, word(i));
      bParseErr = 1;
      rc = 48;
      break;
    }
    AddUserDiagnosticsData(word(i), word(i + 1));
  }
  if (increment_rule() != 0) rc = 48;
  return rc;
}

// -kr and the target tests: test options and exclusions.
int target_test(int* flag, bool ping, bool* direct) {
  int rc = 0;
  if (ping) {
    if (ping_check(flag, direct, &rc)) return rc;
  } else if (enable_check("ENABLE_DIAGNOSTICS", flag, direct, &rc)) {
    return rc;
  }
  InitializeUserDiagnosticsTable(1);
  if (odd_pairs(2)) return refuse(kMissingInput, 134);
  if ((rc = ping ? parse_single_adapter(word(1)) : ParseHBAId(word(1))) != 0) return rc;
  std::uint32_t excluded = 0;
  for (int i = 2; i + 1 < n(); i += 2) {
    const int answer = ParseDiagnosticsParameters(word(i), word(i + 1), g_statusMsg);
    if (answer == 0) {
      AddUserDiagnosticsData(word(i), word(i + 1));
    } else if (answer == 1) {
      if ((rc = AddDeviceToDisableList(targetWWPortName, excluded++, 0)) != 0) {
        bParseErr = 1;
        return rc;
      }
    } else {
      // A destination is not an option of these tests.
      if (answer == 2) parse_error(kUnrecognizedWord, word(i));
      bParseErr = 1;
      return answer == 2 ? 48 : answer;
    }
  }
  return increment_rule();
}

// The ELS echo test: its options and one destination (a port name or ID).
int els_echo(bool* direct) {
  int rc = 0;
  if (ping_check(&bEchoPingTest, direct, &rc)) return rc;
  InitializeUserDiagnosticsTable(6);
  if (odd_pairs(2)) return refuse(kMissingInput, 134);
  if ((rc = parse_single_adapter(word(1))) != 0) return rc;
  for (int i = 2; i + 1 < n(); i += 2) {
    const int answer = ParseDiagnosticsElsEchoPingParameters(word(i), word(i + 1), g_statusMsg);
    if (answer == 0)
      AddUserDiagnosticsData(word(i), word(i + 1));
    else if (answer != 2)
      rc = refuse(kUnrecognized, 137);
  }
  if (bParseErr) return rc;
  return diag_routines().echo_destination(targetWWPortName, targetPortID,
                                          static_cast<std::uint8_t>(GetUserDiagParamValue("-i") & 0xFF),
                                          GetUserDiagParamValue("-l"), GetUserDiagParamValue("-c"));
}

// Pairs from first on for a monitor; a refused pair does not stop the loop,
// so the last refusal is the one shown.
int monitor_pairs(int first, int (*parse)(const char*, const char*, char*), void (*store)(const char*, const char*)) {
  int rc = 0;
  for (int i = first; i + 1 < n(); i += 2) {
    const int answer = parse(word(i), word(i + 1), g_statusMsg);
    if (answer == 0)
      store(word(i), word(i + 1));
    else
      rc = answer;
  }
  if (rc != 0) bParseErr = 1;
  return rc;
}

void store_statistics(const char* name, const char* value) { AddUserDataForHBAStatistics(name, value, 3); }
void store_temperature(const char* name, const char* value) { AddUserDataForHBAStatistics(name, value, 5); }

// -gs and -ls share their form: "--reset" alone, or the monitor's pairs.
int counters(int* reset, int* view, void (*store)(const char*, const char*)) {
  if (n() <= 1) return refuse(kUnrecognized, 137);
  if (n() == 3) {
    if (!is(word(2), "--reset", "/reset")) return refuse(kUnrecognized, 137);
    *reset = 1;
    return ParseHBAId(word(1));
  }
  *view = 1;
  if (const int rc = ParseHBAId(word(1))) return rc;
  if ((n() - 2) % 2 != 0) return refuse(kMissingInput, 134);
  return monitor_pairs(2, ParseHBAStatisticsParameters, store);
}

int statistics(bool* direct) {
  int rc = 0;
  if (enable_check("ENABLE_STATISTICS", &bHBAStatistics, direct, &rc)) return rc;
  return counters(&bResetHBAStatistics, &bViewHBAStatistics, store_statistics);
}

int link_status(bool* direct) {
  const int rc = menu_enable_check("ENABLE_STATISTICS", &bLinkStatus, Unset::Closed137);
  if (rc >= 0) {
    bLinkStatus = 0;
    *direct = true;
    return rc;
  }
  if (help(direct)) return 0;
  return counters(&bResetLinkStatus, &bViewLinkStatus, AddUserDataForLinkStatus);
}

int adapter_beacon(bool* direct) {
  int rc = 0;
  if (enable_check("ENABLE_BEACON", &bAdapterLED, direct, &rc)) return rc;
  if (n() <= 1) return refuse(kUnrecognized, 135);
  if ((rc = parse_single_adapter(word(1))) != 0) return rc;
  if (n() == 2) {
    bSetAdapterLEDState = 1;
    return 0;
  }
  if (n() > 3) return refuse(kUnrecognized, 135);
  if (!is(word(2), "info", "view")) return refuse_word(word(2), 135);
  bGetAdapterLEDState = 1;
  return 0;
}

bool beacon_mode(const char* w) { return is_any(w, {"on", "0", "preset", "1"}); }

int target_beacon(bool* direct) {
  int rc = 0;
  if (enable_check("ENABLE_BEACON", &bTargetBeacon, direct, &rc)) return rc;
  if (n() <= 2) return refuse(kUnrecognized, 137);
  // The usage of the command follows a beacon request for every adapter.
  if (is(word(1), "all")) return refuse(kNeedOneAdapter, 130);
  if ((rc = parse_single_adapter(word(1))) != 0) return rc;
  if (n() > 3 && (rc = ParseTargetId(word(2))) != 0) {
    bParseErr = 1;
    return rc;
  }
  const char* mode = word(n() - 1);
  if (!beacon_mode(mode)) return refuse(kUnrecognized, 135);
  for (int i = 0; i <= n() - 3; ++i) {
    // The call on the mode word itself ends the list with a non-zero answer
    // that is no error; the parser marks its own refusals.
    rc = ParseTargetBeaconParameters(word(2 + i), mode, n() - 2, i, g_statusMsg, ZV_STATUS_MSG_SIZE);
    if (rc != 0) return rc;
  }
  return 0;
}

int temperature(bool* direct) {
  bOptionEnable = 1;
  bReadOnChipThermalTemp = 1;
  // Set before the words are read: the help, and the usage a refused word
  // brings, are the reading's own, not the monitor's that shares the flag.
  g_CmdOperation = 114;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = ParseHBAId(word(1))) return rc;
  if (!is(word(2), "--info", "/info") || n() != 3) return refuse_word(word(2), 135);
  return 0;
}

int temperature_monitor(bool* direct) {
  bReadOnChipThermalTemp = 0;
  if (preference_enable_check("node.host.monitor.temperature.enable") != 0)
    bReadOnChipThermalTemp = 1;
  else
    bParseErr = 1;  // the help of the command follows
  if (help(direct)) return 0;
  if (bParseErr) return 136;
  if ((n() - 1) % 2 != 0) return refuse(kMissingInput, 134);
  g_CmdOperation = 115;
  return monitor_pairs(1, ParseHBAGetBoardTempParameters, store_temperature);
}

}  // namespace

int parse_diagnostics_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-kl")) return loopback(direct);
  if (is(w, "-kr")) return target_test(&bReadWriteBufferTest, false, direct);
  if (is(w, "-fcp")) return target_test(&bFCPingTest, true, direct);
  if (is(w, "-ctp")) return target_test(&bCTPingTest, true, direct);
  if (is(w, "-ftr")) return target_test(&bCTFTRTest, true, direct);
  if (is(w, "-gs")) return statistics(direct);
  if (is(w, "-ls")) return link_status(direct);
  if (is(w, "-a")) return adapter_beacon(direct);
  if (is(w, "-tb")) return target_beacon(direct);
  if (is(w, "-tr")) return temperature(direct);
  if (is(w, "-tm")) return temperature_monitor(direct);
  if (is(w, "-fcep")) return els_echo(direct);
  return refuse(kUnrecognized, 137);
}

}  // namespace zvcli
