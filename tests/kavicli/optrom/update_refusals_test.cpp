// Option-ROM updates refused before any write, an adapter busy while it
// resets, and a virtual port, on the simulated host.
#include <cstring>
#include "optrom/bootimage.h"
#include "optrom/flowsupport.h"
#include "optrom/multiboot.h"
#include "update_hosts.h"
#include "zvsim/faults.h"

namespace {

using namespace updatetest;
using ::testing::HasSubstr;

// Adds nothing to UpdateHost. The three blocks of its test run on one host, so flash content,
// queued requests and the virtual clock carry over from block to block.
class OptromUpdateRefusals : public UpdateHost {};

TEST_F(OptromUpdateRefusals, RefusedFilesBusyAdaptersAndPortKinds) {
  {
    SCOPED_TRACE("FilesRefusedBeforeAnyWrite");
    SDMDevice* d = listed(k25);
    ASSERT_NE(d, nullptr);
    // Read once ahead of the table and compared after the loop, so a write by any row shows even
    // if that row returned its expected code.
    const Bytes before = whole(d);
    // Each row must stop at its own check: the five codes differ, so a file caught by another
    // row's check fails on rc. Two sizes sit one byte off a limit, 0x3FFFF against 0x40000 and
    // 0x100001 against 0x100000.
    struct Row {
      const char* what;
      const char* keyword;
      Bytes bytes;
      int rc;
      const char* text;
    } const rows[] = {
        {"a boot file one byte short", "boot", Bytes(0x3FFFF, 0), 31,
         "is not an acceptable flash boot code file for this HBA (Instance "},
        {"an FCode image of another chip", "all", fx::whole_flash_file(chain25(false, 0x2432), firmware_part(), false), 11,
         "(SSDID/SSVID mismatched)!"},
        {"standard images only", "all",
         fx::whole_flash_file(fx::boot_chain({fx::BootImage::bios("2532", 0x2F, false)}), firmware_part(), false), 10,
         "(Invalid SSDID/SSVID)!"},
        {"a whole-flash file one byte long", "all", Bytes(0x100001, 0), 32,
         "wrong size and wrong file for this specific adapter!!"},
        {"no ROM signature", "all", fx::whole_flash_file(Bytes(0x800, 0), firmware_part(), false), 22,
         "does not have valid signature header!"},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      // Drops the previous row's request, so the update acts on this row's keyword and file.
      freeUserOptionROMReq();
      const std::string path = file("refused.bin", r.bytes);
      ASSERT_EQ(addUserOptionROMRequest(r.keyword, path.c_str()), 0);
      Capture c;
      EXPECT_EQ(updateOptionROMSingleHBA(d, path.c_str(), nullptr, 0, 0), r.rc);
      const std::string out = c.take();
      EXPECT_THAT(out, HasSubstr(r.text));
      EXPECT_THAT(out, ::testing::Not(HasSubstr("Please wait")));
    }
    EXPECT_EQ(whole(d), before);
  }
  {
    SCOPED_TRACE("BusyAnswersAreWaitedOutOverVirtualTime");
    SDMDevice* d = listed(k25);
    ASSERT_NE(d, nullptr);
    const std::string path = file("boot.bin", fx::bios_file(fx::BootImage::bios("2432", 0x2F), 0x40000));
    ASSERT_EQ(addUserOptionROMRequest("boot", path.c_str()), 0);
    zvsim::Faults::set(zvsim::Channel::fc, 22, {29, {}, {}, 0});
    {
      Capture c;
      ASSERT_EQ(updateOptionROMSingleHBA(d, path.c_str(), nullptr, 0, 0), 0) << c.take();
    }
    // 29 busy answers at 10 seconds each make 290. The clock has run since SetUp, so the refused
    // files above must have spent no virtual time.
    EXPECT_EQ(seconds(), 290u) << "a pause after each busy answer";
    const Bytes after = whole(d);
    EXPECT_EQ(after[0x14], 0x2F);
    // The file was built for chip 2432, yet bytes 0x32 and 0x25, low byte first, read 0x2532: the
    // update put this board's device ID into the image.
    EXPECT_EQ(after[0x2A] | (after[0x2B] << 8), 0x2532);

    // An adapter that stays busy: the update fails and says so.
    zvsim::Faults::set(zvsim::Channel::fc, 22, {1000, {}, {}, 0});
    Capture c;
    EXPECT_EQ(updateOptionROMSingleHBA(d, path.c_str(), nullptr, 0, 0), 34);
    EXPECT_THAT(c.take(), HasSubstr("Flash update failed on this HBA (Instance "));
    // Busy answers left over from the 1000 would keep the next update from reaching the step it is
    // meant to fail at.
    zvsim::Faults::clear(zvsim::Request::of(zvsim::Channel::fc, 22));

    // The driver fails the update after writing the flash (its VPD step):
    // the failure says the flash may hold part of the new image.
    const Bytes written = whole(d);
    // The same image with a byte of its padding changed.
    Bytes other_bytes = fx::bios_file(fx::BootImage::bios("2432", 0x2F), 0x40000);
    // The first update already put the unchanged image in flash, so writing it again would not
    // show. XOR with a nonzero value changes the byte whatever it held.
    other_bytes.back() = static_cast<std::uint8_t>(other_bytes.back() ^ 0x5A);
    const std::string other = file("other.bin", other_bytes);
    ASSERT_EQ(addUserOptionROMRequest("boot", other.c_str()), 0);
    zvsim::Faults::set(zvsim::Channel::fc, 25, {.status = 4});
    Capture partly;
    EXPECT_EQ(updateOptionROMSingleHBA(d, other.c_str(), nullptr, 0, 0), 34);
    zvsim::Faults::clear(zvsim::Request::of(zvsim::Channel::fc, 25));
    const std::string said = partly.take();
    EXPECT_THAT(said, HasSubstr("Flash update failed on this HBA (Instance "));
    EXPECT_NE(whole(d), written) << "the driver wrote before it failed";
    EXPECT_THAT(said, HasSubstr("The flash of this HBA may hold part of the new image."));
  }
  {
    SCOPED_TRACE("VirtualAndFcoePortsAreNotFlashed");
    SDMDevice* v = listed(kVirtual);
    ASSERT_NE(v, nullptr);
    Capture c;
    // No file named "x" is made here; 286 shows that the port kind is decided before the file
    // matters.
    EXPECT_EQ(updateOptionROMSingleHBA(v, "x", nullptr, 0, 0), 286);
    EXPECT_THAT(c.take(), HasSubstr("Option is not available with virtual port HBA (21-00-02-5A-1E-72-01-00)!"));
  }
}

}  // namespace
