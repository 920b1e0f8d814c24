// Adapter models from chip identities, the other port of an adapter, driver
// version texts, the memory helpers, the iSNS attribute walk, and the small
// text parsers of discovery.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zvutil.h"

namespace {

CHIPINFO chip(const char* board_type, std::uint16_t device_id = 0) {
  CHIPINFO c{};
  std::strncpy(c.BoardType, board_type, sizeof c.BoardType);
  c.DeviceID = device_id;
  return c;
}

TEST(Models, ChipIdentityGivesModelAndType) {
  constexpr SDMGT_STATUS kRefused = SDMGT_UNSUPPORTED_VERSION;
  struct Case {
    const char* board_type;
    std::uint16_t device_id;
    std::uint32_t mask2;
    SDMGT_STATUS model_rc;
    std::int32_t model;  // what the output holds afterwards (-1: untouched)
    SDMGT_STATUS type_rc;
    std::int32_t type;
  } cases[] = {
      {"ZVA4010", 0, 0, 0, 0x4010, 0, 0x4010},
      {"ZVA4040", 0, 0, 0, 0x4010, 0, 0x4010},
      {"ZVA4022", 0, 0, 0, 0x4022, 0, 0x4022},
      {"ZVA4050C", 0, 0, 0, 0x4022, 0, 0x4050},
      // The type table keeps 4052 apart and has no 4030 row.
      {"ZVA4052C", 0, 0, 0, 0x4022, 0, 0x4052},
      {"ZVA4030", 0, 0, 0, 0x4032, kRefused, -1},
      {"ZVA4062", 0, 0, 0, 0x4032, 0, 0x4032},
      {"ZVE8242", 0, 0, 0, 0x8242, 0, 0x8242},
      {"ZVE8214", 0, 0, 0, 0x8242, 0, 0x8242},
      {"???????", 0x8022, 0, 0, 0x8242, kRefused, -1},
      {"???????", 0x8032, 0, 0, 0x8342, kRefused, -1},
      {"ZVE8314", 0, 0, 0, 0x8342, 0, 0x8342},
      // The third chip needs its feature bit; the id is stored either way.
      {"???????", 0x8042, 0, kRefused, 0x8442, kRefused, -1},
      {"???????", 0x8042, 1, 0, 0x8442, kRefused, -1},
      {"ZVE8442", 0, 0, 0, 0x8442, 0, 0x8442},
      {"ZVA9999", 0x1234, 1, kRefused, -1, kRefused, -1},
      // A family code is four characters from the fourth: a short text has none.
      {"ZV4", 0, 1, kRefused, -1, kRefused, -1},
      {"", 0, 1, kRefused, -1, kRefused, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.board_type << " device 0x" << std::hex << c.device_id);
    std::int32_t model = -1, type = -1;
    EXPECT_EQ(isdm::model_of_chip(chip(c.board_type, c.device_id), c.mask2, &model), c.model_rc);
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(isdm::type_of_chip(chip(c.board_type, c.device_id), &type), c.type_rc);
    EXPECT_EQ(type, c.type);
  }
}

TEST(Models, ModelReadPassesThePropertyCallsStatus) {
  // No access set here: the property call fails, and so does the model read.
  CHIPINFO c{};
  const SDMGT_STATUS rc = SDGetHbaDeviceChipPropertyiSCSI(0, &c);
  ASSERT_NE(rc, SDMGT_NONE);
  std::int32_t model = 7;
  EXPECT_EQ(zvutil_GetHbaModel(0, &model), rc);
  EXPECT_EQ(model, 7);
}

TEST(Models, Generations) {
  struct Case {
    std::int32_t model;
    int gen2, gen3, gen4, older;
  } cases[] = {
      {0x4010, 0, 0, 0, 1}, {0x4022, 0, 0, 0, 1}, {0x4032, 0, 0, 0, 1}, {0x8242, 1, 0, 0, 0},
      {0x8342, 1, 1, 0, 0}, {0x8442, 1, 1, 1, 0}, {0, 0, 0, 0, 0},      {-1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(zvutil_IsiSCSIGen2ChipSupported(c.model), c.gen2);
    EXPECT_EQ(zvutil_IsiSCSIGen3ChipSupported(c.model), c.gen3);
    EXPECT_EQ(zvutil_IsiSCSIGen4ChipSupported(c.model), c.gen4);
    globalDevice[5].hbaModel = c.model;
    SDMGT_HANDLE d = 5;
    std::int32_t older = -1;
    EXPECT_EQ(zvutil_IsZV4xxxCard(&d, &older), 0u);
    EXPECT_EQ(older, c.older);
  }
  globalDevice[5] = SDMGT_DEVICE_ENTRY{};
}

class OtherPort : public testing::Test {
 protected:
  void TearDown() override {
    for (auto& e : globalDevice) e = SDMGT_DEVICE_ENTRY{};
  }
  static void port(int i, const char* v1, const std::string& v2, bool open = true) {
    globalDevice[i].handle = open ? 10 + i : 0;
    std::strncpy(globalDevice[i].SerialNum, v1, sizeof globalDevice[i].SerialNum);
    std::memcpy(globalDevice[i].SerialNumV2, v2.data(), std::min(v2.size(), sizeof globalDevice[i].SerialNumV2));
  }
  static std::pair<std::int32_t, SDMGT_HANDLE> other_of(SDMGT_HANDLE d) {
    SDMGT_HANDLE other = 99;
    std::int32_t found = -1;
    EXPECT_EQ(zvutil_GetOtherPortDevice(d, &other, &found), 0u);
    return {found, other};
  }
};

TEST_F(OtherPort, MatchesByLongSerialFirst) {
  const std::string long_a = std::string(48, 'A');
  std::string long_b = long_a;
  port(0, "SER1", long_a);
  // Differs from port 0 only past the 48 characters compared: not even stored.
  port(3, "SER9", long_b);
  EXPECT_EQ(other_of(0), std::make_pair(1, SDMGT_HANDLE{3}));
}

TEST_F(OtherPort, ALongSerialIsNeverMatchedByTheShortOne) {
  port(0, "SER1", "V2-ONE");
  port(1, "SER1", "");  // same short serial, no long one
  port(2, "SER2", "V2-ONE");
  EXPECT_EQ(other_of(0), std::make_pair(1, SDMGT_HANDLE{2}));
  globalDevice[2] = SDMGT_DEVICE_ENTRY{};
  EXPECT_EQ(other_of(0).first, 0);
}

TEST_F(OtherPort, ShortSerialsAndClosedOrLibraryPorts) {
  port(4, "0123456789ABCDEF", "");
  port(6, "0123456789ABCDEF", "", /*open=*/false);
  EXPECT_EQ(other_of(4).first, 0);  // a closed port is not a candidate
  globalDevice[6].isDRVAPIMode = 1;  // unless the library drives it
  EXPECT_EQ(other_of(4), std::make_pair(1, SDMGT_HANDLE{6}));
}

TEST_F(OtherPort, SlotsPastDiscoveryAreNeverTheOtherPort) {
  port(7, "SER7", "LONG7");
  port(32, "SER7", "LONG7");
  port(33, "SER7", "LONG7");
  EXPECT_EQ(other_of(7).first, 0);
}

TEST(DriverVersion, Texts) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"5", 50000},       {"5.2", 50200}, {"2.01.07", 20107}, {"5.03.07-d2\n", 50307},
      {"1 2\t3", 10203},  {"", 0},        {"..", 0},
      // Only the first 31 characters are read.
      {"00000000000000000000000000000005", 0},
      // A part or a whole past 32 bits is no version.
      {"99999999999999999999.1", 0}, {"1.99999999999999999999", 0}, {"214748.36.48", 0},
      {"214748.36.47", 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zvutil_GetDriverVersion(c.text), c.value);
  }
}

