// The version banner, the exit-code listing and the version query.
#include "menus/version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/lines.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "xml/xml.h"

namespace {

constexpr int kMajor = 2;
constexpr int kMinor = 2;
constexpr int kPatch = 0;
constexpr int kBuild = 0;
constexpr char kBuildText[] = "";
// One byte for each part, major highest: 2<<24 | 2<<16 gives 0x02020000. A part above 255 would
// spill into its neighbour.
constexpr int kPacked = (kMajor << 24) | (kMinor << 16) | (kPatch << 8) | kBuild;
// Has to be changed together with the version parts, or the build stops here.
static_assert(kPacked == 0x02020000);

constexpr int kLineMax = 255;
constexpr char kRule[] = "-------------------------------------------------------------------------------";
// 79 dashes and the terminating zero.
static_assert(sizeof kRule == 80);

// A blank is not a separator, so names and descriptions may hold several words.
bool separator(char c) { return c == '=' || c == ',' || c == '\r' || c == '\n'; }

// The next field after *at, runs of separators skipped; null at the end.
const char* next_field(const char* text, std::size_t* at, std::size_t* length) {
  // Skipping whole runs means that an empty field cannot be expressed: "5,,X" has two fields, not
  // three.
  std::size_t i = *at;
  while (text[i] != '\0' && separator(text[i])) ++i;
  if (text[i] == '\0') {
    *at = i;
    // *length is left as it was, so callers test the pointer first.
    return nullptr;
  }
  const std::size_t start = i;
  while (text[i] != '\0' && !separator(text[i])) ++i;
  *at = i;
  *length = i - start;
  // Points into the caller's line and is not terminated at the field's end, so it is usable only
  // together with *length.
  return text + start;
}

// out must hold kExitCodeText bytes; at most 255 characters of the field are kept before trimming.
void trimmed_copy(char* out, const char* field, std::size_t length) {
  std::snprintf(out, zvmenus::kExitCodeText, "%.*s", static_cast<int>(length), field);
  Trim(out);
}

}  // namespace

namespace zvmenus {

// "7=NAME,first,second" gives code 7, name "NAME" and description "second", as each further field
// overwrites the one before.
bool split_exit_code_line(const char* line, long* code, char* name, char* description) {
  // Only the first character decides: a blank before '#' is no comment.
  if (line[0] == '-' || line[0] == '#' || line[0] == '\0') return false;
  // Callers reuse both buffers from line to line, so they are emptied first; otherwise a short
  // line would show the texts of the previous one.
  name[0] = '\0';
  description[0] = '\0';
  *code = 0;
  std::size_t at = 0;
  std::size_t length = 0;
  const char* field = next_field(line, &at, &length);
  // A line of separators alone still counts as an entry, with code 0 and empty texts.
  if (field == nullptr) return true;
  char number[kExitCodeText];
  std::snprintf(number, sizeof number, "%.*s", static_cast<int>(length), field);
  *code = std::strtol(number, nullptr, 10);
  if ((field = next_field(line, &at, &length)) == nullptr) return true;
  trimmed_copy(name, field, length);
  while ((field = next_field(line, &at, &length)) != nullptr) trimmed_copy(description, field, length);
  return true;
}

}  // namespace zvmenus

extern "C" {

int DisplayVersion(void) {
  char text[256];
  tcfxPrint("Zelvor FCAPI");
  std::snprintf(text, sizeof text, "v%d.%d.%d Build %d %s", kMajor, kMinor, kPatch, kBuild, kBuildText);
  tcfxPrint(text);
  tcfxPrint("Zelvor FC/FCoE Common Library");
  tcfxPrint("Build Type:  Release");
  std::snprintf(text, sizeof text, "Build Date:  %s", zvxml::build_stamp());
  return tcfxPrint(text);
}

int DisplayAppExitCodes(void) {
  if (bXmlOutPut) return XML_DisplayAppExitCodes(0);
  tcfxPrint(kRule);
  tcfxPrint("Return");
  tcfxPrint("Code    Name                    \t\tDescription");
  tcfxPrint(kRule);
  const char* path = TCLIGetExitCodesFileName();
  TCLILogMessage(100, "DisplayAppExitCodes: file=%s\n", path != nullptr ? path : "");
  // A missing path and a failed open both end in a null file and share the message below.
  std::FILE* file = path != nullptr ? TCLIOpenPreferenceFile(path, 0) : nullptr;
  char text[kLineMax + 80];
  if (file == nullptr) {
    std::snprintf(text, sizeof text, "Unable to open file '%s' for reading!", path != nullptr ? path : "");
    tcfxPrint(text);
    return 1;
  }
  char* name = static_cast<char*>(CoreZMalloc(zvmenus::kExitCodeText));
  char* description = static_cast<char*>(CoreZMalloc(zvmenus::kExitCodeText));
  // Either allocation may have succeeded, so both buffers are released and the file is closed
  // before leaving.
  if (name == nullptr || description == nullptr) {
    tcfxPrint("Unable to allocate memory!");
    CoreFree(name);
    CoreFree(description);
    PrefClosePreferenceFile(file);
    return 115;
  }
  char line[kLineMax + 1];
  int since_pause = 0;
  long code = 0;
  while (zvcore::read_line(file, line, sizeof line)) {
    if (!zvmenus::split_exit_code_line(line, &code, name, description)) continue;
    // Pauses in menu mode before the 26th row, then after each further 25. Comment lines do not
    // count, and there is no pause after the last row, because the test runs only when another row
    // is due.
    if (since_pause > 24 && bMenu) {
      since_pause = 0;
      tcfxDiagnosticsPrint("\n\t\tPress <Enter> to continue: ");
      TCFX_GetEnterKeystroke();
    }
    // Room for two texts of up to 255 characters, the code and the blanks between them, so a row
    // is not cut.
    char row[2 * zvmenus::kExitCodeText + 64];
    std::snprintf(row, sizeof row, "%ld\t%-39s %s", code, name, description);
    tcfxPrint(row);
    ++since_pause;
  }
  CoreFree(name);
  CoreFree(description);
  PrefClosePreferenceFile(file);
  return 0;
}

// length counts the terminating zero. The packed number is returned even when text is null, so a
// caller can ask for that alone.
int GetAppVersion(char* text, int length) {
  if (text != nullptr && length > 0) {
    char work[256];
    std::snprintf(work, sizeof work, "%d.%d.%d.%d %s", kMajor, kMinor, kPatch, kBuild, zvxml::build_stamp());
    std::snprintf(text, static_cast<std::size_t>(length), "%s", work);
  }
  return kPacked;
}

}  // extern "C"
