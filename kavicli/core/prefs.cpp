#include "core/prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/interruption.h"
#include "core/core.h"
#include "core/corelog.h"
#include "core/corestring.h"
#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/lines.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/textfiles.h"
#include "zv/bytes.h"
#include "zv/safefile.h"

namespace {

constexpr int kPiece = 512;       // pieces of at most 511 characters
constexpr int kShortPiece = 256;  // the string accessors read at most 255

template <std::size_t N>
void copy_text(char (&field)[N], const char* text, std::size_t length) {
  zv::copy_field(field, N, text, length);
}

template <std::size_t N>
void copy_text(char (&field)[N], const char* text) {
  copy_text(field, text, std::strlen(text));
}

// Splits "key=value" at the first '='; the value ends at '\r' or '\n'. A
// zero byte is part of the text like any other. Returns false when the text
// has no '='.
bool split_setting(const std::string& text, std::string& key, std::string& value) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  key.assign(text, 0, eq);
  const std::size_t end = text.find_first_of("\r\n", eq + 1);
  value.assign(text, eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
  return true;
}

// A kept line as it was read, with its line end as the file writes it: a
// '\r' before the line end goes, a last line without one gets it.
std::string kept_line(const std::string& line) {
  std::size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') --end;
  if (end > 0 && line[end - 1] == '\r') --end;
  return line.substr(0, end) + "\n";
}

// Whether the line's key (its text up to the first separator) equals the
// key; *next receives the piece between separators after it (null when there
// is none). Only the key counts: a value that happens to equal another key
// (an alias naming a port's key, say) never makes its line that key's. The
// text is cut up in place.
bool find_token(char* text, const char* separators, const char* key, char** next) {
  if (key == nullptr) return false;
  const std::size_t length = std::strcspn(text, separators);
  if (length == 0 || std::strncmp(text, key, length) != 0 || key[length] != '\0') return false;
  if (next != nullptr) {
    char* save = nullptr;
    *next = text[length] == '\0' ? nullptr : strtok_r(text + length + 1, separators, &save);
  }
  return true;
}

// Whether a whole line's key (its text up to the first of the separators)
// is the key; *after receives where that key ends. Only a line's start
// counts: the middle of a long value never makes its line the key's.
bool line_has_key(const std::string& line, const char* key, const char* separators, std::size_t* after = nullptr) {
  if (key == nullptr) return false;
  std::size_t n = line.find_first_of(separators);
  if (n == std::string::npos) n = line.size();
  if (after != nullptr) *after = n;
  return n > 0 && line.compare(0, n, key) == 0;
}

// The piece between separators that follows the key ending at n, as the
// tokenizer of the readers takes it; empty when there is none.
std::string next_piece(const std::string& line, std::size_t n, const char* separators) {
  const std::size_t from = n < line.size() ? line.find_first_not_of(separators, n + 1) : std::string::npos;
  if (from == std::string::npos) return {};
  const std::size_t to = line.find_first_of(separators, from);
  return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The key of a setting line: its text up to the first '='. False for a
// comment, a line without '=' and one whose key is empty: no setting.
bool setting_key(const std::string& line, std::string& key) {
  std::string found, value;
  if (line.empty() || line[0] == '#' || !split_setting(line, found, value) || found.empty()) return false;
  key = std::move(found);
  return true;
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Hands every whole line of the regular file at the (mapped) path to visit;
// false when it cannot be opened or read to its end.
template <typename Visit>
bool each_line(const char* mapped, Visit visit) {
  const std::unique_ptr<std::FILE, CloseFile> in(zvcore::open_settings(mapped, "r"));
  if (!in) return false;
  std::string line;
  while (zvcore::read_whole_line(in.get(), line)) visit(line);
  return std::ferror(in.get()) == 0;
}

bool write_all(std::FILE* f, const std::string& text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

// A replaced preference file keeps the mode and group of the file it
// replaces when that file was our own: an administrator may have given it a
// group to read it. A file another user placed there is not honoured: the
// new one is private to us, so that user cannot read what we write into it.
// The agent file, which holds the password hash, is never readable by others.
struct Keep {
  mode_t mode;
  gid_t group;  // -1: ours
};

Keep kept_access(const char* mapped, bool agent) {
  struct stat st{};
  if (lstat(mapped, &st) != 0 || !S_ISREG(st.st_mode)) return {static_cast<mode_t>(agent ? 0600 : 0644), static_cast<gid_t>(-1)};
  if (st.st_uid != geteuid()) return {0600, static_cast<gid_t>(-1)};
  return {static_cast<mode_t>(st.st_mode & (agent ? 0640 : 0644)), st.st_gid};
}

// Opens out over the mapped path with the access kept; false after the
// message when the target is refused.
bool open_replacement(zv::SafeWriter& out, const char* path, const char* mapped, const Keep& keep) {
  const zv::FileStatus s = out.open(mapped);
  if (s != zv::FileStatus::ok) {
    CoreLogMessage(3, "%s %s", path, zv::file_status_text(s));
    return false;
  }
  if (keep.group != static_cast<gid_t>(-1) && fchown(fileno(out.file()), static_cast<uid_t>(-1), keep.group) != 0) {
    out.discard();
    return false;
  }
  return true;
}

// Replaces the file at the (unmapped) path with the text.
bool replace_file(const char* path, const std::string& text, bool* opened) {
  char mapped[zvcore::kPathMax];
  *opened = false;
  if (zvcore::map_path(path, mapped, sizeof mapped) == nullptr) return false;
  const bool agent = g_configurationFileName[0] != '\0' && std::strcmp(path, g_configurationFileName) == 0;
  const Keep keep = kept_access(mapped, agent);
  zv::SafeWriter out(keep.mode);
  *opened = open_replacement(out, path, mapped, keep);
  if (!*opened) return false;
  return out.write(text) && out.commit() == zv::FileStatus::ok;
}

// "<installation directory>/<file>", cut to 259 characters.
void build_name(char (&name)[260], const char* file) {
  std::string joined = std::string(g_InstallationDir) + "/" + file;
  copy_text(name, joined.c_str(), joined.size());
}

void build_names() {
  build_name(g_TCLIConfigFileName, "tfcli.properties");
  build_name(g_MenuConfigFileName, "menu.properties");
  build_name(g_AliasFileName, "agent.properties");
  build_name(g_TCLIExitCodesFileName, "fctcli-exitcodes.txt");
  build_name(g_FlashVersionCfgFileName, "flashcfg.properties");
  std::snprintf(g_GlobalAliasFileName, sizeof g_GlobalAliasFileName, "%s/%s", "/etc", "agent.properties");
}

bool menu_comment(const char* line) {
  for (int i = 0; i < 100 && line[i] != '\0'; ++i) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\r' || line[i] == '\v' ||
        line[i] == '\f')
      continue;
    return line[i] == ';' || line[i] == '#';
  }
  return line[0] == '\0' || std::strspn(line, " \t\r\n\v\f") == std::strlen(line);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- key=value

FILE* PrefOpenPreferenceFile(const char* path) { return zvcore::open_settings(path, "r+"); }

FILE* PrefOpenPreferenceFileWriteMode(const char* path) {
  if (path == nullptr) return nullptr;
  std::FILE* f = zvcore::open_file(path, "w+");
  if (f == nullptr) CoreLogMessage(2, "PrefOpenPreferenceFile: Failed to open preference file for writing (%s).", path);
  return f;
}

int PrefClosePreferenceFile(FILE* file) {
  if (file == nullptr) return 0;
  return std::fclose(file) == 0 ? 0 : -1;
}

char* PrefGetProperty(FILE* file, const char* key) {
  // Per thread, so readers on different threads do not overwrite each other.
  thread_local char line[kPiece];
  bool opened = false;
  if (file == nullptr) {
    file = PrefOpenPreferenceFile("agent.properties");
    if (file == nullptr) {
      CoreLogMessage(3, "PrefGetProperty: Failed to open preference file (%s).", "agent.properties");
      return nullptr;
    }
    opened = true;
  }
  std::rewind(file);
  char* result = nullptr;
  bool matched = false;
  while (!matched && zvcore::read_line(file, line, sizeof line)) matched = find_token(line, "=\n", key, &result);
  if (!matched && std::ferror(file)) CoreLogMessage(3, "PrefGetProperty: Failed to read preference file.");
  if (opened) std::fclose(file);
  return result;
}

int PrefSetProperty(FILE* file, const char* key, const char* value) {
  if (key == nullptr) return -1;
  if (value == nullptr) value = "";
  bool opened = false;
  if (file == nullptr) {
    file = PrefOpenPreferenceFile("agent.properties");
    if (file == nullptr) {
      CoreLogMessage(3, "Failed to open preference file (%s)", "agent.properties");
      return -1;
    }
    opened = true;
  }
  int rc = 0;
  try {
    std::string content;
    std::string setting = std::string(key) + "=" + value + "\n";
    bool found = false;
    std::rewind(file);
    // Whole lines: a line longer than a read, or one holding a zero byte,
    // goes over as it is, and its tail is never taken for a line.
    std::string line;
    while (zvcore::read_whole_line(file, line)) {
      if (line_has_key(line, key, "=")) {
        content += setting;
        found = true;
      } else {
        content += line;
      }
    }
    if (std::ferror(file)) {
      CoreLogMessage(3, "Failed to read preference file!");
      rc = -1;
    } else {
      if (!found) {
        // A last line without its end is ended first: the setting must not
        // run on from it.
        if (!content.empty() && content.back() != '\n') content += '\n';
        content += setting;
      }
      // The caller keeps the handle, so the file is rewritten through it and
      // cut to the new length.
      std::rewind(file);
      if (!write_all(file, content) || std::fflush(file) != 0 ||
          ftruncate(fileno(file), static_cast<off_t>(content.size())) != 0) {
        CoreLogMessage(3, "Failed to write to preference file!");
        rc = -1;
      }
    }
  } catch (...) {
    CoreLogMessage(3, "Failed to write to temp file!");
    rc = -1;
  }
  std::fflush(file);
  if (opened) std::fclose(file);
  return rc;
}

int CoreGetStringValueFromPropertiesFile(const char* key, char* output) {
  std::FILE* f = PrefOpenPreferenceFile(g_configurationFileName);
  if (f == nullptr) {
    CoreLogMessage(3, "CoreGetStringValueFromPropertiesFile:Unable to open agent.properties file, returning...");
    return -1;
  }
  char line[kShortPiece];
  while (key != nullptr && *key != '\0' && zvcore::read_line(f, line, sizeof line)) {
    if (line[0] == '#') continue;
    const char* eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    std::size_t klen = static_cast<std::size_t>(eq - line);
    if (klen != std::strlen(key) || std::strncmp(line, key, klen) != 0) continue;
    std::size_t vlen = std::strcspn(eq + 1, "\r\n");
    if (vlen > 0 && output != nullptr) zv::copy_field(output, kShortPiece, eq + 1, vlen);
    break;
  }
  std::fclose(f);
  return 0;
}

void ReclaimLinkedListMemory(StringNode* first) {
  while (first != nullptr) {
    StringNode* next = first->next;
    CoreFree(first);
    first = next;
  }
}

int CoreSetStringIntoPropertiesFile(const char* setting, const char* note) {
  if (setting == nullptr) return -1;
  bool port_key = std::strstr(setting, "wwpn") != nullptr;
  int adapter = port_key ? GetAdapterNumberFromWWPNString(setting) : GetAdapterNumberFromWWNNString(setting);
  if (adapter == -1) CoreLogMessage(100, "Unable to locate adapter, other Non-Alias command...");
  CoreLogMessage(100, "The adapter number is: %d\n", adapter);
  const char* note_text = note != nullptr && *note != '\0' ? note : nullptr;

  std::string key;
  std::string value;
  try {
    if (!split_setting(setting, key, value)) key.assign(setting, std::strcspn(setting, "\r\n"));
  } catch (...) {
    return -1;
  }
  // A setting without a key names nothing to write.
  if (key.empty()) return -1;
  bool has_value = !value.empty();
  // A key holding a line end would plant a line of its own, one opening with
  // the comment mark would be written as a comment, and a line longer than
  // the file's lines are read would lose its end and take the next setting
  // into its value.
  if (key.find_first_of("\r\n") != std::string::npos || key[0] == '#' ||
      key.size() + 1 + value.size() + 1 > static_cast<std::size_t>(kShortPiece - 1)) {
    CoreLogMessage(3, "CoreSetStringIntoPropertiesFile: setting refused: its key holds a line end or comment mark, "
                      "or its line is longer than %d characters", kShortPiece - 1);
    return -1;
  }

  // Held to the rename only: the host's notification may write a setting.
  std::optional<zvcore::PreferenceLock> lock(std::in_place, g_configurationFileName);
  std::FILE* f = PrefOpenPreferenceFile(g_configurationFileName);
  if (f == nullptr) {
    CoreLogMessage(3, "CoreGetStringValueFromPropertiesFile:Unable to open agent.properties file, returning...");
    return -1;
  }
  // Kept lines are carried over whole, however long: a line cut to a buffer
  // would lose its end and have the next setting written onto it.
  std::string content;
  bool found = false;
  bool no_memory = false;
  bool have_line = false;
  try {
    std::string line;
    while (zvcore::read_whole_line(f, line)) {
      if (line[0] == '#') {
        CoreLogMessage(100, "Skipping line: %s\n", zvcore::loggable(line).c_str());
        continue;
      }
      CoreLogMessage(100, "Using line: %s\n", zvcore::loggable(line).c_str());
      have_line = true;
      break;
    }
    if (have_line) {
      do {
        std::string lkey;
        std::string lvalue;
        if (line[0] == '#' || !split_setting(line, lkey, lvalue) || lkey.empty() || lvalue.empty()) continue;
        if (!found && lkey == key) {
          found = true;
          if (has_value) {
            const std::string text = key + "=" + value + "\n";
            CoreLogMessage(100, "String being written: %s", zvcore::loggable(text).c_str());
            content += text;
          }
        } else {
          // Carried over as it is: a value is not cut at a zero byte or a
          // '\r' inside it.
          content += kept_line(line);
        }
      } while (zvcore::read_whole_line(f, line));
      if (!found && has_value) content += key + "=" + value + "\n";
    } else if (has_value) {
      content = key + "=" + value + "\n";
    }
  } catch (...) {
    no_memory = true;
  }
  std::fclose(f);
  if (no_memory) {
    CoreLogMessage(3, "CoreGetStringValueFromPropertiesFile:Unable to allocate memory for StringNode...");
    return -1;
  }

  bool opened = false;
  if (!replace_file(g_configurationFileName, content, &opened)) {
    if (!opened)
      CoreLogMessage(3,
                     "CoreGetStringValueFromPropertiesFile:Unable to open agent.properties file for writing, "
                     "returning...");
    else
      CoreLogMessage(3, "CoreGetStringValueFromPropertiesFile:Unable to write line (%s) in agent.properties file...",
                     zvcore::loggable(setting).c_str());
    return -1;
  }
  lock.reset();
  if (have_line || adapter != -1) CoreGenerateHostNotificationAlarm(adapter, port_key ? 14 : 13, 0, note_text);
  return 0;
}

int MergePropertiesFiles(void) {
  char newer[zvcore::kPathMax];
  char older[zvcore::kPathMax];
  if (zvcore::map_path("/etc/agent.properties", newer, sizeof newer) == nullptr ||
      zvcore::map_path("/etc/agent.properties.orig", older, sizeof older) == nullptr)
    return -1;
  const zvcore::PreferenceLock lock("/etc/agent.properties");
  std::FILE* nf = zvcore::open_settings(newer, "r");
  if (nf == nullptr) {
    CoreLogMessage(3, "Error opening /etc/agent.properties, returning!");
    return -1;
  }
  std::FILE* of = zvcore::open_settings(older, "r");
  if (of == nullptr) {
    CoreLogMessage(3, "Error opening /etc/agent.properties.orig, returning!");
    std::fclose(nf);
    return -1;
  }
  // The old file may hold the password hash: the merged file is kept private
  // whatever mode the newly installed file came with.
  Keep keep = kept_access(newer, true);
  keep.mode = 0600;
  zv::SafeWriter out(keep.mode);
  if (!open_replacement(out, "/etc/agent.properties", newer, keep)) {
    CoreLogMessage(3, "Error opening /etc/agent.properties for writing, returning!");
    std::fclose(nf);
    std::fclose(of);
    return -1;
  }
  CoreLogMessage(100, "Copying all entries from old properties file to temp file...");
  // Whole lines: a line longer than a read is neither cut nor taken for
  // several, and a zero byte in it goes over with it.
  bool copied = true;
  try {
    std::string line;
    bool at_line_start = true;
    while (zvcore::read_whole_line(of, line)) {
      out.write(line);
      at_line_start = line.back() == '\n';
    }
    // The new entries must not be glued to a last old line without a line end.
    if (!at_line_start) out.write("\n");
    CoreLogMessage(100, "Files closed (1)...");
    while (zvcore::read_whole_line(nf, line)) {
      CoreLogMessage(100, "temp_buf: %s", zvcore::loggable(line).c_str());
      const std::size_t eq = line.find('=');
      const std::string key = line.substr(0, eq != std::string::npos ? eq : line.find_first_of("\r\n"));
      CoreLogMessage(100, "prop_string: %s", zvcore::loggable(key).c_str());
      std::rewind(of);
      // A setting is the previous file's when one of its lines sets the same
      // key: the key's text inside another line (a comment, a value, a longer
      // key) is no setting of it. A line that sets nothing is kept out when
      // the previous file holds its text already.
      bool present = false;
      std::string old_line;
      while (!present && zvcore::read_whole_line(of, old_line)) {
        if (eq == std::string::npos) {
          present = old_line.find(key) != std::string::npos;
        } else {
          const std::size_t old_eq = old_line.find('=');
          present = old_eq != std::string::npos && old_line.compare(0, old_eq, key) == 0;
        }
      }
      if (!present) out.write(line);
    }
  } catch (...) {
    copied = false;
  }
  // A read that failed part-way is no shorter file: the merge is not done.
  const bool read_ok = copied && std::ferror(nf) == 0 && std::ferror(of) == 0;
  std::fclose(nf);
  std::fclose(of);
  if (!read_ok || out.commit() != zv::FileStatus::ok) {
    CoreLogMessage(3, "Error replacing /etc/agent.properties, returning!");
    return -1;
  }
  unlink(older);
  return 0;
}

// ------------------------------------------------- installation and engine

char g_InstallationDir[260] = "";
char g_TCLIConfigFileName[260] = "";
char g_MenuConfigFileName[260] = "";
char g_GlobalAliasFileName[260] = "";
char g_AliasFileName[260] = "";
char g_TCLIExitCodesFileName[260] = "";
char g_FlashVersionCfgFileName[260] = "";
CLParserConfig ParserConfig[ZV_PARSER_CONFIG_ENTRIES];

void InitPath(void) {
  g_InstallationDir[0] = '\0';
  g_TCLIConfigFileName[0] = '\0';
  g_MenuConfigFileName[0] = '\0';
  g_GlobalAliasFileName[0] = '\0';
  g_AliasFileName[0] = '\0';
  g_TCLIExitCodesFileName[0] = '\0';
  g_FlashVersionCfgFileName[0] = '\0';
}

char* TCLIGetInstallationDir(void) { return g_InstallationDir; }

int TCLISetInstallationDir(const char* directory, int n) {
  if (directory == nullptr) return -1;
  // Always terminated, so a shorter directory never keeps a longer one's tail.
  std::size_t limit = n < 0 ? 0 : static_cast<std::size_t>(n);
  if (limit > sizeof g_InstallationDir - 1) limit = sizeof g_InstallationDir - 1;
  std::size_t len = strnlen(directory, limit);
  std::memset(g_InstallationDir, 0, sizeof g_InstallationDir);
  std::memcpy(g_InstallationDir, directory, len);
  return 0;
}

char* TCLIGetConfigFileName(void) { return g_TCLIConfigFileName; }
char* GetMenuConfigFileName(void) { return g_MenuConfigFileName; }
char* TCLIGetAliasFileName(void) { return g_AliasFileName; }
char* TCLIGetGlobalAliasFileName(void) { return g_GlobalAliasFileName; }
char* TCLIGetExitCodesFileName(void) { return g_TCLIExitCodesFileName; }

void TCLISetReferenceFile(void) {
  std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%.*s%s", 242, g_InstallationDir,
                "tfcli.properties");
}

int SetApplicationPath(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return -1;
  char* work = static_cast<char*>(CoreZMalloc(size));
  if (work == nullptr) return -1;
  std::snprintf(work, static_cast<std::size_t>(size), "%s", ZV_DEFAULT_INSTALLATION_DIR);
  std::memcpy(buffer, work, std::strlen(work) + 1);
  TCLISetInstallationDir(work, static_cast<int>(std::strlen(work)));
  CoreFree(work);
  return 0;
}

int CheckApplicationPath(void) {
  // The directory is the given one, or the default: never one found in /tmp
  // or in the working directory, where anybody could leave a marker file.
  if (g_InstallationDir[0] == '\0')
    TCLISetInstallationDir(ZV_DEFAULT_INSTALLATION_DIR, static_cast<int>(sizeof ZV_DEFAULT_INSTALLATION_DIR));
  char marker[zvcore::kPathMax];
  std::snprintf(marker, sizeof marker, "%s/%s", g_InstallationDir, ZV_INSTALLATION_MARKER);
  if (isFileExists(marker)) return 0;
  TCLILogMessage(3, "Unable to open file '%s' for reading!", marker);
  TCLISetInstallationDir(ZV_DEFAULT_INSTALLATION_DIR, static_cast<int>(sizeof ZV_DEFAULT_INSTALLATION_DIR));
  return 270;
}

int SetTCLIPath(void) {
  InitPath();
  char buffer[256] = {0};
  if (SetApplicationPath(buffer, sizeof buffer) != 0) CheckApplicationPath();
  build_names();
  return BuildAndParseMenuConfigFile(g_MenuConfigFileName);
}

void SetAppPath(const char* directory) {
  InitPath();
  if (directory != nullptr) TCLISetInstallationDir(directory, static_cast<int>(sizeof g_InstallationDir));
  int rc = CheckApplicationPath();
  build_names();
  TCLILogMessage(100, "SetTCLIPath: g_TCLIConfigFileName=%s", g_TCLIConfigFileName);
  TCLILogMessage(100, "SetTCLIPath: g_MenuConfigFileName=%s", g_MenuConfigFileName);
  TCLILogMessage(100, "SetTCLIPath: g_TCLIExitCodesFileName=%s", g_TCLIExitCodesFileName);
  TCLILogMessage(100, "SetTCLIPath: g_FlashVersionCfgFileName=%s", g_FlashVersionCfgFileName);
  TCLILogMessage(100, "SetTCLIPath: g_GlobalAliasFileName=%s", g_GlobalAliasFileName);
  TCLILogMessage(100, "SetTCLIPath: g_AliasFileName=%s", g_AliasFileName);
  if (BuildAndParseMenuConfigFile(g_MenuConfigFileName) == -1)
    TCLILogMessage(3, "Cannot open/read file (%s)!", g_MenuConfigFileName);
  TCLILogMessage(100, "SetTCLIPath: exit %d", rc);
}

int GetAppInstallationDirectory(char* output, int n) {
  if (output == nullptr) return -1;
  std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s/%s", ZV_DEFAULT_INSTALLATION_DIR,
                "tfcli.properties");
  TCLILogMessage(100, "GetAppInstallationDirectory: Default Config File=%s", g_TCLIConfigFileName);
  const char* directory = ZV_DEFAULT_INSTALLATION_DIR;
  std::FILE* f = PrefOpenPreferenceFile(g_TCLIConfigFileName);
  if (f != nullptr) {
    const char* value = PrefGetProperty(f, "node.app.installation.local.directory");
    if (value != nullptr) {
      if (n > 0) zv::copy_field(output, static_cast<std::size_t>(n), value, std::strlen(value));
      TCLISetInstallationDir(value, n);
      directory = nullptr;
    }
    std::fclose(f);
  }
  // The working directory is never taken: the recorded or the default one is.
  if (directory != nullptr) TCLISetInstallationDir(directory, static_cast<int>(std::strlen(directory)));
  TCLILogMessage(100, "GetAppInstallationDirectory: Installation Directory=%s", g_InstallationDir);
  return 0;
}

int SetAppPathInPropertyFile(const char* directory) {
  return zvcore::set_locked(g_TCLIConfigFileName, "node.app.installation.local.directory", directory).value_or(-1);
}

FILE* TCLIOpenPreferenceFile(const char* path, int mode) {
  if (path == nullptr) return nullptr;
  static const char* const kModes[] = {"r", "r+", "w", "w+", "a", "a+"};
  const char* how = mode >= 0 && mode <= 5 ? kModes[mode] : "r+";
  // open_file takes regular files only: a FIFO or device is refused there,
  // and a file larger than any settings file by its size.
  std::FILE* f = zvcore::open_settings(path, how);
  if (f == nullptr) TCLILogMessage(100, "Failed to open preference file (%s).", path);
  return f;
}

int TCLIPreferenceGetKeyValue(const char* key, int mode) {
  std::FILE* f = TCLIOpenPreferenceFile(g_TCLIConfigFileName, mode);
  if (f == nullptr) {
    TCLILogMessage(2, "Unable to open preference file (%s).", g_TCLIConfigFileName);
    return 0;
  }
  const char* text = PrefGetProperty(f, key);
  // A value that is no whole number of an int reads as an absent key: a
  // gate of 4294967297 must not wrap to 1, nor 12ab be taken for 12.
  int value = 0;
  if (text != nullptr && !zvcore::whole_number(text, &value)) {
    TCLILogMessage(2, "Config file=%s Key=%s: value '%.40s' is not a number, taken as 0", g_TCLIConfigFileName,
                   key != nullptr ? key : "", text);
    value = 0;
  }
  TCLILogMessage(100, "Config file=%s Key=%s Value=%d", g_TCLIConfigFileName, key != nullptr ? key : "", value);
  std::fclose(f);
  return value;
}

int TCLIPreferenceSetKeyValue(const char* key, int value) {
  if (key == nullptr) return -1;
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return zvcore::set_locked(g_TCLIConfigFileName, key, text).value_or(-1);
}

int TCLIPrefGetProperty(FILE* file, const char* key, char* output) {
  if (file == nullptr) {
    TCLILogMessage(100, "TCLIPrefGetProperty: preferenceFile == NULL");
    return 1;
  }
  std::rewind(file);
  char piece[kPiece];
  while (zvcore::read_line(file, piece, sizeof piece)) {
    char* next = nullptr;
    if (find_token(piece, "=\n", key, &next)) {
      if (next != nullptr && output != nullptr) zv::copy_field(output, 256, next, std::strlen(next));
      return 0;
    }
  }
  if (std::ferror(file)) TCLILogMessage(100, "PrefGetProperty: Failed to read preference file.");
  return -1;
}

int TCLIPrefSetProperty(const char* path, const char* key, const char* value, int replace) {
  if (path == nullptr || key == nullptr) return 1;
  if (value == nullptr) value = "";
  TCLILogMessage(100, "TCLIPrefSetProperty: Open file %s with %s", path,
                 zvcore::loggable(std::string("prefKey=") + key + " and value=" + value).c_str());
  zvcli::begin_change();
  const zvcore::PreferenceLock lock(path);
  bool missing_newline = false;
  if (std::FILE* f = TCLIOpenPreferenceFile(path, 0)) {
    missing_newline = CheckFile(f, path, 0) != 0;
    std::fclose(f);
  }
  std::FILE* f = TCLIOpenPreferenceFile(path, 5);
  if (f == nullptr) {
    TCLILogMessage(100, "Unable to open preference file (%s)!", path);
    return 1;
  }
  int rc = 0;
  bool found = false;
  std::string content;
  try {
    std::rewind(f);
    // Whole lines, as the agent file's other rewrite reads them: a line
    // longer than a read, or one holding a zero byte, goes over as it is,
    // and only a line's start can be the key's.
    std::string line;
    while (zvcore::read_whole_line(f, line)) {
      std::size_t after = 0;
      if (line_has_key(line, key, "=\n", &after)) {
        content += key;
        content += "=";
        content += replace ? std::string(value) : next_piece(line, after, "=\n");
        content += "\n";
        found = true;
      } else {
        content += line;
      }
    }
    if (std::ferror(f)) {
      TCLILogMessage(100, "Failed to read preference file %s!", path);
      rc = 2;
    }
    std::fclose(f);
    TCLILogMessage(100, "Now open the pref file for writing - mode...");
    if (rc == 0) {
      if (!found) {
        if (missing_newline) content += "\n";
        content += std::string(key) + "=" + value + "\n";
      }
      bool opened = false;
      if (!replace_file(path, content, &opened)) {
        TCLILogMessage(100, opened ? "Failed to write to preference file!" : "Unable to open preference file (%s).",
                       path);
        rc = opened ? 3 : 1;
      }
    }
  } catch (...) {
    TCLILogMessage(100, "Failed to write to temp file!");
    rc = 3;
  }
  return rc;
}

int CheckFile(FILE* file, const char* path, int fold) {
  if (file == nullptr) return 0;
  std::uint32_t sum = 1;
  unsigned shift = 0;
  int last = '\n';
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    last = c;
    if (c == '\n') {
      shift = 0;
      continue;
    }
    int v = fold && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    sum += static_cast<std::uint32_t>(v) << shift;
    shift = shift % 16 + 7;
  }
  if (last == '\n') return 0;
  TCLILogMessage(100, "Missing newline at end of file %s\n", path != nullptr ? path : "");
  return sum != 0 ? static_cast<int>(sum) : 1;
}

