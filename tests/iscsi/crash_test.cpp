// The crash record file, the mini-dump configuration on both roads, the
// flash write test and the NVRAM dump file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "roads.h"
#include "sddump.h"
#include "tempdir.h"
#include "zv/paths.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using Bytes = std::vector<std::uint8_t>;

class DumpCalls : public Roads {
 protected:
  zvtest::TempDir out_{"dumps"};
  static std::uint32_t mode_of(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0xFFFF;
  }
};

TEST_F(DumpCalls, CrashRecordOfTheOldestChip) {
  road(kOlder, Road::mailbox);
  const std::string path = out_.file("crash");
  // Only a 0x4010 keeps one.
  EXPECT_EQ(SDGetCrashRecord(kOlder, path.c_str()), SDMGT_NO_CRASH_RECORD_AVAILABLE);
  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  EXPECT_EQ(SDGetCrashRecord(kOlder, path.c_str()), SDMGT_NO_CRASH_RECORD_AVAILABLE);
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  const Bytes record = pattern(4096, 0x31);
  IscsiSessions::set_crash_record(kOlderFn, record);
  ASSERT_EQ(SDGetCrashRecord(kOlder, path.c_str()), 0u);
  const std::string got = zvtest::read_file(path);
  EXPECT_EQ(Bytes(got.begin(), got.end()), record);
  EXPECT_EQ(mode_of(path), 0600u);

  // A link planted at the name is not followed.
  const std::string victim = out_.file("victim"), link = out_.file("link");
  zvtest::write_file(victim, "keep");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  EXPECT_EQ(SDGetCrashRecord(kOlder, link.c_str()), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(zvtest::read_file(victim), "keep");
}

TEST_F(DumpCalls, MiniDumpConfigurationRoundTrip) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r, RARADAD_FEATURE_M1_DRVAPI_EVENTS_AND_DUMPS);
    IscsiSessions::reset();
    ISCSI_MINIDUMP_CONFIG in{1, 0x1F}, out{7, 7};
    ASSERT_EQ(SDISetMiniDumpConfig(kGen2, &in), 0u);
    ASSERT_EQ(SDIGetMiniDumpConfig(kGen2, &out), 0u);
    EXPECT_EQ(out.state, 1u);
    EXPECT_EQ(out.capture_mask, 0x1Fu);
    const auto sent = IscsiSessions::diag_requests(kGen2Fn, "minidump_set");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{1, 0, 0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  road(kGen2, Road::mailbox);
  ISCSI_MINIDUMP_CONFIG c{};
  EXPECT_EQ(SDIGetMiniDumpConfig(kOlder, &c), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(SDISetMiniDumpConfig(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDInternalCmdHbaMiniDump(kOlder), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  // A port neither open nor on the library's road.
  const std::int32_t handle = globalDevice[kGen2].handle;
  globalDevice[kGen2].handle = 0;
  EXPECT_EQ(SDIGetMiniDumpConfig(kGen2, &c), SDMGT_INVALID_HANDLE);
  globalDevice[kGen2].handle = handle;
  EXPECT_TRUE(IscsiDriver::requests().empty());

  // The mini-dump trigger reaches the port's dump entry; without the entry
  // it is not reported as taken.
  HBAISCSINODE node{};
  ASSERT_EQ(SDGetHbaDeviceNodePropertyiSCSI(kGen2, &node), 0u);
  const std::string entry =
      zv::sys_path("/sys/class/scsi_host/" + std::string(node.DevicePath) + "/device/fw_dump");
  EXPECT_EQ(SDInternalCmdHbaMiniDump(kGen2), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  zvtest::make_dirs(entry.substr(0, entry.rfind('/')));
  zvtest::write_file(entry, "");
  EXPECT_EQ(SDInternalCmdHbaMiniDump(kGen2), SDMGT_NONE);
  EXPECT_EQ(zvtest::read_file(entry), "2\n");
  ASSERT_EQ(unlink(entry.c_str()), 0);
}

TEST_F(DumpCalls, FlashWriteTestWritesBackWhatItRead) {
  road(kGen2, Road::mailbox);
  put_flash("ZVGEN2", 0x100000, pattern(0x10000, 9));
  const Bytes before = flash("ZVGEN2", 0, kGen2FlashSize);
  ASSERT_EQ(SDTestNVRAMFlashWrite(kGen2, 0), 0u);
  EXPECT_FALSE(writes_of(0x8E).empty());
  EXPECT_EQ(flash("ZVGEN2", 0, kGen2FlashSize), before);

  // A code no region has: nothing read, nothing written, and no pass.
  clear_logs();
  EXPECT_EQ(SDTestNVRAMFlashWrite(kGen2, 0x3C), SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(writes_of(0x8E).empty());
  // One region: only its writes.
  EXPECT_EQ(SDTestNVRAMFlashWrite(kGen2, 0x65), 0u);
  for (const auto& w : writes_of(0x8E)) {
    EXPECT_GE(w.address & 0xFFFFFF, 0x100000u);
    EXPECT_LT(w.address & 0xFFFFFF, 0x110000u);
  }
  EXPECT_EQ(SDTestNVRAMFlashWrite(kGen2, -1), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDTestNVRAMFlashWrite(kOlder, 0), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);

  // A region that cannot be read fails the test of every region too, though
  // the regions after it are written back well.
  IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x8E000000u | 0x100000});
  const SDMGT_STATUS alone = SDTestNVRAMFlashWrite(kGen2, 0x65);
  EXPECT_NE(alone, 0u);
  clear_logs();
  EXPECT_EQ(SDTestNVRAMFlashWrite(kGen2, 0), alone);
  EXPECT_FALSE(writes_of(0x8E).empty());
  IscsiDriver::reset_faults();
  EXPECT_EQ(flash("ZVGEN2", 0, kGen2FlashSize), before);
}

TEST_F(DumpCalls, NvramDumpFileIsPrivate) {
  road(kOlder, Road::mailbox);
  const std::string path = out_.file("nvram");
  ASSERT_EQ(SDDumpNVRAMFlash(kOlder, path.c_str()), 0u);
  EXPECT_EQ(mode_of(path), 0600u);
}

}  // namespace

namespace {

using CoreDump = IscsiSessions::CoreDump;

TEST_F(DumpCalls, CoreDumpTransfers) {
  constexpr std::uint64_t kEarliest = 1000;
  struct Case {
    const char* what;
    SDMGT_HANDLE device;
    CoreDump dump;
    SDMGT_STATUS want;
    std::uint32_t blocks;  // in the file; 0: no file
    std::uint32_t block_size;
  } cases[] = {
      {"cookie not ZLVR", kOlder, {.cookie = "ZLVX", .timestamp = 2000, .last_block = 0}, SDMGT_NO_VALID_CORE_DUMP, 0,
       0},
      {"as old as the earliest", kOlder, {.timestamp = 1000, .last_block = 0}, 0, 1, 0x4000},
      {"a second older", kOlder, {.timestamp = 999, .last_block = 0}, SDMGT_CORE_DUMP_OUT_OF_DATE, 0, 0},
      {"nine zero blocks, then data", kOlder, {.timestamp = 2000, .zero_blocks = 9, .last_block = 9}, 0, 10, 0x4000},
      {"ten zero blocks", kOlder, {.timestamp = 2000, .zero_blocks = 10, .last_block = 12}, SDMGT_NO_VALID_CORE_DUMP,
       0, 0},
      {"no last block: ten of a first-generation port", kOlder, {.timestamp = 2000}, 0, 10, 0x4000},
      {"block 3 refused: no part of the dump stays", kOlder, {.timestamp = 2000, .fail_at = 3}, SDMGT_DEV_NOT_FOUND,
       0, 0},
      {"Gen2: the stated block size and total", kGen2, {.cookie = "", .total_size = 0x18000, .returned = 0x8000}, 0, 3,
       0x8000},
      {"Gen2: a stated size below a block", kGen2, {.cookie = "", .total_size = 0xC000, .returned = 0x3FFF}, 0, 3,
       0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(c.device, Road::mailbox);
    IscsiSessions::reset();
    const std::string fn = c.device == kGen2 ? kGen2Fn : kOlderFn;
    IscsiSessions::set_core_dump(fn, c.dump);
    const std::string path = out_.file("core");
    unlink(path.c_str());
    EXPECT_EQ(LocalGetCoreDump(c.device, kEarliest, path.c_str()), c.want);
    if (c.blocks == 0) {
      EXPECT_NE(access(path.c_str(), F_OK), 0);
      continue;
    }
    const std::string got = zvtest::read_file(path);
    ASSERT_EQ(got.size(), std::size_t{c.blocks} * c.block_size);
    for (std::uint32_t i = 0; i < c.blocks; ++i) {
      const Bytes want =
          i < c.dump.zero_blocks ? Bytes(c.block_size, 0) : IscsiSessions::core_dump_block(i, c.block_size);
      EXPECT_EQ(Bytes(got.begin() + i * c.block_size, got.begin() + (i + 1) * c.block_size), want) << i;
    }
    EXPECT_EQ(mode_of(path), 0600u);
  }
}

// A file the caller already had is given up only for a dump: a port with
// none leaves it as it was; a dump replaces the whole of it.
TEST_F(DumpCalls, AFileTheCallerHadGoesOnlyForADump) {
  constexpr std::uint64_t kEarliest = 1000;
  struct Case {
    const char* what;
    CoreDump dump;
    SDMGT_STATUS want;
    std::size_t size;  // of the file after; 0: as it was
  } cases[] = {
      {"cookie not ZLVR", {.cookie = "ZLVX", .timestamp = 2000, .last_block = 0}, SDMGT_NO_VALID_CORE_DUMP, 0},
      {"too old", {.timestamp = 999, .last_block = 0}, SDMGT_CORE_DUMP_OUT_OF_DATE, 0},
      {"ten zero blocks", {.timestamp = 2000, .zero_blocks = 10, .last_block = 12}, SDMGT_NO_VALID_CORE_DUMP, 0},
      {"the first block refused", {.timestamp = 2000, .fail_at = 0}, SDMGT_DEV_NOT_FOUND, 0},
      {"block 3 refused", {.timestamp = 2000, .zero_blocks = 1, .fail_at = 3}, SDMGT_DEV_NOT_FOUND, 0},
      {"one block", {.timestamp = 2000, .last_block = 0}, 0, 0x4000},
      {"two zero blocks, then data", {.timestamp = 2000, .zero_blocks = 2, .last_block = 2}, 0, 3 * 0x4000},
  };
  const std::string earlier(0x5000, 'e');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kOlder, Road::mailbox);
    IscsiSessions::reset();
    IscsiSessions::set_core_dump(kOlderFn, c.dump);
    const std::string path = out_.file("had");
    zvtest::write_file(path, earlier);
    EXPECT_EQ(LocalGetCoreDump(kOlder, kEarliest, path.c_str()), c.want);
    const std::string got = zvtest::read_file(path);
    if (c.size == 0) {
      EXPECT_EQ(got, earlier);
      continue;
    }
    ASSERT_EQ(got.size(), c.size);
    const std::uint32_t last = static_cast<std::uint32_t>(c.size / 0x4000 - 1);
    const Bytes block = IscsiSessions::core_dump_block(last, 0x4000);
    EXPECT_EQ(Bytes(got.end() - 0x4000, got.end()), block);
    if (c.dump.zero_blocks > 0) EXPECT_EQ(Bytes(got.begin(), got.begin() + 0x4000), Bytes(0x4000, 0));
  }
}

TEST_F(DumpCalls, CoreDumpRefusals) {
  road(kOlder, Road::mailbox);
  const std::string path = out_.file("core");
  // The header refused as too small for its buffer: an unknown failure, no file.
  IscsiSessions::set_core_dump(kOlderFn, {.timestamp = 2000});
  IscsiDriver::set_fault(0x10, 2, {.status = 25});
  EXPECT_EQ(LocalGetCoreDump(kOlder, 0, path.c_str()), SDMGT_UNKNOWN);
  IscsiDriver::reset_faults();
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  // The library's blocks all empty: no dump, no file; without the entry
  // point the call is not supported.
  road(kGen2, Road::library);
  EXPECT_EQ(LocalGetCoreDump(kGen2, 0, path.c_str()), SDMGT_NO_VALID_CORE_DUMP);
  EXPECT_EQ(ild_calls("ILDGetCoreDump").size(), 11u);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  zvsim::Faults::set(zvsim::Request{"ild", "ILDGetCoreDump"}, {.status = isdm::kIldNotSupported});
  EXPECT_EQ(LocalGetCoreDump(kGen2, 0, path.c_str()), SDMGT_COMMAND_NOT_SUPPORTED);
  zvsim::Faults::reset();
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  // The port's device name goes into a host path: only a plain one is used
  // there. Without one, or without a dump the driver saved, the firmware's
  // dump is fetched.
  road(kGen2, Road::mailbox);
  IscsiSessions::set_core_dump(kGen2Fn, {.total_size = 0x4000, .returned = 0x4000});
  for (const char* name : {"../host7", "", "host7"}) {
    SCOPED_TRACE(name);
    unlink(path.c_str());
    std::snprintf(globalDevice[kGen2].DevicePath, sizeof globalDevice[kGen2].DevicePath, "%s", name);
    EXPECT_EQ(SDGetCoreDump(kGen2, 0, path.c_str()), 0u);
    EXPECT_EQ(zvtest::read_file(path).size(), 0x4000u);
  }
}

// Every dump is a new file of the caller's alone: a file that stood at the
// path (0644, another's) is replaced, not written into; a link or a FIFO
// there is refused before any request reaches the port.
TEST_F(DumpCalls, DumpsGoToANewPrivateFileOnly) {
  road(kOlder, Road::mailbox);
  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  IscsiSessions::set_crash_record(kOlderFn, pattern(4096, 0x31));
  IscsiSessions::set_core_dump(kOlderFn, {.timestamp = 2000, .last_block = 0});
  struct Dump {
    const char* what;
    std::function<SDMGT_STATUS(const char*)> write;
  } const dumps[] = {
      {"crash record", [](const char* p) { return SDGetCrashRecord(kOlder, p); }},
      {"core dump", [](const char* p) { return SDGetCoreDump(kOlder, 0, p); }},
      {"NVRAM and flash", [](const char* p) { return SDDumpNVRAMFlash(kOlder, p); }},
  };
  const std::string victim = out_.file("victim");
  for (const Dump& d : dumps) {
    SCOPED_TRACE(d.what);
    const std::string path = out_.file("target");
    unlink(path.c_str());
    zvtest::write_file(path, "someone else's");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(d.write(path.c_str()), 0u);
    struct stat after{};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_GT(after.st_size, 100);

    unlink(path.c_str());
    zvtest::write_file(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    clear_logs();
    EXPECT_EQ(d.write(path.c_str()), SDMGT_PERSISTENT_STORAGE_ERROR);
    EXPECT_EQ(zvtest::read_file(victim), "keep");
    EXPECT_TRUE(IscsiDriver::requests().empty());

    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(d.write(path.c_str()), SDMGT_PERSISTENT_STORAGE_ERROR);
    EXPECT_TRUE(IscsiDriver::requests().empty());
    unlink(path.c_str());
  }
}

}  // namespace
