// The adapter sub-system list from the plain and the enciphered adapters
// properties file, and the adapter a settings key names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/blowfish.h"
#include "core/coreadapterssid.h"
#include "core/corestring.h"
#include "fcmodel/devicedb.h"
#include "tempdir.h"

namespace {

std::vector<std::string> rows(SUBSYSTEM_ID_ENTRY* list) {
  std::vector<std::string> out;
  for (SUBSYSTEM_ID_ENTRY* e = list; e != nullptr; e = e->next)
    out.push_back(std::string(e->SSDID) + "|" + e->SSVID + "|" + e->KXC + "|" + e->Desc + "|" + e->Supported + "|" +
                  e->SixthColumn + "|" + e->SeventhColumn);
  return out;
}

// The file enciphered as the engine's tools write it: Blowfish in electronic
// codebook mode over zero-padded whole blocks.
std::string encipher(const std::string& plain, const std::string& key) {
  std::string padded = plain;
  padded.resize((plain.size() + 7) / 8 * 8, '\0');
  BLOWFISH_CTX ctx;
  BlowfishInit(&ctx, reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  std::string out(padded.size(), '\0');
  for (std::size_t off = 0; off < padded.size(); off += 8)
    BlowfishEncryptBlock(&ctx, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(off),
                         reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(off));
  return out;
}

class SubSystemListTest : public ::testing::Test {
 protected:
  SUBSYSTEM_ID_ENTRY* build(const std::string& content) {
    zvtest::write_file(dir_.file("adapters.properties"), content);
    list_ = BuildSubSystemListFromFile(dir_.file("adapters.properties").c_str());
    return list_;
  }
  void TearDown() override { DeleteSubSystemIDList(&list_); }
  zvtest::TempDir dir_;
  SUBSYSTEM_ID_ENTRY* list_ = nullptr;
};

TEST_F(SubSystemListTest, PlainFileLineRules) {
  const std::string long_desc(200, 'd');  // its fourth comma still within 255
  build("0x0001,0x00AA,KXC2432,Desc,TRUE\n"
        "a,b,c,d\n"
        "0x0002,0x00AA,KXC2532,Desc two,TRUE,X6,X7\r\n"
        "0x0003,,0x00AB,KXC,Desc,FALSE\n"
        "x,,,,y\n"
        "0x0004,0x00AC,KXC2031," + long_desc + ",TRUE\n"
        "0x00000000000000000000000005,0x00AD,CHIPNAMETOOLONG,D,TRUE_AND_MORE,SIXTH_TOO_LONG\n"
        "\n");
  ASSERT_NE(list_, nullptr);
  std::vector<std::string> r = rows(list_);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], "||||||") << "the list starts with an empty entry";
  EXPECT_EQ(r[1], "0x0001|0x00AA|KXC2432|Desc|TRUE|FALSE|FALSE");
  EXPECT_EQ(r[2], "0x0002|0x00AA|KXC2532|Desc two|TRUE|X6|X7");
  EXPECT_EQ(r[3], "0x0003|0x00AB|KXC|Desc|FALSE|FALSE|FALSE");
  EXPECT_EQ(r[4], "0x0004|0x00AC|KXC2031|" + long_desc.substr(0, 127) + "|TRUE|FALSE|FALSE");
  // Fields longer than their record fields are cut to fit.
  EXPECT_EQ(r[5], std::string("0x00000000000000000000000005").substr(0, 19) + "|0x00AD|CHIPNAMET|D|TRUE_AND_|SIXTH_TOO|FALSE");
  EXPECT_EQ(CountSubSystemID(list_), 6);
  PrintSubSystemIDList(list_);
}

// The rest of a line longer than 1023 characters is dropped: a row at the
// end of a long comment is no row.
TEST_F(SubSystemListTest, TheTailOfALongLineIsNoRow) {
  build("0x0001,0x00AA,KXC2432,Desc,TRUE\n#" + std::string(1022, 'c') + "0x0009,0x00AD,KXC,D,TRUE\n");
  ASSERT_NE(list_, nullptr);
  EXPECT_EQ(rows(list_), (std::vector<std::string>{"||||||", "0x0001|0x00AA|KXC2432|Desc|TRUE|FALSE|FALSE"}));
}

TEST_F(SubSystemListTest, LookupComparesTheFourDigitText) {
  build("0x0001,0x0002,KXC2432,Desc,TRUE\n0x1,0x2,KXC2432,Short,TRUE\n0x00AB,0x1E5A,KXC,Upper,TRUE\n");
  SUBSYSTEM_ID_ENTRY* hit = FindSubSystemInSubSystemList(list_, 0x1, 0x2);
  ASSERT_NE(hit, nullptr);
  EXPECT_STREQ(hit->Desc, "Desc");
  ASSERT_NE(FindSubSystemInSubSystemList(list_, 0xAB, 0x1E5A), nullptr);
  EXPECT_EQ(FindSubSystemInSubSystemList(list_, 0x3, 0x2), nullptr);
  EXPECT_EQ(FindSubSystemInSubSystemList(list_, 0, 0), nullptr) << "the empty first entry never matches";
}

TEST_F(SubSystemListTest, EmptyAndMissingFiles) {
  ASSERT_NE(build(""), nullptr);
  EXPECT_EQ(CountSubSystemID(list_), 1);
  EXPECT_EQ(BuildSubSystemListFromFile(dir_.file("absent").c_str()), nullptr);
  DeleteSubSystemIDList(&list_);
  EXPECT_EQ(list_, nullptr);
}

