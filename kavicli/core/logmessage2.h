#pragma once
// Unit message log and profiler of the unified API: every line goes to one
// message file ("/var/log/zuapi.log" once set) as "<type word>: <text>".
#include <cstddef>

#include "core/zvtime.h"

#ifndef ZV_PRINTF
#define ZV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

extern "C" {

// Bit 0x1 lets info lines through, 0x2 warnings, 0x4 errors; debug and
// profiler lines do not consult it.
extern int gTraceLevel;
extern char messagesfile[512];
extern char oldmessagesfile[512];

void LogError(const char* unit, int line, const char* format, ...) ZV_PRINTF(3, 4);
void LogWarning(const char* unit, int line, const char* format, ...) ZV_PRINTF(3, 4);
void LogInfo(const char* unit, int line, const char* format, ...) ZV_PRINTF(3, 4);
void LogDebug(const char* unit, int line, const char* format, ...) ZV_PRINTF(3, 4);
int LogMessage(int type, const char* format, ...) ZV_PRINTF(2, 3);
int OSSLogMessage2(int type, const char* text);
int TCLIOSSLogMessage(int type, const char* text);
const char* TranslateMessageTypeToString(int type);
char* zuapiGetTimeStamp(char* buffer, std::size_t capacity);
// A new string the caller frees with free(); null when memory is short.
char* zuapiReFormat(const char* unit, int line, const char* format);
void InitializeLogMessageFile(void);
int RenameLogFile(const char* current, const char* previous);
void OpenCoreMessagesFile(void);
int IsFileSizeWithinLimit(const char* path, long limit);

// One frame per open profiler bracket, on the calling thread's own stack.
typedef struct PROFILER_FRAME {
  char name[128];
  ZV_RTIME entry;
  struct PROFILER_FRAME* below;
} PROFILER_FRAME;

PROFILER_FRAME* ProfilerEnterFunction(const char* name);
void ProfilerExitFunction(const char* name);
void ProfilerExitFunction2(const char* name, int status);

}  // extern "C"

// A profiler bracket around a scope: the entry line now, the exit line when
// the scope ends, however it ends.
class ProfilerBracket {
 public:
  explicit ProfilerBracket(const char* name) : name_(name) { ProfilerEnterFunction(name_); }
  ~ProfilerBracket() { ProfilerExitFunction(name_); }
  ProfilerBracket(const ProfilerBracket&) = delete;
  ProfilerBracket& operator=(const ProfilerBracket&) = delete;

 private:
  const char* name_;
};
