// The chip property, the NVRAM read and the board information against the
// simulated iSCSI driver: what a port's board id and NVRAM make of its model
// and names, and that a read hands the caller exactly what it asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "iscsi_host.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::Json;
using iscsitest::port;
namespace fx = iscsitest::fx;

// Both values index globalDevice directly as well as naming the device in calls, so a test can set
// or check a port's record without a lookup.
constexpr SDMGT_HANDLE kGen2 = 0;
constexpr SDMGT_HANDLE kOlder = 2;

// Each byte becomes two lowercase digits, so 0x0A gives "0a". The buffer holds those two digits
// and the terminator snprintf writes.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char b[3];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

// A K7 system-information block as the NVRAM holds it at address 8.
std::vector<std::uint8_t> sysinfo(const char* board, std::uint16_t id, std::uint16_t ports, std::uint16_t port_num,
                                  std::uint32_t funcs, std::uint32_t function, const char* serial) {
  // The block starts as zeros, so a board or serial text shorter than its field is ended by the
  // bytes left over.
  std::vector<std::uint8_t> b(64, 0);
  // The board text is cut at 16 bytes without a terminator, because the board id begins right at
  // offset 16.
  std::memcpy(b.data(), board, std::min<std::size_t>(std::strlen(board), 16));
  // Values are stored low byte first whatever the host's own order: id 0x22 becomes 22 00 at
  // offsets 16 and 17.
  auto put16 = [&](std::size_t at, std::uint16_t v) { b[at] = v & 0xFF, b[at + 1] = v >> 8; };
  auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  put16(16, id);
  put16(18, ports);
  put16(20, port_num);
  for (int k = 0; k < 6; ++k) b[22 + k] = static_cast<std::uint8_t>(0x10 + k);
  put32(28, funcs);
  put32(32, function);
  // The serial is not cut to fit, so a caller must keep it within the 28 bytes from offset 36 to
  // the end of the block.
  std::memcpy(b.data() + 36, serial, std::strlen(serial));
  return b;
}

Json nvram_at(std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
  return Json::array({Json{{"at", at}, {"hex", hex(bytes)}}});
}

// The simulated host is built before either handle is opened, and the access set is held from
// before the opens until after the base teardown. No model is set here: tests that skip the chip
// property call write hbaModel themselves.
class Chip : public IscsiHost {
 protected:
  void TearDown() override {
    IscsiHost::TearDown();
    drop_access_set();
  }
  void SetUp() override {
    take_access_set();
    // Port 0 of the Gen2 adapter: a "Drevan" board string, board 0x22.
    use_host(port("02:5a:1e:00:82:00", 0)
                 .set("chip_revision", 0x4003)
                 .set("nvram", nvram_at(8, sysinfo("Drevan-x", 0x22, 2, 1, 4, 3, "SN8242A"))),
             port("02:5a:1e:00:82:01", 1));
    open(kGen2, "zva4xxx", 0, 0);
    open(kOlder, "zva4022", 0, 0);
  }
};

// Two sources meet here: the port's system information in NVRAM and the board information in
// flash. The flash block must be in place before the property call, which takes the board name
// from it. The NVRAM block carries id 0x22 but 0x25 is expected, so the reported id is no plain
// copy of that field.
TEST_F(Chip, Gen2PortTakesModelPortNumbersAndBoardName) {
  std::vector<std::uint8_t> info(GEN2_KVR_BOARD_INFO_SIZE, 0);
  std::memcpy(info.data() + 392, "DUV8242-2SFP", 12);
  put_flash("ZVGEN2", 0x160000, info);
  CHIPINFO chip{};
  ASSERT_EQ(SDGetHbaDeviceChipPropertyiSCSI(kGen2, &chip), SDMGT_NONE);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[kGen2];
  EXPECT_EQ(chip.DeviceID, 0x8022);
  EXPECT_EQ(e.DeviceID, 0x8022);
  EXPECT_EQ(e.hbaModel, isdm::kModel8242);
  EXPECT_EQ(chip.boardId, 0x25);
  EXPECT_STREQ(chip.BoardType, "DUV8242");
  // Eight characters of the board information, no more.
  EXPECT_STREQ(chip.BoardName, "DUV8242-");
  EXPECT_STREQ(e.OEMModelStr, "DUV8242-");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chip.ChipModel), 4), "8214");
  // The revision 0x4003 set up for this port counts as valid, and its low part gives version 3.
  EXPECT_EQ(chip.ChipVersion, 3);
  EXPECT_EQ(e.chipVersion, 3);
  // These four come from the sysinfo arguments 2, 1, 4, 3: two ports, port number 1, four
  // functions, function 3. All differ, so two swapped fields would fail the test.
  EXPECT_EQ(e.physicalPortNum, 1);
  EXPECT_EQ(e.pciFunctionNum, 3);
  EXPECT_EQ(e.PhysPortCount, 2);
  EXPECT_EQ(e.NumIscsiPciFuncs, 4);
  std::int32_t model = 0;
  EXPECT_EQ(zvutil_GetHbaModel(kGen2, &model), SDMGT_NONE);
  EXPECT_EQ(model, isdm::kModel8242);
}

