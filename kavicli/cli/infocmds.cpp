// The information, report and alias commands of the second pass: -g -c -i -t
// -l -z -v -ei -dm -ha -pa -q.
#include <cstdio>
#include <cstring>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/families.h"
#include "cli/identifiers.h"
#include "cli/infocmds.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "core/prefs.h"
#include "core/utils.h"

namespace zvcli {
namespace {

using namespace cmdwords;

// Second pass over the information, report and alias commands: parse_info_family picks a handler
// by the command word, and the handler turns the remaining words into global request flags that
// dispatch reads later. Several handlers first ask menu_enable_check whether the command is
// enabled; a result of 0 or more ends the handler, a negative one lets it go on. Setting *direct
// marks a result that the handler settles on the spot, such as a help request. Adapter, target and
// LUN words go to the shared identifier parsers.
constexpr const char* kUnrecognized = "Unrecognized command line option!";
constexpr int kAliasMax = 100;

// The count includes the command word, so 1 means no operands and word(1) is the first operand.
int n() { return argumentCount; }

int host_info(bool* direct) {
  if (const int rc = menu_enable_check("ENABLE_GENERAL_INFO", &bHostInfo, Unset::Open); rc >= 0) {
    *direct = true;
    return rc;
  }
  return n() > 1 ? refuse(kUnrecognized, 135) : 0;
}

int hba_params(bool* direct) {
  if (const int rc = menu_enable_check("ENABLE_HBA_PARAMETERS", &bHBAParams, Unset::Open); rc >= 0) {
    *direct = true;
    return rc;
  }
  if (n() == 1) {
    bAllHBA = 1;
    return 0;
  }
  if (ParseHBAId(word(1)) != 0) return refuse_word(word(1), 135);
  return n() > 2 ? refuse(kUnrecognized, 135) : 0;
}

// The -i form named by w: 111 VPD, 112 PCI information, 0 for neither.
int info_form(const char* w) {
  if (is(w, "vpd", "--vpd")) return 111;
  if (is(w, "--pci")) return 112;
  return 0;
}

int hba_info(bool* direct) {
  bHBAGenInfo = 1;
  const int v = GetCommandLineOptionStatus("ENABLE_HBA_INFORMATION", ZV_PARSER_CONFIG_ENTRIES);
  // 110 is the general report and is set only when the option status is 1. An info form found
  // further down replaces it with 111 or 112.
  if (v == 1) g_CmdOperation = 110;
  bOptionEnable = v;
  if (bHelp) {
    *direct = true;
    return 0;
  }
  if (n() == 1) {
    bAllHBA = 1;
    return 0;
  }
  // The form is tried before the adapter, so "-i vpd" covers all adapters while "-i 0 vpd" names
  // one and finds its form in word 2.
  if (const int form = info_form(word(1))) {
    g_CmdOperation = form;
    bAllHBA = 1;
    return 0;
  }
  if (ParseHBAId(word(1)) != 0) return refuse_word(word(1), 135);
  if (n() > 2) {
    const int form = info_form(word(2));
    if (form == 0) return refuse_word(word(2), 135);
    g_CmdOperation = form;
  }
  return 0;
}

int target_info(bool* direct) {
  if (const int rc = menu_enable_check("ENABLE_TARGET_LIST", &bHBATargetInfo, Unset::Open); rc >= 0 || bHelp) {
    *direct = true;
    return rc >= 0 ? rc : 0;
  }
  if (n() == 1) {
    bAllHBA = 1;
    return 0;
  }
  // A refused adapter returns 0 here, as the parser has already set bParseErr; the result of the
  // target parser below is dropped for the same reason.
  if (ParseHBAId(word(1)) != 0) return 0;
  if (is(word(1), "all")) {
    if (n() > 2) return refuse_word(word(1), 135);
    bAllTarget = 1;
    return 0;
  }
  if (n() > 2) ParseTargetId(word(2));
  return 0;
}

int lun_info(bool* direct) {
  if (const int rc = menu_enable_check("ENABLE_TARGET_LIST", &bHBALunInfo, Unset::Open); rc >= 0 || bHelp) {
    *direct = true;
    return rc >= 0 ? rc : 0;
  }
  if (n() <= 1) return refuse(kMissingInput, 134);
  const int rc = parse_single_adapter(word(1));
  // bParseErr decides here, not rc, so an error recorded earlier also ends the handler.
  if (bParseErr) return rc;
  if (n() == 2) {
    bAllTarget = 1;
    return 0;
  }
  // Words narrow the request from left to right: "-l 0" lists all targets, a target word without a
  // LUN sets bAllLun, and a fourth word names one LUN.
  if (ParseTargetId(word(2)) != 0 || bParseErr) return 0;
  if (n() > 3)
    ParseLunId(word(3));
  else
    bAllLun = 1;
  return 0;
}

int all_information(bool* direct) {
  bAllInformation = 1;
  if (bHelp) {
    *direct = true;
    return 0;
  }
  bOptionEnable = 1;
  if (n() > 1)
    ParseHBAId(word(1));
  else
    bAllHBA = 1;
  return 0;
}

int exit_codes() {
  bGetExitCode = 1;
  bOptionEnable = 1;
  return n() > 2 ? refuse(kUnrecognized, 137) : 0;
}

int transceiver(bool* direct) {
  bOptionEnable = 1;
  bGetDMIGenInfo = 1;
  if (bHelp) {
    *direct = true;
    return 0;
  }
  if (n() != 3) return refuse(kUnrecognized, 137);
  if (ParseHBAId(word(1)) != 0) return 0;
  // The general form is already the default from above; the details form must clear that flag so
  // that only one of the two is set.
  if (is(word(2), "gen", "general")) {
    bGetDMIGenInfo = 1;
  } else if (is(word(2), "det", "details")) {
    bGetDMIGenInfo = 0;
    bGetDMIDetailsInfo = 1;
  } else {
    return refuse_word(word(2), 137);
  }
  return 0;
}

int alias(int* command_flag, int* view_flag, bool* direct) {
  bOptionEnable = 1;
  *command_flag = 1;
  if (bHelp) {
    *direct = true;
    return 0;
  }
  if (n() != 3) return refuse(kUnrecognized, 137);
  // An alias belongs to one port, so "all" is refused by this parser, where ParseHBAId would
  // accept it.
  if (const int rc = parse_single_adapter(word(1))) return rc;
  const char* text = word(2);
  if (is(text, "info", "view")) {
    *view_flag = 1;
  } else if (is(text, "delete")) {
    copy_file_name(" ");  // a blank alias is how the store forgets one
  } else if (std::strlen(text) > kAliasMax) {
    parse_error("HBA/Port alias name exceeds max length (%d characters)!", kAliasMax);
    return 135;
  } else {
    copy_file_name(text);
  }
  return 0;
}

// The (target WWPN, speed) pairs from word 2 on; 0, or 135 naming the speed
// word of the pair the list refused.
int link_speed_pairs() {
  // Two words, the command and the adapter, come before the pairs. With n() 6 there are two: words
  // 2 and 3, then words 4 and 5. A refusal at the second leaves the first in the list.
  const int pairs = (n() - 2) / 2;
  for (int i = 0; i < pairs; ++i) {
    const char* speed = word(3 + 2 * i);
    if (AddTargetToTargetCmdList(word(2 + 2 * i), speed, pairs, i) != 0) {
      set_status(kUnrecognizedWord, speed != nullptr ? speed : "");
      return 135;
    }
  }
  return 0;
}

int link_speed(bool* direct) {
  if (const int rc = menu_enable_check("ENABLE_TARGET_LINK_SPEED", &bTargetLinkSpeed, Unset::Closed137);
      rc >= 0 || bHelp) {
    *direct = true;
    return rc >= 0 ? rc : 0;
  }
  if (n() <= 1) return refuse(kUnrecognized, 137);
  ParseHBAId(word(1));  // a refused adapter is reported at the end of the pass
  const bool all = is(word(1), "all");
  if (n() == 2) {
    bGetTargetLinkSpeed = 1;
    bAllTarget = 1;
    return 0;
  }
  const bool every_target = is(word(2), "-targets", "-t");
  if (n() == 3) {
    if (every_target) {
      bGetTargetLinkSpeed = 1;
      bAllTarget = 1;
      *direct = true;
      return 137;
    }
    RetrieveTargetWWPN(word(2));
    if (all) return refuse_word(word(2), 135);
    bGetTargetLinkSpeed = 1;
    return 0;
  }
  // After the command and the adapter the words must form whole pairs, so five words in all leave
  // a target without a speed and are refused.
  if ((n() - 2) % 2 != 0) return refuse(kMissingInput, 134);
  if (n() == 4 && every_target) {
    bSetTargetLinkSpeed = 1;
    bAllTarget = 1;
    // Count 2 with index 1 passes the list's range check, as 1 is not above 2 - 1. The speed word
    // is still checked there, and a bad one is named in the refusal.
    if (AddTargetToTargetCmdList("00-00-00-00-00-00-00-00", word(3), 2, 1) != 0) return refuse_word(word(3), 135);
    return 0;
  }
  int result = 0;
  if (n() == 4) {
    // A single pair has its target checked first, so a bad port name is reported ahead of the
    // complaint about "all". Longer lists queue their pairs first and test for "all" afterwards.
    if (RetrieveTargetWWPN(word(2)) != 0) return 0;
    if (all) return refuse(kNeedOneAdapter, 130);
    result = link_speed_pairs();
  } else {
    result = link_speed_pairs();
    if (all) return refuse(kNeedOneAdapter, 130);
  }
  bSetTargetLinkSpeed = 1;
  return result;
}

}  // namespace

int parse_info_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-g")) return host_info(direct);
  if (is(w, "-c")) return hba_params(direct);
  if (is(w, "-i")) return hba_info(direct);
  if (is(w, "-t")) return target_info(direct);
  if (is(w, "-l")) return lun_info(direct);
  if (is(w, "-z")) return all_information(direct);
  if (is(w, "-v")) {
    bGetAppVersion = 1;
    bOptionEnable = 1;
    return 0;
  }
  if (is(w, "-ei")) return exit_codes();
  if (is(w, "-dm")) return transceiver(direct);
  // Both alias commands share one handler and differ only in the flags passed in. The command flag
  // is set for viewing as well, and the view flag is added to it.
  if (is(w, "-ha")) return alias(&bSetHBAAlias, &bGetHBAAlias, direct);
  if (is(w, "-pa")) return alias(&bSetHBAPortAlias, &bGetHBAPortAlias, direct);
  if (is(w, "-q")) return link_speed(direct);
  return refuse(kUnrecognized, 137);
}

}  // namespace zvcli
