#pragma once
// What the Fibre Channel layer's operations answer until their own units
// arrive: ZUAPI_FUNCTION_NOT_APPLICABLE, never success. Tests may set another
// answer to drive the exports' result mapping, hold an operation while it
// runs, and see which operation was reached and how often.
#include <cstdint>

namespace fc_pending {

// Counts the call under the operation's name and gives the current answer.
int answer(const char* operation);
// The answer of every pending operation from now on.
void set_answer(int value);
// Called with the operation's name before each answer is given (null: none),
// so a test can hold an operation while it runs.
using Hook = void (*)(const char* operation);
void set_hook(Hook hook);
// How many pending operations were called, and the last one's name (null
// before the first).
std::uint32_t calls(void);
const char* last_called(void);

}  // namespace fc_pending
