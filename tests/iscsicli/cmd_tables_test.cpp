// The command and menu tables as the parser and the menus read them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"

namespace {

// An option list runs up to its first -1, so -1 in the first slot means that the list is empty.
bool options_empty(const cmdEntry_t& c) { return c.required[0] == -1 && c.optional[0] == -1; }

TEST(CmdTables, CommandLineTableIntegrity) {
  std::set<std::string> switches;
  std::map<int, int> ids;
  // Rows 0 to 126 are commands and row 127 is the end row, so adding a command moves both numbers.
  for (int i = 0; i < 127; ++i) {
    const cmdEntry_t& c = cmdline[i];
    // These two checks stop the test instead of only noting a failure, because the lines below
    // read through cmdSwitch.
    ASSERT_NE(c.id, -1) << i;
    ASSERT_NE(c.cmdSwitch, nullptr) << i;
    EXPECT_EQ(c.cmdSwitch[0], '-') << i;
    EXPECT_TRUE(switches.insert(c.cmdSwitch).second) << c.cmdSwitch;
    ++ids[c.id];
    EXPECT_TRUE(options_empty(c)) << c.cmdSwitch;
    EXPECT_NE(c.handler, nullptr) << c.cmdSwitch;
    // These five switches lack the 0x04 bit that the other rows carry: 0x3f without 0x04 is 0x3b.
    bool ipv6_cache = std::set<std::string>{"-nc", "-dc", "-dr", "-lp", "-arp"}.count(c.cmdSwitch) == 1;
    EXPECT_EQ(c.flags, ipv6_cache ? 0x3bu : 0x3fu) << c.cmdSwitch;
  }
  std::vector<int> twice;
  for (auto [id, n] : ids)
    if (n > 1) twice.push_back(id);
  // A switch must be unique, but an id may serve several rows. The map hands out its ids in
  // ascending order, so this list has to be sorted too.
  EXPECT_EQ(twice, (std::vector<int>{17, 25, 76, 77, 96}));
  const cmdEntry_t& end = cmdline[127];
  EXPECT_EQ(end.id, -1);
  EXPECT_STREQ(end.cmdSwitch, "NULL CMD");
  EXPECT_STREQ(end.name, "end of");
  EXPECT_STREQ(end.description, "end of table");
  // The slots behind the end row stay zero-filled, so their switch is a null pointer.
  for (int i = 128; i < kCmdlineSlots; ++i) EXPECT_EQ(cmdline[i].cmdSwitch, nullptr) << i;
  EXPECT_STREQ(cmdline[1].cmdSwitch, "-c");
  EXPECT_STREQ(cmdline[1].name, "HBACFG");
  EXPECT_STREQ(cmdline[13].description, "Ping ");
  EXPECT_STREQ(cmdline[126].cmdSwitch, "-isns6info");
}

TEST(CmdTables, MenusAreEndedAndNumberable) {
  menu_t* const menus[] = {&mainMenu, &hostLevelInfoAndOperationsTbl, &hbaLevelInfoAndOperationsTbl,
                           &portLevelInfoAndOperationsTbl, &hbaLevelParamsTbl, &hbaOptionsTbl, &hbaDiagTbl,
                           &portLinkConfigTbl, &hbaNetTbl, &hbaFWTbl, &hbaFWConfigTbl, &portDiagTbl,
                           &hbaBeaconingTestTbl, &hbaBootcodeTbl, &hbaTgtTbl, &hbaChapTbl, &hbaTgtDiscoTbl,
                           &importHbaTbl};
  int hidden = 0;
  for (menu_t* m : menus) {
    EXPECT_STREQ(m->prompt, "enter selection") << m->title;
    EXPECT_NE(m->display, nullptr) << m->title;
    EXPECT_EQ(m->active, 0);
    EXPECT_EQ(m->numbered, 0);
    int n = 0;
    bool has_exit = false;
    // Each item has id 0, so the id tells only whether the end row is reached; n is left as that
    // row's index for the check after the loop.
    for (; m->items[n].id != -1; ++n) {
      const cmdEntry_t& it = m->items[n];
      EXPECT_EQ(it.id, 0);
      EXPECT_EQ(it.params, nullptr);
      EXPECT_NE(it.handler, nullptr);
      if (it.flags == 0) ++hidden;
      has_exit |= std::strcmp(it.cmdSwitch, "E") == 0;
      // Bounds the walk: a menu that lost its end row fails at its 21st item instead of reading on
      // through memory.
      ASSERT_LT(n, 20) << m->title << ": no end row";
    }
    EXPECT_TRUE(has_exit) << m->title;
    EXPECT_STREQ(m->items[n].cmdSwitch, "NULL CMD");
  }
  // Counted over all the menus together: a single item has flags of 0.
  EXPECT_EQ(hidden, 1);
  // The item that asks for a port before it runs: -I is row 1 of the option table.
  EXPECT_EQ(hbaOptions[3].required[0], 1);
  EXPECT_EQ(hbaOptions[3].required[1], -1);
  EXPECT_EQ(hbaOptions[1].required[0], 5);  // -FWFILE
  EXPECT_EQ(hbaFWSetConfig[1].required[0], 0);  // -P
  EXPECT_EQ(cmdList1[6].required[0], -1);  // its handler asks by itself
}

TEST(CmdTables, TheParserSearchesTheListedTables) {
  // The list of tables has to be built before searchCmdTbl is used, and it is released at the end
  // of the test.
  ASSERT_EQ(initAllCmdTbl(), 0);
  ASSERT_NE(allCmdsTbl, nullptr);
  EXPECT_EQ(allCmdsTbl[0], cmdline);
  EXPECT_EQ(allCmdsTbl[1], cmdList1);
  EXPECT_EQ(allCmdsTbl[8], hbaBeaconingTestMenu);
  // A null pointer closes the list after its nine tables, 0 to 8.
  EXPECT_EQ(allCmdsTbl[9], nullptr);
  cmdEntry_t* found = nullptr;
  EXPECT_EQ(searchCmdTbl("-c", &found), 0);
  EXPECT_EQ(found, &cmdline[1]);
  // Cleared so that the pointer left by the search before cannot pass for this one's result.
  found = nullptr;
  EXPECT_EQ(searchCmdTbl("-g", &found), 0);
  EXPECT_EQ(found, &hostLevelInfoAndOperations[0]);
  EXPECT_EQ(found->handler, &MM_DisplaySysInfo);
  // Menu keywords carry no dash: the parser never looks them up.
  for (const char* none : {"-R", "-E", "NULL CMD"}) {
    found = nullptr;
    // 100 is the answer for a word without a row; "NULL CMD" gets it although the end rows hold
    // that very text.
    EXPECT_EQ(searchCmdTbl(none, &found), 100) << none;
  }
  EXPECT_EQ(freeAllCmdTbl(), 0);
}

}  // namespace
