// The module options line store: one port's binding written into and read
// from the module's options line among other lines and options, the
// take-over marker, and what happens without any configuration file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fcmodel/stores/optline.h"
#include "stores_support.h"

namespace {

using storestest::Slots;
using storestest::StoreTest;
using storestest::wwn;
using ::testing::ElementsAre;

// Compared whole with storestest::g_runs through ElementsAre, so a match also proves that the
// command ran exactly once and with no further argument.
const std::vector<std::string> kDepmod = {"/sbin/depmod", "-a"};

// Slot 1 of the line: one target with masks in the high LUN blocks.
std::string slot1_items() {
  // In the file each item ends in the two characters backslash and semicolon. The items stand in
  // the order the store itself writes them (node, port, control), which lets the first test expect
  // this slot back byte for byte after a rewrite.
  return "scsi-zva1-adapter-port=2100000000000011\\;scsi-zva1-tgt-3-di-0-node=2000000000000031\\;"
         "scsi-zva1-tgt-3-di-0-port=2100000000000031\\;scsi-zva1-tgt-3-di-0-control=00\\;";
}

// Fixture with one zva2300 instance. The 2 given to instance() is the slot number its items carry:
// a save for instance 0 writes items that begin with scsi-zva2-, while the other slots on the line
// are there to be preserved.
class OptLine : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    instance(0, "zva2300", 2);
  }
  // The caller's targets for the port of instance 0.
  std::unique_ptr<FOPORTSUMMARYLISTBUFFER> targets() {
    auto t = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
    FOPORTSUMMARYENTRY& e = t->Entry[0];
    e.TargetId = 9;
    // A target with a single path is given path 1 on purpose: the read-back in the first test must
    // return path 0.
    e.PathId = 1;
    e.MultipathControl = 0x40;
    std::memcpy(e.NodeName, wwn(0x2000000000000091).data(), 8);
    std::memcpy(e.PortName, wwn(0x2100000000000091).data(), 8);
    // The first two bytes are 01 and 09 and the third stays 00, so the stored item reads
    // pid=010900.
    e.PortId[0] = 0x01;
    e.PortId[1] = 0x09;
    t->EntryCount = 1;
    return t;
  }
  // This port name is both what a save stores as the slot's adapter-port and the key of a read: a
  // port with another name gets no entries from the same slot.
  FOHBADATA hba() const {
    FOHBADATA h{};
    std::memcpy(h.PortName, wwn(0x2100000000000022).data(), 8);
    return h;
  }
};

