// The entry of one command line, the first pass and the argument file.
#include "cli/clparser.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "cli/clprocessor.h"
#include "cli/engineroutines.h"
#include "cli/interruption.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "cli/startup.h"
#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "xml/xml.h"
#include "zv/secret.h"
#include "zv/safefile.h"

namespace zvcli {

namespace {

// Whether the line named a command word (the second pass had words).
bool g_command_named = false;

// The reason a closed command gave for itself, or none.
const char* g_disabled_why = nullptr;

// The results of a command its gate closes and of a line of options alone.
constexpr int kOptionDisabled = 136;
constexpr int kNoCommandGiven = 134;

void vset_status(const char* format, va_list ap) {
  std::memset(g_statusMsg, 0, sizeof g_statusMsg);
  std::vsnprintf(g_statusMsg, sizeof g_statusMsg, format, ap);
}

bool is(const char* word, const char* a, const char* b) {
  return striscmp(word, a) == 0 || (b != nullptr && striscmp(word, b) == 0);
}

bool is_help(const char* word) { return is(word, "-h", "/h"); }

// A private copy of a word for the argument list; null without memory.
char* copy_word(const char* word) {
  const std::size_t n = std::strlen(word);
  char* copy = static_cast<char*>(CoreZMalloc(static_cast<int>(n + 1)));
  if (copy != nullptr) std::memcpy(copy, word, n);
  return copy;
}

void blank(char* word) {
  if (word != nullptr) word[0] = '\0';
}

// Opens the output file of option -o for appending; 0 or the open's result.
int open_output(const char* name) {
  SetLogFileName(name);
  const int rc = TCLIInitializeLogFile("a+");
  if (rc != 0) parse_error("Unable to open file '%s' for writing!", name);
  return rc;
}

struct Flag {
  const char* word;
  const char* slash;
  int* target;
};

}  // namespace

void set_status(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vset_status(format, ap);
  va_end(ap);
}

void parse_error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vset_status(format, ap);
  va_end(ap);
  bParseErr = 1;
}

int refuse_disabled(const char* why) {
  set_status("%s", why);
  g_disabled_why = why;
  bOptionEnable = 0;
  return kOptionDisabled;
}

void print_status() {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, g_statusMsg, 0, 1, 1);
  else
    tcfxPrint(g_statusMsg);
}

void start_installation() {
  // The preference and menu files: of the installation directory a host
  // set, else of the default one; read once per process.
  if (g_MenuConfigFileName[0] == '\0') {
    if (g_InstallationDir[0] == '\0') {
      SetTCLIPath();
    } else {
      char directory[sizeof g_InstallationDir];
      std::snprintf(directory, sizeof directory, "%s", g_InstallationDir);
      SetAppPath(directory);
    }
  }
  const int quiet = TCLIPreferenceGetKeyValue("node.app.core.messages.disable", 0);
  TCLILogMessage(100, "QuietModeDisable=%d", quiet);
  CoreSetQuietMode(quiet);
  const int trace = TCLIPreferenceGetKeyValue("node.app.messages.trace.enable", 0);
  TCLILogMessage(100, "iDebugTraceEnable=%d", trace);
  if (trace != 0) {
    SetCoreEnableDebugMessage(trace);
    SetAppTraceFileName();
  }
}

}  // namespace zvcli

using zvcli::parse_error;