TEST(Memory, HelpersRefuseWhatTheyCannotFree) {
  EXPECT_EQ(izvutil_Malloc(0), nullptr);
  auto* z = static_cast<std::uint8_t*>(izvutil_ZMalloc(64));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(z[i], 0);
  void* p = z;
  izvutil_PtrFree(&p);
  EXPECT_EQ(p, nullptr);
  izvutil_PtrFree(&p);  // null: only a trace line
  izvutil_PtrFree(nullptr);
  izvutil_Free(nullptr);
  // Markers of never-set pointers are left alone, the variable unchanged.
  void* unset = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xFFFFFFFFu));
  izvutil_PtrFree(&unset);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(unset), 0xFFFFFFFFu);
  void* marker = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xCCCCCCCCu));
  izvutil_PtrFree(&marker);
  izvutil_Free(marker);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(marker), 0xCCCCCCCCu);
}

TEST(Attributes, WalkStaysInsideTheBuffer) {
  // tag 1, length 4, value; tag 2, length 0x10 (past the end).
  const std::uint8_t buf[] = {0, 0, 0, 1, 0, 0, 0, 4, 'a', 'b', 'c', 'd', 0, 0, 0, 2, 0, 0, 0, 0x10, 'x'};
  const std::uint8_t* end = buf + sizeof buf;
  EXPECT_EQ(VALIDATE_ATTR(buf, end), 1);
  const std::uint8_t* next = NEXT_ATTR(buf);
  EXPECT_EQ(next, buf + 12);
  EXPECT_EQ(VALIDATE_ATTR(next, end), 0);
  // A head that does not fit, an attribute past the end, a huge length.
  EXPECT_EQ(VALIDATE_ATTR(buf + 16, end), 0);
  EXPECT_EQ(VALIDATE_ATTR(end, end), 0);
  const std::uint8_t huge[] = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(VALIDATE_ATTR(huge, huge + sizeof huge), 0);
  const std::uint8_t empty_value[] = {0, 0, 0, 3, 0, 0, 0, 0};
  EXPECT_EQ(VALIDATE_ATTR(empty_value, empty_value + sizeof empty_value), 1);
}