TEST_F(OptLine, OnePortIsWrittenAmongOtherOptionsAndSlotsAndReadBack) {
  // The commented line carries a binding of its own for slot 5. It stands before the real line, so
  // a search that did not skip comments would stop here and the comparison of the file's beginning
  // would fail.
  const std::string before = "# options zva2300 zv2xopts=scsi-zva5-adapter-port=2100000000000055\\;\n"
                             "alias scsi_hostadapter zva2300\n";
  const std::string prefix = "options zva2300 ql2xfoo=1 ConfigRequired=1 zv2xopts=";
  const std::string after = "options zva2200 x=1\n";
  zvtest::write_file(etc("modules.conf"), before + prefix + slot1_items() + " ql2xbar=2\n" + after);
  FOHBADATA h = hba();
  auto t = targets();
  // The two calls take their arguments in different orders: the set takes port, LUN list, targets,
  // and the get takes LUN list, targets, port. A null LUN list is accepted by both.
  ASSERT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), 0u);

  const std::string file = zvtest::read_file(etc("modules.conf"));
  ASSERT_EQ(file.substr(0, before.size() + prefix.size()), before + prefix);
  // Slot 1 must start exactly where the prefix ends, at before.size() + prefix.size(). The rewrite
  // therefore reads the other slots and writes them again unchanged, in slot order, ahead of slot
  // 2.
  EXPECT_EQ(file.substr(before.size() + prefix.size(), slot1_items().size()), slot1_items());
  // The expected text ends in a line end, so this also checks that slot 2's control item is the
  // last thing on the options line.
  EXPECT_NE(file.find("scsi-zva2-adapter-port=2100000000000022\\;scsi-zva2-tgt-9-di-0-node=2000000000000091\\;"
                      "scsi-zva2-tgt-9-di-0-port=2100000000000091\\;scsi-zva2-tgt-9-di-0-pid=010900\\;"
                      "scsi-zva2-tgt-9-di-0-control=40\\;\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find("ql2xbar"), std::string::npos) << "what followed the items goes with them";
  EXPECT_EQ(file.substr(file.size() - after.size()), after);
  EXPECT_THAT(storestest::g_runs, ElementsAre(kDepmod));

  auto back = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  auto luns = std::make_unique<FOLUNDATALIST>();
  ASSERT_EQ(zvapi_get_data_from_old_persist_store(0, luns.get(), back.get(), &h), 0u);
  EXPECT_EQ(back->EntryCount, 1);
  EXPECT_EQ(back->Entry[0].TargetId, 9);
  EXPECT_EQ(back->Entry[0].PathId, 0) << "the only path of its target is path 0";
  EXPECT_EQ(back->Entry[0].MultipathControl, 0x40);
  EXPECT_EQ(std::memcmp(back->Entry[0].PortId, t->Entry[0].PortId, 3), 0);
  // No mask was stored for this target, so even the highest LUN, 4095, reads back with both of its
  // bits set, 0xC0.
  EXPECT_EQ(luns->DataEntry[0].Data[4095], 0xC0);
  // Another port's data is not handed out.
  FOHBADATA other{};
  // A port that no slot holds is not an error: the call answers 0. The buffer still counts one
  // entry from the read above, so the zero below shows that the count is reset.
  std::memcpy(other.PortName, wwn(0x2100000000000099).data(), 8);
  ASSERT_EQ(zvapi_get_data_from_old_persist_store(0, nullptr, back.get(), &other), 0u);
  EXPECT_EQ(back->EntryCount, 0);
}

TEST_F(OptLine, TheItemsReplaceTheLineFromTheFirstOneOrFollowASpace) {
  Slots s;
  std::memcpy(s[1].PortName, wwn(0x2100000000000011).data(), 8);
  storestest::put_target(s[1], 0, 3, 0, wwn(0x2000000000000031), wwn(0x2100000000000031), {0, 0, 0}, 0);
  struct Case {
    const char* line;
    const char* kept;  // what comes before the new items
    const char* why;
  };
  const Case cases[] = {
      {"options zva2300 x=1 zv2xopts=scsi-zva0-adapter-port=2100000000000001\\; y=2\n",
       "options zva2300 x=1 zv2xopts=", "old items and what follows them replaced"},
      {"options zva2300 x=1\n", "options zva2300 x=1 ", "no items: one space, nothing added"},
      {"options zva2300 x=1 zv2xopts=\n", "options zva2300 x=1 zv2xopts= ", "an empty value is no item either"},
  };
  // Slot 1 with target 3 yields these two items at its ends. Checking the first behind the kept
  // text and the last at the end of the line pins both edges of what was written.
  const std::string first = "scsi-zva1-adapter-port=2100000000000011\\;";
  const std::string last = "scsi-zva1-tgt-3-di-0-control=00\\;\n";
  auto line = std::make_unique<char[]>(ZV_OPT_LINE_SIZE);
  for (const Case& c : cases) {
    // The call edits the buffer in place, so each case has to lay its line again over the result
    // of the case before it.
    std::snprintf(line.get(), ZV_OPT_LINE_SIZE, "%s", c.line);
    ASSERT_EQ(zvapi_set_data_to_old_line(line.get(), &s.list, 1), 0u) << c.why;
    const std::string got(line.get());
    // rfind with position 0 can match only at the start, so this means that the line begins with
    // the kept text followed directly by the first new item.
    EXPECT_EQ(got.rfind(std::string(c.kept) + first, 0), 0u) << c.why << ": " << got;
    // Without this check a result shorter than the expected ending would wrap the unsigned
    // subtraction below, and substr would throw instead of reporting a failed comparison.
    ASSERT_GE(got.size(), last.size());
    EXPECT_EQ(got.substr(got.size() - last.size()), last) << c.why;
    EXPECT_EQ(got.find("scsi-zva0"), std::string::npos) << c.why;
    EXPECT_EQ(got.find("y=2"), std::string::npos) << c.why;
  }
}

TEST_F(OptLine, ARewriteKeepsTheHighLunBlocksOfOtherSlots) {
  instance(1, "zva2300", 1);
  Slots s;
  std::memcpy(s[1].PortName, wwn(0x2100000000000011).data(), 8);
  storestest::put_target(s[1], 0, 3, 0, wwn(0x2000000000000031), wwn(0x2100000000000031), {0, 0, 0}, 0);
  std::uint8_t* data = s[1].LunList->DataEntry[0].Data;
  // Multiples of 3 get 0x80, other multiples of 7 get 0x40 and the rest 0xC0, so LUN 21 gets 0x80.
  // The pattern repeats every 21 LUNs and 256 is no multiple of 21: each of the 16 blocks starts
  // at another point of it, and a block stored under the wrong base shows up.
  for (int lun = 0; lun < 4096; ++lun) data[lun] = (lun % 3 == 0) ? 0x80 : (lun % 7 == 0 ? 0x40 : 0xC0);
  auto line = std::make_unique<char[]>(ZV_OPT_LINE_SIZE);
  std::snprintf(line.get(), ZV_OPT_LINE_SIZE, "options zva2300 zv2xopts=scsi-zva\n");
  ASSERT_EQ(zvapi_set_data_to_old_line(line.get(), &s.list, 1), 0u);
  zvtest::write_file(etc("conf.modules"), line.get());

  FOHBADATA h = hba();
  auto t = targets();
  // This save is for slot 2 only. It has to parse slot 1 with all its masks and write them out
  // again, which is the round trip checked below.
  ASSERT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), 0u);
  ASSERT_EQ(zvapi_get_optline_from_old_file(0, line.get()), 0u);
  // The slots are emptied first, so whatever is found in them afterwards came from the file and
  // not from the pattern set up above.
  ASSERT_EQ(zvapi_get_data_from_old_line(line.get(), &s.reset().list), 0u);
  // These LUNs name the place of a failure: 0, 1 and 7 show one of each value, 255 and 256 lie on
  // both sides of a block border, and 4095 is the last one.
  for (int lun : {0, 1, 7, 255, 256, 259, 300, 301, 1001, 4095}) {
    const std::uint8_t want = (lun % 3 == 0) ? 0x80 : (lun % 7 == 0 ? 0x40 : 0xC0);
    EXPECT_EQ(s[1].LunList->DataEntry[0].Data[lun], want) << "LUN " << lun;
  }
  // All 4096 LUNs are compared, but only the number of differences is reported, so a broken block
  // gives one failure and not hundreds.
  int differ = 0;
  for (int lun = 0; lun < 4096; ++lun)
    differ += s[1].LunList->DataEntry[0].Data[lun] != ((lun % 3 == 0) ? 0x80 : (lun % 7 == 0 ? 0x40 : 0xC0));
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(s[2].TargetList->EntryCount, 1);
}