extern "C" {

void CleanUpArgumentList(void) {
  // The words may hold switch passwords: wiped before they go back.
  for (unsigned i = 0; i < argumentCount && i < ZV_ARGUMENT_SLOTS; ++i) {
    if (argumentList[i] != nullptr) zv::wipe_text(argumentList[i]);
    CoreFree(argumentList[i]);
    argumentList[i] = nullptr;
  }
  argumentCount = 0;
}

int FirstPassParseArg(int argc, char** argv, int fromFile) {
  using zvcli::blank;
  using zvcli::is;
  using zvcli::is_help;
  int result = 0;
  TCLILogMessage(100, "FirstPassParseArg: Enter...");
  static const zvcli::Flag kSelections[] = {
      {"-bch", "/bch", &bEnableBirch}, {"-k7x", "/k7x", &bEnableK7X},     {"-t6", "/t6", &bEnableT6},
      {"-cdr", "/cdr", &bEnableCedar}, {"-drt", "/drt", &bEnableDorrit},
  };
  static const struct {
    const char* word;
    const char* slash;
    int family;
  } kFamilies[] = {
      {"--24xx", "/24xx", 4}, {"--25xx", "/25xx", 5}, {"--81xx", "/81xx", 1}, {"--82xx", "/82xx", 2},
      {"--83xx", "/83xx", 3}, {"--26xx", "/26xx", 3}, {"--268x", "/268x", 8}, {"--27xx", "/27xx", 7},
  };
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    char* word = argv[i];
    if (word == nullptr) continue;
    char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (is_help(word) || is(word, "-?", "/?")) {
      bHelp = 1;
      bOptionEnable = 1;
      blank(word);
      if (bXmlOutPut) {
        parse_error("Online help is not available with XML output!");
        bXmlOutPut = 0;
        result = 136;
      } else if (bSysLog) {
        bParseErr = 1;
        result = 136;
      }
      continue;
    }
    if (is(word, "-s", "/s")) {
      bSilent = 1;
      if (next != nullptr && is_help(next)) bHelp = 1;
      blank(word);
      continue;
    }
    if (is(word, "-f", "/f")) {
      if (fromFile) {
        parse_error("Unrecognized command line option!");
        result = 134;
        continue;
      }
      bCmdFile = 1;
      if (next == nullptr) {
        parse_error("Option requires additional input(s)!");
        result = 134;
      } else if (is_help(next)) {
        bHelp = 1;
        bParseErr = 1;
      } else if (const int rc = zvcli::copy_file_name(next)) {
        result = rc;
      }
      continue;
    }
    if (is(word, "-o", "/o")) {
      if (next == nullptr) {
        parse_error("Option requires additional input(s)!");
        bOptionEnable = 1;
        result = 134;
        blank(word);
        continue;
      }
      if (striscmp(next, "system") == 0) {
        if (bXmlOutPut) {
          parse_error("Error: Cannot generate xml output format to the system log file");
          result = 136;
        } else if ((result = zvcli::open_output("/var/adm/messages")) == 0) {
          bSysLog = 1;
        }
      } else if (is_help(next)) {
        parse_error("Error: This option must be combined with other command!");
        result = 136;
      } else if ((result = zvcli::check_file_name(next)) == 0) {
        // A longer name would be cut to another file's, which the output
        // would be appended to.
        result = zvcli::open_output(next);
      }
      blank(word);
      blank(next);
      ++i;
      continue;
    }
    if (is(word, "-x", "/x")) {
      if (bHelp == 1) {
        parse_error("Online help is not available with XML output!");
        result = 136;
      } else {
        TCLILogMessage(100, "FirstPassParseArg: Output in XML format");
        bXmlOutPut = 1;
      }
      blank(word);
      continue;
    }
    if (is(word, "-x2", "/x2")) {
      if (bHelp == 1) {
        parse_error("Online help is not available with XML output!");
        result = 136;
      } else {
        bXmlOutPut = 1;
        bXmlOutPut2 = 1;
      }
      blank(word);
      continue;
    }
    if (is(word, "-fc", "/fc")) {
      bOptionEnable = 1;
      blank(word);
      continue;
    }
    if (is(word, "-pr", "/pr")) {
      // "-pr fc" is removed from the line; "-pr" before anything else is
      // dropped and the next word is read in its own turn.
      if (next != nullptr && striscmp(next, "fc") == 0) {
        blank(word);
        blank(next);
        ++i;
      }
      continue;
    }
    bool taken = false;
    for (const zvcli::Flag& f : kSelections) {
      if (is(word, f.word, f.slash)) {
        *f.target = 1;
        taken = true;
        break;
      }
    }
    if (!taken && is(word, "-ibm", "/ibm")) {
      uOEMType = 3;
      taken = true;
    }
    if (!taken && is(word, "--ports", "/ports")) {
      bAllPorts = 1;
      taken = true;
    }
    for (const auto& f : kFamilies) {
      if (taken) break;
      if (is(word, f.word, f.slash)) {
        g_AdapterFamilyType = f.family;
        taken = true;
      }
    }
    if (!taken && is(word, "--force", "/force")) {
      g_ForceUpdate = 1;
      taken = true;
    }
    if (taken) {
      blank(word);
      continue;
    }
    if (word[0] == '\0') continue;
    char* copy = zvcli::copy_word(word);
    if (copy == nullptr) {
      parse_error("Unable to allocate memory!");
      result = 115;
      break;
    }
    argumentList[argumentCount++] = copy;
    if (argumentCount >= ZV_ARGUMENT_SLOTS) {
      parse_error("Maximum number of command line options exceeded!");
      result = 135;
      break;
    }
  }
  if (bParseErr == 1) zvcli::print_status();
  TCLILogMessage(100, "FirstPassParseArg: Exit %d", result);
  return result;
}

