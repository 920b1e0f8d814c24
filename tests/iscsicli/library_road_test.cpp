// Whole command lines on ports the low-level driver library serves, with
// the library found in the installation directory and asked for by
// itcli.cfg, as a user sets it up; what a line shows is what the port's
// settings hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "cmdline_fixture.h"
#include "library_asked.h"

namespace library_road {

using namespace porttabletest;

class LibraryRoad : public cltest::Fixture {
 protected:
  void TearDown() override {
    library_asked::leave();
    Fixture::TearDown();
  }
  void library_asked_for(const char* mask) { ASSERT_TRUE(library_asked::ask(dir_.file("exe"), mask)); }
};

// The older two-port board keeps each port's boot settings at its own place
// of the parameters area, found by the port's number: the second port's
// primary target is 7, the first port's 3. The library tells the number.
TEST_F(LibraryRoad, EachPortShowsItsOwnBootSettings) {
  auto block = [](int target) {
    // Flags (BIOS boot on), primary target, its LUN, secondary target.
    char hex[64];
    std::snprintf(hex, sizeof hex, "0801%02x0000000000000000ff", 0x80 | target);
    return std::string(hex);
  };
  fx::HostDescription h;
  h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1, [&](int, fx::Function& f) {
    f.set("nvram", Json::array({{{"at", 0x3B0}, {"hex", block(3)}}, {{"at", 0x7B0}, {"hex", block(7)}}}));
  }));
  use(h);
  library_asked_for("0x00000024");
  ASSERT_EQ(load(), 0);
  for (int slot : {0, 1}) ASSERT_EQ(HBA_getHBA(slot)->DriverInfo.LibraryMode, 1u) << slot;
  struct Case {
    const char* port;
    const char* primary;
  } const cases[] = {{"1", "BIOS Primary Target ID:   7     LUN: 0"}, {"0", "BIOS Primary Target ID:   3     LUN: 0"}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line({"-binfo", c.port}, &out), 0) << out;
    EXPECT_EQ(out.find("BIOS/UEFI is not loaded on this Port."), std::string::npos) << c.port << "\n" << out;
    EXPECT_NE(out.find(c.primary), std::string::npos) << c.port << "\n" << out;
    EXPECT_NE(out.find("BIOS Version: 3.64"), std::string::npos) << c.port << "\n" << out;
  }
}

}  // namespace library_road
