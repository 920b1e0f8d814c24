// The configuration text: written from the slots, saved to and read back
// from the per-module file, and its parser fed malformed items.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stores_support.h"

namespace {

using storestest::Slots;
using storestest::StoreTest;
using storestest::wwn;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// LUN bytes that use all four combinations of enabled and preferred across
// every block of 256.
std::uint8_t pattern(int lun, int seed) {
  static const std::uint8_t kBytes[] = {0xC0, 0x80, 0x40, 0x00};
  return kBytes[(lun * 7 + seed + lun / 256) % 4];
}

std::unique_ptr<char[]> text_buffer() {
  auto t = std::make_unique<char[]>(ZV_CONF_TEXT_SIZE + 1);
  t[0] = '\0';
  return t;
}

class ConfText : public StoreTest {
 protected:
  // Two adapters in slots 0 and 3; slot 0's second target has a zero node
  // name, no port ID, control 0x40 (no preferred items) and one disabled LUN.
  void fill(Slots& s) {
    std::memcpy(s[0].PortName, wwn(0x2100001b32000001).data(), 8);
    storestest::put_target(s[0], 0, 5, 1, wwn(0x2000000000000a01), wwn(0x2100000000000a01), {0x01, 0x02, 0x03}, 0x11);
    storestest::put_target(s[0], 1, 6, 0, wwn(0), wwn(0x2100000000000a02), {0, 0, 0}, 0x40);
    s[0].TargetList->EntryCount = s[0].LunList->EntryCount = 2;
    for (int lun = 0; lun < 4096; ++lun) {
      s[0].LunList->DataEntry[0].Data[lun] = pattern(lun, 0);
      s[0].LunList->DataEntry[1].Data[lun] = 0xC0;
    }
    s[0].LunList->DataEntry[1].Data[300] = 0x40;
    std::memcpy(s[3].PortName, wwn(0x2100001b32000004).data(), 8);
    storestest::put_target(s[3], 0, 0, 2, wwn(0x2000000000000b01), wwn(0x2100000000000b01), {0xef, 0x00, 0xe8}, 0x00);
    s[3].TargetList->EntryCount = s[3].LunList->EntryCount = 1;
    for (int lun = 0; lun < 4096; ++lun) s[3].LunList->DataEntry[0].Data[lun] = pattern(lun, 1);
  }
};

TEST_F(ConfText, TwoAdaptersRoundTripThroughTheFileBitForBit) {
  instance(0, "zva2300", 0);
  instance(3, "zva2300", 3);
  Slots in;
  fill(in);
  auto text = text_buffer();
  Slots out;
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind == 1 ? "names from the target lists" : "names from the LUN lists");
    ASSERT_EQ(zvapi_set_data_to_line(&in.list, text.get(), kind), 0u);
    const std::string written = text.get();
    // 16 preferred items for each target with preferred masks, all-zero
    // ones too; none where control has 0x40.
    EXPECT_EQ(count(written, "scsi-zva0-tgt-5-di-1-preferred="), 1u);
    EXPECT_EQ(count(written, "scsi-zva0-tgt-5-di-1-lun_preferred-"), 15u);
    EXPECT_EQ(count(written, "scsi-zva0-tgt-6-di-0-preferred"), 0u);
    EXPECT_EQ(count(written, "scsi-zva3-tgt-0-di-2-lun_preferred-3840="), 1u);
    // Only blocks with a disabled LUN get a disabled item.
    EXPECT_EQ(count(written, "scsi-zva0-tgt-5-di-1-lun-disabled="), 1u);
    EXPECT_EQ(count(written, "scsi-zva0-tgt-5-di-1-lun_disabled-"), 15u);
    EXPECT_EQ(count(written, "scsi-zva0-tgt-6-di-0-lun-disabled"), 0u);
    EXPECT_EQ(count(written, "scsi-zva0-tgt-6-di-0-lun_disabled-"), 1u);
    // LUN 300 is bit 211 of the block 256 to 511, counted from the top.
    EXPECT_NE(written.find("scsi-zva0-tgt-6-di-0-lun_disabled-256=" + std::string(52, '0') + "10" +
                           std::string(10, '0') + "\\;"),
              std::string::npos);
    EXPECT_NE(written.find("scsi-zva0-tgt-5-di-1-pid=010203\\;"), std::string::npos);
    EXPECT_EQ(count(written, "scsi-zva0-tgt-6-di-0-pid"), 0u);
    EXPECT_NE(written.find("scsi-zva0-tgt-6-di-0-node=0000000000000000\\;"), std::string::npos);
    EXPECT_EQ(written.back(), '\n');

