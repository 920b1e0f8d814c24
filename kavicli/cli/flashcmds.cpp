// The flash, option-ROM and firmware commands of the second pass: -b -u -sp
// -pcl -mbiv -fwdump -trace -sd.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/flashcmds.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"

namespace zvcli {
namespace {

using namespace cmdwords;

constexpr const char* kUnrecognized = "Unrecognized command line option!";
constexpr const char* kCannotRead = "Unable to open file '%s' for reading!";
constexpr const char* kNoImage = "Unable to open boot/multi-boot image file (%s)!";
constexpr const char* kCorrupted = "Selected file (%s) appears to be corrupted!";

// The count includes the command word itself as word 0, so a command with an adapter and one
// argument has n() == 3.
int n() { return argumentCount; }

// A readable file named by word i, for the template and NVRAM list scans:
// taken into g_FlashVersionCfgFileName (0), or refused with the refusal's
// code.
int take_config_file(int i, const char* what) {
  const char* f = word(i);
  // Callers pass the index after a switch, so a switch that ends the line arrives here with no
  // word to read.
  if (f == nullptr) return refuse(kMissingInput, 134);
  if (const int rc = check_file_name(f)) return rc;
  if (isFileExists(f) == 0) {
    parse_error(kCannotRead, f);
    return 1;
  }
  std::snprintf(g_FlashVersionCfgFileName, sizeof g_FlashVersionCfgFileName, "%s", f);
  TCLILogMessage(100, what, f);
  return 0;
}

// The image check of the file for a region: 0 with FileName set, else the
// refusal's code.
int image_check(const char* region, const char* file) {
  // A null file is turned into a string here because the messages below print it with %s.
  const char* f = file != nullptr ? file : "";
  if (const int rc = check_file_name(f)) return rc;
  // The engine judges the file while queuing it for the region, and its code picks the message.
  // FileName is filled only after the engine returns 0, so a refused image does not replace the
  // name already there.
  const int rc = engine_routines().add_option_rom_request(region, f);
  switch (rc) {
    case 0: return copy_file_name(f);
    case 1: parse_error(kNoImage, f); return 1;
    case 30:
      parse_error("%s is not an acceptable flash FW file, wrong size and wrong file for this specific adapter!", f);
      return 30;
    case 31:
      parse_error("%s is not an acceptable flash boot code file, wrong size and wrong file for this specific adapter!",
                  f);
      return 31;
    case 33: parse_error(kCorrupted, f); return 33;
    case 115: parse_error("Unable to allocate memory!"); return 115;
    // Any other engine code is folded into 32.
    default:
      parse_error("%s is not an acceptable flash data file, wrong size and wrong file for this specific adapter!", f);
      return 32;
  }
}

// The "ENABLE_UTILITIES" check that ends the update forms of -b: -1 when the
// branch goes on, else the code it returns at once.
int utilities_check(int result) {
  // With a refusal already pending the caller's code goes straight back, and neither bOptionEnable
  // nor bUpdateOptionROM is touched.
  if (bParseErr) return result;
  const int v = GetCommandLineOptionStatus("ENABLE_UTILITIES", ZV_PARSER_CONFIG_ENTRIES);
  bOptionEnable = v;
  if (v == 1) {
    bUpdateOptionROM = 1;
    return result;
  }
  bUpdateOptionROM = 0;
  bOptionEnable = 0;
  // The negative value marks a refusal that must end the pass without a message. flash_update
  // recognises -136, sets *direct and returns 136 in its place.
  return v == 0 ? result : -136;
}

// A region word of -b after "-rg": 0 accepted, else the refusal's code.
int region_word(const char* w) {
  // "all" is accepted without looking at a preference, while the boot and firmware words each
  // depend on one being non-zero and are refused with 137 otherwise. Words outside the list give
  // 36.
  if (is(w, "all")) return 0;
  if (is(w, "boot")) {
    if (TCLIPreferenceGetKeyValue("node.hba.utility.bootupdate.enable", 0) != 0) return 0;
    return refuse_word(w, 137);
  }
  if (is_any(w, {"fw", "fw8300fc", "fw8300fcoe", "fw2700"})) {
    if (TCLIPreferenceGetKeyValue("node.hba.utility.fwupdate.enable", 0) != 0) return 0;
    return refuse_word(w, 137);
  }
  return refuse("Unknown flash update region!", 36);
}

// Serves the five-word forms, with the switch or file at word 2: an image followed by -gnvl and a
// template, -rg with a region and an image, or -act with 0 or 1 and an image. The result passed in
// is the code of the earlier -src scan.
int flash_update_five(int result) {
  bool global = false;
  for (int i = 2; i < n(); ++i) {
    if (!is_any(word(i), {"-gnvl", "/gnvl"})) continue;
    const int rc = take_config_file(i + 1, "Global nvram file=%s");
    if (rc == 0) {
      bUpdateGlobalNVRAM = 1;
      global = true;
      break;
    }
    result = rc;
  }
  const char* w2 = word(2);
  // The template switch decides first, so word 2 is then taken as the image for all regions,
  // whatever it looks like.
  if (global) return utilities_check(image_check("all", w2));
  if (is(w2, "-rg")) {
    // The region is judged before the pending error is looked at, so a bad region's code wins over
    // one kept from the scans.
    if (const int rc = region_word(word(3))) return rc;
    if (bParseErr) return result;
    return utilities_check(image_check(word(3), word(4)));
  }
  if (is_any(w2, {"--activate", "-act"})) {
    if (!is_any(word(3), {"0", "1"})) return refuse_word(w2, 135);
    if (const int rc = check_file_name(word(4))) return rc;
    const EngineRoutines& r = engine_routines();
    // Two requests are queued in order: the activation choice under "act", then the image under
    // "all". The image is queued only if the first request returns 0.
    if (r.add_option_rom_request("act", word(3)) == 0) {
      result = r.add_option_rom_request("all", word(4));
      copy_file_name(word(4));
    }
    return utilities_check(result);
  }
  return refuse_word(w2, 135);
}

// The number of words selects the form: 3 is an update from one image, 4 is a save or -op, 5 goes
// to flash_update_five, and 6 is accepted only for -op, as in -b, adapter, -op, 1, -src, file.
// bSaveFlashToFile is raised before the form is known; the -op form clears it, while the other
// updates leave it set and rely on bUpdateOptionROM being tested earlier.
int flash_update(bool* direct) {
  bOptionEnable = 1;
  bSaveFlashToFile = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  // A refused "-src" file does not end the scan; a later good one is still
  // taken, but the refusal stands.
  int result = 0;
  for (int i = 2; i < n(); ++i) {
    if (!is_any(word(i), {"-src", "/src"})) continue;
    const int rc = take_config_file(i + 1, "User file=%s");
    if (rc == 0) break;
    result = rc;
  }
  // A refused -src file ends the command here, before the adapter word is parsed.
  if (bParseErr) return result;
  const bool save = is_any(word(2), {"save", "--save", "/save"});
  if (const int rc = save ? parse_single_adapter(word(1)) : ParseHBAId(word(1))) return rc;
  if (save) {
    if (n() != 4) return refuse(kUnrecognized, 135);
    if (const int rc = copy_file_name(word(3))) return rc;
    bUpdateOptionROM = 0;
    return 0;
  }
  if (is_any(word(2), {"-op", "/op"})) {
    if (n() != 4 && n() != 6) return refuse(kUnrecognized, 135);
    const char* mode = word(3);
    if (!is_any(mode, {"0", "1", "2"})) return refuse_word(mode, 135);
    // The stored mode is one above the typed digit: "0" gives 1, "1" gives 2 and "2" gives 3. The
    // check above limits the word to these three, so reading its first character is enough.
    g_iFlashMode = mode[0] - '0' + 1;
    bUpdateFlashByCfgFile = 1;
    // Both other -b flags are cleared so that, of the three, only the configuration-file request
    // remains for the dispatcher.
    bUpdateOptionROM = 0;
    bSaveFlashToFile = 0;
    // This form names no image on the command line, so the request for all regions is queued with
    // a null file.
    engine_routines().add_option_rom_request("all", nullptr);
    return 0;
  }
  int rc = 0;
  if (n() == 5) {
    rc = flash_update_five(result);
  } else if (n() == 3) {
    const char* f = word(2);
    if (const int rc = check_file_name(f)) return rc;
    int size = 0;
    // The size is not used afterwards; the return code alone separates a file that cannot be
    // opened (1) from one that cannot be used (13), before the engine is asked about it.
    const int measured = getFileSize(f, &size);
    if (measured == 1) {
      parse_error(kNoImage, f);
      return 1;
    }
    if (measured != 0) {
      parse_error(kCorrupted, f);
      return 13;
    }
    rc = utilities_check(image_check("all", f));
  } else {
    return refuse(kUnrecognized, 135);
  }
  if (rc == -136) {
    *direct = true;
    return 136;
  }
  return rc;
}

// Word 1 of -u, -sp and -pcl: one adapter for the save form, else any.
int table_adapter() {
  return is(word(2), "save") ? parse_single_adapter(word(1)) : ParseHBAId(word(1));
}

// The operation code left here is what the dispatcher acts on: 7 updates, 6 saves and 50 shows the
// version. The dispatcher has no routine for 999 and reports it as unserved.
int firmware_table(bool* direct) {
  bOptRomFwPreloadParams = 1;
  // The preference is tested ahead of the help, so while it is off even a help request ends with
  // 136 and no text.
  if (preference_enable_check("node.hba.utility.fwtable.enable") == 0) {
    *direct = true;
    return 136;
  }
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = table_adapter()) return rc;
  if (n() == 3) {
    if (is(word(2), "/version")) {
      g_CmdOperation = 50;
    } else {
      if (const int rc = copy_file_name(word(2))) return rc;
      g_CmdOperation = 7;
    }
    return 0;
  }
  if (n() == 4) {
    if (is(word(2), "save"))
      g_CmdOperation = 6;
    else if (is(word(2), "debug"))
      g_CmdOperation = 999;
    else
      return refuse(kUnrecognized, 137);
    // An accepted name returns at once; a refused one leaves *direct false so that the pass still
    // prints the reason.
    const int rc = dat_file_name(word(3));
    *direct = rc == 0;
    return rc;
  }
  return refuse(kUnrecognized, 135);
}

// Leaves 4 for an update, 5 for a save and 49 for the version. The update and save forms also
// queue an "sp" request with the engine, which the version form does not need.
int serdes_table(bool* direct) {
  bOptRomSerdesParams = 1;
  bOptionEnable = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = table_adapter()) return rc;
  const EngineRoutines& r = engine_routines();
  if (n() == 3) {
    if (is(word(2), "/version")) {
      g_CmdOperation = 49;
      return 0;
    }
    if (const int rc = copy_file_name(word(2))) return rc;
    const int rc = r.add_option_rom_request("sp", word(2));
    g_CmdOperation = 4;
    return rc;
  }
  if (n() == 4) {
    if (!is(word(2), "save")) return refuse(kUnrecognized, 137);
    g_CmdOperation = 5;
    if (const int rc = dat_file_name(word(3))) return rc;
    *direct = true;
    // A save has no input image, so the request carries a null file; the target name was taken by
    // dat_file_name.
    return r.add_option_rom_request("sp", nullptr);
  }
  return refuse(kUnrecognized, 135);
}