TEST(HostDevice, ThirdPieceOfTheName) {
  struct Case {
    std::string source;
    std::uint32_t length;
    const char* expect;
  } cases[] = {
      {"/a/b/vmhba3/x", 32, "vmhba3"},
      {"/a/b", 32, ""},
      {"a//b///vmhba40", 32, "vmhba40"},
      {"/a/b/vmhba123456", 6, "vmhba"},
      // Only 63 characters of the source are read: the third piece is cut.
      {"/" + std::string(30, 'a') + "/" + std::string(25, 'b') + "/vmhba77", 32, "vmhba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    char dest[32];
    std::memset(dest, 'Z', sizeof dest);
    EXPECT_EQ(zvutil_ExtractHostDevice(c.source.c_str(), c.length, dest), 0u);
    EXPECT_STREQ(dest, c.expect);
  }
  // A 64-byte name from the driver need not be terminated.
  char raw[64];
  std::memset(raw, 'q', sizeof raw);
  std::memcpy(raw, "/x/y/vmhba9/", 12);
  char dest[16];
  EXPECT_EQ(zvutil_ExtractHostDevice(raw, sizeof dest, dest), 0u);
  EXPECT_STREQ(dest, "vmhba9");
  EXPECT_EQ(zvutil_ExtractHostDevice(nullptr, sizeof dest, dest), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(zvutil_ExtractHostDevice(raw, sizeof dest, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST(DevNumbers, SysfsText) {
  struct Case {
    const char* text;
    bool ok;
    unsigned major, minor;
  } cases[] = {
      {"245:300", true, 245, 300}, {"8:0", true, 8, 0},   {"245", false, 0, 0},   {":1", false, 0, 0},
      {"1:", false, 0, 0},         {"a:b", false, 0, 0},  {"99999999999:1", false, 0, 0},
      {"4:5 trailing", true, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned major = 0, minor = 0;
    EXPECT_EQ(isdm::parse_dev_numbers(c.text, &major, &minor), c.ok);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
  }
}

TEST(Lookups, TableSearchesSkipTheLibraryOnlySlots) {
  SDMGT_DEVICE_ENTRY table[isdm::kDeviceCount] = {};
  for (auto& e : table) {
    e.drvr_inst = 255;
    std::strcpy(e.phys_path, "/dev//zva4xxx");
  }
  table[32].drvr_inst = 4;
  table[33].phys_path[0] = '\0';
  std::int32_t at = -1;
  EXPECT_EQ(FindDrvInst(table, 4, &at), 0);
  EXPECT_EQ(GetFreeInstEntry(table, &at), 0);
  table[9].drvr_inst = 4;
  table[12].phys_path[0] = '\0';
  EXPECT_EQ(FindDrvInst(table, 4, &at), 1);
  EXPECT_EQ(at, 9);
  EXPECT_EQ(GetFreeInstEntry(table, &at), 1);
  EXPECT_EQ(at, 12);
  EXPECT_EQ(FindPathInst(table, "/dev//zva4xxx", &at), 1);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(FindPathInst(table, "/dev//zvis", &at), 0);
}

}  // namespace