int GetAsciiAbortConfigKey(char* output) {
  TCLILogMessage(100, "GetAsciiAbortConfigKey: Enter...");
  int key = '\n';
  std::FILE* f = TCLIOpenPreferenceFile(g_TCLIConfigFileName, 0);
  if (f == nullptr) {
    TCLILogMessage(2, "Unable to open preference file (%s).", g_TCLIConfigFileName);
  } else {
    const char* value = PrefGetProperty(f, "node.app.diag.ascii.abortkey");
    if (value != nullptr) {
      TCLILogMessage(100, "GetAsciiAbortConfigKey: Key=%s", value);
      if (striscmp(value, "CR") != 0) {
        for (const char* p = value; *p != '\0'; ++p) {
          if (static_cast<unsigned char>(*p) < 0x80) {
            key = static_cast<unsigned char>(*p);
            break;
          }
        }
      }
      if (output != nullptr) zv::copy_field(output, 256, value, std::strlen(value));
    }
    std::fclose(f);
  }
  TCLILogMessage(100, "GetAsciiAbortConfigKey: Ascii Key = 0x%x (%d)\n", key, key);
  return key;
}

int Get_Capability_Mask_Config_Option(void) { return TCLIPreferenceGetKeyValue("node.cna.config.capmask.enable", 0); }