    ASSERT_EQ(zvapi_save_line_to_file("zva2300", text.get()), 0u);
    auto back = text_buffer();
    ASSERT_EQ(zvapi_get_opt_from_file("zva2300", back.get()), 0u);
    EXPECT_EQ(std::string(back.get()), written);
    ASSERT_EQ(zvapi_get_data_from_line(back.get(), &out.reset().list), 0u);
    for (int slot : {0, 3}) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      EXPECT_EQ(std::memcmp(out[slot].PortName, in[slot].PortName, 8), 0);
      ASSERT_EQ(out[slot].TargetList->EntryCount, in[slot].TargetList->EntryCount);
      EXPECT_EQ(out[slot].LunList->EntryCount, in[slot].LunList->EntryCount);
      for (int k = 0; k < in[slot].TargetList->EntryCount; ++k) {
        const FOPORTSUMMARYENTRY& a = in[slot].TargetList->Entry[k];
        const FOPORTSUMMARYENTRY& b = out[slot].TargetList->Entry[k];
        EXPECT_EQ(b.TargetId, a.TargetId);
        EXPECT_EQ(b.PathId, a.PathId);
        EXPECT_EQ(b.MultipathControl, a.MultipathControl);
        EXPECT_EQ(std::memcmp(b.NodeName, a.NodeName, 8), 0);
        EXPECT_EQ(std::memcmp(b.PortName, a.PortName, 8), 0);
        EXPECT_EQ(std::memcmp(b.PortId, a.PortId, 3), 0);
        EXPECT_EQ(std::memcmp(out[slot].LunList->DataEntry[k].Data, in[slot].LunList->DataEntry[k].Data, 4096), 0);
      }
    }
    for (int slot : {1, 2, 4, 31}) EXPECT_EQ(std::memcmp(out[slot].PortName, wwn(0).data(), 8), 0);
  }
}

