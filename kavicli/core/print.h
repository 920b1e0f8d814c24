#pragma once
// Console output of the engine: report lines, diagnostic fragments,
// time-stamped notes and typed messages, with the output-file, silent,
// system-log and XML modes.
#include <cstdio>

#ifndef ZV_PRINTF
#define ZV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

extern "C" {

extern FILE* g_fp;
extern int bSilent;
extern int bSysLog;
extern int bXmlOutPut;
// With bXmlOutPut: the reports in the second XML schema (-x2).
extern int bXmlOutPut2;

int tcfxPrint(const char* text);
int tcfxDiagnosticsPrint(const char* text);
int debugPrint(int level, const char* format, ...) ZV_PRINTF(2, 3);
int PrintMessage(int level, const char* text);
int TcliPrint(int level, const char* format, ...) ZV_PRINTF(2, 3);
int GetDisplayMode(void);
// Only 1 is the silent mode; any other value selects the normal mode.
int SetDisplayMode(int mode);

}  // extern "C"

namespace zvcore {

// A taker of report lines: while one is installed, tcfxPrint hands it every
// line first (tcfxDiagnosticsPrint every piece of one), and what it answers
// true for is not printed.
using ConsoleLineTaker = bool (*)(const char* text);
// Installs a taker (null for none); returns the previous one.
ConsoleLineTaker set_console_line_taker(ConsoleLineTaker taker);

}  // namespace zvcore
