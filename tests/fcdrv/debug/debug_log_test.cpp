// The debug log: what reaches standard error and the log file for each mask,
// the line buffer, numbers and dumps.
#include <gtest/gtest.h>

#include <sys/sem.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tempdir.h"
#include "zv/clock.h"
#include "zv/paths.h"
#include "load/zv_api.h"
#include "debug/zv_dbg.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Any failure of stat counts as absent, so a path that cannot be reached reads the same as a
// missing file.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class DebugLog : public testing::Test {
 protected:
  void SetUp() override {
    // Log lines carry local time. With the zone fixed, the clock's 1700000000 prints as Nov 14
    // 22:13:20 on every machine; tzset makes the C library take up the new zone.
    setenv("TZ", "UTC", 1);
    tzset();
    zv::set_clock(&clock_);
    unsetenv("ZV_FCAPI_DEBUG");
    zvtest::make_dirs(zv::sysroot() + "/usr/lib");
    log_ = zv::sys_path(std::string("/usr/lib/libzvsdm.log"));
    std::remove(log_.c_str());
    zv_debug = 0;
    // An empty path makes the library fill in its built-in one at the first file write, so a path
    // left by an earlier test has to be wiped here.
    std::memset(zvlog_path, 0, sizeof zvlog_path);
  }
  void TearDown() override {
    // A dump leaves the log file open for the next message to close. A test that ends in between
    // would hand its open file to the next one.
    if (zvdbg_fp != nullptr) {
      std::fclose(zvdbg_fp);
      zvdbg_fp = nullptr;
    }
    zv_debug = 0;
    // A System V semaphore set outlives the process, so it has to be deleted explicitly. An id of
    // -1 means that none was obtained.
    if (api_dbg_sem_id != -1) zvfcapi_sem_del(api_dbg_sem_id);
    api_dbg_sem_id = -1;
    unsetenv("ZV_FCAPI_DEBUG");
    // clock_ is a member of the fixture and is about to be destroyed, so the library must not keep
    // the pointer to it.
    zv::set_clock(nullptr);
  }

  // One message as the library's callers write it: name and handle, then
  // the rest with a status in hexadecimal.
  static void exit_message() {
    // The first call ends with ZV_NNL and stays in the line buffer; the second adds the status and
    // ends the line. Together they give "SDGetStatistics(3): exiting, status=20000075h".
    zvfcapi_dbg_print("SDGetStatistics", "(", 3, ZV_DEC_NUM, ZV_NNL);
    zvfcapi_dbg_print(nullptr, "): exiting, status=", 0x20000075, ZV_HEX_NUM, ZV_NL);
  }

  // Standard error of one call.
  template <typename F>
  static std::string err_of(F f) {
    CaptureStderr();
    f();
    return GetCapturedStderr();
  }

  zv::VirtualClock clock_{1700000000};  // Nov 14 22:13:20 UTC
  std::string log_;
};

TEST_F(DebugLog, MaskIsReadAsHexadecimal) {
  struct Case {
    // The prefix 0x or 0X is optional and reading stops at the first character that is no
    // hexadecimal digit, so 7zz gives 7 and zz gives 0. A variable that is set but empty also
    // gives 0, unlike an unset one.
    const char* value;
    std::uint32_t mask;
  } cases[] = {{"6", 6}, {"0x7", 7}, {"1f", 0x1F}, {"0X10", 0x10}, {"7zz", 7}, {"zz", 0}, {"", 0}};
  for (const auto& c : cases) {
    // A value that none of the cases expects, so a resulting mask of 0 is known to have been
    // written and not just left over.
    zv_debug = 0xDEAD;
    setenv("ZV_FCAPI_DEBUG", c.value, 1);
    zvfcapi_set_debug_level();
    EXPECT_EQ(zv_debug, c.mask) << c.value;
  }
  unsetenv("ZV_FCAPI_DEBUG");
  zv_debug = 4;
  zvfcapi_set_debug_level();
  EXPECT_EQ(zv_debug, 4u) << "an unset variable keeps the mask";
}