TEST_F(Chip, OlderPortReadsBoardIdByMailboxAndBoardStringFromNvram) {
  use_host(port("02:5a:1e:00:82:00", 0), port("02:5a:1e:00:82:01", 1));
  // The older adapter of the host is rebuilt with its board facts.
  fx::HostDescription h;
  fx::Adapter a("ZV4022", "ZVA4052C");
  a.device(0x4022).pci("0000:0e:00").flash_size(0x200000);
  a.add(port("02:5a:1e:00:40:00", 0, "zva4022")
            .set("board_id", 8)
            .set("chip_version", 2)
            .set("chip_revision", 0x0005)
            .set("nvram", Json::array({Json{{"at", 0}, {"text", "4022"}},
                                       Json{{"at", 8}, {"text", "ZVA4052C"}}})));
  h.add(a);
  h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  // The last argument lets setenv replace the description that use_host put in place, so the calls
  // below meet the rebuilt adapter.
  setenv("ZV_SIM_HOST", h.write(dir_.file("older.json")).c_str(), 1);
  zvsim::current_host();
  CHIPINFO chip{};
  ASSERT_EQ(SDGetHbaDeviceChipPropertyiSCSI(kOlder, &chip), SDMGT_NONE);
  EXPECT_EQ(chip.boardId, 8);
  EXPECT_STREQ(chip.BoardType, "ZVA4052C");
  EXPECT_STREQ(chip.BoardName, "ZVA4052C");
  // A revision without its valid bit gives way to the mailbox's chip version.
  EXPECT_EQ(chip.ChipVersion, 2);
  EXPECT_EQ(globalDevice[kOlder].chipVersion, 2);
  // The chip type text from NVRAM address 0.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chip.ChipModel)), "4022");
  std::int32_t model = 0;
  EXPECT_EQ(zvutil_GetHbaModel(kOlder, &model), SDMGT_NONE);
  EXPECT_EQ(model, isdm::kModel4022);
}

