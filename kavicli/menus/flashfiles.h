#pragma once
// What the flash and table dialogues share: the file question and the name a
// saved image gets.
#include <cstddef>

struct SDMDevice;

namespace zvmenus {

// The output name of a save: the text after the last "." of the file part
// replaced by ext, else "." and ext appended. False when it does not fit in
// size bytes.
bool output_name(const char* name, const char* ext, char* out, std::size_t size);

// "Enter a file name": 0 with the name in buffer (512 bytes), -2 when the
// user left it empty. An over-long name is asked again, so is one that
// leaves no room for reserve more bytes (the extension a save adds).
int ask_file(char* buffer, std::size_t reserve = 0);

// "\n\tPress <Enter> to continue: " and the wait.
void press_enter();

// "Option not supported with virtual port HBA (...)!" and the wait.
void virtual_port_refused(const SDMDevice* device);
// "Option is not supported with selected adapter (...)!" and the wait.
void adapter_refused(const SDMDevice* device);

inline constexpr int kFileName = 512;
inline constexpr const char* kAborted = "Command aborted by user!\n";

}  // namespace zvmenus