TEST_F(DebugLog, DebugLockIsObtainedOnlyForANonZeroMask) {
  setenv("ZV_FCAPI_DEBUG", "0", 1);
  zvfcapi_set_debug_level();
  EXPECT_EQ(api_dbg_sem_id, -1);
  setenv("ZV_FCAPI_DEBUG", "6", 1);
  zvfcapi_set_debug_level();
  ASSERT_NE(api_dbg_sem_id, -1);
  // The semaphore's value is 1 while the lock is free.
  EXPECT_EQ(semctl(api_dbg_sem_id, 0, GETVAL), 1);
  // A message takes and gives back the lock.
  err_of(exit_message);
  EXPECT_EQ(semctl(api_dbg_sem_id, 0, GETVAL), 1);
  int id = api_dbg_sem_id;
  // Reading the mask a second time has to keep the lock already held in api_dbg_sem_id. A new one
  // each time would lose the id of the old set, which nothing would then delete.
  zvfcapi_set_debug_level();
  EXPECT_EQ(api_dbg_sem_id, id);
}

// Bit 0x01 only copies lines into the file: callers test their own level
// bit first, so with it alone nothing is written anywhere.
TEST_F(DebugLog, TheFileBitAloneProducesNothing) {
  std::remove(log_.c_str());
  setenv("ZV_FCAPI_DEBUG", "1", 1);
  zvfcapi_set_debug_level();
  // EntryPoint is used here and not the writer itself, because the level tests being checked are
  // made by the callers. Entry, error and exit each have to stay silent.
  EXPECT_EQ(err_of([] {
              zv::fcdrv::EntryPoint e("SDGetStatistics", 3);
              e.error("): get pdb failed.");
              e.exit(SDMGT_NONE);
            }),
            "");
  EXPECT_FALSE(exists(log_));
}

TEST_F(DebugLog, WhereLinesGoForEachMask) {
  // exit_message calls the writer directly and so skips the callers' level tests. That is why
  // masks 4 and 6 give the same line, and only zero or the file bit makes a difference. The time
  // stamp goes into the file and not to standard error.
  struct Case {
    const char* env;
    std::string err;
    std::string file;  // empty: no file at all
  } cases[] = {
      {"0", "", ""},
      {"6", "SDGetStatistics(3): exiting, status=20000075h\n", ""},
      {"4", "SDGetStatistics(3): exiting, status=20000075h\n", ""},
      {"7", "SDGetStatistics(3): exiting, status=20000075h\n",
       "Nov 14 22:13:20: SDGetStatistics(3): exiting, status=20000075h\n"},
  };
  for (const auto& c : cases) {
    std::remove(log_.c_str());
    // A pass that writes the file also fills in the path, so it is cleared to start each mask from
    // the same state.
    std::memset(zvlog_path, 0, sizeof zvlog_path);
    setenv("ZV_FCAPI_DEBUG", c.env, 1);
    zvfcapi_set_debug_level();
    EXPECT_EQ(err_of(exit_message), c.err) << c.env;
    if (c.file.empty()) {
      EXPECT_FALSE(exists(log_)) << c.env;
    } else {
      EXPECT_EQ(zvtest::read_file(log_), c.file) << c.env;
      // The exported path keeps the built-in text; the file lives under the
      // system root.
      EXPECT_STREQ(zvlog_path, "/usr/lib/libzvsdm.log");
    }
    EXPECT_EQ(zvdbg_fp, nullptr) << "the file is closed after every message";
  }
}

TEST_F(DebugLog, EachTimeStampedLineIsAppended) {
  // The mask is assigned directly and not read from the environment, so no debug lock exists here.
  // The writer has to work without one.
  zv_debug = 7;
  err_of(exit_message);
  // 61 seconds carry over into the minutes: 22:13:20 becomes 22:14:21. The stamp is therefore
  // taken anew for each line.
  clock_.advance_seconds(61);
  err_of([] { zvfcapi_dbg_print("zvfcapi_sem_get", ": created.", 0, 0, ZV_NL); });
  EXPECT_EQ(zvtest::read_file(log_),
            "Nov 14 22:13:20: SDGetStatistics(3): exiting, status=20000075h\n"
            "Nov 14 22:14:21: zvfcapi_sem_get: created.\n");
}

