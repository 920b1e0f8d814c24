// File routines: existence and size, buffer writes, line-end conversion,
// binary detection, time-stamped names and the millisecond sleep.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/ossimpl.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "core_test_support.h"
#include "tempdir.h"

namespace {

// Each test builds its own fixture object and with it a new dir_, so names reused between tests,
// such as "link" or "fifo", do not meet.
class FileRoutineTest : public ::testing::Test {
 protected:
  zvtest::TempDir dir_;
};

TEST_F(FileRoutineTest, ExistenceAndSize) {
  std::string file = dir_.file("f.bin");
  zvtest::write_file(file, std::string(1234, 'x'));
  EXPECT_EQ(isFileExists(file.c_str()), 1);
  EXPECT_EQ(isFileExists(dir_.file("absent").c_str()), 0);
  // The two look-alike routines are both checked: IsFileExist also has to answer 0 for a
  // directory, and isDirExists 0 for a plain file and for null.
  EXPECT_EQ(IsFileExist(file.c_str()), 1);
  EXPECT_EQ(IsFileExist(dir_.path().c_str()), 0);
  EXPECT_EQ(isDirExists(dir_.path().c_str()), 1);
  EXPECT_EQ(isDirExists(file.c_str()), 0);
  EXPECT_EQ(isDirExists(nullptr), 0);
  int size = 0;
  EXPECT_EQ(getFileSize(file.c_str(), &size), 0);
  EXPECT_EQ(size, 1234);
  // getFileSize returns a status and hands the size back through the pointer. GetBinaryFileSize
  // returns the size itself, so its 0 for the absent file is not an error code of its own.
  EXPECT_EQ(getFileSize(dir_.file("absent").c_str(), &size), 1);
  EXPECT_EQ(GetBinaryFileSize(file.c_str()), 1234);
  EXPECT_EQ(GetBinaryFileSize(dir_.file("absent").c_str()), 0);
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Offset 100 is neither the start nor the end, so a filesize that rewound the stream or left it
  // at the end would fail the check below.
  std::fseek(f, 100, SEEK_SET);
  EXPECT_EQ(filesize(f), 1234);
  EXPECT_EQ(std::ftell(f), 100) << "the position is restored";
  std::fclose(f);
  EXPECT_EQ(filesize(nullptr), 0);
}

TEST_F(FileRoutineTest, BufferWrites) {
  const unsigned char data[] = {1, 2, 3};
  std::string file = dir_.file("w");
  // Three bytes with "wb" and three more with "ab" give the six bytes read back, which shows that
  // the mode is honoured. Of the failures below, 1 stands for a target that is not opened and 3
  // for a write that stores nothing or falls short.
  EXPECT_EQ(WriteBufferToFile(file.c_str(), "wb", data, 3), 0);
  EXPECT_EQ(WriteBufferToFile(file.c_str(), "ab", data, 3), 0);
  EXPECT_EQ(zvtest::read_file(file), std::string("\x01\x02\x03\x01\x02\x03", 6));
  EXPECT_EQ(WriteBufferToFile(dir_.file("no/dir").c_str(), "wb", data, 3), 1);
  // A length of 0 reports 3 although the mode is "wb", and the file is not emptied: the six bytes
  // are still expected after the limited writes below.
  EXPECT_EQ(WriteBufferToFile(file.c_str(), "wb", data, 0), 3);
  // A device is refused before anything is written to it.
  EXPECT_EQ(WriteBufferToFile("/dev/full", "wb", data, 3), 1);
  // A disk that fills (a file size limit here): the failed write is
  // reported, not hidden.
  std::signal(SIGXFSZ, SIG_IGN);
  // Twice the 4096-byte limit set below, so the data cannot fit. With SIGXFSZ ignored, the write
  // past the limit fails with an error instead of ending the process.
  const std::string big(8192, 'b');
  struct rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as saved, so the process may raise the
  // soft one again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for every file this process writes, including a log the test output may go to.
  // The results are therefore kept in variables and checked only once the old limit is back.
  const int full = WriteBufferToFile(dir_.file("full").c_str(), "wb", reinterpret_cast<const unsigned char*>(big.data()),
                                     static_cast<int>(big.size()));
  // Over a file already there: the failed write leaves it as it was.
  const int over = WriteBufferToFile(file.c_str(), "wb", reinterpret_cast<const unsigned char*>(big.data()),
                                     static_cast<int>(big.size()));
  const int saved_over =
      saveBufferToFile(reinterpret_cast<const unsigned char*>(big.data()), static_cast<int>(big.size()), file.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(full, 3);
  EXPECT_EQ(over, 3);
  EXPECT_NE(saved_over, 0);
  EXPECT_EQ(zvtest::read_file(file), std::string("\x01\x02\x03\x01\x02\x03", 6));
  // A link planted at the name is refused; its target keeps its bytes.
  ASSERT_EQ(symlink(file.c_str(), dir_.file("link").c_str()), 0);
  // The link's target is an ordinary writable file, so the refusal with 1 comes from the link
  // alone. Both writers are tried, since each takes the path on its own.
  EXPECT_EQ(WriteBufferToFile(dir_.file("link").c_str(), "wb", data, 3), 1);
  EXPECT_EQ(saveBufferToFile(data, 3, dir_.file("link").c_str()), 1);
  EXPECT_EQ(zvtest::read_file(file), std::string("\x01\x02\x03\x01\x02\x03", 6));
  EXPECT_EQ(saveBufferToFile(data, 3, dir_.file("s").c_str()), 0);
  EXPECT_EQ(zvtest::read_file(dir_.file("s")), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(saveBufferToFile(data, 3, dir_.file("no/dir").c_str()), 1);
}

// Every reader and writer of the core opens its file through one seam. What
// stands at a user's path decides: a FIFO must not hang the open, a folder or
// device is never a file, and a planted link may be read through but never
// written through.
TEST_F(FileRoutineTest, TheOpenSeamTakesOnlyRegularFiles) {
  zvtest::write_file(dir_.file("victim"), "keep me");
  ASSERT_EQ(symlink(dir_.file("victim").c_str(), dir_.file("link").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir_.file("folder").c_str(), 0700), 0);
  struct Case {
    std::string path;
    // Of the four paths only the link may be opened, and only by a mode that cannot write.
    bool read_through;  // reading modes open it (and read the link's target)
  };
  const Case cases[] = {
      {dir_.file("fifo"), false},
      {dir_.file("folder"), false},
      {"/dev/null", false},
      {dir_.file("link"), true},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"r", "rb", "r+", "w", "wb", "w+", "a", "a+"}) {
      SCOPED_TRACE(c.path + " " + mode);
      std::FILE* f = zvcore::open_file(c.path.c_str(), mode);
      // For "r" mode[1] is the terminating zero, so the test stays inside the string. "r" and "rb"
      // count as reading only, while "r+" can write and has to be refused on the link.
      const bool reads_only = mode[0] == 'r' && mode[1] != '+';
      EXPECT_EQ(f != nullptr, reads_only && c.read_through);
      if (f != nullptr) {
        // The buffer starts zeroed and at most 15 of its 16 bytes are read, so the text is
        // terminated for the string comparison. The victim's "keep me" gives the 7.
        char got[16] = {};
        EXPECT_EQ(std::fread(got, 1, sizeof got - 1, f), 7u);
        EXPECT_STREQ(got, "keep me");
        std::fclose(f);
      }
      // Checked after every mode, refused or not, because a "w" open that followed the link would
      // empty the victim before anything was written.
      EXPECT_EQ(zvtest::read_file(dir_.file("victim")), "keep me");
    }
  }
  struct stat st{};
  // lstat looks at the link itself. A writer that had replaced the link by a regular file would
  // leave the victim intact and still fail here.
  ASSERT_EQ(lstat(dir_.file("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A regular file keeps each mode's meaning.
  const std::string plain = dir_.file("plain");
  zvtest::write_file(plain, "old");
  std::FILE* f = zvcore::open_file(plain.c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("+more", f);
  std::fclose(f);
  EXPECT_EQ(zvtest::read_file(plain), "old+more");
  // "r+" neither empties the file nor moves to its end: three bytes written at the start turn
  // "old+more" into "OLD+more".
  f = zvcore::open_file(plain.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  std::fputs("OLD", f);
  std::fclose(f);
  EXPECT_EQ(zvtest::read_file(plain), "OLD+more");
  f = zvcore::open_file(plain.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(zvtest::read_file(plain), "new");
  // The name does not exist yet, so this shows that a writing mode may still create a file.
  f = zvcore::open_file(dir_.file("fresh").c_str(), "w+");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(zvtest::read_file(dir_.file("fresh")), "");
}

// Runs one converter between two memory streams and returns what it wrote, with its status in
// *result. The const_cast is harmless because the source stream is opened for reading only.
std::string convert(int (*fn)(FILE*, FILE*, int), const std::string& in, int flag, int* result) {
  FILE* src = fmemopen(const_cast<char*>(in.data()), in.size(), "r");
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* dst = open_memstream(&buf, &len);
  *result = fn(src, dst, flag);
  std::fclose(src);
  std::fclose(dst);
  // buf and len are only up to date after a flush or close of the memory stream, so dst is closed
  // before they are read. The buffer then belongs to the caller, hence the free.
  std::string out(buf, len);
  std::free(buf);
  return out;
}

// Outside text files are sized before they are read: one larger than the
// largest of its kind is refused unread; a stream over one reads, seeks and
// tells like a file's; within a walk's scope a file is read from the disk
// once, so a change on the disk meanwhile is not seen until the scope ends.
TEST_F(FileRoutineTest, TextFilesAreBoundedByTheirKindAndReadOncePerScope) {
  const std::string text = dir_.file("data.dat");
  zvtest::write_file(text, "first line\nsecond line\n");
  // A null stream gives "(none)", so an open that was refused shows up as a failed comparison and
  // not as a crash.
  const auto first_line = [](std::FILE* f) {
    char line[64] = "";
    const bool got = f != nullptr && std::fgets(line, sizeof line, f) != nullptr;
    return got ? std::string(line) : std::string("(none)");
  };
  std::FILE* f = zvcore::open_text(text.c_str(), zvcore::kLargestDataFile);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(first_line(f), "first line\n");
  ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
  // The two lines are 11 and 12 bytes with their line ends, which makes 23.
  EXPECT_EQ(std::ftell(f), 23);
  std::rewind(f);
  EXPECT_EQ(first_line(f), "first line\n");
  std::fclose(f);

  // Larger than its kind, at no cost on the disk: refused by its size.
  const std::string large = dir_.file("large.dat");
  zvtest::write_file(large, "");
  // One byte over the limit is the smallest size that has to be refused.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(zvcore::kLargestDataFile) + 1), 0);
  zv::FileStatus why = zv::FileStatus::ok;
  EXPECT_EQ(zvcore::open_text(large.c_str(), zvcore::kLargestDataFile, &why), nullptr);
  EXPECT_EQ(why, zv::FileStatus::too_large);
  int size = 0;
  // The limit itself is allowed: a file of kLargestDataFile + 1 bytes gives 13 against
  // kLargestDataFile and 0 once the limit is raised by that one byte.
  EXPECT_EQ(zvcore::bounded_file_size(large.c_str(), zvcore::kLargestDataFile, &size), 13);
  EXPECT_EQ(zvcore::bounded_file_size(large.c_str(), zvcore::kLargestDataFile + 1, &size), 0);
  EXPECT_EQ(size, static_cast<int>(zvcore::kLargestDataFile) + 1);
  EXPECT_EQ(zvcore::bounded_file_size(dir_.file("absent").c_str(), zvcore::kLargestDataFile, &size), 1);
  // Cleared first, so that the EFBIG below must come from this open.
  errno = 0;
  EXPECT_EQ(zvcore::open_settings(large.c_str(), "r"), nullptr) << "larger than any settings file";
  EXPECT_EQ(errno, EFBIG);
  std::FILE* settings = zvcore::open_settings(text.c_str(), "r");
  EXPECT_NE(settings, nullptr);
  if (settings != nullptr) std::fclose(settings);
  // A FIFO is refused without waiting for a writer.
  const std::string fifo = dir_.file("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // why still holds too_large from the earlier refusal, so not_regular proves that this call set
  // it.
  EXPECT_EQ(zvcore::open_text(fifo.c_str(), zvcore::kLargestDataFile, &why), nullptr);
  EXPECT_EQ(why, zv::FileStatus::not_regular);

  {
    const zvcore::FileReadScope walk;
    f = zvcore::open_text(text.c_str(), zvcore::kLargestDataFile);
    EXPECT_EQ(first_line(f), "first line\n");
    if (f != nullptr) std::fclose(f);
    zvtest::write_file(text, "changed\n");
    {
      // A nested scope uses the text the outer one has kept, and its end does not drop that text:
      // read_kept still gets the old 23 bytes afterwards.
      const zvcore::FileReadScope nested;
      f = zvcore::open_text(text.c_str(), zvcore::kLargestDataFile);
      EXPECT_EQ(first_line(f), "first line\n") << "read once for the walk";
      if (f != nullptr) std::fclose(f);
    }
    std::string kept;
    // The limit is applied to the kept text as well: 23 bytes are too many for a reader that takes
    // 10. The refusal leaves the text in place for the next reader.
    EXPECT_EQ(zvcore::read_kept(text.c_str(), 10, kept), zv::FileStatus::too_large) << "a reader that takes less";
    EXPECT_EQ(zvcore::read_kept(text.c_str(), zvcore::kLargestDataFile, kept), zv::FileStatus::ok);
    EXPECT_EQ(kept, "first line\nsecond line\n");
  }
  f = zvcore::open_text(text.c_str(), zvcore::kLargestDataFile);
  EXPECT_EQ(first_line(f), "changed\n") << "read again once the walk is over";
  if (f != nullptr) std::fclose(f);
}

TEST_F(FileRoutineTest, LineEndConversions) {
  struct Case {
    int (*fn)(FILE*, FILE*, int);
    std::string in;
    int flag;
    std::string out;
  };
  // To Unix, flag 0 drops a CR before an LF or at the end of the input and keeps a lone one, so
  // "\r\r\n" becomes "\r\n"; flag 1 drops the lone one too. To DOS, flag 0 leaves an existing CR
  // LF alone, while flag 1 puts a CR before every LF, so "b\r\n" becomes "b\r\r\n".
  const Case cases[] = {
      {ConvertDosFileToUnixFile, "a\r\nb\rc", 0, "a\nb\rc"},
      {ConvertDosFileToUnixFile, "a\r\nb\rc", 1, "a\nbc"},
      {ConvertDosFileToUnixFile, "x\r", 0, "x"},
      {ConvertDosFileToUnixFile, "\r\r\n", 0, "\r\n"},
      {ConvertDosFileToUnixFile, "", 0, ""},
      {ConvertUnixFileToDosFile, "a\nb\r\nc", 0, "a\r\nb\r\nc"},
      {ConvertUnixFileToDosFile, "a\nb\r\nc", 1, "a\r\nb\r\r\nc"},
      {ConvertUnixFileToDosFile, "\n", 0, "\r\n"},
  };
  for (const Case& c : cases) {
    int result = -1;
    EXPECT_EQ(convert(c.fn, c.in, c.flag, &result), c.out);
    EXPECT_EQ(result, 0);
  }
  FILE* in = fmemopen(const_cast<char*>("abc"), 3, "r");
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Without a buffer each write reaches the device at once, so the converter itself meets the
  // error. With one, three bytes could wait unnoticed until fclose.
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(ConvertDosFileToUnixFile(in, full, 0), 15);
  // The first conversion has read from the source, so it is set back to give the second one
  // something to write.
  std::rewind(in);
  EXPECT_EQ(ConvertUnixFileToDosFile(in, full, 0), 15);
  std::fclose(full);
  std::fclose(in);
}

TEST_F(FileRoutineTest, BinaryDetection) {
  const unsigned char text[] = "plain";
  const unsigned char bin[] = {'a', 0, 'b'};
  EXPECT_EQ(IsBinary(text, 5), 0);
  EXPECT_EQ(IsBinary(bin, 3), 1);
  // The zero is at index 1, so with a length of 1 it lies outside the range and must not count.
  EXPECT_EQ(IsBinary(bin, 1), 0);
  zvtest::write_file(dir_.file("t"), std::string(9000, 'a') + std::string(1, '\0'));
  FILE* f = std::fopen(dir_.file("t").c_str(), "rb");
  EXPECT_EQ(FileBinary(f), 0) << "only the first 8192 bytes count";
  std::fclose(f);
  zvtest::write_file(dir_.file("b"), std::string("ab\0cd", 5));
  f = std::fopen(dir_.file("b").c_str(), "rb");
  // The stream stands at offset 4, past the zero at offset 2. Only a check that goes back to the
  // start can find it.
  std::fseek(f, 4, SEEK_SET);
  EXPECT_EQ(FileBinary(f), 1) << "read from the start";
  std::fclose(f);
}

TEST(ResizeTest, GrownBlockIsCleared) {
  void* block = std::malloc(8);
  // A nonzero fill makes the old bytes visible. All 64 bytes must come back as 0, the first 8
  // included, so unlike realloc this call does not keep the old content.
  std::memset(block, 0x55, 8);
  auto* grown = static_cast<unsigned char*>(CoreRMalloc(block, 64));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(grown[i], 0) << i;
  std::free(grown);
  EXPECT_EQ(CoreRMalloc(nullptr, 0), nullptr);
}

TEST(TimeNameTest, BuildFileNameAndTimeStamp) {
  const std::time_t when = coretest::local_time(2012, 3, 15, 14, 25, 30);
  coretest::ClockAt clock(when);
  std::snprintf(g_hostSystemName, sizeof g_hostSystemName, "%s", "host1");
  char name[64];
  // The date is month, day, year and the time follows as hours, minutes, seconds: 15 March 2012,
  // 14:25:30 gives 03152012_142530.
  EXPECT_STREQ(BuildFileName(name, "_topology", "txt", sizeof name), "host1_topology_03152012_142530.txt");
  EXPECT_STREQ(BuildFileName(name, nullptr, "xml", sizeof name), "host1_03152012_142530.xml");
  // The size counts the terminator, so 10 leaves room for nine characters, "host1_top".
  EXPECT_STREQ(BuildFileName(name, "_topology", "txt", 10), "host1_top");
  EXPECT_EQ(BuildFileName(nullptr, "_x", "txt", 10), nullptr);
  // The host name is a global that outlives this test, so it is emptied again.
  g_hostSystemName[0] = '\0';

  char expected[64];
  // ctime_r already ends its text with a newline, so the output expected below ends with two.
  ctime_r(&when, expected);
  ::testing::internal::CaptureStdout();
  PrintTimeStamp();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(expected) + "\n");

  EXPECT_EQ(msleep(250), 1);
  EXPECT_EQ(OSSMSleep(0), 0);
  EXPECT_EQ(OSSMSleep(750), 1);
  // Both sleeps run on the test's clock: 250 + 0 + 750 makes the 1000 ms.
  EXPECT_EQ(clock.clock().monotonic_ms(), 1000u);
}

}  // namespace