int ParseArgumentsFromFile(void) {
  char* slots[zvcli::kArgumentFileSlots] = {nullptr};
  char empty[1] = "";
  slots[0] = empty;
  std::FILE* file = zv::fopen_regular_read(FileName);
  if (file == nullptr) {
    char text[ZV_STATUS_MSG_SIZE + 64];
    std::snprintf(text, sizeof text, "Unable to open file '%s' for reading!", FileName);
    tcfxPrint(text);
    bParseErr = 1;
    return 1;
  }
  // The file's words may hold switch passwords: every word taken and the
  // word being read are wiped before they go back, on every way out.
  zv::SecretBuffer<zvcli::kWordMax + 1> reading;
  auto free_slots = [&] {
    for (int i = 1; i < zvcli::kArgumentFileSlots && slots[i] != nullptr; ++i) {
      zv::wipe_text(slots[i]);
      CoreFree(slots[i]);
      slots[i] = nullptr;
    }
  };
  auto fail = [&](const char* message, int code) {
    tcfxPrint(message);
    bParseErr = 1;
    std::fclose(file);
    free_slots();
    return code;
  };
  char* const word = reading.text;
  int length = 0;
  int next_slot = 1;
  int count = 0;
  for (;;) {
    const int c = std::fgetc(file);
    if (++count > zvcli::kArgumentFileMax + 1) return fail("Maximum file size exceeded!", 15);
    const bool space = c == EOF || c == ' ' || c == '\n' || c == '\r' || c == 0xFF;
    if (!space) {
      if (length == zvcli::kWordMax) return fail("Command line options exceeded maximum length limit!", 15);
      word[length++] = static_cast<char>(c);
    } else if (length > 0) {
      word[length] = '\0';
      char* copy = zvcli::copy_word(word);
      if (copy == nullptr) return fail("Unable to allocate memory!", 115);
      slots[next_slot++] = copy;
      length = 0;
      if (next_slot == zvcli::kArgumentFileSlots) return fail("Maximum number of command line options exceeded!", 135);
    }
    if (c == EOF) break;
  }
  std::fclose(file);
  const int result = FirstPassParseArg(next_slot, slots, 1);
  free_slots();
  // A file that names no command runs nothing: that is no success.
  if (result == 0 && bParseErr != 1 && bHelp == 0 && argumentCount == 0) {
    char text[ZV_STATUS_MSG_SIZE + 64];
    std::snprintf(text, sizeof text, "Unable to find a command in file '%s'!", FileName);
    tcfxPrint(text);
    bParseErr = 1;
    return 134;
  }
  return result;
}

int ParseArg(int argc, char** argv) {
  TCLILogMessage(100, "ParseArg: enter...");
  zvcli::g_command_named = false;
  if (argc <= 1 || argv == nullptr || (argv[1] != nullptr && striscmp(argv[1], "int") == 0)) {
    bMenu = 1;
    return 0;
  }
  int result = FirstPassParseArg(argc, argv, 0);
  if (result == 0) {
    if (bCmdFile == 1) {
      CleanUpArgumentList();
      result = ParseArgumentsFromFile();
    }
    zvcli::g_command_named = argumentCount != 0;
    if (bParseErr != 1 && argumentCount != 0) result = SecondPassParseArg();
  }
  CleanUpArgumentList();
  TCLILogMessage(100, "ParseArg: exit %d", result);
  return result;
}

ZV_API int RunFCCommandLine(int argc, char** argv) { return zvcli::run_command_line(argc, argv, nullptr, nullptr); }

}  // extern "C"

int zvcli::run_command_line(int argc, char** argv, AfterLoad after_load, void* context) {
  int result = 0;
  try {
    std::setlocale(LC_ALL, "");
    InitializeParameters();
    zvxml::begin_document();
    zvcli::start_installation();
    zvcli::g_disabled_why = nullptr;
    const int parsed = ParseArg(argc, argv);
    const zvcli::EngineRoutines& r = zvcli::engine_routines();
    if (bHelp) {
      if (!bXmlOutPut) r.process_help();
      result = 0;
    } else if (bGetAppVersion) {
      if (bXmlOutPut)
        XML_EmitAppBuildInfo(1);
      else
        r.display_version();
      result = 0;
    } else if (bParseErr) {
      result = ProcessArg();
    } else if (bOptionEnable == 0) {
      // Nothing runs: a line of options without a command, or a command
      // its gate closes. Only the request for the interactive shell, which
      // the program serves itself, is no refusal.
      static const char kDisabled[] = "Option is currently disabled!";
      static const char kNoCommand[] = "Please specify a command (-h lists them)!";
      const char* why = zvcli::g_disabled_why != nullptr        ? zvcli::g_disabled_why
                        : bMenu || zvcli::g_command_named ? kDisabled
                                                          : kNoCommand;
      if (bXmlOutPut)
        XML_EmitStatusMessage(1, why, 0, 1, 1);
      else
        tcfxPrint(why);
      if (bMenu)
        result = 0;
      else if (parsed != 0)
        result = parsed;
      else
        result = zvcli::g_command_named ? zvcli::kOptionDisabled : zvcli::kNoCommandGiven;
    } else {
      CmdInit(argc, argv);
      if (after_load != nullptr) after_load(context);
      // A signal during the start-up stops the command before it runs.
      zvcli::honour_interrupt();
      // One command reads each data file, template and image once, however
      // many ports it walks. The shell's menus run many commands: a file
      // may change between them.
      std::optional<zvcore::FileReadScope> once;
      if (bMenu == 0) once.emplace();
      result = ProcessArg();
    }
  } catch (const std::exception& e) {
    TCLILogMessage(3, "RunFCCommandLine: %s", e.what());
    result = 115;
  } catch (...) {
    result = 115;
  }
  // A test stopped by a termination signal ends here: the process goes by
  // that signal, not with the stopped test's result.
  zvcli::finish_command();
  zvxml::end_document(result);
  TCLIUnInitializeLogFile();
  return result;
}
