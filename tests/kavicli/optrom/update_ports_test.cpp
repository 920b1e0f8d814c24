// The port a multi-port board is flashed through and the update of every
// adapter, on the simulated host.
#include <cstring>
#include "optrom/bootimage.h"
#include "optrom/flowsupport.h"
#include "optrom/mfg.h"
#include "optrom/multiboot.h"
#include "update_hosts.h"
#include "zvsim/faults.h"

namespace {

using namespace updatetest;
using ::testing::HasSubstr;

class OptromUpdatePorts : public UpdateHost {};

TEST_F(OptromUpdatePorts, MultiPortBoardsAndAllAdapters) {
  {
    SCOPED_TRACE("TwoPortBoardIsFlashedOnceThroughItsFirstPort");
    SDMDevice* first = listed(kTwo0);
    SDMDevice* second = listed(kTwo1);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(FindSDMDeviceToUpdateFlash(second), first);
    EXPECT_EQ(FindSDMDeviceToUpdateFlash(first), first);
    const std::string path = file("boot.bin", fx::bios_file(fx::BootImage::bios("2432", 0x2F), 0x40000));
    ASSERT_EQ(addUserOptionROMRequest("boot", path.c_str()), 0);
    const auto writes_before = zvsim::Faults::calls(zvsim::Channel::fc, 22);
    std::uint16_t count = 0;
    {
      Capture c;
      ASSERT_EQ(updateOptionROMSingleHBA(second, path.c_str(), &count, 1, 0), 0) << c.take();
    }
    EXPECT_EQ(count, 1);
    EXPECT_GT(zvsim::Faults::calls(zvsim::Channel::fc, 22), writes_before);
    {
      Capture c;
      EXPECT_EQ(updateOptionROMSingleHBA(second, path.c_str(), &count, 0, 0), 16) << "the second port alone";
      EXPECT_THAT(c.take(), HasSubstr("Flash update is not supported with selected HBA port instance "));
    }
  }
  {
    SCOPED_TRACE("AllAdaptersFailWhenOnePortFails");
    const std::string path = file("boot.bin", fx::bios_file(fx::BootImage::bios("2432", 0x2F), 0x40000));
    ASSERT_EQ(addUserOptionROMRequest("boot", path.c_str()), 0);
    // The board that takes only files with its EDC firmware fails; the
    // others complete, and the run still fails. The second port of the
    // two-port board and the FCoE port are passed over.
    const auto writes_before = zvsim::Faults::calls(zvsim::Channel::fc, 22);
    Capture c;
    EXPECT_EQ(updateOptionROMAllHBAs(path.c_str(), 1, 0), 34);
    const std::string out = c.take();
    EXPECT_THAT(out, HasSubstr("wrong size and wrong file for this specific adapter!!"));
    std::size_t completed = 0;
    for (std::size_t at = out.find("Flash update complete."); at != std::string::npos;
         at = out.find("Flash update complete.", at + 1))
      ++completed;
    EXPECT_EQ(completed, 4u) << out;
    EXPECT_THAT(out, ::testing::Not(HasSubstr("ZV8432")));
    EXPECT_GT(zvsim::Faults::calls(zvsim::Channel::fc, 22), writes_before);
  }
  {
    SCOPED_TRACE("FromAFileAllAdaptersFailWhenOnePortFails");
    // The same run through the command that updates from a file: the
    // board that refuses the file comes before others that take it.
    const std::string path = file("boot.bin", fx::bios_file(fx::BootImage::bios("2432", 0x2F), 0x40000));
    ASSERT_EQ(addUserOptionROMRequest("boot", path.c_str()), 0);
    Capture c;
    EXPECT_EQ(DoFlashUpdateAllAdaptersFromFile(path.c_str(), 0, 0, 0), 34);
    const std::string out = c.take();
    const std::size_t refused = out.find("wrong size and wrong file for this specific adapter!!");
    ASSERT_NE(refused, std::string::npos) << out;
    EXPECT_NE(out.find("Flash update complete.", refused), std::string::npos) << "a later adapter was flashed";
  }
}

}  // namespace
