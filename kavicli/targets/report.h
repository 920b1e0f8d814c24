#pragma once
// What the target and parameter reports share: the label lines, the port
// texts, the messages that go out as a console line or as a whole XML
// status document, and the Enter pause of menu mode.
#include <cstdint>
#include <cstdio>

struct SDMDevice;

namespace zvtargets {

inline constexpr int kLine = 256;
inline constexpr int kLabelWidth = 31;

// "%-31s: " and the value, built in a 256-byte line, cut at 255 characters.
void label_line(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A whole line, bounded the same way.
void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dash_line(int count);
// The model as messages show it: no trailing blanks, "-S" on Sun boards; out
// holds 48 bytes.
void shown_model(const SDMDevice* device, char* out);
// "%02X-" joined world-wide name into 24 bytes.
void wwn_text(const std::uint8_t* wwn, char* out);
// A message as one console line, or with XML output on as a whole status
// document with status 1.
void report(const char* message);
// A port whose load could not read its targets: its list may lack targets
// it has, so no command lists or picks from it as if whole.
inline constexpr int kTargetsUnread = 250;
// The message for such a port, into 128 bytes.
void targets_unread_text(const SDMDevice* device, char* out);
// Reports the message (console line or whole XML status document) and
// answers kTargetsUnread for such a port; 0 for a port whose targets were
// read.
int refuse_unread_targets(const SDMDevice* device);
// The menu-mode wait after a port or a long list's item.
void enter_pause();
// After the 6th item, then after every 5th further one, never after the last.
bool pause_after(int shown, int total);

}  // namespace zvtargets
