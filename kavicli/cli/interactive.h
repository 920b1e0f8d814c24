#pragma once
// The keyboard prompts of the interactive mode. The caller prints the
// question; the prompt reads the answer (lines from standard input, keys for
// the password and bit-string prompts), checks it and hands back a value.
// Results: 0 taken, -1 bad input, -2 Enter alone on a text prompt, -3 Enter
// alone on the fraction prompt, -17 no memory. At the end of standard input
// the choice prompts answer as if "0" was typed, the others as an empty line.
#include <cstdint>

extern "C" {

int TCFX_GetMenuUserInput(std::int32_t* choice);
int TCFX_GetLimitedMenuUserInput(std::int32_t* number, int limit);
// The count of values stored, or -1.
int TCFX_GetMultipleMenuUserInput(std::int32_t* values, int max, std::int32_t* count);
// Waits for Enter; 0.
int TCFX_GetEnterKeystroke(void);
int TCFX_GetStandardUserInput(char* buffer, int size);
int TCFX_GetDefaultString(char* buffer, int size, const char* prompt);
int TCFX_GetPasswordString(char* buffer, int size, const char* prompt);
int TCFX_GetFilename(char* buffer, int size);
int TCFX_GetBinaryString(char* buffer, int size);
int TCFX_GetDefaultMenuUserInput(std::int32_t* number, std::int32_t fallback, int limit);
int TCFX_GetDefaultMenuUserInputFloat(float* number, float fallback, int limit);
int TCFX_GetDefaultMenuUserHexInput(std::uint32_t* number, std::uint32_t fallback, int limit);
// A Yes/No menu titled with the question: 1 Yes, 2 No, 0 when 0 is entered;
// anything else shows the menu again.
int GetConfirmation(const char* question);
// The schema of a report saved to a file: 1 or 2, -5 previous menu, -3 main
// menu; anything else shows the menu again.
int PromptXMLFormatType(const char* title);

}  // extern "C"

namespace zvcli {

// The wait for Enter, replaceable so tests count the pauses; returns the
// previous call, and null puts the built-in one back.
using EnterKeystroke = int (*)(void);
EnterKeystroke set_enter_keystroke(EnterKeystroke call);

}  // namespace zvcli