TEST_F(ConfText, PreferredItemsFollowTheInstanceAndTheGlobalFlag) {
  Slots in;
  fill(in);
  auto text = text_buffer();
  struct Case {
    const char* what;
    std::uint32_t attr;
    std::uint32_t globalFlags;
    std::size_t preferredItemsOfSlot3;
  } cases[] = {
      {"failover capable", 1, 0, 16},
      // Only blocks with a preferred LUN when LUNs are not preferred by default.
      {"not preferred by default", 1, 0x100, 16},
      {"not failover capable", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    instance(0, "zva2300", 0, c.attr);
    instance(3, "zva2300", 3, c.attr);
    api_priv_data[0].features = c.globalFlags;
    ASSERT_EQ(zvapi_set_data_to_line(&in.list, text.get(), 1), 0u);
    const std::string written = text.get();
    EXPECT_EQ(count(written, "scsi-zva3-tgt-0-di-2-preferred=") + count(written, "scsi-zva3-tgt-0-di-2-lun_preferred"),
              c.preferredItemsOfSlot3);
  }
  // With the flag set, a block without a preferred LUN has no item.
  instance(3, "zva2300", 3, 1);
  api_priv_data[0].features = 0x100;
  for (int lun = 256; lun < 4096; ++lun) in[3].LunList->DataEntry[0].Data[lun] &= 0x80;
  ASSERT_EQ(zvapi_set_data_to_line(&in.list, text.get(), 1), 0u);
  const std::string written = text.get();
  EXPECT_EQ(count(written, "scsi-zva3-tgt-0-di-2-preferred="), 1u);
  EXPECT_EQ(count(written, "scsi-zva3-tgt-0-di-2-lun_preferred"), 0u);
  // And the reader then starts every LUN enabled but not preferred.
  Slots out;
  ASSERT_EQ(zvapi_get_data_from_line(text.get(), &out.list), 0u);
  EXPECT_EQ(std::memcmp(out[3].LunList->DataEntry[0].Data, in[3].LunList->DataEntry[0].Data, 4096), 0);
  EXPECT_EQ(out[5].LunList->DataEntry[0].Data[0], 0x80);
}

TEST_F(ConfText, SavingKeepsThePreviousFileAndARestorePutsItBack) {
  const std::string file = etc("zva2200.conf");
  EXPECT_EQ(zvapi_save_line_to_file("zva2200", "first\n"), 0u);
  EXPECT_FALSE(exists(file + ".bak")) << "nothing to keep before the first save";
  EXPECT_EQ(zvapi_save_line_to_file("zva2200", "second\n"), 0u);
  EXPECT_EQ(zvtest::read_file(file), "second\n");
  EXPECT_EQ(zvtest::read_file(file + ".bak"), "first\n");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  EXPECT_EQ(zvapi_restore_config_file("zva2200"), 0u);
  EXPECT_EQ(zvtest::read_file(file), "first\n");
  EXPECT_FALSE(exists(file + ".bak"));
  // Only the two files are left behind: no temporary file stays.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/etc")) names.push_back(e.path().filename());
  EXPECT_THAT(names, testing::ElementsAre("zva2200.conf"));
  EXPECT_TRUE(storestest::g_runs.empty()) << "nothing is run to save a file";
}

TEST_F(ConfText, TheFileIsReadUpToItsLimit) {
  auto text = text_buffer();
  const std::string file = etc("zva2xxx.conf");
  zvtest::write_file(file, std::string(ZV_CONF_TEXT_SIZE, 'x'));
  EXPECT_EQ(zvapi_get_opt_from_file("zva2xxx", text.get()), 0u);
  EXPECT_EQ(std::strlen(text.get()), static_cast<std::size_t>(ZV_CONF_TEXT_SIZE));
  zvtest::write_file(file, std::string(ZV_CONF_TEXT_SIZE + 1, 'x'));
  EXPECT_EQ(zvapi_get_opt_from_file("zva2xxx", text.get()), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(zvapi_get_opt_from_file("zva2300", text.get()), SDMGT_PERSISTENT_STORAGE_ERROR) << "no file";
  // A module name only names files when it is a plain name.
  zvtest::write_file(root_ + "/x.conf", "scsi-zva0-adapter-port=0000000000000001\\;\n");
  for (const char* bad : {"../x", "", "ZVA2300", "zva2300.conf", "zva2300zva2300zva", "zva 2300"}) {
    EXPECT_EQ(zvapi_get_opt_from_file(bad, text.get()), SDMGT_PERSISTENT_STORAGE_ERROR) << bad;
    EXPECT_EQ(zvapi_save_line_to_file(bad, "x"), SDMGT_PERSISTENT_STORAGE_ERROR) << bad;
  }
}

// A text of one adapter in slot 0 with one target; the item under test is
// appended.
std::string with_item(const std::string& item) {
  return "scsi-zva0-adapter-port=2100000000000001\\;scsi-zva0-tgt-0-di-0-node=2000000000000002\\;"
         "scsi-zva0-tgt-0-di-0-port=2100000000000002\\;" +
         item + "\\;scsi-zva0-tgt-0-di-0-control=00\\;\n";
}

TEST_F(ConfText, TheParserRefusesWhatItCannotRead) {
  const std::string mask(64, 'f');
  struct Case {
    std::string text;
    std::uint32_t status;
  } cases[] = {
      {with_item("scsi-zva0-tgt-0-di-0-lun_preferred-256=" + mask), 0},
      {with_item("scsi-zva0-tgt-0-di-0-lun_preferred-3840=" + mask), 0},
      {with_item("scsi-zva0-tgt-0-di-0-lun_preferred-0=" + mask), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-lun_preferred=" + mask), SDMGT_PERSISTENT_STORAGE_ERROR},
      // Any base but 0 is a block of 256 LUNs from there, also past the last LUN.
      {with_item("scsi-zva0-tgt-0-di-0-lun_disabled-4096=" + mask), 0},
      {with_item("scsi-zva0-tgt-0-di-0-lun_disabled-300=" + mask), 0},
      {with_item("scsi-zva0-tgt-0-di-0-preferred=" + mask.substr(2)), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-lun-disabled=" + mask + "0"), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-pid=0102"), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-pid=01020g"), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-port"), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-x-di-0-port=2100000000000002"), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-256-di-0-port=2100000000000002"), 0},
      {with_item("scsi-zva0-tgt-0-di-999-port=2100000000000002"), 0},
      {with_item("scsi-zva0-tgt-0-di-0-control=7"), 0},
      {with_item("scsi-zva0-tgt-0-di-0-control=100"), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-control=g"), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-control="), SDMGT_PERSISTENT_STORAGE_ERROR},
      {with_item("scsi-zva0-tgt-0-di-0-colour=blue"), 0},
      {"scsi-zva0-adapter-port=21000000000001\\;\n", SDMGT_PERSISTENT_STORAGE_ERROR},
      {"scsi-zva0-adapter-port\\;\n", SDMGT_PERSISTENT_STORAGE_ERROR},
      {"1scsi-zva0-adapter-port=2100000000000001\\;\n", SDMGT_INVALID_REGISTRY_SETTING},
      {"options nothing here\n", SDMGT_PERSISTENT_STORAGE_ERROR},
  };
  Slots s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zvapi_get_data_from_line(c.text.c_str(), &s.reset().list), c.status);
  }
  EXPECT_EQ(zvapi_get_data_from_line(nullptr, &s.list), SDMGT_PERSISTENT_STORAGE_ERROR);
  // A slot without its lists.
  FOPERSISTHBALIST bare{};
  EXPECT_EQ(zvapi_get_data_from_line(with_item("").c_str(), &bare), SDMGT_INVALID_PARAMETER);
}

