// The second pass: the command word, the enable checks and the argument
// helpers the command branches share.
#include "cli/secondpass.h"

#include <cstdio>
#include <cstring>

#include "cli/clparser.h"
#include "cli/families.h"
#include "cli/request.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"

namespace zvcli {

namespace {

constexpr const char* kMissingInput = "Option requires additional input(s)!";

// word matches spelling (given with its leading "-") with "-" or, when
// slash, "/".
bool matches(const char* word, const char* spelling, bool slash) {
  if (word == nullptr || spelling == nullptr) return false;
  if (striscmp(word, spelling) == 0) return true;
  // Comparing from the second character lets the slash stand in for the dash: with slash set, "/g"
  // matches "-g" because the rest, "g", is equal.
  return slash && word[0] == '/' && striscmp(word + 1, spelling + 1) == 0;
}

}  // namespace

const char* word(int i) {
  // The count alone does not bound the read: an argumentCount above ZV_ARGUMENT_SLOTS would index
  // past the slots.
  if (i < 0 || i >= argumentCount || i >= ZV_ARGUMENT_SLOTS) return nullptr;
  return argumentList[i];
}

bool is_command(const char* word, const CommandWord& command) {
  return matches(word, command.word, true) || matches(word, command.alias, command.alias_slash);
}

int menu_enable_check(const char* entry, int* flag, Unset unset) {
  const int v = GetCommandLineOptionStatus(entry, ZV_PARSER_CONFIG_ENTRIES);
  // This value is final only when it is 1; the other paths assign bOptionEnable again. A value
  // such as 2 takes the same path as -1, that of an unset entry.
  bOptionEnable = v;
  if (v == 1) {
    *flag = 1;
    return -1;
  }
  if (v == 0) {
    *flag = 0;
    bOptionEnable = 0;
    return -1;
  }
  *flag = 1;
  if (unset == Unset::Open) {
    bOptionEnable = 1;
    return -1;
  }
  bOptionEnable = 0;
  return unset == Unset::Closed ? 136 : 137;
}

int preference_enable_check(const char* key) {
  bOptionEnable = TCLIPreferenceGetKeyValue(key, 0);
  return bOptionEnable;
}

int read_groups(int first, int size, int (*read)(const char* const* words)) {
  const int count = argumentCount - first;
  // Testing size first keeps the modulo from dividing by zero. With first 2 and size 3, an
  // argumentCount of 8 gives groups at 2 and 5, while 7 leaves 5 % 3 = 2 and is refused. A count
  // of 0 reads nothing and returns 0.
  if (size <= 0 || count < 0 || count % size != 0) {
    parse_error("%s", kMissingInput);
    return 134;
  }
  for (int i = first; i + size <= argumentCount; i += size) {
    const int rc = read(const_cast<const char* const*>(argumentList + i));
    if (rc != 0) return rc;
  }
  return 0;
}

int require_word(int i) {
  if (word(i) != nullptr) return 0;
  parse_error("%s", kMissingInput);
  return 134;
}

namespace {

int name_too_long() {
  parse_error("Command line options exceeded maximum length limit!");
  return 15;
}

}  // namespace

int check_file_name(const char* name) {
  return name != nullptr && std::strlen(name) > sizeof FileName - 1 ? name_too_long() : 0;
}

int copy_file_name(const char* name) {
  // Cleared before the check, so a refusal or a null name leaves no earlier name behind. The name
  // must not point into FileName itself.
  std::memset(FileName, 0, sizeof FileName);
  if (const int rc = check_file_name(name)) return rc;
  if (name != nullptr) std::snprintf(FileName, sizeof FileName, "%s", name);
  return 0;
}

int dat_file_name(const char* name) {
  // word(-1) is null, so this is the missing-input refusal with 134.
  if (name == nullptr) return require_word(-1);
  const char* dot = zvcore::extension_dot(name);
  const std::size_t keep = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  // The 4 is the length of ".dat": "fw.bin" keeps 2 characters and becomes "fw.dat". With 255
  // usable characters, keep may be 251 at most. A refusal here leaves FileName as it was.
  if (keep + 4 > sizeof FileName - 1) return name_too_long();
  std::memset(FileName, 0, sizeof FileName);
  std::snprintf(FileName, sizeof FileName, "%.*s.dat", static_cast<int>(keep), name);
  return 0;
}

}  // namespace zvcli

extern "C" int SecondPassParseArg(void) {
  TCLILogMessage(100, "SecondPassParseArg: Enter...");
  int result = 0;
  const char* command = zvcli::word(0);
  const zvcli::CommandWord* found = nullptr;
  // The first match wins, so the order of kCommands decides between overlapping spellings. An
  // empty argument list gives a null command, which matches nothing and ends as 137.
  for (const zvcli::CommandWord& c : zvcli::kCommands) {
    if (zvcli::is_command(command, c)) {
      found = &c;
      break;
    }
  }
  if (found == nullptr) {
    zvcli::parse_error("Unrecognized command line option!");
    result = 137;
  } else {
    bool direct = false;
    result = zvcli::family_routines().parse[static_cast<int>(found->family)](*found, &direct);
    // A parser that sets direct returns from here and skips the print_status below, even with
    // bParseErr set.
    if (direct) {
      TCLILogMessage(100, "SecondPassParseArg: Exit %d", result);
      return result;
    }
  }
  if (bParseErr) zvcli::print_status();
  TCLILogMessage(100, "SecondPassParseArg: Exit %d", result);
  return result;
}