int BuildAndParseMenuConfigFile(const char* path) {
  TCLILogMessage(100, "BuildAndParseMenuConfigFile: menufile=%s", path != nullptr ? path : "");
  std::FILE* f = zvcore::open_settings(path, "r");
  if (f == nullptr) return -1;
  int count = 0;
  char line[kPiece];
  while (zvcore::read_line(f, line, sizeof line)) {
    if (count > ZV_PARSER_CONFIG_ENTRIES) break;
    if (menu_comment(line)) continue;
    if (count < ZV_PARSER_CONFIG_ENTRIES) {
      CLParserConfig& entry = ParserConfig[count];
      char* save = nullptr;
      char* name = strtok_r(line, "=\n\r\t", &save);
      if (name != nullptr) copy_text(entry.CL_Name, name);
      // A value that is no whole number (a word, 4294967297) leaves the gate
      // as if the file did not name it: never wrapped or read in part.
      for (char* tok = strtok_r(nullptr, "=\n\r\t", &save); tok != nullptr; tok = strtok_r(nullptr, "=\n\r\t", &save))
        if (!zvcore::whole_number(tok, &entry.CL_UserValue)) entry.CL_UserValue = -1;
      entry.CL_Index = count;
      TCLILogMessage(100, "BuildAndParseMenuConfigFile: line=%d Name=%s value=%d", count, entry.CL_Name,
                     entry.CL_UserValue);
    }
    ++count;
  }
  TCLILogMessage(100, "BuildAndParseMenuConfigFile: return line count=%d", count);
  std::fclose(f);
  return count;
}

