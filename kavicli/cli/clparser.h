#pragma once
// The command line's entry and its two parsing passes: the first pass takes
// the global options and copies every other word into the argument list (or
// reads the words of an argument file), the second takes the command word
// and its arguments. Results land in the request state (cli/request.h).
#include "zv/export.h"

extern "C" {

// The exit code of one command line. The words of argv may be changed in
// place: pass writable copies.
ZV_API int RunFCCommandLine(int argc, char** argv);

int ParseArg(int argc, char** argv);
int FirstPassParseArg(int argc, char** argv, int fromFile);
int ParseArgumentsFromFile(void);
void CleanUpArgumentList(void);
int SecondPassParseArg(void);

}  // extern "C"

namespace zvcli {

// The argument file: at most this many bytes, words and characters a word.
inline constexpr int kArgumentFileMax = 4094;
inline constexpr int kArgumentFileSlots = 256;
inline constexpr int kWordMax = 255;

// Writes the status text, bounded to 255 characters.
void set_status(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, and marks a parse error.
void parse_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// What every start of the engine does first, the command line's and the
// shell's alike: the installation's preference, menu and adapter list files
// named and the menu file read (once per process), then the console's quiet
// mode and the debug trace taken from the preferences, before anything logs.
void start_installation();
// Prints the pending status text once: as a complete XML status document
// under XML output, else on the console.
void print_status();
// A command its preference closes, refused with its own reason in place of
// "Option is currently disabled!": nothing runs, no usage follows, and the
// command line answers the code of a disabled option, which this returns.
int refuse_disabled(const char* why);

// RunFCCommandLine with a call between the host's loading and the command:
// the program passes none; a test forks its runs of one command there, each
// from the same loaded host. Not called when the command loads no host
// (help, version, a parse error).
using AfterLoad = void (*)(void* context);
int run_command_line(int argc, char** argv, AfterLoad after_load, void* context);

}  // namespace zvcli