// What the driver's own reader takes lands where it reads it: a one-digit
// control, target and path numbers kept in their byte, and a LUN block at a
// base that is no multiple of 256.
TEST_F(ConfText, TheParserReadsWhatTheDriversReaderTakes) {
  const std::string p = "scsi-zva0-tgt-300-di-257-";
  const std::string text = "scsi-zva0-adapter-port=2100000000000001\\;" + p + "node=2000000000000002\\;" + p +
                           "port=2100000000000002\\;" + p + "lun_disabled-300=" + std::string(63, '0') + "3\\;" +
                           p + "lun_preferred-100=8" + std::string(63, '0') + "\\;" + p + "control=a\\;" +
                           "scsi-zva0-tgt-1-di-0-node=2000000000000003\\;scsi-zva0-tgt-1-di-0-port=2100000000000003\\;"
                           "scsi-zva0-tgt-1-di-0-control=0\\;\n";
  Slots s;
  ASSERT_EQ(zvapi_get_data_from_line(text.c_str(), &s.list), 0u);
  ASSERT_EQ(s[0].TargetList->EntryCount, 2);
  const FOPORTSUMMARYENTRY& t = s[0].TargetList->Entry[0];
  EXPECT_EQ(t.TargetId, 300 % 256);
  EXPECT_EQ(t.PathId, 257 % 256);
  EXPECT_EQ(t.MultipathControl, 0x0a);
  EXPECT_EQ(s[0].TargetList->Entry[1].MultipathControl, 0);
  const std::uint8_t* lun = s[0].LunList->DataEntry[0].Data;
  EXPECT_EQ(lun[300] & 0x80, 0) << "the base's own LUN is the last bit";
  EXPECT_EQ(lun[301] & 0x80, 0);
  EXPECT_EQ(lun[302] & 0x80, 0x80);
  EXPECT_EQ(lun[299] & 0x80, 0x80);
  EXPECT_EQ(lun[355] & 0x40, 0x40) << "the first bit is the base plus 255";
  EXPECT_EQ(lun[354] & 0x40, 0);
  EXPECT_EQ(lun[100] & 0x40, 0);
}

