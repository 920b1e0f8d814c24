// The outside host program against the main library as delivered: the tree
// it prints is the same on a second run, and before initialisation and after
// the tear-down there is no inventory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "built.h"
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

  // The demo host's Fibre Channel adapters by serial number, with their
  // ports, the FCoE functions of the converged board as type 1, the first
  // port's targets and LUNs, versions and the multiboot texts of the boards.
  for (const char* line : {
           "\nadapter serial=ZV25A10001 type=2 vendor=1e5a subsystem=1e5a:0101 model=ZV2562 firmware=8.07.00 "
           "bios=3.28 fcode=4.03 efi=6.01 flash_firmware=8.07.00 multiboot=8.07.00\n",
           "\n  port number=1 pci=05:00\n    protocol type=0 pci=05:00.0 wwnn=20:00:02:5a:1e:a1:00:00 "
           "wwpn=21:00:02:5a:1e:a1:00:00 targets=3 target=21:00:02:5a:1e:10:00:00 luns=3",
           "\n  port number=2 pci=05:00\n    protocol type=0 pci=05:00.1 wwnn=20:00:02:5a:1e:a1:00:01",
           "model=ZV2772 firmware=9.08.02 bios=3.64 fcode=4.12 efi=7.05 flash_firmware=9.08.02 "
           "multiboot=3.10.07\n",
           "\nadapter serial=ZV82C30003 type=6 ",
           "\n    protocol type=1 pci=09:00.2 wwnn=20:00:02:5a:1e:c3:00:02",
           "\n    protocol type=1 pci=09:00.3 wwnn=20:00:02:5a:1e:c3:00:03",
       })
    EXPECT_THAT(first, HasSubstr(line));
}

TEST(OutsideHostTest, RefusesWhatItCannotUse) {
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVHOST, {MAIN_LIBRARY, "eight"}, &out), 2);
  EXPECT_THAT(out, HasSubstr("not a trace level"));
  EXPECT_EQ(zvtest::run_program(ZVHOST, {"/nonexistent/libnothing.so"}, &out), 1);
}

}  // namespace
