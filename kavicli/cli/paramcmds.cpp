// The adapter parameter, NVRAM and driver setting commands of the second
// pass: -n -r -gnvl -pn -fg -fs.
#include <cstdlib>
#include <initializer_list>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/flashcmds.h"
#include "cli/identifiers.h"
#include "cli/nvramparams.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"

namespace zvcli {
namespace {

using namespace cmdwords;

constexpr const char* kUnrecognized = "Unrecognized command line option!";
// Two commands read this preference: -pn is refused when it is 0, and -r takes its forced load
// only when it is nonzero.
constexpr const char* kNvramProgramKey = "node.hba.nvram.program.enable";

int n() { return argumentCount; }

// A writable word: the pair parsers rewrite values in place.
char* mutable_word(int i) { return i >= 0 && i < n() && i < ZV_ARGUMENT_SLOTS ? argumentList[i] : nullptr; }

// The OEM template words of -n.
bool oem_word(const char* w) {
  for (const char* t : {"EMC", "HP", "IBM", "ZLVR", "SUN", "HPQ"})
    if (is(w, t)) return true;
  return false;
}

// The word count picks the form: three words load the defaults or an OEM template, and an even
// count from four up gives name and value pairs. Any other count is refused with 134.
int hba_parameters(bool* direct) {
  // A result of 0 or more settles the command here and is passed on with direct set; a negative
  // one lets the parse go on.
  if (const int rc = menu_enable_check("ENABLE_HBA_PARAMETERS", &bUpdateHBAParam, Unset::Open); rc >= 0) {
    *direct = true;
    return rc;
  }
  if (help(direct)) return 0;
  InitializeParamTable();
  if (n() <= 2) return refuse(kMissingInput, 134);
  const EngineRoutines& r = engine_routines();
  if (n() == 3) {
    const char* form = word(2);
    if (is(form, "default")) {
      if (ParseHBAId(word(1)) != 0) return refuse(kNeedOneAdapter, 130);
      bLoadHBAParamDefault = 1;
      // A load of the defaults takes the place of a parameter update, so the update flag is
      // lowered; the template form below does the same.
      bUpdateHBAParam = 0;
      return 0;
    }
    if (oem_word(form)) {
      bLoadNVRAMTemplate = 1;
      if (ParseHBAId(word(1)) != 0) return refuse(kNeedOneAdapter, 130);
      g_OEMType = r.find_oem_type(form);
      bUpdateHBAParam = 0;
      return 0;
    }
    return refuse(kMissingInput, 134);
  }
  // Command and adapter take two words, so two pairs make six and (6 - 2) % 2 is 0; with five
  // words a name lacks its value.
  if ((n() - 2) % 2 != 0) return refuse(kMissingInput, 134);
  if (ParseHBAId(word(1)) != 0) return refuse_word(word(1), 135);
  for (int i = 2; i + 1 < n(); i += 2) {
    const char* name = word(i);
    char* value = mutable_word(i + 1);
    // This has to run before the conversion below, because it may rewrite the value in place. A
    // refusal ends the loop at once, but pairs already added stay in the configuration.
    if (ParseNVRAMParameter(name, value) != 0) return -1;
    int v = static_cast<int>(std::strtol(value, nullptr, 10));
    // The record keeps the BIOS setting in its disable sense.
    if (is(name, "EB") || is(name, "EnableBIOS")) v = v == 0 ? 1 : 0;
    AddUserNVRAMConfig(name, v);
  }
  return 0;
}

// Three words name a file to load into the adapter, four words with "save" name a file to write,
// and other counts are refused.
int raw_nvram(bool* direct) {
  bOptionEnable = 1;
  if (bHelp) {
    bUpdateRawNVRAM = 1;
    *direct = true;
    return 0;
  }
  if (n() <= 2) {
    bUpdateRawNVRAM = 1;
    return refuse(kMissingInput, 134);
  }
  // Set before the adapter is read: a refusal shows this command's usage.
  bUpdateRawNVRAM = 1;
  const bool save = is(word(2), "save");
  if (const int rc = save ? parse_single_adapter(word(1)) : ParseHBAId(word(1))) return rc;
  if (n() == 3) {
    if (const int rc = copy_file_name(word(2))) return rc;
    // The forced load needs both the force option and the preference. It replaces the ordinary
    // update, so exactly one of the two flags is up afterwards.
    if (g_ForceUpdate != 0 && TCLIPreferenceGetKeyValue(kNvramProgramKey, 0) != 0) {
      bLoadHBANVRAMForce = 1;
      bUpdateRawNVRAM = 0;
    } else {
      bUpdateRawNVRAM = 1;
    }
    return 0;
  }
  if (n() == 4) {
    if (!save) return refuse_word(word(2), 137);
    // Saving must not be taken for an update, so the flag raised earlier for the usage text is
    // lowered before the file name is checked.
    bUpdateRawNVRAM = 0;
    bSaveNVRAMToFile = 1;
    const int rc = dat_file_name(word(3));
    *direct = rc == 0;
    return rc;
  }
  return refuse(kUnrecognized, 135);
}

int global_nvram(bool* direct) {
  bOptionEnable = 1;
  if (bHelp) {
    bUpdateGlobalNVRAM = 1;
    *direct = true;
    return 0;
  }
  if (n() <= 2) {
    bUpdateGlobalNVRAM = 1;
    return refuse(kMissingInput, 134);
  }
  if (n() != 3) return refuse(kUnrecognized, 135);
  if (ParseHBAId(word(1)) != 0) return refuse(kNeedOneAdapter, 130);
  if (const int rc = copy_file_name(word(2))) return rc;
  // The flag goes up last here, so a refused adapter or file name does not raise it.
  bUpdateGlobalNVRAM = 1;
  return 0;
}

// With the preference at 0 the command is reported as unrecognized, yet the return value is 0:
// that refusal is carried by parse_error alone.
int program_nvram(bool* direct) {
  bOptionEnable = 1;
  const int enabled = TCLIPreferenceGetKeyValue(kNvramProgramKey, 0);
  TCLILogMessage(100, "Enable Program NVRAM=%d", enabled);
  int result = 0;
  if (enabled == 0) {
    parse_error("%s", kUnrecognized);
    TCLILogMessage(100, "End parsing.!");
    return result;
  }
  bProgramNVRAM = 1;
  if (help(direct)) return 0;
  // A refusal does not return here. The later steps test bParseErr instead, so the closing log
  // line is written either way.
  if (n() <= 2 || (n() - 2) % 2 != 0) result = refuse(kMissingInput, 134);
  if (!bParseErr) result = parse_single_adapter(word(1));
  TCLILogMessage(100, "Initializing NVRAM table...");
  if (!bParseErr) {
    InitializeParamTable();
    for (int i = 2; i + 1 < n(); i += 2) {
      TCLILogMessage(100, "Param Name=%s Value=%s", word(i), word(i + 1));
      // The pair's own refusal is what the user sees: why the value is no good.
      if (const int rc = parseNOVRAMProgramOption(word(i), word(i + 1))) {
        result = rc;
        break;
      }
    }
  }
  TCLILogMessage(100, "End parsing.!");
  return result;
}

int get_features(bool* direct) {
  bOptionEnable = 1;
  bGetFeatures = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kUnrecognized, 137);
  if (const int rc = parse_single_adapter(word(1))) return rc;
  if (is(word(2), "info") || is(word(2), "view")) return 0;
  return refuse_word(word(2), 137);
}

int set_features(bool* direct) {
  bOptionEnable = 1;
  bSetFeatures = 1;
  if (help(direct)) return 0;
  const EngineRoutines& r = engine_routines();
  // The table is reset before the pairs are added, so the check after the loop judges this
  // command's settings alone.
  r.init_feature_table();
  int result = 0;
  if (n() <= 3 || (n() - 2) % 2 != 0) result = refuse(kMissingInput, 134);
  if (!bParseErr) result = parse_single_adapter(word(1));
  if (!bParseErr) {
    bool refused = false;
    for (int i = 2; i + 1 < n() && !refused; i += 2) {
      const char* name = word(i);
      char* value = mutable_word(i + 1);
      if (ParseFeatureParameter(name, value) != 0) {
        result = refuse("Invalid driver parameter settings!", 100);
        refused = true;
        break;
      }
      r.add_user_feature_config(name, static_cast<int>(std::strtol(value, nullptr, 10)));
      // This name also switches the driver setting state, whatever value came with it, on top of
      // its entry in the table.
      if (is(name, "NewOnly") || is(name, "NO")) r.set_driver_setting_state(1);
    }
    // The settings are judged as a whole, also after a refused pair; a
    // refused pair's 100 stands whatever the judgement.
    const int check = r.check_user_feature_config();
    // A result of 100 is reported as invalid settings; another result is returned as it is, unless
    // a pair was already refused.
    if (check == 100)
      result = refuse("Invalid driver parameter settings!", 100);
    else if (!refused)
      result = check;
  }
  return result;
}

}  // namespace

// The exact command word selects the handler, whose result is returned unchanged; a word outside
// this family is refused with 137.
int parse_parameter_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-n")) return hba_parameters(direct);
  if (is(w, "-r")) return raw_nvram(direct);
  if (is(w, "-gnvl")) return global_nvram(direct);
  if (is(w, "-pn")) return program_nvram(direct);
  if (is(w, "-fg")) return get_features(direct);
  if (is(w, "-fs")) return set_features(direct);
  return refuse(kUnrecognized, 137);
}

}  // namespace zvcli
