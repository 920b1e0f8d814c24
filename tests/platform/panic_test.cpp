// Panic: the platform's fatal-error report that the port lists' link checks call.
#include <gtest/gtest.h>

#include <string>

#include "vmkmgmt.h"
#include "vmkmgmt_test_hooks.h"

namespace {

// Global so that the hook lambda in the second test can store the message without a capture.
std::string g_seen;

TEST(Panic, WritesTheMessageAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The expected text is a regular expression matched against the dying child's stderr, so the
  // literal parentheses are escaped.
  EXPECT_DEATH(Panic("Failed at %s:%d -- VMK_ASSERT(%s)", "zv_list.h", 42, "item != head"),
               "PANIC: Failed at zv_list.h:42 -- VMK_ASSERT\\(item != head\\)");
}

TEST(Panic, AHookTakesThePlaceOfTheAbortAndPanicReturns) {
  vmkmgmt::PanicHook old = vmkmgmt::set_panic_hook([](const char* m) { g_seen = m; });
  testing::internal::CaptureStderr();
  Panic("Failed at %s:%d -- VMK_ASSERT(%s)", "zv_list.h", 7, "next->prev == item");
  std::string err = testing::internal::GetCapturedStderr();
  // Put back before the checks, so that no later test in this process runs with the recording
  // hook.
  vmkmgmt::set_panic_hook(old);
  EXPECT_EQ(g_seen, "Failed at zv_list.h:7 -- VMK_ASSERT(next->prev == item)");
  EXPECT_EQ(err, "PANIC: Failed at zv_list.h:7 -- VMK_ASSERT(next->prev == item)\n");
}

}  // namespace
