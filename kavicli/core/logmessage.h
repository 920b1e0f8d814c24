#pragma once
// The engine's message log (written into the unified message file while
// debug messages are on), menu messages, and the output and trace file names.
#include <cstdio>

#ifndef ZV_PRINTF
#define ZV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

extern "C" {

extern int g_CoreEnableDebugMessage;
extern char g_LogFileName[256];
extern char g_TraceFileName[256];
extern FILE* g_tfp;
extern int bEnableTraceFile;

int TCLILogMessage(int level, const char* format, ...) ZV_PRINTF(2, 3);
int TCLIMenuLogMessage(int level, const char* format, ...) ZV_PRINTF(2, 3);
const char* TCLITranslateMessageTypeToString(int level);
int SetLogFileName(const char* path);
char* GetLogFileName(void);
int TCLIInitializeLogFile(const char* mode);
void TCLIUnInitializeLogFile(void);
int SetCoreEnableDebugMessage(int value);
int GetCoreEnableDebugMessage(void);
int SetAppTraceFileName(void);
int TCLIInitializeTraceFile(const char* mode);
void TCLIUnInitializeTraceFile(void);

}  // extern "C"

namespace zvcore {

// Opens a log or trace file at an (unmapped) path for writing: appended to
// ("a", "a+") or emptied first ("w", "w+"), never through a symbolic link and
// never when something other than a regular file stands there. Null when
// refused or on a mode that does not write.
std::FILE* open_log(const char* path, const char* mode);

}  // namespace zvcore
