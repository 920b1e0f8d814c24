// The FCoE Utilities Menu over port records of two converged boards (one
// whose ports are not FCoE ports): the items a port is offered, the port that
// is refused, the pending statistics page, and the name the MPI table is
// saved under.
#include <gtest/gtest.h>

#include <string>

#include "../menus/menu_hosts.h"
#include "fcmodel/list/adapterlist.h"
#include "cli/request.h"
#include "scripted_console.h"
#include "settings/fcoemenu.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A converged port of a supported adapter (row 1 of the port choice) and a
// port of a converged board that is no FCoE port (row 2).
class FcoeMenu : public menutest::MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    fcoe_ = add({.device = 0x8031, .serial = "SN-C", .model = "ZV8242"});
    other_ = add({.device = 0x8831, .serial = "SN-D", .model = "ZV8342"});
    AdapterEntry* e = CreateNewAdapter();
    ASSERT_NE(e, nullptr);
    std::memcpy(e->WWPN, fcoe_->DevicePortProperty.WWN, 8);
    std::memcpy(e->WWNN, fcoe_->DeviceNodeProperty.WWN, 8);
    e->EnableStatus = 1;
    ASSERT_EQ(AddAdapterToAdapterList(e), 0);
  }
  void TearDown() override {
    RemoveAllAdaptersFromAdapterList();
    bFoundFcoEDevice = bHasAlderDevice = 0;
    MenuHost::TearDown();
  }
  template <typename F>
  static int run(const std::string& typed, std::string* screen, F f) {
    zvtest::ScriptedConsole console(typed);
    const int rc = f();
    *screen = console.output();
    return rc;
  }
  SDMDevice* fcoe_ = nullptr;
  SDMDevice* other_ = nullptr;
};

TEST_F(FcoeMenu, ItemsOfferedToAPhysicalAndAVirtualPort) {
  SDMDevice vport = *fcoe_;
  vport.DeviceNodeProperty.InterfaceType = 3;
  vport.next = vport.prev = nullptr;
  const struct {
    const char* name;
    SDMDevice* port;
    int items;
    const char* rows;
  } cases[] = {
      {"physical port", fcoe_, 6,
       "1:\tInformation\n    2:\tData Center Bridging\n    3:\tDCE Statistics Menu\n    4:\tTLV\n    5:\tReturn to "
       "Previous Menu\n"},
      {"virtual port", &vport, 3, "1:\tInformation\n    2:\tReturn to Previous Menu\n"},
  };
  for (const auto& c : cases) {
    int n = 0, n2 = 0;
    std::string screen;
    EXPECT_EQ(run("0\n", &screen, [&] { return BuildFCoEUtilityMenu(c.port, &n, &n2); }), TCFX_RETURN_TO_MAIN_MENU)
        << c.name;
    EXPECT_EQ(n, c.items) << c.name;
    EXPECT_EQ(n2, c.items) << c.name;
    EXPECT_TRUE(has(screen, c.rows)) << c.name << "\n" << screen;
    EXPECT_FALSE(has(screen, "Modify Data Center Bridging")) << c.name;
    EXPECT_EQ(run("1\n", &screen, [&] { return BuildFCoEUtilityMenu(c.port, &n, &n2); }), 1) << c.name;
    EXPECT_EQ(run(std::to_string(c.items - 1) + "\n", &screen, [&] { return BuildFCoEUtilityMenu(c.port, &n, &n2); }),
              TCFX_RETURN_TO_CURR_MENU)
        << c.name;
  }
  int n = 0, n2 = 0;
  std::string screen;
  // The last item of the physical port's menu is the TLV page (code 5).
  EXPECT_EQ(run("7\n4\n", &screen, [&] { return BuildFCoEUtilityMenu(fcoe_, &n, &n2); }), 5);
  EXPECT_EQ(count(screen, "Error: Invalid selection!"), 1) << screen;
}

// The port choice lists the FCoE port (1) and the other board's port (2).
TEST_F(FcoeMenu, APortThatIsNotAnFcoePortLeavesTheMenu) {
  std::string screen;
  EXPECT_EQ(run("2\n\n", &screen, [] { return FCoE_UtilityMenu_Display(); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_TRUE(has(screen, "Selected port is not a FCoE Engine port!\n\n\tPress <Enter> to continue: ")) << screen;
}

// The statistics item opens the DCE Statistics Menu of the port; its
// "Return to Previous Menu" leads back to the port's menu, and that one's to
// the port choice.
TEST_F(FcoeMenu, TheStatisticsItemOpensTheDceStatisticsMenu) {
  std::string screen;
  EXPECT_EQ(run("1\n3\n6\n5\n3\n", &screen, [] { return FCoE_UtilityMenu_Display(); }),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_EQ(count(screen, "This feature is currently not available!"), 0) << screen;
  EXPECT_EQ(count(screen, "1:\tDisplay Settings\n"), 1) << screen;
  EXPECT_EQ(count(screen, "3:\tDCE Statistics Menu\n"), 2) << "the port's menu, shown twice" << screen;
  EXPECT_EQ(run("1\n0\n", &screen, [] { return FCoE_UtilityMenu_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
}

TEST_F(FcoeMenu, TheMpiTableIsSavedUnderADatName) {
  const std::string longName(508, 'n');
  const struct {
    const char* typed;
    bool ok;
    const char* saved;
  } cases[] = {
      {"dir.v2/cfg.bin", true, "dir.v2/cfg.dat"}, {"cfg", true, "cfg.dat"},       {"dir.v2/cfg", true, "dir.v2/cfg.dat"},
      {"a.b.c", true, "a.b.dat"},                 {"x.", true, "x.dat"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(zvsettings::mpi_save_name(c.typed, &out, 512), c.ok) << c.typed;
    EXPECT_EQ(out, c.saved) << c.typed;
  }
  std::string out;
  EXPECT_TRUE(zvsettings::mpi_save_name(longName.substr(0, 507).c_str(), &out, 512)) << "507 + 4 and the end fit";
  EXPECT_FALSE(zvsettings::mpi_save_name(longName.c_str(), &out, 512)) << "508 + 4 and the end do not";
  EXPECT_EQ(FCoEMpiConfigTableSaveMenu(nullptr), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
}

TEST_F(FcoeMenu, ADeclinedMpiUpdateChangesNothing) {
  std::string screen;
  EXPECT_EQ(run("2\n", &screen, [&] { return FCoEMpiConfigUpdateMenu(fcoe_); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "Configuration aborted by user. Changes will not be saved to HBA " +
                              std::to_string(fcoe_->DeviceNumber) + "\n"))
      << screen;
  EXPECT_EQ(run("2\n", &screen, [] { return FCoEMpiConfigUpdateMenu(nullptr); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "Command aborted by user!\n")) << screen;
}

TEST_F(FcoeMenu, TheUnusedMainMenuListsWhatTheFlagsSay) {
  bFoundFcoEDevice = 1;
  bHasAlderDevice = 0;
  std::string screen;
  EXPECT_EQ(run("1\n", &screen, [] { return BuildFCoEMainMenu(); }), 1);
  EXPECT_TRUE(has(screen, "1:\tFCoE\n    2:\tReturn to Previous Menu\n")) << screen;
  EXPECT_EQ(bFoundFcoEDevice, 0) << "cleared as its item is added";
  EXPECT_EQ(run("1\n", &screen, [] { return BuildFCoEMainMenu(); }), TCFX_RETURN_TO_CURR_MENU);
}

}  // namespace