int GetCommandLineOptionStatus(const char* name, int count) {
  if (count > ZV_PARSER_CONFIG_ENTRIES) count = ZV_PARSER_CONFIG_ENTRIES;
  for (int i = 1; i < count; ++i)
    if (striscmp(ParserConfig[i].CL_Name, name) == 0) return ParserConfig[i].CL_UserValue;
  return -1;
}

int PrintCommandLineOptionStatus(int count) {
  int i = 1;
  for (; i < count && i < ZV_PARSER_CONFIG_ENTRIES; ++i) {
    debugPrint(4, "Index: %d", ParserConfig[i].CL_Index);
    debugPrint(4, "Names: %s", ParserConfig[i].CL_Name);
    debugPrint(4, "Default Value: %d", ParserConfig[i].CL_DefaultValue);
    debugPrint(4, "User Value: %d", ParserConfig[i].CL_UserValue);
  }
  return i;
}

}  // extern "C"

namespace zvcore {

PreferenceLock::PreferenceLock(const char* path) {
  char mapped[kPathMax];
  if (path == nullptr || map_path(path, mapped, sizeof mapped) == nullptr) return;
  std::string folder(mapped);
  const std::size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    close(fd_);
    fd_ = -1;
    return;
  }
}

PreferenceLock::~PreferenceLock() {
  if (fd_ >= 0) close(fd_);
}