TEST_F(ConfText, SlotNumbersAreMatchedWhole) {
  const std::string eleven =
      "scsi-zva11-adapter-port=2100000000000011\\;scsi-zva11-tgt-3-di-0-node=2000000000000003\\;"
      "scsi-zva11-tgt-3-di-0-port=2100000000000003\\;scsi-zva11-tgt-3-di-0-control=00\\;\n";
  Slots s;
  ASSERT_EQ(zvapi_get_data_from_line(eleven.c_str(), &s.list), 0u);
  EXPECT_EQ(std::memcmp(s[1].PortName, wwn(0).data(), 8), 0);
  EXPECT_EQ(std::memcmp(s[11].PortName, wwn(0x2100000000000011).data(), 8), 0);
  EXPECT_EQ(s[11].TargetList->EntryCount, 1);
  EXPECT_EQ(s[11].TargetList->Entry[0].TargetId, 3);

  std::string one = eleven;
  for (std::size_t at = one.find("zva11"); at != std::string::npos; at = one.find("zva11")) one.replace(at, 5, "zva1");
  ASSERT_EQ(zvapi_get_data_from_line(one.c_str(), &s.reset().list), 0u);
  EXPECT_EQ(s[1].TargetList->EntryCount, 1);
  EXPECT_EQ(std::memcmp(s[11].PortName, wwn(0).data(), 8), 0);
}

TEST_F(ConfText, AZeroNodeNameStillCountsItsTarget) {
  Slots s;
  ASSERT_EQ(zvapi_get_data_from_line(
                "scsi-zva2-adapter-port=2100000000000001\\;scsi-zva2-tgt-1-di-0-node=0000000000000000\\;"
                "scsi-zva2-tgt-1-di-0-port=2100000000000002\\;scsi-zva2-tgt-1-di-0-control=00\\;\n",
                &s.list),
            0u);
  EXPECT_EQ(s[2].TargetList->EntryCount, 1);
  EXPECT_EQ(s[2].LunList->EntryCount, 1);
}

TEST_F(ConfText, AFailedSlotStillLeavesTheOthersParsed) {
  const std::string text =
      "scsi-zva0-adapter-port=2100000000000001\\;scsi-zva0-tgt-0-di-0-node=2000\\;"
      "scsi-zva1-adapter-port=2100000000000002\\;scsi-zva1-tgt-0-di-0-node=2000000000000002\\;"
      "scsi-zva1-tgt-0-di-0-port=2100000000000002\\;scsi-zva1-tgt-0-di-0-control=00\\;\n";
  Slots s;
  EXPECT_EQ(zvapi_get_data_from_line(text.c_str(), &s.list), SDMGT_PERSISTENT_STORAGE_ERROR)
      << "a later slot that parses does not hide the failure";
  EXPECT_EQ(s[1].TargetList->EntryCount, 1);
}