TEST_F(OptLine, EveryOptionsLineOfTheModuleIsReplacedAndCommentsAreNot) {
  const std::string comment1 = "#options zva2300 zv2xopts=scsi-zva0-adapter-port=2100000000000001\\;\n";
  const std::string comment2 = " \t# options zva2300 ConfigRequired=1\n";
  zvtest::write_file(etc("modules.conf"), comment1 + "options zva2300 zv2xopts=" + slot1_items() + "\n" + comment2 +
                                              "options zva2300 y=2\n");
  FOHBADATA h = hba();
  auto t = targets();
  ASSERT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), 0u);
  const std::string file = zvtest::read_file(etc("modules.conf"));
  // The leading line end in the search ties the match to the start of a line. Without it the text
  // inside the first comment line could match, as that one differs only by the sign in front.
  const std::size_t first = file.find("\noptions zva2300 zv2xopts=scsi-zva1-adapter-port");
  ASSERT_NE(first, std::string::npos) << file;
  const std::size_t end = file.find('\n', first + 1);
  // The length end - first takes in the closing line end: with first at 10 and end at 50 it covers
  // the characters 11 to 50.
  const std::string replaced = file.substr(first + 1, end - first);
  // Both options lines become the same new line, so the second one's y=2 is gone, while the two
  // comments keep their text and their places.
  EXPECT_EQ(file, comment1 + replaced + comment2 + replaced);
}

