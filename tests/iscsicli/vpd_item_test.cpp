// The VPD item of the HBA level menu on the simulated host: an older port's
// fixed block read from its NVRAM, a second-generation port's keyword list,
// a read that fails, and the item without a port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim_hosts.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "tcix/tcix_frame.h"
#include "vpd_peers.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fx = porttabletest::fx;
using fx::Json;
using zvsim::IscsiDriver;

// What the older board's first port keeps at NVRAM 512, its VPD address.
std::string older_vpd_text() {
  std::string v(128, '\0');
  const char text[] = "ZVTEST fixed VPD block";
  std::memcpy(v.data() + 3, text, sizeof text - 1);
  return v;
}

std::string hex(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// Board A of the standard host, its first port with the VPD above.
fx::Adapter older_with_vpd() {
  fx::Adapter a("ZVA0000001", "ZV4062");
  a.device(0x4032).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < 2; ++k) {
    fx::Function f =
        zvtest::older_iscsi_port(k == 0 ? "02:5a:1e:a0:00:00" : "02:5a:1e:a0:00:01", k == 0 ? 0 : 2, "ZVA0000001", k);
    if (k == 0) f.set("nvram", Json::array({Json{{"at", 512}, {"hex", hex(older_vpd_text())}}}));
    a.add(f);
  }
  return a;
}

class VpdItem : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    tcixtest::reset_vpd_shown();
    ASSERT_EQ(initAllCmdTbl(), 0);
    ui_menuInit(paramTable);
    // Slots 0 and 2: the older board A, whose first port has the VPD above;
    // slots 4 and 5: the second-generation board.
    use_standard_host([](fx::Adapter& a, fx::Adapter&, fx::Adapter&) { a = older_with_vpd(); });
    ASSERT_EQ(load(), 0);
  }
  void TearDown() override {
    tcixtest::reset_vpd_shown();
    HBA_setCurrentInstance(-1);
    PortTable::TearDown();
  }
  // Main menu, HBA level menu, its VPD item, then out of both menus.
  std::string show_through_menus(int slot) {
    HBA_setCurrentInstance(slot);
    zvtest::ScriptedConsole console("3\n6\nE\nE\n");
    EXPECT_EQ(MM_MainMenu(), 0);
    return console.output();
  }
};