// Leaves 137 for an update, 135 for the version and 138 for a save. The dispatcher answers 138 as
// unserved.
int pep_config(bool* direct) {
  bPepCfg = 1;
  bOptionEnable = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  if (const int rc = table_adapter()) return rc;
  if (n() == 3) {
    if (is(word(2), "/version")) {
      g_CmdOperation = 135;
    } else {
      if (const int rc = copy_file_name(word(2))) return rc;
      g_CmdOperation = 137;
    }
    return 0;
  }
  if (n() == 4) {
    if (!is(word(2), "save")) return refuse(kUnrecognized, 137);
    g_CmdOperation = 138;
    const int rc = dat_file_name(word(3));
    *direct = rc == 0;
    return rc;
  }
  return refuse(kUnrecognized, 135);
}

// The adapter alone is a complete command here and gives 47, which is why the count is tested
// against 1 and not 2 as in the neighbouring commands.
int versions(bool* direct) {
  bOptionEnable = 1;
  bGetMBIVesionInfo = 1;
  if (help(direct)) return 0;
  if (n() <= 1) return refuse(kMissingInput, 134);
  if (const int rc = parse_single_adapter(word(1))) return rc;
  if (n() == 2) {
    g_CmdOperation = 47;
    return 0;
  }
  if (n() != 3) return refuse(kUnrecognized, 135);
  const char* w = word(2);
  if (is_any(w, {"--crbinit", "/crbinit"}))
    g_CmdOperation = 122;
  else if (is_any(w, {"--info", "/info"}))
    g_CmdOperation = 134;
  else if (is_any(w, {"--mbi", "/mbi"}))
    g_CmdOperation = 46;
  else if (is_any(w, {"--ffv", "/ffv"}))
    g_CmdOperation = 144;
  else if (is_any(w, {"--rec", "/rec"}))
    g_CmdOperation = 146;
  else {
    // A word that matches no switch is taken as a file name, so a new switch has to be tested
    // above this branch.
    if (const int rc = copy_file_name(w)) return rc;
    g_CmdOperation = 48;
  }
  return 0;
}

