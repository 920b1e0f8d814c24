// The outside host program against the main library as delivered: the tree
// it prints is the same on a second run, and before initialisation and after
// the tear-down there is no inventory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "program.h"
#include "semaphores.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

TEST(OutsideHostTest, TwoRunsPrintTheSameTree) {
  std::string first, second;
  ASSERT_EQ(zvtest::run_program(ZVHOST, {MAIN_LIBRARY, "0"}, &first), 0) << first;
  ASSERT_EQ(zvtest::run_program(ZVHOST, {MAIN_LIBRARY, "0"}, &second), 0) << second;
  EXPECT_EQ(first, second);
  EXPECT_THAT(first, StartsWith("before: adapters=0 list=null\n"));
  EXPECT_THAT(first, HasSubstr("\nadapters="));
  EXPECT_THAT(first, HasSubstr("\nafter: adapters=0 list=null\n"));
}

TEST(OutsideHostTest, RefusesWhatItCannotUse) {
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVHOST, {MAIN_LIBRARY, "eight"}, &out), 2);
  EXPECT_THAT(out, HasSubstr("not a trace level"));
  EXPECT_EQ(zvtest::run_program(ZVHOST, {"/nonexistent/libnothing.so"}, &out), 1);
}

}  // namespace