std::optional<int> set_locked(const char* path, const char* key, const char* value) {
  const PreferenceLock lock(path);
  std::FILE* f = PrefOpenPreferenceFile(path);
  if (f == nullptr) return std::nullopt;
  const int rc = PrefSetProperty(f, key, value);
  PrefClosePreferenceFile(f);
  return rc;
}

bool whole_number(const char* text, int* out) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(start, &end, 10);
  for (const char* q = end; *q != '\0'; ++q)
    if (*q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') return false;
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

std::string loggable(const std::string& line) {
  const std::size_t at = line.find(kAgentPasswordKey);
  if (at == std::string::npos) return line;
  return line.substr(0, at + sizeof kAgentPasswordKey - 1) + " (value not shown)";
}

bool carry_settings(const char* from, const char* into) {
  char source[kPathMax];
  char target[kPathMax];
  if (from == nullptr || into == nullptr || map_path(from, source, sizeof source) == nullptr ||
      map_path(into, target, sizeof target) == nullptr)
    return false;
  try {
    // The settings of from in its order; a key's first line is the one its
    // readers take.
    std::vector<std::string> order;
    std::map<std::string, std::string> carried;
    std::string key;
    const bool read = each_line(source, [&](const std::string& line) {
      if (!setting_key(line, key) || key == kAgentPasswordKey || carried.count(key) != 0) return;
      order.push_back(key);
      carried[key] = line.back() == '\n' ? line : line + "\n";
    });
    if (!read) return false;
    const PreferenceLock lock(into);
    // Whether the content differs from the file's: a line replaced by a
    // different one, a dropped line or an added one.
    bool changed = false;
    std::string content;
    std::set<std::string> present;
    struct stat st{};
    const bool there = lstat(target, &st) == 0 || errno != ENOENT;
    if (there && !each_line(target, [&](const std::string& line) {
          if (!setting_key(line, key)) {
            content += line;
          } else if (key != kAgentPasswordKey) {
            present.insert(key);
            const auto it = carried.find(key);
            const std::string& kept = it != carried.end() ? it->second : line;
            changed = changed || kept != line;
            content += kept;
          } else {
            changed = true;  // the hash stays in the root-only agent file
          }
        }))
      return false;
    for (const std::string& k : order) {
      if (present.count(k) != 0) continue;
      if (!content.empty() && content.back() != '\n') content += '\n';
      content += carried[k];
      changed = true;
    }
    if (!changed) return true;
    bool opened = false;
    return replace_file(into, content, &opened);
  } catch (...) {
    return false;
  }
}

}  // namespace zvcore
