#pragma once
// What the command handlers share.
#include <cstdint>

// The device API's answer when the driver library does not offer a feature.
inline constexpr std::uint32_t kDrvFeatureSuppressed = 0x20000066;

// A driver feature gate's answer: when it suppresses the feature, prints the
// unsupported-feature line, traces `suppressed_trace` and returns true; the
// handler then returns 0 (a suppressed feature is not an error).
bool cmd_feature_suppressed(int gate_answer, const char* suppressed_trace);

// A text longer than an option row holds is refused with a word rather
// than cut (a cut path or name would be used as if it were the one given):
// true, with the refusal printed naming `what`, when `value` is too long.
bool cmd_text_too_long(const char* what, const char* value);