// One port of a one-function adapter with this device and board id.
class OneBoard : public IscsiHost {
 protected:
  void TearDown() override {
    IscsiHost::TearDown();
    drop_access_set();
  }
  void SetUp() override { take_access_set(); }
  // May be called repeatedly in one test, each time giving a fresh host under a new file name. It
  // resets faults, the request log, the flash layout table and all device records, so a fault or
  // record value a test wants must be set after this call.
  void host(std::uint16_t device, const fx::Function& f) {
    fx::HostDescription h;
    fx::Adapter a("ZVONE", "ZVONE");
    Json regions = Json::array({Json{{"code", 0x71}, {"start", 0x160000}, {"size", 0x2000}}});
    a.device(device).pci("0000:0f:00").flash_size(0x800000).set("flash_layout", {{"at", 0x3F1000}, {"regions", regions}});
    a.add(f);
    h.add(a);
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    setenv("ZV_SIM_HOST", h.write(dir_.file("one" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    zvsim::current_host();
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::clear_requests();
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
    for (auto& e : globalDevice) {
      // The handle has to be closed before the record is cleared, since the record is where it is
      // kept.
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
    open(0, "zva4xxx", 0, 0);
  }
};

// The ids are decimal, so 34 is 0x22. Ids without a type, such as 13 and 0, give "N/A" while the
// call still succeeds.
TEST_F(OneBoard, BoardIdGivesBoardType) {
  struct Case {
    std::uint16_t board;
    const char* type;
  } cases[] = {
      {1, "ZVA4032"}, {2, "ZVA4010"}, {13, "N/A"}, {0, "N/A"}, {34, "ZMH8242"}, {35, "DUV8242"},
      {49, "ZMH8342"}, {48, "DUV8342"}, {66, "DUV8442"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    host(0x4032, port("02:5a:1e:00:43:00", 0).set("board_id", c.board));
    CHIPINFO chip{};
    ASSERT_EQ(SDGetHbaDeviceChipPropertyiSCSI(0, &chip), SDMGT_NONE);
    EXPECT_EQ(chip.boardId, c.board);
    EXPECT_STREQ(chip.BoardType, c.type);
    // No board information on an older chip: the name is the type.
    EXPECT_STREQ(chip.BoardName, c.type);
    EXPECT_STREQ(globalDevice[0].OEMModelStr, c.type);
  }
}

// The NVRAM block says board 0x30, which is 48 and would mean "DUV8342". Device id 0x8042
// overrides it, giving model 8442 and board id 66.
TEST_F(OneBoard, ThirdConvergedChipIsSettledByItsDeviceId) {
  std::vector<std::uint8_t> info(GEN3_KVR_BOARD_INFO_SIZE, 0);
  std::memcpy(info.data() + 6168, "DUV8342Q", 8);
  host(0x8042, port("02:5a:1e:00:84:00", 0)
                   .set("chip_revision", 0x4007)
                   .set("nvram", nvram_at(8, sysinfo("ZVE8442", 0x30, 4, 2, 8, 5, "SN"))));
  // Set to 1 so that the 0 expected below proves the call cleared it. It must follow host(), which
  // wipes the record.
  globalDevice[0].isHybridMode = 1;
  zvsim::write_flash(adapter("ZVONE"), 0x160000, info);
  CHIPINFO chip{};
  ASSERT_EQ(SDGetHbaDeviceChipPropertyiSCSI(0, &chip), SDMGT_NONE);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[0];
  EXPECT_EQ(e.hbaModel, isdm::kModel8442);
  EXPECT_EQ(e.isHybridMode, 0);
  EXPECT_EQ(chip.boardId, 66);
  EXPECT_STREQ(chip.BoardType, "DUV8442");
  // An 8342 board name on an 8442 board takes the 8442 model's first five characters.
  EXPECT_STREQ(chip.BoardName, "DUV8442Q");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chip.ChipModel), 4), "8414");
  EXPECT_EQ(chip.ChipVersion, 7);
  EXPECT_EQ(e.physicalPortNum, 2);
  EXPECT_EQ(e.PhysPortCount, 4);
}

TEST_F(OneBoard, FailuresKeepThePciIdsAndNeverReadAsSuccess) {
  CHIPINFO chip{};
  EXPECT_EQ(SDGetHbaDeviceChipPropertyiSCSI(0, nullptr), SDMGT_INVALID_PARAMETER);

  // A failing mailbox: the ids are stored, the type is "N/A".
  host(0x4032, port("02:5a:1e:00:43:00", 0).set("board_id", 1).set("mailbox_status", 0x4005));
  // The fill makes untouched fields visible: a 16-bit DeviceID nobody wrote reads 0x5A5A.
  std::memset(&chip, 0x5A, sizeof chip);
  EXPECT_EQ(SDGetHbaDeviceChipPropertyiSCSI(0, &chip), SDMGT_UNKNOWN);
  EXPECT_STREQ(chip.BoardType, "N/A");
  EXPECT_EQ(globalDevice[0].DeviceID, 0x4032);
  std::int32_t model = -1;
  EXPECT_EQ(zvutil_GetHbaModel(0, &model), SDMGT_UNKNOWN);
  // A failed model query leaves the caller's value alone, so -1 survives.
  EXPECT_EQ(model, -1);

  // A failing chip answer leaves the record as it was.
  host(0x4032, port("02:5a:1e:00:43:00", 0).set("board_id", 1));
  // The fault comes after host(), which would otherwise reset it.
  zvsim::IscsiDriver::set_fault(0x00, 8, {.status = 1u});
  std::memset(&chip, 0x5A, sizeof chip);
  EXPECT_NE(SDGetHbaDeviceChipPropertyiSCSI(0, &chip), SDMGT_NONE);
  EXPECT_EQ(chip.DeviceID, 0x5A5A);
  EXPECT_EQ(globalDevice[0].DeviceID, 0);
}

// ---- NVRAM and board information ------------------------------------------

TEST_F(Chip, NvramReadRoundsTheTransferAndCopiesWhatWasAsked) {
  globalDevice[kOlder].hbaModel = isdm::kModel4022;
  zvsim::IscsiDriver::clear_requests();
  std::uint8_t buf[11];
  std::memset(buf, 0xCC, sizeof buf);
  ASSERT_EQ(zvutil_GetHBA_NVRAM(kOlder, buf, 10, 0), SDMGT_NONE);
  EXPECT_EQ(buf[10], 0xCC);  // the canary after the ten bytes
  // The mailbox asked for 12 bytes and the reply carried them after its registers.
  auto reads = flash_requests(0x10);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].data_length, 12u + 64u);
  EXPECT_EQ(reads[0].address, 0x83000000u);
}

