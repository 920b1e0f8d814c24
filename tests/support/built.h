#pragma once
// Where a test finds a program or library of the build tree. Tests name them
// by paths relative to the build tree (compiled in as zvtest::built("...")),
// completed at run time from ZV_TEST_BUILD_ROOT, which the harness sets: an
// absolute path compiled in would keep the compiler cache from sharing a
// test's objects between two checkouts.
namespace zvtest {

// The absolute path; the text lives as long as the process.
const char* built(const char* relative);

}  // namespace zvtest