TEST_F(DebugLog, APathAProgramSetIsUsedAsGiven) {
  zvtest::TempDir dir("dbg");
  std::string own = dir.file("own.log");
  // strncpy may leave out the terminator; the last byte is kept free and SetUp has zeroed the
  // whole array, so the path always ends.
  std::strncpy(zvlog_path, own.c_str(), sizeof zvlog_path - 1);
  zv_debug = 7;
  err_of(exit_message);
  EXPECT_EQ(zvtest::read_file(own), "Nov 14 22:13:20: SDGetStatistics(3): exiting, status=20000075h\n");
  EXPECT_FALSE(exists(log_));
}

TEST_F(DebugLog, AnUnopenableLogFileLeavesStandardError) {
  std::strncpy(zvlog_path, "/nonexistent-dir/x.log", sizeof zvlog_path - 1);
  // The mask asks for both outputs. The file cannot be opened, and the line on standard error must
  // come out exactly as it would without the file bit.
  zv_debug = 7;
  EXPECT_EQ(err_of(exit_message), "SDGetStatistics(3): exiting, status=20000075h\n");
}

TEST_F(DebugLog, LineBuffer) {
  zv_debug = 6;
  // A piece without a line end waits for the next line.
  EXPECT_EQ(err_of([] { zvfcapi_dbg_print("first", ": a", 0, 0, ZV_NNL); }), "");
  EXPECT_EQ(err_of([] { zvfcapi_dbg_print("second", ": b", 0, 0, ZV_NL); }), "first: asecond: b\n");
  // A long text comes out in pieces of 251 characters.
  std::string long_text(300, 'x');
  // A full buffer is written out even though the piece has no line end: of the 300 characters 251
  // appear now and 49 stay. The empty text after it, with a line end, brings out those 49.
  EXPECT_EQ(err_of([&] { zvfcapi_dbg_print(nullptr, long_text.c_str(), 0, 0, ZV_NNL); }), std::string(251, 'x'));
  EXPECT_EQ(err_of([] { zvfcapi_dbg_print(nullptr, "", 0, 0, ZV_NL); }), std::string(49, 'x') + "\n");
  // Text is never taken as a format.
  EXPECT_EQ(err_of([] { zvfcapi_dbg_print("f", ": 100% %s%n%x", 0, 0, ZV_NL); }), "f: 100% %s%n%x\n");
}

TEST_F(DebugLog, Numbers) {
  // Hexadecimal numbers get an h only from 10 upwards, so 9 stays 9 and 10 becomes Ah; decimal
  // ones never get it. With radix 0 no number is printed, whatever n holds.
  struct Case {
    std::uint64_t n;
    std::uint8_t radix;
    const char* text;
  } cases[] = {
      {0, ZV_HEX_NUM, "0"},
      {9, ZV_HEX_NUM, "9"},
      {10, ZV_HEX_NUM, "Ah"},
      {31, ZV_HEX_NUM, "1Fh"},
      {std::uint64_t{1} << 32, ZV_HEX_NUM, "100000000h"},
      {UINT64_MAX, ZV_HEX_NUM, "FFFFFFFFFFFFFFFFh"},
      {0, ZV_DEC_NUM, "0"},
      {255, ZV_DEC_NUM, "255"},
      {UINT64_MAX, ZV_DEC_NUM, "18446744073709551615"},
      {5, 0, ""},
  };
  zv_debug = 6;
  for (const auto& c : cases) {
    EXPECT_EQ(err_of([&] { zvfcapi_dbg_print(nullptr, "=", c.n, c.radix, ZV_NL); }), std::string("=") + c.text + "\n")
        << c.n << " radix " << int(c.radix);
  }
}