TEST_F(SubSystemListTest, EncipheredFile) {
  const std::string key = "a test key";
  struct Case {
    std::string plain;
    std::vector<std::string> rows;  // null list when empty
  };
  const Case cases[] = {
      {"0x0001,0x00AA,KXC2432,Desc,TRUE,S6\n0x0002,0x00AB,KXC2532,D2,FALSE,S6,S7\n",
       {"||||||", "0x0001|0x00AA|KXC2432|Desc|TRUE|S6|FALSE", "0x0002|0x00AB|KXC2532|D2|FALSE|S6|S7"}},
      // Five columns are too few here; a failure after a success only skips.
      {"0x0001,0x00AA,KXC2432,Desc,TRUE,S6\nshort,line\n0x0003,0x00AC,K,D,TRUE,S6\n",
       {"||||||", "0x0001|0x00AA|KXC2432|Desc|TRUE|S6|FALSE", "0x0003|0x00AC|K|D|TRUE|S6|FALSE"}},
      // A failure before any success gives no list.
      {"0x0001,0x00AA,KXC2432,Desc,TRUE\n0x0002,0x00AB,K,D,TRUE,S6\n", {}},
      {"0x0001,0x00AA,KXC," + std::string(2000, 'z') + ",TRUE,S6\n", {}},
      // The rest of a line longer than 1023 characters is no row of its own.
      {"0x0001,0x00AA,KXC2432,Desc,TRUE,S6\n#" + std::string(1022, 'c') + "0x0009,0x00AD,K,D,TRUE,S6\n",
       {"||||||", "0x0001|0x00AA|KXC2432|Desc|TRUE|S6|FALSE"}},
  };
  for (const Case& c : cases) {
    zvtest::write_file(dir_.file("enc"), encipher(c.plain, key));
    SUBSYSTEM_ID_ENTRY* list = BuildSubSystemListFromEncryptedFile(
        dir_.file("enc").c_str(), reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
    EXPECT_EQ(rows(list), c.rows) << c.plain.substr(0, 60);
    DeleteSubSystemIDList(&list);
  }
  EXPECT_EQ(BuildSubSystemListFromEncryptedFile(dir_.file("absent").c_str(), nullptr, 0), nullptr);
}

TEST(SubSystemEntryTest, PopulateNeedsSixColumns) {
  SUBSYSTEM_ID_ENTRY e{};
  EXPECT_EQ(PopulateSubSystemData(&e, "a,b,c,d,e"), 0);
  EXPECT_EQ(PopulateSubSystemData(&e, "a,b,c,d,e,f\n"), 1);
  EXPECT_STREQ(e.SixthColumn, "f");
  EXPECT_EQ(e.next, nullptr);
}

// Two listed adapters, named by their node and port names.
class AdapterFromKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::uint8_t names[2][8] = {{0x20, 0x00, 0x00, 0xe0, 0x8b, 0x01, 0x02, 0x03},
                                      {0x20, 0x00, 0x00, 0xe0, 0x8b, 0x0a, 0x0b, 0x0c}};
    const std::uint32_t numbers[2] = {4, 7};
    for (int i = 0; i < 2; ++i) {
      devices_[i].DeviceNumber = numbers[i];
      std::memcpy(devices_[i].DeviceNodeProperty.WWN, names[i], 8);
      std::memcpy(devices_[i].DevicePortProperty.WWN, names[i], 8);
      devices_[i].DevicePortProperty.WWN[0] = 0x21;
      ASSERT_EQ(AddDeviceToDeviceList(&devices_[i]), 0);
    }
  }
  // The records are the fixture's: the list is only emptied.
  void TearDown() override { InitDeviceList(); }
  SDMDevice devices_[2]{};
};

TEST_F(AdapterFromKeyTest, NameBeforeNameSelectsTheAdapter) {
  struct Case {
    const char* key;
    bool port;
    int number;
  };
  const Case cases[] = {
      {"adapter.wwnn.20-00-00-e0-8b-0a-0b-0c.name", false, 7},
      {"adapter.wwnn.20-00-00-E0-8B-01-02-03.name", false, 4},
      {"adapter.wwnn.20-00-00-e0-8b-01-02-03.wwpn.21-00-00-e0-8b-0a-0b-0c.name", true, 7},
      {"adapter.wwnn.20-00-00-e0-8b-ff-ff-ff.name", false, -1},
      {"adapter.wwnn.20-00-00-e0-8b-01-02-03.alias", false, -1},
      {"0-00-00-e0-8b-01-02-03.name", false, -1},
      {"", false, -1},
  };
  for (const Case& c : cases) {
    int n = c.port ? GetAdapterNumberFromWWPNString(c.key) : GetAdapterNumberFromWWNNString(c.key);
    EXPECT_EQ(n, c.number) << c.key;
  }
  EXPECT_EQ(GetAdapterNumberFromWWNNString(nullptr), -1);
  // "name" counts only within the first 128 characters.
  std::string far = std::string(120, 'x') + ".20-00-00-e0-8b-01-02-03.name";
  EXPECT_EQ(GetAdapterNumberFromWWNNString(far.c_str()), -1);
}

}  // namespace
