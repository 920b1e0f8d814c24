// Adapter-level calls against the simulated driver: parameters from NVRAM
// or the Gen2 parameters region, MAC addresses, chip type, the default
// name, boot settings with versions, and the boot-code checksum and erase.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fu_glue.h"
#include "iscsi_host.h"
#include "sdadapter.h"
#include "zvfu_lib.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::Json;
namespace fx = iscsitest::fx;
using iscsitest::port;
using Bytes = std::vector<std::uint8_t>;

// Handles are indexes into globalDevice, and kGen2 also indexes g_Gen2FlashLayoutTable. The two
// differ, so a test can hold an older port and a Gen2 port open at once.
constexpr SDMGT_HANDLE kGen2 = 2;
constexpr SDMGT_HANDLE kOlder = 4;

// Two lower-case digits per byte with nothing between, so {0x0A, 0xFF} gives "0aff". The buffer
// holds three characters because snprintf also writes the terminator.
std::string hex(const Bytes& bytes) {
  std::string out;
  char b[3];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

Json at(std::uint32_t address, const Bytes& bytes) { return Json{{"at", address}, {"hex", hex(bytes)}}; }

// The + 1 keeps the terminating zero, so the text also ends properly where it is laid over NVRAM.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

// A one-image BIOS chain with a version text, checksum right.
Bytes bios_chain() {
  // The word at 0x18 points to the PCIR structure at 0x24. In that structure, bytes 6 and 7 give
  // device 0x4022 in little-endian order, the length at 16 counts 512-byte units (2 for these 1024
  // bytes), 18 and 19 hold the revision 2.9, and bit 0x80 at 21 marks the last image.
  Bytes b(1024, 0);
  b[0] = 0x55, b[1] = 0xAA, b[0x18] = 0x24;
  std::memcpy(&b[0x24], "PCIR", 4);
  b[0x24 + 6] = 0x22, b[0x24 + 7] = 0x40;
  b[0x24 + 16] = 2;
  b[0x24 + 18] = 9, b[0x24 + 19] = 2;
  b[0x24 + 21] = 0x80;
  const char v[] = "$$ZVVER$$ 2.09";
  std::memcpy(&b[0x100], v, sizeof v - 1);
  // The last byte is the negated sum of the others, so the whole image adds up to 0 modulo 256. If
  // the rest sums to 0x34, it becomes 0xCC. It has to be set after every other byte.
  b.back() = static_cast<std::uint8_t>(0u - isdm::byte_sum(std::span(b.data(), b.size() - 1)));
  return b;
}

class Adapter : public IscsiHost {
 protected:
  // The NVRAM bytes are little-endian and each test reads its own: 104 and 150 hold window sizes
  // 0x1000 and 0x2000 for different models, 0x1EE, 0x5EE and 0x81EE hold MAC addresses, and 0x81B0
  // holds the boot settings. They are filled in before the base SetUp, and the port is opened
  // after it.
  void SetUp() override {
    take_access_set();
    older_ports_ = {port("02:5a:1e:00:40:00", 0, "zva4022")
                        .set("nvram", Json::array({
                                          at(0, {'4', '0', '3', '2'}),
                                          at(26, {0x00, 0x10, 0x10, 0x10, 0x10, 0x26}),
                                          at(104, {0x00, 0x10}),
                                          at(148, {0x3C, 0x00}),
                                          at(150, {0x00, 0x20}),
                                          at(154, {0x11, 0x22, 0x33, 0x44}),
                                          at(160, text("older-alias")),
                                          at(0x1EE, {0x00, 0x1E, 0x1E, 0x1E, 0x1E, 0x01}),
                                          at(0x5EE, {0x00, 0x5E, 0x5E, 0x5E, 0x5E, 0x05}),
                                          at(0x81EE, {0x00, 0x81, 0x81, 0x81, 0x81, 0x10}),
                                          at(0x81B0, {0x01, 0x00, 0x07}),
                                      })),
                    port("02:5a:1e:00:40:01", 1, "zva4022")};
    IscsiHost::SetUp();
    open(kOlder, "zva4022", 0, isdm::kModel4022, 0);
  }
  void TearDown() override {
    zvsim::IscsiSessions::reset();
    IscsiHost::TearDown();
    drop_access_set();
  }
  void open_gen2() {
    open(kGen2, "zva4xxx", 0, isdm::kModel8242, 0);
    // Clears the first layout entry of this handle, so a layout left by an earlier test in the
    // same process is not used for this one.
    g_Gen2FlashLayoutTable[kGen2][0] = {};
  }
};

TEST_F(Adapter, LevelParamsByModel) {
  HBALEVELPARAMSISCSI p;
  // The 0xAA fill makes fields that the call leaves alone visible: on a 4022 two of them must
  // still show it.
  std::memset(&p, 0xAA, sizeof p);
  ASSERT_EQ(SDGetHBALevelParams(kOlder, &p), 0u);
  EXPECT_EQ(p.TCPMaxWindowSize, 0x2000);
  EXPECT_EQ(p.FragReassTimeout, 0xAAAA);  // not read on a 4022
  EXPECT_EQ(p.ReservedTCPConfig, 0xAAAAAAAAu);
  EXPECT_STREQ(p.Alias, "older-alias");

  // Changing the model in the device entry is enough to make the next call read other fields; the
  // port is not opened again.
  globalDevice[kOlder].hbaModel = isdm::kModel4032;
  ASSERT_EQ(SDGetHBALevelParams(kOlder, &p), 0u);
  EXPECT_EQ(p.FragReassTimeout, 0x3C);
  const auto* r = reinterpret_cast<const std::uint8_t*>(&p.ReservedTCPConfig);
  // NVRAM holds 11 22 33 44 at 154. The two 16-bit halves come out swapped while the bytes inside
  // each half keep their order.
  EXPECT_EQ(Bytes(r, r + 4), (Bytes{0x33, 0x44, 0x11, 0x22}));

  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  ASSERT_EQ(SDGetHBALevelParams(kOlder, &p), 0u);
  EXPECT_EQ(p.TCPMaxWindowSize, 0x1000);
  EXPECT_EQ(SDGetHBALevelParams(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Adapter, Gen2LevelParamsComeFromTheParametersRegion) {
  open_gen2();
  Bytes region(2048, 0);
  const char alias[] = "gen2-alias";
  std::memcpy(&region[159], alias, sizeof alias);
  region[2046] = 0x12;  // a stored checksum that does not match is only traced
  put_flash("ZVGEN2", 0x100000, region);
  HBALEVELPARAMSISCSI p;
  // Here the region is zero outside the alias, so the zeros checked below prove that those fields
  // were written over the 0xAA fill.
  std::memset(&p, 0xAA, sizeof p);
  ASSERT_EQ(SDGetHBALevelParams(kGen2, &p), 0u);
  EXPECT_STREQ(p.Alias, "gen2-alias");
  EXPECT_EQ(p.TCPMaxWindowSize, 0);
  EXPECT_EQ(p.ReservedTCPConfig, 0u);
  EXPECT_EQ(p.Reserved[38], 0);
}

TEST_F(Adapter, NetworkMacByPortAndModel) {
  // Port -1 selects an address of its own. On a 4022 it is the one at 0x81EE, whose last byte 0x10
  // is returned as 0x0F; on a 4010 it is the one at 26, returned unchanged.
  struct Case {
    std::int32_t model, port;
    Bytes mac;
  } cases[] = {
      {isdm::kModel4022, -1, {0x00, 0x81, 0x81, 0x81, 0x81, 0x0F}},  // the last byte lowered
      {isdm::kModel4022, 0, {0x00, 0x1E, 0x1E, 0x1E, 0x1E, 0x01}},
      {isdm::kModel4022, 1, {0x00, 0x5E, 0x5E, 0x5E, 0x5E, 0x05}},
      {isdm::kModel4010, -1, {0x00, 0x10, 0x10, 0x10, 0x10, 0x26}},  // copied as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << " " << c.port);
    globalDevice[kOlder].hbaModel = c.model;
    Bytes mac(6, 0xEE);
    ASSERT_EQ(SDGetNetworkMac(kOlder, c.port, mac.data()), 0u);
    EXPECT_EQ(mac, c.mac);
  }
  EXPECT_EQ(SDGetNetworkMac(kOlder, 0, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Adapter, ChipTypeIscsiMacAndDefaultName) {
  char type[4] = {};
  ASSERT_EQ(SDGetChipType(kOlder, type), 0u);
  // The four characters come from the start of NVRAM, which says 4032 although the port was opened
  // as a 4022. They carry no terminator, hence the explicit length.
  EXPECT_EQ(std::string(type, 4), "4032");
  EXPECT_EQ(SDGetChipType(kOlder, nullptr), SDMGT_INVALID_PARAMETER);

  Bytes mac(6, 0);
  ASSERT_EQ(SDGetiSCSIMac(kOlder, mac.data()), 0u);
  // This is the address given to the simulated port itself, not one of those stored in its NVRAM.
  EXPECT_EQ(mac, (Bytes{0x02, 0x5a, 0x1e, 0x00, 0x40, 0x00}));

  // The portal record carries the running firmware version for the update:
  // the firmware's own numbers on a port that is not a Gen2 board.
  fx::HostDescription h;
  older_ports_[0].set("fw_numbers", Json::array({3, 0, 1, 49})).set("fw_state", 4);
  h.add(iscsitest::older_adapter(older_ports_[0], older_ports_[1]).set("firmware_version", "3.0.1.49"));
  h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", h.write(dir_.file("fw.json")).c_str(), 1);
  zvsim::current_host();
  std::vector<std::uint8_t> record(750, 0xEE);
  ASSERT_EQ(SDGetHbaDevicePortalPropertyiSCSI(kOlder, 0, record.data()), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[458]), "3.0.1.49");
  EXPECT_EQ(record[714], 4);
  EXPECT_EQ(record[732], 2);
  EXPECT_EQ(record[20], 0);

  use_host(port("02:5a:1e:00:82:00", 0), port("02:5a:1e:00:82:01", 1));
  open_gen2();
  zvsim::IscsiSessions::set_fw_defaults("ZVGEN2/0", zvsim::fixtures::FwDefaults().name("iqn.default-name").bytes());
  char name[225];
  // Filling the buffer with 'x' leaves no zero in it, so the comparison below holds only if the
  // call writes the terminator itself.
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(SDGetDefaultiSCSIName(kGen2, name), 0u);
  EXPECT_STREQ(name, "iqn.default-name");
  EXPECT_EQ(SDGetDefaultiSCSIName(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Adapter, BootcodeInfoJoinsSettingsAndVersion) {
  put_flash("ZV4022", 0, bios_chain());
  BOOTCODEINFOISCSI info;
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(SDGetBootcodeInfo(kOlder, &info), 0u);
  // Flags and PriID come from the NVRAM bytes 01 00 07 at 0x81B0, the numbers 2 and 9 from the
  // revision bytes of the chain, and the full version from the text after its $$ZVVER$$ mark.
  EXPECT_EQ(info.Flags, 1);
  EXPECT_EQ(info.PriID, 7);
  EXPECT_EQ(info.BootcodeValid, 1);
  EXPECT_EQ(info.MajorVer, 2);
  EXPECT_EQ(info.MinorVer, 9);
  EXPECT_STREQ(info.FullVersion, "2.09");
  EXPECT_EQ(info.Reserved[0], 0);
  std::uint8_t raw[140];
  ASSERT_EQ(SDGetBIOSInfo(kOlder, raw), 0u);
  EXPECT_EQ(std::memcmp(raw, &info, sizeof raw), 0);
  EXPECT_EQ(SDGetBootcodeInfo(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
}

// The boot code's kind and version come from its chain's first header: a
// chain that is not there is a port without boot code, one whose read
// failed is no answer, and taking it for none would have the settings saved
// as those of a port without boot code.
TEST_F(Adapter, BootcodeInfoFailsWhenTheChainCannotBeRead) {
  struct Case {
    const char* name;
    Bytes flash;
    bool header_fails;
    SDMGT_STATUS want;
    std::uint8_t kind;
  } cases[] = {
      {"a BIOS chain", bios_chain(), false, SDMGT_NONE, 1},
      {"no chain", Bytes(1024, 0xFF), false, SDMGT_NONE, 0},
      {"the header read refused", bios_chain(), true, SDMGT_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults and flash contents outlast a loop turn, so both are set afresh for each case.
    zvsim::IscsiDriver::reset_faults();
    put_flash("ZV4022", 0, c.flash);
    // The fault is bound to 0x0D000000, where the boot code starts in flash, so it hits the read
    // of the chain's first header.
    if (c.header_fails) zvsim::IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x0D000000u});
    BOOTCODEINFOISCSI info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(SDGetBootcodeInfo(kOlder, &info), c.want);
    // The record was filled with 0x5A, so a zero here means that the call cleared the field, even
    // when it failed.
    EXPECT_EQ(info.BootcodeValid, c.kind);
    // The settings read beside it are not handed out as a whole record.
    EXPECT_EQ(info.PriID, c.want == SDMGT_NONE ? 7 : 0);
  }
  zvsim::IscsiDriver::reset_faults();
}

// Stands in for the flash the update library reads for a port's boot
// information: the iSCSI parameters and the two FCoE NVRAM regions, whose
// host parameter word (at 256) has bit 0x08 set for a port booting from SAN.
struct BootInfoDouble {
  // The update functions are plain function pointers, so the double keeps its input and its log in
  // statics. A test sets the mask and empties the log before each call.
  static inline unsigned fc_boot_mask = 0;
  static inline std::vector<std::uint32_t> regions_read;

  static ZVFU_STATUS layout(void*, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size) {
    const std::uint32_t rows[][2] = {{0x65, 0x1000}, {0x15, 0x200}, {0x17, 0x200}};
    const std::uint32_t bytes = 8 + sizeof rows, count = 3;
    // The table is a total size, a row count and then pairs of region and size: 8 + 3 * 8 = 32
    // bytes. It is handed out through the pointer and not freed here.
    auto* out = static_cast<std::uint8_t*>(std::malloc(bytes));
    std::memcpy(out, &bytes, 4);
    std::memcpy(out + 4, &count, 4);
    std::memcpy(out + 8, rows, sizeof rows);
    *table = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(out);
    *size = bytes;
    return ZVFU_STATUS_SUCCESS;
  }
  static ZVFU_STATUS read(void* port, std::uint32_t region, std::uint32_t size, std::uint8_t* buffer) {
    // Only a port handle pointing to the number 2, the value of kGen2, is served; any other makes
    // the read fail.
    if (*static_cast<int*>(port) != 2) return ZVFU_STATUS_FAIL;
    regions_read.push_back(region);
    std::memset(buffer, 0, size);
    const unsigned bit = region == 0x15 ? 1u : region == 0x17 ? 2u : 0u;
    if ((fc_boot_mask & bit) != 0) buffer[256] = 0x08;
    return ZVFU_STATUS_SUCCESS;
  }
};

TEST_F(Adapter, Gen2FcBootPortsWeighEachBootingPortByItsNumber) {
  open_gen2();
  globalDevice[kGen2].DeviceID = 0x8022;
  globalDevice[kGen2].PhysPortCount = 2;
  zvfuISCSIInit();
  const int row = zv::fu::zvfuLookupDevice(0x8022);
  ASSERT_GE(row, 0);
  // The row is shared by the whole process, so it is copied here and put back at the end. Between
  // the two only EXPECT is used: a failing ASSERT would return early and leave the doubles
  // installed.
  const DEVICE_UPDATE_FUNCTIONS saved = zv::fu::gDeviceUpdateFunctions[row];
  zv::fu::gDeviceUpdateFunctions[row].zvfuGetFlashLayoutTable = BootInfoDouble::layout;
  zv::fu::gDeviceUpdateFunctions[row].zvfuReadFlashRegion = BootInfoDouble::read;
  // Mask 2 is the telling case: only the second port boots, and the answer must be its weight 2,
  // not a count of 1. With both booting, 1 + 2 gives 3.
  struct Case {
    unsigned mask;
    std::uint8_t want;
  } cases[] = {{3, 3}, {2, 2}, {1, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    BootInfoDouble::fc_boot_mask = c.mask;
    BootInfoDouble::regions_read.clear();
    BOOTCODEINFOISCSI info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(SDGetBootcodeInfo(kGen2, &info), 0u);
    EXPECT_EQ(info.FCBootPorts, c.want);
    // Each port's own NVRAM region was asked, through the registered row.
    EXPECT_EQ(BootInfoDouble::regions_read, (std::vector<std::uint32_t>{0x65, 0x15, 0x65, 0x17}));
  }
  zv::fu::gDeviceUpdateFunctions[row] = saved;
}

TEST_F(Adapter, ChecksumBootCodeCatchesACorruptedImage) {
  Bytes chain = bios_chain();
  put_flash("ZV4022", 0, chain);
  EXPECT_EQ(SDChecksumBootCode(kOlder), 0u);
  // Byte 300 lies behind the version text and was 0, so the headers stay readable and only the sum
  // changes, from 0 to 0x40.
  chain[300] ^= 0x40;
  put_flash("ZV4022", 0, chain);
  EXPECT_EQ(SDChecksumBootCode(kOlder), SDMGT_BAD_BOOTCODE_CHECKSUM);
  // No chain at all: nothing could be checked.
  put_flash("ZV4022", 0, Bytes(1024, 0xFF));
  EXPECT_EQ(SDChecksumBootCode(kOlder), SDMGT_UNKNOWN);
}

TEST_F(Adapter, EraseWritesFourZeroChunksOnOlderChipsOnly) {
  put_flash("ZV4022", 0, bios_chain());
  ASSERT_EQ(SDEraseBootCode(kOlder), 0u);
  const auto seen = flash_requests(0x11);
  ASSERT_EQ(seen.size(), 4u);
  const std::uint32_t options[] = {1, 0, 0, 2};
  for (std::uint32_t n = 0; n < 4; ++n) {
    // The chunks start at 0x0D000000, 0x0D004000, 0x0D008000 and 0x0D00C000 and together cover
    // 0x10000 bytes. Option 1 goes with the first and 2 with the last.
    EXPECT_EQ(seen[n].address, 0x0D000000u + n * 0x4000);
    EXPECT_EQ(seen[n].options, options[n]);
    EXPECT_EQ(seen[n].data_length, 0x4000u);
  }
  EXPECT_EQ(flash("ZV4022", 0, 0x10000), Bytes(0x10000, 0));

  open_gen2();
  // Cleared after the Gen2 port is opened, so the list checked below can only hold requests made
  // by the erase call.
  zvsim::IscsiDriver::clear_requests();
  EXPECT_EQ(SDEraseBootCode(kGen2), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
}

}  // namespace
