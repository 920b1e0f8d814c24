#pragma once
// A library's build date and time as the compiler writes them,
// "Mmm dd yyyy HH:MM:SS", for a regular expression. Tests check only their
// form: a cached library object may be older than the test's own.
namespace zvtest {

inline constexpr const char* kBuildDateTime = "[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}";

}  // namespace zvtest
