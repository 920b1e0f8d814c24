// The crash record file, the mini-dump configuration on both roads, the
// flash write test and the NVRAM dump file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "roads.h"
#include "sddump.h"
#include "tempdir.h"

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
}

TEST_F(DumpCalls, FlashWriteTestWritesBackWhatItRead) {
  road(kGen2, Road::mailbox);
  put_flash("ZVGEN2", 0x100000, pattern(0x10000, 9));
  const Bytes before = flash("ZVGEN2", 0, kGen2FlashSize);
  ASSERT_EQ(SDTestNVRAMFlashWrite(kGen2, 0), 0u);
  EXPECT_FALSE(writes_of(0x8E).empty());
  EXPECT_EQ(flash("ZVGEN2", 0, kGen2FlashSize), before);

  // A code no region has: nothing read, nothing written.
  clear_logs();
  EXPECT_EQ(SDTestNVRAMFlashWrite(kGen2, 0x3C), 0u);
  EXPECT_TRUE(writes_of(0x8E).empty());
  // One region: only its writes.
  EXPECT_EQ(SDTestNVRAMFlashWrite(kGen2, 0x65), 0u);
  for (const auto& w : writes_of(0x8E)) {
    EXPECT_GE(w.address & 0xFFFFFF, 0x100000u);
    EXPECT_LT(w.address & 0xFFFFFF, 0x110000u);
  }
  EXPECT_EQ(SDTestNVRAMFlashWrite(kGen2, -1), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDTestNVRAMFlashWrite(kOlder, 0), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
}

TEST_F(DumpCalls, NvramDumpFileIsPrivate) {
  road(kOlder, Road::mailbox);
  const std::string path = out_.file("nvram");
  ASSERT_EQ(SDDumpNVRAMFlash(kOlder, path.c_str()), 0u);
  EXPECT_EQ(mode_of(path), 0600u);
}

}  // namespace