int firmware_dump(bool* direct) {
  bGetFwDump = 1;
  bOptionEnable = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  // A bad adapter is reported as 135 against word 2, not with the adapter parser's own code.
  if (parse_single_adapter(word(1)) != 0) return refuse_word(word(2), 135);
  if (n() == 3) {
    if (const int rc = copy_file_name(word(2))) return rc;
    // Without a type the dump is text: this is the same 44 that "txt" or "1" gives below, while
    // "raw" or "0" gives 43.
    g_CmdOperation = 44;
    return 0;
  }
  if (n() != 5) return refuse_word(word(2), 135);
  if (const int rc = copy_file_name(word(2))) return rc;
  if (!is_any(word(3), {"--type", "/type"})) return refuse_word(word(2), 135);
  if (is_any(word(4), {"raw", "0"}))
    g_CmdOperation = 43;
  else if (is_any(word(4), {"txt", "1"}))
    g_CmdOperation = 44;
  else
    return refuse_word(word(2), 135);
  return 0;
}

int fce_trace(bool* direct) {
  bGetFCETrace = 1;
  if (help(direct)) return 0;
  if (n() <= 2) return refuse(kMissingInput, 134);
  // The return code is dropped on purpose of the next test: a bad adapter shows up through
  // bParseErr and falls to the common refusal at the end.
  parse_single_adapter(word(1));
  if (!bParseErr && n() == 3) {
    if (const int rc = copy_file_name(word(2))) return rc;
    g_CmdOperation = 51;
    bOptionEnable = 1;
    return 0;
  }
  return refuse_word(word(2), 135);
}