TEST_F(DebugLog, Dumps) {
  std::uint8_t bytes[17];
  // Each byte equals its index, so a full line of items reads exactly like the ruler above it, and
  // the expected text can use ruler8 for both. The seventeenth byte holds 16 and shows as 10h.
  for (int i = 0; i < 17; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const std::uint16_t halves[] = {0x1234, 5, 0xA};
  const std::uint64_t words[] = {0x12345678, std::uint64_t{1} << 32, 3};
  const std::string ruler8 = " 0    1    2    3    4    5    6    7    8    9    Ah   Bh   Ch   Dh   Eh   Fh\n";
  struct Case {
    const char* name;
    const char* title;
    const void* data;
    // The width of one item in bits. It picks the layout: 16 items to a line for 8 bits, 8 for 16,
    // 4 for 32 and 2 for 64, which is why the third 64-bit word starts a second line. Any other
    // width prints the title and nothing else.
    std::uint8_t wd_size;
    // Counts items, not bytes. With no items the ruler and both rules are still printed.
    std::uint64_t count;
    std::string out;
  } cases[] = {
      // Sixteen items fill a line exactly under the ruler; the seventeenth
      // starts a line of its own.
      {"8-bit, 17 items", "NVRAM:", bytes, 8, 17,
       "NVRAM:\n" + ruler8 + std::string(78, '-') + "\n" + ruler8 + "10h  \n" + std::string(78, '-') + "\n"},
      {"16-bit", "", halves, 16, 3,
       "   0      2      4      6      8      Ah     Ch     Eh\n" + std::string(54, '-') +
           "\n1234h     5      Ah  \n" + std::string(54, '-') + "\n"},
      {"32-bit, no items", "T", bytes, 32, 0,
       "T\n       0          4          8          Ch\n" + std::string(42, '-') + "\n" + std::string(42, '-') + "\n"},
      // Eight or more digits get no leading spaces.
      {"64-bit", "", words, 64, 3,
       "               0                  4\n" + std::string(35, '-') + "\n12345678h  100000000h\n" +
           std::string(15, ' ') + "3   \n" + std::string(35, '-') + "\n"},
      {"unknown width", "T", bytes, 12, 4, "T\n"},
  };
  zv_debug = 6;
  for (const auto& c : cases) {
    EXPECT_EQ(err_of([&] { zvfcapi_dbg_dump(c.title, c.data, c.wd_size, c.count); }), c.out) << c.name;
  }
}

TEST_F(DebugLog, ADumpGoesIntoTheFileWhichTheNextMessageCloses) {
  zv_debug = 7;
  const std::uint32_t word = 0xCAFE;
  err_of([&] { zvfcapi_dbg_dump("", &word, 32, 1); });
  // Unlike a message, a dump does not close the file. The next message writes its line through the
  // same open file and then closes it.
  EXPECT_NE(zvdbg_fp, nullptr);
  err_of([] { zvfcapi_dbg_print("f", ": done.", 0, 0, ZV_NL); });
  EXPECT_EQ(zvdbg_fp, nullptr);
  // Only the message carries a time stamp; the lines of the dump go into the file without one. The
  // empty title leaves no blank line at the top.
  EXPECT_EQ(zvtest::read_file(log_), "       0          4          8          Ch\n" + std::string(42, '-') +
                                         "\n    CAFEh  \n" + std::string(42, '-') + "\nNov 14 22:13:20: f: done.\n");
}

TEST_F(DebugLog, AFailingDebugLockIsReportedWithoutTheWriter) {
  // The lock's set is gone: its wait and signal fail inside the writer,
  // which must neither re-enter itself nor drop the message.
  setenv("ZV_FCAPI_DEBUG", "6", 1);
  zvfcapi_set_debug_level();
  ASSERT_NE(api_dbg_sem_id, -1);
  // Deletes the set while api_dbg_sem_id still holds its id, so the writer goes on trying to use a
  // lock that no longer exists.
  zvfcapi_sem_del(api_dbg_sem_id);
  std::string err = err_of([] { zvfcapi_dbg_print("f", ": hello", 0, 0, ZV_NL); });
  // Cleared by hand so that TearDown does not delete the same set a second time.
  api_dbg_sem_id = -1;
  // rfind with position 0 is a test for a prefix. The errno value after it is left out of the
  // comparison, and the message itself has to stand between the two warnings.
  EXPECT_EQ(err.rfind("zvfcapi_sem_wait: WARNING - semaphore wait operation failed. errno=", 0), 0u) << err;
  EXPECT_NE(err.find("\nf: hello\nzvfcapi_sem_signal: WARNING - semaphore signal operation failed. errno="),
            std::string::npos)
      << err;
}

}  // namespace
