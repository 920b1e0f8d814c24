// The switch menus with typed lines on standard input and password keys
// from a scripted key source: the switch selection, the IP configuration
// flow with its login prompts and query block, the admin password change
// with a mismatch first, and the menu with no switch found. Passwords never
// reach the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/interactive.h"
#include "cli/osd.h"
#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "fabric/switch_menus.h"
#include "scripted_console.h"
#include "zvsim/switch_peer.h"

namespace {

// The fixture fills g_keys and the tests replace it; g_at is the read position. Whoever loads new
// keys after some were read must also put g_at back to 0.
std::string g_keys;
std::size_t g_at = 0;
// The cast to unsigned char keeps a byte above 0x7F from turning negative and passing for -1, the
// end of input. Once the keys run out, further calls keep returning -1.
int scripted_key() { return g_at < g_keys.size() ? static_cast<unsigned char>(g_keys[g_at++]) : -1; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SwitchMenus : public testing::Test {
 protected:
  void SetUp() override {
    g_bOperateInQuietMode = 1;
    // The key source is process-wide, so the previous one is kept here and put back in TearDown.
    saved_ = zvcli::set_key_source(scripted_key);
    g_keys.clear();
    g_at = 0;
  }
  void TearDown() override {
    zvcli::set_key_source(saved_);
    // The list goes first because its node can still point at address_. The fixture owns that
    // block and frees it itself; with no address given it is null and free does nothing.
    FreeInterConnectElementSwitchList();
    std::free(address_);
  }
  // A switch of the list, reached at the peer's address.
  InterConnectElement* add_switch(std::uint8_t last, std::uint32_t ports, const std::string& address) {
    // The element is built on the stack and is gone after the return, so callers get the node
    // found in the list, not a pointer to this one.
    InterConnectElement e{};
    e.Type = 1;
    const std::uint8_t name[8] = {0x10, 0, 0, 0xC0, 0xDD, 0, 0, last};
    std::memcpy(e.Name, name, 8);
    e.PortCount = ports;
    if (!address.empty()) {
      // address_ remembers a single block, so a test may give only one switch an address.
      address_ = static_cast<ManagementAddress*>(CoreZMalloc(sizeof(ManagementAddress)));
      const std::string text = "telnet://" + address;
      // Length counts the characters without a terminator and is one byte wide, so prefix and
      // address together must stay within 255.
      address_->Length = static_cast<std::uint8_t>(text.size());
      std::memcpy(address_->Address, text.data(), text.size());
      e.MgmtAddressList = address_;
    }
    AddSwitchElementToInterConnectSwitchList(&e);
    // The new switch is expected at the tail, which makes the last node the one just added.
    InterConnectElement* last_node = g_ptrIESwitchList;
    while (last_node->next != nullptr) last_node = last_node->next;
    return last_node;
  }
  zvcli::KeySource saved_ = nullptr;
  ManagementAddress* address_ = nullptr;
};

TEST_F(SwitchMenus, SelectionListsEverySwitchAndTakesOnlyItsRange) {
  add_switch(0x0A, 8, "");
  InterConnectElement* second = add_switch(0x0B, 16, "");
  {
    // With two switches listed, 3 is out of range and x is no number, so both are refused and
    // asked again. Then 2 is taken, giving -8 and the second node.
    zvtest::ScriptedConsole console("3\nx\n2\n");
    InterConnectElement* chosen = nullptr;
    EXPECT_EQ(MENU_Display_Select_FCSwitch(&chosen), -8);
    EXPECT_EQ(chosen, second);
    const std::string out = console.output();
    EXPECT_TRUE(has(out, "Select a Switch")) << out;
    EXPECT_TRUE(has(out, "    1: 10-00-00-C0-DD-00-00-0A ( 8 ports)")) << out;
    EXPECT_TRUE(has(out, "    2: 10-00-00-C0-DD-00-00-0B (16 ports)")) << out;
    std::size_t refusals = 0;
    for (std::size_t at = out.find("Error: Invalid selection!"); at != std::string::npos;
         at = out.find("Error: Invalid selection!", at + 1))
      ++refusals;
    EXPECT_EQ(refusals, 2u);
  }
  // The first console ended with its block, so this one starts with its own input. Answer 0 leaves
  // with -3 and chooses nothing.
  zvtest::ScriptedConsole console("0\n");
  InterConnectElement* chosen = nullptr;
  EXPECT_EQ(MENU_Display_Select_FCSwitch(&chosen), -3);
  EXPECT_EQ(chosen, nullptr);
  EXPECT_EQ(GetNumberOfConnectSwitch(), 2) << "the list is kept";
}

TEST_F(SwitchMenus, MenuItemsReachTheirHandlers) {
  SWITCH_MENU_Init();
  EXPECT_EQ(SwitchHandleSelection(&MENU_SwitchUtility, 0, nullptr), -3);
  EXPECT_EQ(SwitchHandleSelection(&MENU_SwitchUtility, 4, nullptr), -10) << "back to the selection";
  // Without a switch the three handlers still answer -5, the same code the flows below give after
  // success, failure or a refused login. That is why those tests judge the outcome by the screen
  // text.
  for (int item : {1, 2, 3}) EXPECT_EQ(SwitchHandleSelection(&MENU_SwitchUtility, item, nullptr), -5);
  EXPECT_EQ(SwitchHandleSelection(&MENU_SwitchUtility, 5, nullptr), -1);
}

TEST_F(SwitchMenus, NoSwitchWhileScanningIsOff) {
  zvtest::ScriptedConsole console("\n");
  EXPECT_NE(SWITCH_MENU_Display(), -3);
  EXPECT_TRUE(has(console.output(), "No FC switch found!")) << console.output();
  EXPECT_EQ(GetNumberOfConnectSwitch(), 0);
}

TEST_F(SwitchMenus, IpConfigurationFlowQueriesThenOffersTheChange) {
  zvsim::SwitchPeer peer;
  peer.set_attribute("Config.Switch.SymName", "edge-7");
  InterConnectElement* sw = add_switch(0x01, 16, peer.address());
  // The password comes from the key source while the account and addresses come from the console,
  // so the two scripts advance independently.
  g_keys = "password\n";
  // Account (default), then three new values of which one changes, apply.
  zvtest::ScriptedConsole console("\n10.1.2.3\n\n\n1\n\n");
  EXPECT_EQ(MenuSetFCSwitchIP(sw), -5);
  const std::string out = console.output();
  EXPECT_TRUE(has(out, "\tAccount Login [admin]: ")) << out;
  EXPECT_TRUE(has(out, "\tPassword [********]: ")) << out;
  EXPECT_TRUE(has(out, "Switch IP Configuration\n")) << out;
  EXPECT_TRUE(has(out, "Symbolic Name     : edge-7\n")) << out;
  EXPECT_TRUE(has(out, "Current IP Address: " + peer.address() + "\n")) << out;
  // The brackets show the value in force, and an empty line keeps it.
  EXPECT_TRUE(has(out, "\tNew IP Address [" + peer.address() + "]: ")) << out;
  EXPECT_TRUE(has(out, "Do you want to apply the changes?")) << out;
  // No fabric picture here: no adapter reaches the switch in band.
  EXPECT_TRUE(has(out, "Error: Unable to update the switch IP address!")) << out;
  EXPECT_FALSE(has(out, "password\n")) << "the password is not echoed";

  // Nothing typed: no change, no question.
  g_keys = "password\n";
  // The first login used all 9 keys. Without the rewind the second would get -1 at once instead of
  // the password.
  g_at = 0;
  console.feed("\n\n\n\n\n");
  EXPECT_EQ(MenuSetFCSwitchIP(sw), -5);
  EXPECT_TRUE(has(console.output(), "No change in IP Configuration.")) << console.output();
}

TEST_F(SwitchMenus, IpConfigurationWaitsAfterARefusedLogin) {
  zvsim::SwitchPeer peer;
  InterConnectElement* sw = add_switch(0x01, 16, peer.address());
  g_keys = "wrong\n";
  // Item 2 of the switch menu. The default account, Enter after the
  // refusal, then the next answer.
  SWITCH_MENU_Init();
  zvtest::ScriptedConsole console("\n\nnext\n");
  EXPECT_EQ(SwitchHandleSelection(&MENU_SwitchUtility, 2, sw), -5);
  const std::string out = console.output();
  const std::size_t refused = out.find("Login values rejected by switch");
  // This must stop the test, since the next search starts from this position.
  ASSERT_NE(refused, std::string::npos) << out;
  EXPECT_NE(out.find("\n\tPress <Enter> to continue: ", refused), std::string::npos) << out;
  EXPECT_FALSE(has(out, "Switch IP Configuration\n")) << out;
  EXPECT_FALSE(has(out, "New IP Address")) << out;
  // The Enter was taken there: what is typed next reaches the next prompt.
  char next[16] = "";
  EXPECT_EQ(TCFX_GetStandardUserInput(next, sizeof next), 0);
  EXPECT_STREQ(next, "next");
}

TEST_F(SwitchMenus, AdminPasswordChangeAfterAMismatch) {
  zvsim::SwitchPeer peer;
  InterConnectElement* sw = add_switch(0x01, 16, peer.address());
  // Old password, new, a wrong verification, new again, the right one.
  g_keys = "password\nnewpass123\nnewpass124\nnewpass123\nnewpass123\n";
  zvtest::ScriptedConsole console("1\n\n");
  EXPECT_EQ(MenuSetFCSwitchPassword(sw), -5);
  const std::string out = console.output();
  EXPECT_TRUE(has(out, "The new password and verify password do not match!")) << out;
  EXPECT_TRUE(has(out, "Do you want to set the new admin password?")) << out;
  EXPECT_TRUE(has(out, "Switch admin password has been changed successfully.")) << out;
  // Both typed variants, ending in 123 and 124, begin with newpass, so one search covers them.
  EXPECT_FALSE(has(out, "newpass")) << out;
  bool sent = false;
  for (const auto& e : peer.log()) {
    EXPECT_FALSE(has(e, "newpass123")) << e;
    // rfind from position 0 tests for a prefix. The $1$ marks an MD5 crypt hash, so the peer must
    // receive the password hashed, and the check above makes sure no logged request holds it in
    // plain text.
    sent = sent || e.rfind("set Cmd.Switch.NewPassword.admin.$1$", 0) == 0;
  }
  EXPECT_TRUE(sent);
}

TEST_F(SwitchMenus, EmptyNewPasswordsEndAtTheEndOfInput) {
  zvsim::SwitchPeer peer;
  InterConnectElement* sw = add_switch(0x01, 16, peer.address());
  // After the old password the key source gives only -1, so the new password and its verification
  // are both empty. They match each other, yet the flow must refuse them and return instead of
  // prompting forever.
  g_keys = "password\n";  // then the keys run out
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(MenuSetFCSwitchPassword(sw), -5);
  EXPECT_TRUE(has(console.output(), "The new password must be different than current password!"));
  EXPECT_FALSE(has(console.output(), "Do you want to set the new admin password?"));
}

}  // namespace