TEST_F(OptLine, ABindingThatBeginsWithADigitIsNeitherReadNorReplaced) {
  const std::string content = "options zva2300 zv2xopts=1234\n";
  zvtest::write_file(etc("modules.conf"), content);
  FOHBADATA h = hba();
  auto t = targets();
  EXPECT_EQ(zvapi_get_data_from_old_persist_store(0, nullptr, t.get(), &h), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), SDMGT_PERSISTENT_STORAGE_ERROR);
  // The write of a ready-made line is refused as well, so the rule holds for the lower call and
  // not only for the calls that parse the binding first.
  EXPECT_EQ(zvapi_set_optline_to_old_file(0, "options zva2300 x=1\n"), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(zvtest::read_file(etc("modules.conf")), content);
}

TEST_F(OptLine, WithoutAnyConfigurationFileNothingIsFoundAndNoFileAppears) {
  FOHBADATA h = hba();
  auto t = targets();
  auto luns = std::make_unique<FOLUNDATALIST>();
  EXPECT_EQ(zvapi_get_data_from_old_persist_store(0, luns.get(), t.get(), &h), SDMGT_PERSISTENT_STORAGE_ERROR);
  // The list is built anew, so the save gets a full target entry whatever the failed read left in
  // the buffer.
  t = targets();
  EXPECT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(zvapi_set_data_to_old_persist_store(0, &h, luns.get(), nullptr), SDMGT_PERSISTENT_STORAGE_ERROR);
  // 9 is neither of the two answers, so the zero expected below proves that the call sets the
  // result even when it fails.
  std::uint8_t found = 9;
  EXPECT_EQ(zvapi_read_old_conf_file("zva2300", &found), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(zvapi_update_old_conf_file("zva2300", 0), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/etc"));
}

TEST_F(OptLine, ANewLineIsAppendedWhenTheModuleHasNone) {
  zvtest::write_file(etc("modules.conf"), "options zva2200 x=1\n");
  FOHBADATA h = hba();
  auto t = targets();
  ASSERT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), 0u);
  const std::string file = zvtest::read_file(etc("modules.conf"));
  // The new line is set off from the old text by an empty line, and it brings ConfigRequired=1
  // along with the binding.
  EXPECT_EQ(file.rfind("options zva2200 x=1\n\noptions zva2300 ConfigRequired=1 zv2xopts=scsi-zva2-adapter-port=", 0),
            0u)
      << file;
  // Written from empty slots, the target's LUNs stay enabled.
  EXPECT_EQ(file.find("disabled"), std::string::npos);
}

TEST_F(OptLine, DepmodRunsAsAnArgumentVectorAndItsFailureIsReported) {
  zvtest::write_file(etc("modules.conf"), "options zva2300 x=1\n");
  FOHBADATA h = hba();
  auto t = targets();
  // The recorded command now reports failure. The file is written before depmod runs, so the call
  // answers an error although the new binding already stands in modules.conf, as the last check of
  // this part shows.
  storestest::g_runResult = 1;
  EXPECT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_THAT(storestest::g_runs, ElementsAre(kDepmod));
  EXPECT_NE(zvtest::read_file(etc("modules.conf")).find("scsi-zva2-tgt-9"), std::string::npos);
  // A driver instance number that names no slot is refused before anything.
  storestest::g_runs.clear();
  // Slots run from 0 to 31, so 32 is the first number outside. The command would still fail here,
  // and the different status together with the empty run list shows that the call turned back
  // before reaching it.
  api_priv_data[0].drvr_inst = 32;
  EXPECT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(storestest::g_runs.empty());
}

