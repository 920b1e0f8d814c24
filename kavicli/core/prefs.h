#pragma once
// Preference files of lines "key=value": the reader and writer on an open
// file, the agent configuration file's string accessors and merge, and the
// engine's installation paths, preference keys and menu feature file.
#include <cstdio>
#include <optional>
#include <string>

extern "C" {

// ---- key=value files

typedef struct StringNode {
  char text[256];
  int keep;
  struct StringNode* next;
} StringNode;

FILE* PrefOpenPreferenceFile(const char* path);
FILE* PrefOpenPreferenceFileWriteMode(const char* path);
int PrefClosePreferenceFile(FILE* file);
// The value lives in a per-thread buffer until this thread's next call.
char* PrefGetProperty(FILE* file, const char* key);
int PrefSetProperty(FILE* file, const char* key, const char* value);
// The output holds 256 characters.
int CoreGetStringValueFromPropertiesFile(const char* key, char* output);
int CoreSetStringIntoPropertiesFile(const char* setting, const char* note);
void ReclaimLinkedListMemory(StringNode* first);
int MergePropertiesFiles(void);

// ---- installation paths and engine preferences

#define ZV_DEFAULT_INSTALLATION_DIR "/opt/Zelvor_Corporation/MeridaneCLI"
#define ZV_INSTALLATION_MARKER "adapters_adapter_provider.properties"

extern char g_InstallationDir[260];
extern char g_TCLIConfigFileName[260];
extern char g_MenuConfigFileName[260];
extern char g_GlobalAliasFileName[260];
extern char g_AliasFileName[260];
extern char g_TCLIExitCodesFileName[260];
extern char g_FlashVersionCfgFileName[260];

typedef struct CLParserConfig {
  int CL_Index;
  char CL_Alias[3];
  char CL_Name[256];
  int CL_UserValue;
  int CL_DefaultValue;
} CLParserConfig;

#define ZV_PARSER_CONFIG_ENTRIES 60
extern CLParserConfig ParserConfig[ZV_PARSER_CONFIG_ENTRIES];

void InitPath(void);
char* TCLIGetInstallationDir(void);
int TCLISetInstallationDir(const char* directory, int n);
char* TCLIGetConfigFileName(void);
char* GetMenuConfigFileName(void);
char* TCLIGetAliasFileName(void);
char* TCLIGetGlobalAliasFileName(void);
char* TCLIGetExitCodesFileName(void);
void TCLISetReferenceFile(void);
int SetApplicationPath(char* buffer, int size);
int CheckApplicationPath(void);
int SetTCLIPath(void);
void SetAppPath(const char* directory);
int GetAppInstallationDirectory(char* output, int n);
int SetAppPathInPropertyFile(const char* directory);

FILE* TCLIOpenPreferenceFile(const char* path, int mode);
int TCLIPreferenceGetKeyValue(const char* key, int mode);
int TCLIPreferenceSetKeyValue(const char* key, int value);
// The output holds 256 characters.
int TCLIPrefGetProperty(FILE* file, const char* key, char* output);
int TCLIPrefSetProperty(const char* path, const char* key, const char* value, int replace);
int CheckFile(FILE* file, const char* path, int fold);
// The output, when given, holds 256 characters.
int GetAsciiAbortConfigKey(char* output);
int Get_Capability_Mask_Config_Option(void);

int BuildAndParseMenuConfigFile(const char* path);
int GetCommandLineOptionStatus(const char* name, int count);
int PrintCommandLineOptionStatus(int count);

}  // extern "C"

namespace zvcore {

// The agent file's key of the password hash.
inline constexpr char kAgentPasswordKey[] = "node.agent.security.password";

// A setting's value as a whole decimal number that fits an int: blanks
// around it (and the '\r' of a line end) are allowed, nothing else. False
// for an empty text, a word, digits followed by other text, or a number
// beyond an int, which is never wrapped or read in part.
bool whole_number(const char* text, int* out);

// A line of a settings file, or a key=value, as a debug message may show it:
// one that names the agent password shows that key only, never the hash or
// an old plain password after it.
std::string loggable(const std::string& line);

// Held by every writer of a preference file from its read to its rename, so
// two writers (threads or processes) take turns instead of replacing each
// other's changes. It locks the file's folder: the file itself is replaced by
// each write, and a lock on it would go with it. A folder that cannot be
// opened gives no lock; the write then fails on its own.
class PreferenceLock {
 public:
  explicit PreferenceLock(const char* path);
  ~PreferenceLock();
  PreferenceLock(const PreferenceLock&) = delete;
  PreferenceLock& operator=(const PreferenceLock&) = delete;

 private:
  int fd_ = -1;
};

// Carries the setting lines of the file at from into the file at into: a
// line of into whose key from has takes from's line, the other lines of into
// (its comments, and the settings from lacks) stay as they are, and from's
// settings that into lacks are added at its end. into keeps its mode. The
// agent password's hash never goes into it. False when into could not be
// written (or from not read); into is then as it was.
bool carry_settings(const char* from, const char* into);

// Sets the key to the value in the preference file at path, holding the
// file's lock: the writer's result, or none when the file does not open.
std::optional<int> set_locked(const char* path, const char* key, const char* value);

}  // namespace zvcore