TEST_F(ConfText, MoreThan256TargetsAreRefusedWithoutAWritePastTheLists) {
  std::string text = "scsi-zva0-adapter-port=2100000000000001\\;";
  for (int k = 0; k < 257; ++k) {
    const std::string p = "scsi-zva0-tgt-" + std::to_string(k % 256) + "-di-0-";
    text += p + "node=2000000000000002\\;" + p + "port=2100000000000002\\;" + p + "control=00\\;";
  }
  text += "\n";
  Slots s;
  EXPECT_EQ(zvapi_get_data_from_line(text.c_str(), &s.list), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(s[0].TargetList->EntryCount, 256);
  // Node items alone do not count past the list either.
  std::string nodes = "scsi-zva0-adapter-port=2100000000000001\\;";
  for (int k = 0; k < 300; ++k) nodes += "scsi-zva0-tgt-0-di-0-node=2000000000000002\\;";
  EXPECT_EQ(zvapi_get_data_from_line(nodes.c_str(), &s.reset().list), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(s[0].TargetList->EntryCount, 256);
}

TEST_F(ConfText, OnePortIsReadIntoSlotZeroByItsName) {
  const std::string text =
      "scsi-zva0-adapter-port=2100000000000001\\;scsi-zva0-tgt-0-di-0-node=2000000000000002\\;"
      "scsi-zva0-tgt-0-di-0-port=2100000000000002\\;scsi-zva0-tgt-0-di-0-control=00\\;"
      "scsi-zva7-adapter-port=2100000000000007\\;scsi-zva7-tgt-4-di-1-node=2000000000000008\\;"
      "scsi-zva7-tgt-4-di-1-port=2100000000000008\\;"
      "scsi-zva7-tgt-4-di-1-lun-disabled=" +
      std::string(63, '0') + "1\\;scsi-zva7-tgt-4-di-1-control=10\\;\n";
  Slots s;
  const storestest::Wwn seventh = wwn(0x2100000000000007);
  ASSERT_EQ(zvapi_get_data_from_line_for_wwpn(text.c_str(), &s.list, seventh.data()), 0u);
  EXPECT_EQ(std::memcmp(s[0].PortName, seventh.data(), 8), 0);
  EXPECT_EQ(s[0].TargetList->EntryCount, 1);
  EXPECT_EQ(s[0].TargetList->Entry[0].TargetId, 4);
  EXPECT_EQ(s[0].TargetList->Entry[0].MultipathControl, 0x10);
  EXPECT_EQ(s[0].LunList->DataEntry[0].Data[0], 0x40) << "LUN 0 disabled";
  EXPECT_EQ(s[0].LunList->DataEntry[0].Data[1], 0xC0);
  EXPECT_EQ(std::memcmp(s[7].PortName, wwn(0).data(), 8), 0);

  const storestest::Wwn unknown = wwn(0x2100000000000099);
  EXPECT_EQ(zvapi_get_data_from_line_for_wwpn(text.c_str(), &s.reset().list, unknown.data()), 0u);
  EXPECT_EQ(std::memcmp(s[0].PortName, wwn(0).data(), 8), 0);
}

TEST_F(ConfText, MaskAndListCodersStayInsideTheirBuffers) {
  auto e = std::make_unique<FOEXTERNALLUNDATAENTRY>();
  std::memset(e->Data, 0x80, sizeof e->Data);
  e->Data[256] = 0xC0;
  e->Data[511] = 0xC0;
  e->Data[300] = 0x00;
  char text[80] = "x=";
  std::uint32_t length = 2;
  EXPECT_EQ(zvapi_write_default_preferred(text, sizeof text, e.get(), &length, 511), 2);
  EXPECT_EQ(length, 66u);
  EXPECT_EQ(std::string(text), "x=80" + std::string(60, '0') + "01");
  EXPECT_EQ(zvapi_write_default_disabled(text, sizeof text, e.get(), &length, 511), -1) << "no room for 64 more";
  EXPECT_EQ(length, 66u);

  length = 0;
  EXPECT_EQ(zvapi_write_new_preferred(text, sizeof text, e.get(), &length, 256), 2);
  EXPECT_EQ(std::string(text), "256,511,");
  length = 0;
  EXPECT_EQ(zvapi_write_new_disabled(text, sizeof text, e.get(), &length, 256), 255);
  EXPECT_EQ(std::string(text), "300,");
  length = 0;
  EXPECT_EQ(zvapi_write_new_preferred(text, 6, e.get(), &length, 256), -1);

  auto r = std::make_unique<FOEXTERNALLUNDATAENTRY>();
  std::memset(r->Data, 0xC0, sizeof r->Data);
  EXPECT_EQ(zvapi_read_default_disabled(("80" + std::string(62, '0')).c_str(), r.get(), 4095), 0u);
  EXPECT_EQ(r->Data[4095], 0x40);
  EXPECT_EQ(zvapi_read_default_preferred(std::string(64, '0').c_str(), r.get(), 255), 0u);
  EXPECT_EQ(r->Data[0], 0x80);
  EXPECT_EQ(zvapi_read_default_preferred("ff", r.get(), 255), SDMGT_PERSISTENT_STORAGE_ERROR);
}

}  // namespace