// The refusal at address 0 comes before any request is sent, while the board string, held at
// address 8, can still be read.
TEST_F(Chip, NvramReadOfGen2ServesOnlyTheSystemInformation) {
  globalDevice[kGen2].hbaModel = isdm::kModel8242;
  zvsim::IscsiDriver::clear_requests();
  std::uint8_t buf[16] = {};
  EXPECT_EQ(zvutil_GetHBA_NVRAM(kGen2, buf, 16, 0), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
  char board[17] = {};
  ASSERT_EQ(zvutil_GetHBABoardStr(kGen2, board), SDMGT_NONE);
  EXPECT_STREQ(board, "Drevan-x");
}

// The read depends on two kinds of request, and either one failing must fail it. The reset in
// between makes the second result come from the second fault alone.
TEST_F(Chip, NvramReadFailuresAreReported) {
  globalDevice[kOlder].hbaModel = isdm::kModel4022;
  std::uint8_t buf[8];
  zvsim::IscsiDriver::set_fault(0x11, 1, {.status = 1u});
  EXPECT_NE(zvutil_GetHBA_NVRAM(kOlder, buf, 8, 0), SDMGT_NONE);
  zvsim::IscsiDriver::reset_faults();
  zvsim::IscsiDriver::set_fault(0x10, 1, {.status = 1u});
  EXPECT_NE(zvutil_GetHBA_NVRAM(kOlder, buf, 8, 0), SDMGT_NONE);
  EXPECT_EQ(zvutil_GetHBA_NVRAM(kOlder, nullptr, 8, 0), SDMGT_INVALID_PARAMETER);
}

TEST_F(Chip, DrevanBoardStringTakesTheBoardName) {
  globalDevice[kGen2].hbaModel = isdm::kModel8242;
  K7_SYSINFO info;
  std::memset(&info, 0x77, sizeof info);
  ASSERT_EQ(zvutil_GetK7Params1(kGen2, &info), SDMGT_NONE);
  // The seven characters "Drevan-" of the stored "Drevan-x" give way to "ZMH8242", the type of
  // board 0x22, and the "x" after them stays. zvutil_GetHBABoardStr returns the same text
  // unchanged.
  EXPECT_EQ(std::string(info.BoardStr, 8), "ZMH8242x");
  EXPECT_EQ(info.BoardStr[15], '\0');
  EXPECT_EQ(info.BoardId, 0x22);
  EXPECT_EQ(info.BoardPortNum, 1);
  EXPECT_EQ(info.PCIFunction, 3u);
  EXPECT_STREQ(info.SerialNumber, "SN8242A");
}

TEST_F(Chip, BoardInformationBlocks) {
  const auto gen2 = pattern(GEN2_KVR_BOARD_INFO_SIZE, 3);
  put_flash("ZVGEN2", 0x160000, gen2);
  globalDevice[kGen2].hbaModel = isdm::kModel8242;
  // One buffer serves both block sizes. The extra byte is the canary for the larger Gen3 block;
  // for Gen2 it is the first byte after that block.
  std::vector<std::uint8_t> got(GEN3_KVR_BOARD_INFO_SIZE + 1, 0xCC);
  ASSERT_EQ(zvutil_GetGen2BoardInfo(kGen2, got.data()), SDMGT_NONE);
  EXPECT_TRUE(std::equal(gen2.begin(), gen2.end(), got.begin()));
  EXPECT_EQ(got[GEN2_KVR_BOARD_INFO_SIZE], 0xCC);
  // Gen3 blocks need a Gen3 chip; neither serves an older chip.
  EXPECT_EQ(zvutil_GetGen3BoardInfo(kGen2, got.data()), SDMGT_UNKNOWN);
  globalDevice[kOlder].hbaModel = isdm::kModel4022;
  EXPECT_EQ(zvutil_GetGen2BoardInfo(kOlder, got.data()), SDMGT_UNKNOWN);
  // Changing the model in the record is enough to make the same port count as Gen3, so its flash
  // is refilled with the larger block.
  globalDevice[kGen2].hbaModel = isdm::kModel8342;
  const auto gen3 = pattern(GEN3_KVR_BOARD_INFO_SIZE, 9);
  put_flash("ZVGEN2", 0x160000, gen3);
  ASSERT_EQ(zvutil_GetGen3BoardInfo(kGen2, got.data()), SDMGT_NONE);
  EXPECT_TRUE(std::equal(gen3.begin(), gen3.end(), got.begin()));
  EXPECT_EQ(got[GEN3_KVR_BOARD_INFO_SIZE], 0xCC);
  EXPECT_EQ(zvutil_GetGen2BoardInfo(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
}

}  // namespace