// Takes no direct pointer because none of its paths ends the pass silently. With no adapter word
// it selects all adapters.
int serdes_params() {
  bOptionEnable = 1;
  bSerdesParams = 1;
  g_CmdOperation = 26;
  if (n() == 1) {
    bAllHBA = 1;
    return 0;
  }
  if (ParseHBAId(word(1)) != 0) return refuse_word(word(1), 135);
  return n() > 2 ? refuse(kUnrecognized, 135) : 0;
}

}  // namespace

// Compares the word of the table row, not the typed text, so "/b" arrives as "-b" and "-fcetrace"
// as "-trace". *direct is left alone unless a branch has reason to change it.
int parse_flash_family(const CommandWord& command, bool* direct) {
  const char* w = command.word;
  if (is(w, "-b")) return flash_update(direct);
  if (is(w, "-u")) return firmware_table(direct);
  if (is(w, "-sp")) return serdes_table(direct);
  if (is(w, "-pcl")) return pep_config(direct);
  if (is(w, "-mbiv")) return versions(direct);
  if (is(w, "-fwdump")) return firmware_dump(direct);
  if (is(w, "-trace")) return fce_trace(direct);
  if (is(w, "-sd")) return serdes_params();
  return refuse(kUnrecognized, 137);
}

}  // namespace zvcli