TEST_F(OptLine, TheTakeOverMarkerInBothStyles) {
  // In modules.conf and conf.modules the marker is ConfigRequired=1 plus zv2xuseextopts=1, and a
  // binding is cut out. In the modprobe files it is ConfigRequired=1 alone and the binding stays.
  // The flag backup says whether the old text must be found in a .zbak file, which is so only
  // where a binding was cut.
  struct Case {
    const char* what;
    const char* file;
    std::string before;
    std::string after;
    bool backup;
  } cases[] = {
      {"binding value cut", "modules.conf", "options zva2300 x=1 zv2xopts=scsi-zva0-adapter-port=1\\;\n",
       "options zva2300 ConfigRequired=1 x=1 zv2xuseextopts=1\n", true},
      {"modprobe style keeps the binding", "modprobe.conf", "options zva2300 x=1 zv2xopts=scsi-zva0\\;\n",
       "options zva2300 ConfigRequired=1 x=1 zv2xopts=scsi-zva0\\;\n", false},
      {"no binding", "conf.modules", "# c\noptions zva2300 x=1\n",
       "# c\noptions zva2300 ConfigRequired=1 x=1 zv2xuseextopts=1\n", false},
      {"already marked", "modules.conf", "options zva2300 ConfigRequired=0 zv2xuseextopts=1\n",
       "options zva2300 ConfigRequired=0 zv2xuseextopts=1\n", false},
      {"last line without a line end keeps its text", "modules.conf", "options zva2300 x=1",
       "options zva2300 ConfigRequired=1 x=1 zv2xuseextopts=1\n", false},
      {"no options line", "modules.conf", "alias a b\n",
       "alias a b\n\noptions zva2300 ConfigRequired=1 zv2xuseextopts=1\n", false},
      {"no options line, modprobe style", "modprobe.conf.local", "alias a b\n",
       "alias a b\n\noptions zva2300 ConfigRequired=1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files are looked up by name in a fixed order, so a file or backup left by the case
    // before could be picked up instead of this one's.
    std::filesystem::remove_all(root_ + "/etc");
    zvtest::write_file(etc(c.file), c.before);
    ASSERT_EQ(zvapi_update_old_conf_file("zva2300", 0), 0u);
    EXPECT_EQ(zvtest::read_file(etc(c.file)), c.after);
    EXPECT_EQ(exists(etc(c.file) + ".zbak"), c.backup);
    if (c.backup) {
      EXPECT_EQ(zvtest::read_file(etc(c.file) + ".zbak"), c.before);
    }
  }
}

TEST_F(OptLine, FilesAreSearchedInTheirOrder) {
  zvtest::write_file(etc("modules.conf"), "options zva2300 zv2xopts=scsi-zva0-adapter-port=2100000000000001\\;\n");
  zvtest::write_file(etc("modprobe.conf"), "options zva2300 from=modprobe\n");
  zvtest::write_file(etc("modprobe.conf.local"), "options zva2300 from=local\n");
  auto line = std::make_unique<char[]>(ZV_OPT_LINE_SIZE);
  // The two readers look in different files: this one finds modprobe.conf.local ahead of
  // modprobe.conf, while the old-file reader below goes to modules.conf.
  ASSERT_EQ(zvapi_get_drv_param_optline(0, line.get()), 0u);
  EXPECT_STREQ(line.get(), "options zva2300 from=local\n");
  ASSERT_EQ(zvapi_get_optline_from_old_file(0, line.get()), 0u);
  EXPECT_STREQ(line.get(), "options zva2300 zv2xopts=scsi-zva0-adapter-port=2100000000000001\\;\n");
  std::uint8_t found = 0;
  EXPECT_EQ(zvapi_read_old_conf_file("zva2300", &found), 0u);
  EXPECT_EQ(found, 1);
  // A file without a line for the module is a success with found set to 0, unlike the case without
  // any file, which is an error. The 1 left from the call before shows that the value is written.
  EXPECT_EQ(zvapi_read_old_conf_file("zva2200", &found), 0u);
  EXPECT_EQ(found, 0);
  // The write goes to the same file the read took its line from, and the next file in the order
  // keeps its own line.
  ASSERT_EQ(zvapi_set_drv_param_optline(0, "options zva2300 from=new\n"), 0u);
  EXPECT_EQ(zvtest::read_file(etc("modprobe.conf.local")), "options zva2300 from=new\n");
  EXPECT_EQ(zvtest::read_file(etc("modprobe.conf")), "options zva2300 from=modprobe\n");
  EXPECT_EQ(zvapi_get_drv_param_optline(0, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(zvapi_get_optline_from_old_file(0, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(OptLine, TheLineReaderTakesMasksAndLunLists) {
  const std::string p = "scsi-zva0-tgt-0-di-0-";
  // A mask item may hold a comma list of absolute LUN numbers or 64 hex digits for 256 LUNs from
  // the base in its name. The last digit's lowest bit is the base itself, so 63 zeros and a 1
  // under 512 mean LUN 512. In the list, 5000 lies beyond 4095 and is passed over without an
  // error.
  const std::string line = "options zva2300 zv2xopts=scsi-zva0-adapter-port=2100000000000001\\;" + p +
                           "node=2000000000000002\\;" + p + "port=2100000000000002\\;" + p +
                           "lun_disabled-256=257,4095,5000,\\;" + p + "lun_disabled-512=" + std::string(63, '0') +
                           "1\\;" + p + "lun_preferred-768=" + std::string(64, '0') + "\\;" + p + "control=00\\;\n";
  Slots s;
  ASSERT_EQ(zvapi_get_data_from_old_line(line.c_str(), &s.list), 0u);
  const std::uint8_t* d = s[0].LunList->DataEntry[0].Data;
  // A disabled LUN loses the bit 0x80 and keeps 0x40. An all-zero preferred mask takes 0x40 away
  // from its whole block, so 768 to 1023 read 0x80. LUN 256 is only the base of the list and not
  // in it, so it keeps 0xC0.
  EXPECT_EQ(d[257], 0x40);
  EXPECT_EQ(d[4095], 0x40);
  EXPECT_EQ(d[512], 0x40);
  EXPECT_EQ(d[768], 0x80);
  EXPECT_EQ(d[1023], 0x80);
  EXPECT_EQ(d[256], 0xC0);
  // Any malformed item ends the parse at once.
  EXPECT_EQ(zvapi_get_data_from_old_line(("options zva2300 zv2xopts=scsi-zva0-adapter-port=21\\;" + p + "x").c_str(),
                                         &s.reset().list),
            SDMGT_PERSISTENT_STORAGE_ERROR);
}

TEST_F(OptLine, ALinkPlantedAtATemporaryNameRedirectsNothing) {
  const std::string victim = root_ + "/victim";
  zvtest::write_file(victim, "keep\n");
  // Each of these names is made a link to the same file outside the folders, so a write through
  // any one of them would change that file's text.
  for (const char* name : {"/tmp/zvtmp.txt", "/tmp/zvtmpopts.txt", "/etc/output.txt"})
    ASSERT_EQ(::symlink(victim.c_str(), (root_ + name).c_str()), 0);
  zvtest::write_file(etc("modules.conf"), "options zva2300 x=1\n");
  FOHBADATA h = hba();
  auto t = targets();
  ASSERT_EQ(zvapi_set_data_to_old_persist_store(0, &h, nullptr, t.get()), 0u);
  ASSERT_EQ(zvapi_update_old_conf_file("zva2300", 0), 0u);
  ASSERT_EQ(zvapi_save_line_to_file("zva2300", "x\n"), 0u);
  EXPECT_EQ(zvtest::read_file(victim), "keep\n");
  // The module's own file, a link, is replaced rather than written through.
  ASSERT_EQ(::symlink(victim.c_str(), etc("zva2200.conf").c_str()), 0);
  ASSERT_EQ(zvapi_save_line_to_file("zva2200", "y\n"), 0u);
  EXPECT_EQ(zvtest::read_file(victim), "keep\n");
  // A write through the link would give the same text here, so only this check together with the
  // unchanged target of the link tells a replaced file from one written through.
  EXPECT_EQ(zvtest::read_file(etc("zva2200.conf")), "y\n");
}

}  // namespace