TEST_F(VpdItem, EachPortClassShowsItsRecordThroughTheMenus) {
  enum class Shown { fixed, list, none };
  struct Case {
    const char* name;
    int slot;
    bool fail_read;
    Shown shown;
  } cases[] = {
      {"older port: the fixed block from NVRAM", 0, false, Shown::fixed},
      {"second generation: the keyword list", 4, false, Shown::list},
      {"second generation, flash read fails", 4, true, Shown::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tcixtest::reset_vpd_shown();
    IscsiDriver::reset_faults();
    if (c.fail_read) IscsiDriver::set_fault(0x10, 1, {.ioctl_errno = 5});
    const std::string out = show_through_menus(c.slot);
    EXPECT_THAT(out, HasSubstr(" 6. Display VPD Information\n"));
    EXPECT_EQ(tcixtest::vpd_fixed_calls, c.shown == Shown::fixed ? 1 : 0);
    EXPECT_EQ(tcixtest::vpd_list_calls, c.shown == Shown::list ? 1 : 0);
    switch (c.shown) {
      case Shown::fixed: {
        EXPECT_THAT(out, HasSubstr("enter selection: VPD block shown\n")) << out;
        // The request as the device library takes it, filled from the port.
        EXPECT_EQ(tcixtest::vpd_fixed_shown.Signature, 0x02010000u);
        const std::string got(reinterpret_cast<const char*>(tcixtest::vpd_fixed_shown.Vpd), 128);
        EXPECT_EQ(got, older_vpd_text());
        break;
      }
      case Shown::list:
        ASSERT_GT(tcixtest::vpd_list_shown.NumEntries, 0u);
        EXPECT_STREQ(tcixtest::vpd_list_shown.Entries[0].Tag, "00");
        EXPECT_THAT(out, HasSubstr("enter selection: VPD list of " +
                                   std::to_string(tcixtest::vpd_list_shown.NumEntries) + " entries shown\n"))
            << out;
        break;
      case Shown::none:
        EXPECT_THAT(out, Not(HasSubstr("entries shown"))) << out;
        break;
    }
  }
  IscsiDriver::reset_faults();
}

// The item's results and messages: the failed read is reported from the
// catalog, and without a port nothing is read.
TEST_F(VpdItem, ResultsOfTheItemAndItsWorker) {
  struct Case {
    const char* name;
    int current;
    bool fail_read;
    int item_rc;
    const char* error;
  } cases[] = {
      {"older port", 0, false, 0, nullptr},
      {"second generation", 5, false, 0, nullptr},
      {"read fails", 4, true, 132, "SDGetVPDInfoV2 return code = 0x20000107\n"},
      {"current slot empty", 10, false, 103, "No HBAs Detected in system\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tcixtest::reset_vpd_shown();
    IscsiDriver::reset_faults();
    if (c.fail_read) IscsiDriver::set_fault(0x10, 1, {.ioctl_errno = 5});
    HBA_setCurrentInstance(c.current);
    int rc = -1;
    const auto o = tcixtest::capture([&] { rc = HBAFW_ShowVPD(); });
    EXPECT_EQ(rc, c.item_rc) << o.out << o.err;
    if (c.error != nullptr) EXPECT_THAT(o.out + o.err, HasSubstr(c.error));
    if (c.item_rc == 132) EXPECT_THAT(o.err, HasSubstr("Could not read VPD information.")) << o.err;
    if (c.item_rc == 103) EXPECT_EQ(tcixtest::vpd_fixed_calls + tcixtest::vpd_list_calls, 0);
    if (c.item_rc != 103) {
      tcixtest::reset_vpd_shown();
      EXPECT_EQ(HBAFW_ShowVPDByInst(c.current), c.item_rc);
    }
  }
  IscsiDriver::reset_faults();
  tcixtest::reset_vpd_shown();
  // A slot without a port is a failed read, never an empty success.
  EXPECT_EQ(HBAFW_ShowVPDByInst(kHbaTableSlots - 1), 132);
  EXPECT_EQ(HBAFW_ShowVPDByInst(-7), 132);
  EXPECT_EQ(tcixtest::vpd_fixed_calls + tcixtest::vpd_list_calls, 0);
}

// The older road for any port: a second-generation port refuses it.
TEST_F(VpdItem, OlderRoadReadsOnlyOlderPorts) {
  EXPECT_EQ(HBAFW_ShowVPDByInst_OLD_before_K7X(0), 0);
  EXPECT_EQ(tcixtest::vpd_fixed_calls, 1);
  EXPECT_EQ(HBAFW_ShowVPDByInst_OLD_before_K7X(4), 132);
  EXPECT_EQ(tcixtest::vpd_fixed_calls, 1);
}

// The alias option's value from a zero-ended argument list: the index is
// left on the value, and a missing value never reads past the list's end.
TEST(AliasCommandLine, TakesTheValueAfterTheOption) {
  char opt[] = "-AL", value[] = "port-alias", other[] = "-x";
  struct Case {
    const char* name;
    std::vector<char*> args;  // zero-ended
    int start;
    int rc;
    int index_after;
  } cases[] = {
      {"value follows", {opt, value, nullptr}, 0, 0, 1},
      {"option later in the line", {other, opt, value, nullptr}, 1, 0, 2},
      {"option last", {opt, nullptr}, 0, 100, 0},
      {"index at the end", {opt, value, nullptr}, 2, 100, 2},
      {"negative index", {opt, value, nullptr}, -1, 100, -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int index = c.start;
    EXPECT_EQ(getAliasCmdLine(&index, c.args.data()), c.rc);
    EXPECT_EQ(index, c.index_after);
  }
  char* none[] = {opt, value, nullptr};
  int index = 0;
  EXPECT_EQ(getAliasCmdLine(nullptr, none), 100);
  EXPECT_EQ(getAliasCmdLine(&index, nullptr), 100);
  EXPECT_EQ(index, 0);
}

}  // namespace
