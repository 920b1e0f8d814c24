#pragma once
// The engine's version banner, the listing of its exit codes from the
// exit-codes file, and its version as text and as one packed number.
#include <cstdint>

#include "zv/export.h"

extern "C" {

int DisplayVersion(void);
// 0 listed, 1 the file cannot be opened, 115 no memory; in XML mode the XML
// listing's result.
int DisplayAppExitCodes(void);
// Writes "2.2.0.0 <date> <time>" cut to length bytes (nothing for a length
// of 0 or less); returns 0x02020000.
ZV_EXPORT int GetAppVersion(char* text, int length);

}  // extern "C"

namespace zvmenus {

inline constexpr int kExitCodeText = 256;

// One line of the exit-codes file: false for a comment line; otherwise the
// code (0 when the first field is not a number), the name and the last
// further field as the description, both trimmed and cut to kExitCodeText.
bool split_exit_code_line(const char* line, long* code, char* name, char* description);

}  // namespace zvmenus
