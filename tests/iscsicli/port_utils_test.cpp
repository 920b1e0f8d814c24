// The port utilities: option-bit setters, text helpers, hexadecimal CHAP
// secrets, version texts, the install directory, the short copy and the
// access semaphore set with its inspection tool.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "peers.h"
#include "port_ops.h"
#include "sysv_sets.h"
#include "osd.h"
#include "tempdir.h"
#include "zv/interrupt.h"
#include "zv/ipc.h"

namespace {

using tcixtest::capture;

// Each row seeds one option word, runs one setter and checks the word and the return code. A value
// of 1 means on and 2 means off; the _Disable setters invert this, so on with mask 0x400 turns
// 0x0401 into 0x0001. Another value leaves the word alone, but the code depends on the setter: 100
// from the FW_Disable, IP and iSCSI rows, 0 from the IPv6Add, IPv6 and TCP rows.
TEST(PortUtilsSetters, OnOffAndOtherValuesPerWord) {
  enum Word { FW, IPv6Add, IP, IPv6, TCP, IPv6TCP, ISCSI };
  struct Case {
    const char* name;
    // The setters come in two signatures, one taking the whole image and one its DeviceInfo. A row
    // fills exactly one of fw and info and leaves the other null, which is how the loop picks the
    // call.
    int (*fw)(INITFWISCSI*, int*, std::uint16_t);
    int (*info)(DEVICEINFOISCSI*, int*, std::uint16_t);
    Word word;
    int value;
    std::uint16_t before, mask, after;
    int rc;
  } cases[] = {
      {"FW_Disable on", setFWOptBool_Disable, nullptr, FW, 1, 0x0401, 0x400, 0x0001, 0},
      {"FW_Disable off", setFWOptBool_Disable, nullptr, FW, 2, 0x0001, 0x400, 0x0401, 0},
      {"FW_Disable 0", setFWOptBool_Disable, nullptr, FW, 0, 0x0401, 0x400, 0x0401, 100},
      {"FW on", setFWOptBool, nullptr, FW, 1, 0x0000, 0x4000, 0x4000, 0},
      {"IPv6Add other", setIPv6AddOptBool, nullptr, IPv6Add, 7, 0x0003, 0x1, 0x0003, 0},
      {"IPv6Add off", setIPv6AddOptBool, nullptr, IPv6Add, 2, 0x0003, 0x1, 0x0002, 0},
      {"IP_Disable on", nullptr, setIPOptBool_Disable, IP, 1, 0x8010, 0x10, 0x8000, 0},
      {"IP other", nullptr, setIPOptBool, IP, 3, 0x8010, 0x10, 0x8010, 100},
      {"IPv6 other", nullptr, setIPv6OptBool, IPv6, 3, 0x8000, 0x8000, 0x8000, 0},
      {"TCP other", nullptr, setTCPOptBool, TCP, 3, 0x0200, 0x0200, 0x0200, 0},
      {"TCP_Disable on", nullptr, setTCPOptBool_Disable, TCP, 1, 0x0220, 0x0020, 0x0200, 0},
      {"IPv6TCP off", nullptr, setIPv6TCPOptBool, IPv6TCP, 2, 0x0021, 0x0001, 0x0020, 0},
      {"IPv6TCP_Disable off", nullptr, setIPv6TCPOptBool_Disable, IPv6TCP, 2, 0x0000, 0x0010, 0x0010, 0},
      {"iSCSI other", nullptr, setISCSIOptBool, ISCSI, 3, 0x2000, 0x2000, 0x2000, 100},
      {"iSCSI on", nullptr, setISCSIOptBool, ISCSI, 1, 0x0000, 0x2000, 0x2000, 0},
  };
  for (const Case& c : cases) {
    INITFWISCSI image{};
    DEVICEINFOISCSI& info = image.DeviceInfo;
    // The row's word must be the one its setter writes, or the check would look at a word that
    // still holds its seed. ISCSI is the fall-through case at the end.
    std::uint16_t* word = c.word == FW        ? &image.FWOptions
                          : c.word == IPv6Add ? &image.IPv6AddOptions
                          : c.word == IP      ? &info.IPOptions
                          : c.word == IPv6    ? &info.IPv6Options
                          : c.word == TCP     ? &info.TCPOptions
                          : c.word == IPv6TCP ? &info.IPv6TCPOptions
                                              : &info.iSCSIOptions;
    *word = c.before;
    // The setters take a pointer to a non-const int, so the constant row's value is copied first.
    int value = c.value;
    const int rc = c.fw != nullptr ? c.fw(&image, &value, c.mask) : c.info(&info, &value, c.mask);
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(*word, c.after) << c.name;
  }
  // A null structure or a null value pointer answers 100, even from the TCP and IPv6 setters,
  // which answer 0 for an unknown value.
  int on = 1;
  EXPECT_EQ(setTCPOptBool(nullptr, &on, 1), 100);
  DEVICEINFOISCSI info{};
  EXPECT_EQ(setIPv6OptBool(&info, nullptr, 1), 100);
}

TEST(PortUtilsText, CompareTrimAndCut) {
  tcixtest::reset_trace();
  // The result is 1 for equal, the opposite sense of strcmp. Two null pointers count as equal,
  // while one null against a text does not.
  EXPECT_EQ(iutils__cmp_ignore_case("noreset", "NoReset"), 1);
  EXPECT_EQ(iutils__cmp_ignore_case(nullptr, nullptr), 1);
  EXPECT_EQ(iutils__cmp_ignore_case("reset", "resets"), 0);
  EXPECT_EQ(iutils__cmp_ignore_case("reset", nullptr), 0);
  EXPECT_STREQ(dsp_get_boolean_true_false_description(5), "true");
  EXPECT_STREQ(dsp_get_boolean_yes_no_description(0), "No");

  // Trimming happens in place, so the texts are writable arrays. The tab and space in front go and
  // the trailing space stays.
  char left[] = "\t x ";
  iutils_trim_left(left);
  EXPECT_STREQ(left, "x ");
  // Only the final line feed is removed; the carriage return before it stays.
  char right[] = "x\r\n";
  iutils_trim_right(right);
  EXPECT_STREQ(right, "x\r");
  auto o = capture([] { iutils_trim_left(nullptr); });
  EXPECT_NE(o.err.find("Unexpected NULL pointer to buffer"), std::string::npos);

  char out[64];
  // Fields are separated by dots, and the text ends at the blank after leading blanks are skipped.
  // Asking for 5 fields when there are 4 gives all 4, without the word that follows.
  EXPECT_EQ(iutils_trim_str_to_n_fields("  3.00.01.24 extra", out, sizeof out, 3), 0);
  EXPECT_STREQ(out, "3.00.01");
  EXPECT_EQ(iutils_trim_str_to_n_fields("  3.00.01.24 extra", out, sizeof out, 5), 0);
  EXPECT_STREQ(out, "3.00.01.24");
  EXPECT_EQ(iutils_trim_str_to_n_fields("3.00", out, sizeof out, 0), 100);
  // Four bytes hold three characters and the terminator, so the text is cut to "1.2" and the call
  // still answers 0.
  EXPECT_EQ(iutils_trim_str_to_n_fields("1.2.3", out, 4, 9), 0);
  EXPECT_STREQ(out, "1.2");  // held to the destination's size
}

TEST(PortUtilsSecrets, ValidationConversionAndPairs) {
  // 198 digits make 99 bytes, which with a terminator exactly fill a 100-byte buffer. Two digits
  // more are refused.
  const std::string d198(198, 'a');
  struct Valid {
    std::string text;
    int rc;
  } valid[] = {{"", 0}, {d198, 0}, {std::string(200, 'a'), 100}, {"abc", 100}, {"0x12", 100}, {"Ab09", 0}, {"g0", 100}};
  // An empty secret is valid. "abc" fails for its odd length, and "0x12" fails although its length
  // is even, because x is no hexadecimal digit.
  for (const Valid& v : valid) EXPECT_EQ(iutils__is_valid_secret_in_hex(v.text.c_str()), v.rc) << v.text;
  EXPECT_EQ(iutils__is_valid_secret_in_hex(nullptr), 100);

  std::uint8_t out[100];
  // The filler makes the zero found in the last byte one that the conversion wrote.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(iutils__hex_to_bin_secret(d198.c_str(), out, 100), 0);
  EXPECT_EQ(out[98], 0xAA);
  EXPECT_EQ(out[99], 0);  // the last byte stays a terminator
  std::uint8_t small[4];
  // Eight bytes do not fit, so the answer is 100, but the first three and a terminator are written
  // anyway. A caller must go by the return code, not by the buffer's contents.
  EXPECT_EQ(iutils__hex_to_bin_secret("0102030405060708", small, 4), 100);
  EXPECT_EQ(small[0], 1);
  EXPECT_EQ(small[2], 3);
  EXPECT_EQ(small[3], 0);
  // Two bytes and their terminator fit exactly into three.
  std::uint8_t two[3];
  EXPECT_EQ(iutils__hex_to_bin_secret("ABCD", two, 3), 0);
  EXPECT_EQ(two[0], 0xAB);
  EXPECT_EQ(two[1], 0xCD);
  EXPECT_EQ(iutils__hex_to_bin_secret("AB", nullptr, 3), 100);

  int error = 0;
  EXPECT_EQ(iutils__hex_to_bin("7f", &error), 0x7F);
  EXPECT_EQ(error, 0);
  iutils__hex_to_bin("G1", &error);
  EXPECT_EQ(error, 100);
  // The code from the previous failure is cleared, so the 100 below can only come from the single
  // digit.
  error = 0;
  iutils__hex_to_bin("1", &error);
  EXPECT_EQ(error, 100);
  // Without a place for the error code the result is 0, even though "12" is valid.
  EXPECT_EQ(iutils__hex_to_bin("12", nullptr), 0);
}

// The secret never reaches the trace, even at the levels that show
// everything; only its length does.
TEST(PortUtilsSecrets, TraceShowsTheLengthOnly) {
  tcixtest::reset_trace();
  cfg_get_trace_cfg_values()->trace_level.value = 1000;
  cfg_get_trace_cfg_values()->buffered.value = 1;
  std::uint8_t out[100];
  auto o = capture([&] { EXPECT_EQ(iutils__hex_to_bin_secret("5EC12E7A", out, sizeof out), 0); });
  // The output is already held in o, so the trace settings go back before the checks.
  tcixtest::reset_trace();
  // Both letter cases are searched, since bytes printed back as hexadecimal could appear in
  // either. The eight digits make the 4 bytes that the trace does name.
  EXPECT_EQ(o.out.find("5EC12E7A"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("5ec12e7a"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("4 bytes"), std::string::npos) << o.out;
}

TEST(PortUtilsVersions, NormalisationAndParse) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"3.0.1.24", "3.00.01"}, {"5.02.100", "5.02.100"}, {"7", "7.00.00"},     {"abc", "0.00.00"},
               {"1.2.3.4.5", "1.2.3.4.5"}, {"3.-1.2", "3.-1.2"},  {"4..16.51", "4.16.51"}};
  for (const Case& c : cases) EXPECT_STREQ(iutils_format_str_x_yy_xxx(c.in), c.out) << c.in;
  EXPECT_STREQ(iutils_format_str_x_yy_xxx(nullptr), "");

  hbaEntry_t older{};
  older.hbaModel = 0x4032;
  hbaEntry_t gen2{};
  gen2.hbaModel = 0x8242;
  // The model decides the form: 0x4032 keeps all four fields, while 0x8242 and a null entry get
  // the three-field text.
  EXPECT_STREQ(iutils_get_trimmed_fw_version_v2("3.0.1.24", &older), "3.0.1.24");
  EXPECT_STREQ(iutils_get_trimmed_fw_version_v2("3.0.1.24", &gen2), "3.00.01");
  EXPECT_STREQ(iutils_get_trimmed_fw_version_v2("3.0.1.24", nullptr), "3.00.01");
  // The first form's result survives later normalisations.
  const char* kept = iutils_get_trimmed_fw_version("2.1.9");
  // If both functions shared one result buffer, kept would now read "9.09.09".
  iutils_format_str_x_yy_xxx("9.9.9");
  EXPECT_STREQ(kept, "2.01.09");

  iutils_version_t v{};
  // A field's number stops at its first non-digit, so "2x" counts as 2 and parsing goes on to the
  // 7. An empty text or a null result pointer answers 1.
  EXPECT_EQ(iutils_getVersionFromVerString(&v, "4.2x.7"), 0);
  EXPECT_EQ(v.count, 3);
  EXPECT_EQ(v.num[1], 2);
  EXPECT_EQ(iutils_getVersionFromVerString(&v, ""), 1);
  EXPECT_EQ(iutils_getVersionFromVerString(nullptr, "1"), 1);
}

TEST(PortUtilsInstallDir, DirectoryOfTheExecutable) {
  zvtest::TempDir dir;
  struct Case {
    const char* target;
    const char* dir;
  } cases[] = {{"/opt/app/bin/cli", "/opt/app/bin"}, {"/cli", "/"}};
  for (const Case& c : cases) {
    const std::string link = dir.file("exe");
    // symlink fails if the name exists, so the link of the previous row is removed first. The
    // targets need not exist, because only the text of the link matters.
    unlink(link.c_str());
    ASSERT_EQ(symlink(c.target, link.c_str()), 0);
    tcix::set_exe_link_for_test(link.c_str());
    EXPECT_STREQ(iutils__get_install_dir(), c.dir) << c.target;
  }
  // A link that cannot be read gives "." as the directory.
  tcix::set_exe_link_for_test(dir.file("none").c_str());
  EXPECT_STREQ(iutils__get_install_dir(), ".");
  // Null brings back the process's own executable link, which also keeps the override from
  // reaching later tests.
  tcix::set_exe_link_for_test(nullptr);
  EXPECT_NE(std::string(iutils__get_install_dir()), ".");

  char out[8];
  EXPECT_EQ(utils__getPath(out, sizeof out, ""), 1);
  EXPECT_STREQ(out, ".");
}

TEST(PortUtilsShortCopy, SixteenBytesIntoItsBufferLongerOnesPassThrough) {
  std::uint8_t addr[16];
  // No byte of the address is zero, so a zero read later from the buffer cannot be a copied one.
  for (int i = 0; i < 16; ++i) addr[i] = static_cast<std::uint8_t>(i + 1);
  const auto* copy = static_cast<const std::uint8_t*>(iutils_copy_short_bytes(addr, 16));
  ASSERT_NE(copy, addr);
  EXPECT_EQ(std::memcmp(copy, addr, 16), 0);
  EXPECT_EQ(copy[16], 0);
  std::uint8_t big[128] = {};
  // 128 bytes are too long for the buffer, so the caller's own pointer comes back. An earlier
  // result is therefore valid only until the next call, whatever that call's length.
  EXPECT_EQ(iutils_copy_short_bytes(big, 128), big);
  EXPECT_EQ(copy[0], 0);  // the buffer was cleared all the same
}

// ---- Access semaphore set --------------------------------------------------

class AccessSet : public testing::Test {
 protected:
  void SetUp() override {
    // A System V set stays in the kernel after its process ends, so one left by an earlier run is
    // removed before each test as well as after it.
    zvtest::remove_semaphores({key_});
    tcixtest::reset_trace();
    cfg_get_trace_cfg_values()->trace_level.value = 400;
    cfg_get_trace_cfg_values()->buffered.value = 1;
  }
  void TearDown() override {
    zvtest::remove_semaphores({key_});
    tcixtest::reset_trace();
  }
  // Zero semaphores and no IPC_CREAT make this a pure lookup: it gives -1 when the set is absent
  // and never creates it.
  static int id() { return semget(zv::ipc_key(key_), 0, 0); }
  static std::string values() {
    const int i = id();
    if (i < 0) return "none";
    return std::to_string(semctl(i, 0, GETVAL)) + "," + std::to_string(semctl(i, 1, GETVAL));
  }
  // The inspection tool with these keystrokes on its standard input, in a
  // child: what it printed and the set's values after it.
  static std::string kill_tool(const std::string& keys) {
    // The child confines the replaced standard input, and its exit makes the kernel undo any
    // semaphore operation done with SEM_UNDO.
    return tcixtest::in_child([&] {
      int fds[2];
      if (pipe(fds) != 0) return std::string("no pipe");
      if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return std::string("short");
      // With the last write end closed, the tool meets end of input after the given keys instead
      // of waiting for more.
      close(fds[1]);
      dup2(fds[0], 0);
      auto o = capture([] { iutils__kill_semafor(); });
      // The values are read while the child still lives, so a unit it holds is still missing from
      // them. Reading again in the parent shows what remains after the undo.
      return o.out + "=> " + values();
    });
  }
  static constexpr key_t key_ = static_cast<key_t>(0x84461697u);
};

TEST_F(AccessSet, FirstStartCreatesSecondFindsItUntouched) {
  auto o = capture([] { EXPECT_EQ(iutils__initialize_semafor(), 0); });
  EXPECT_NE(o.out.find("Initialization complete, primary value = 1, secondary value = 99"), std::string::npos) << o.out;
  EXPECT_EQ(values(), "1,99");
  // The device library takes the lock and counts its depth meanwhile.
  semctl(id(), 1, SETVAL, 98);
  // Setting the set up again would put the secondary back to 99, so the 98 that survives shows it
  // was left alone.
  o = capture([] { EXPECT_EQ(iutils__initialize_semafor(), 0); });
  EXPECT_NE(o.out.find("Sem exists\n"), std::string::npos) << o.out;
  EXPECT_EQ(values(), "1,98");
  semid_ds ds{};
  semctl(id(), 0, IPC_STAT, &ds);
  // The mode field can carry other bits, so only the permission bits are compared.
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0644u);
}

// A start interrupted between making the set and setting it up leaves it at
// 0/0 and never used: the next start makes it anew, free, rather than leave
// every later start waiting on it.
TEST_F(AccessSet, ASetNeverSetUpIsMadeAnew) {
  // IPC_EXCL makes this fail if a set already exists, so the 0,0 checked below belongs to a fresh
  // set that nobody has initialised.
  const int stale = semget(zv::ipc_key(key_), 2, IPC_CREAT | IPC_EXCL | 0644);
  ASSERT_GE(stale, 0);
  ASSERT_EQ(values(), "0,0");
  auto o = capture([] { EXPECT_EQ(iutils__initialize_semafor(), 0); });
  EXPECT_NE(o.out.find("Initialization complete, primary value = 1, secondary value = 99"), std::string::npos) << o.out;
  EXPECT_EQ(values(), "1,99");
  // A different identifier shows that the old set was removed and a new one created, rather than
  // values being written into the old one.
  EXPECT_NE(id(), stale);
}

TEST_F(AccessSet, OnlyTheMovedKeyIsUsed) {
  const char* offset = std::getenv("ZV_IPC_KEY_OFFSET");
  // With no offset the moved and unmoved keys are the same and the test could tell nothing. Base 0
  // lets the variable be decimal or hexadecimal.
  if (offset == nullptr || std::strtol(offset, nullptr, 0) == 0) GTEST_SKIP() << "no key offset in this run";
  const int raw_before = semget(key_, 0, 0);
  capture([] { iutils__initialize_semafor(); });
  EXPECT_GE(id(), 0);
  // A set under the unmoved key may already belong to something else on the machine, so its
  // absence is required only if it was absent before.
  if (raw_before < 0) EXPECT_LT(semget(key_, 0, 0), 0) << "the unmoved key was created";
}

// The steps build on each other, since each run starts from the set the last one left: absent,
// then 1,99, removed, made again at 1,99, and finally 1,98. Reordering them changes the expected
// values.
TEST_F(AccessSet, KillToolCreatesRemovesAndSteps) {
  std::string r = kill_tool("");
  EXPECT_NE(r.find("Initialization complete, primary value = 1, secondary value = 99"), std::string::npos) << r;
  EXPECT_NE(r.find("=> 1,99"), std::string::npos) << r;

  // The "y" answers the deletion question, and the tool's own lookup afterwards gives -1.
  r = kill_tool("y");
  EXPECT_NE(r.find("Primary value = 1, secondary value = 99\nDo you want to delete the sem?  "), std::string::npos)
      << r;
  EXPECT_NE(r.find("Return from semget after delete = -1"), std::string::npos) << r;
  EXPECT_NE(r.find("=> none"), std::string::npos) << r;

  capture([] { iutils__initialize_semafor(); });
  // No deletion, take a unit of the secondary: the system gives it back
  // when the tool's process ends.
  r = kill_tool("n\ny\n1\nn");
  // The keys decline deletion, accept taking a unit, choose semaphore 1 and decline the next
  // question. That leaves 99 - 1 = 98 while the tool runs.
  EXPECT_NE(r.find("Which sempahore? (0 or 1)  "), std::string::npos) << r;
  EXPECT_NE(r.find("Primary value = 1, secondary value = 98"), std::string::npos) << r;
  EXPECT_NE(r.find("=> 1,98"), std::string::npos) << r;
  EXPECT_EQ(values(), "1,99");
  // SETVAL lowers the secondary by one and it stays so.
  r = kill_tool("n\nn\ny");
  EXPECT_NE(r.find("Do you want to do a SETVAL on sem 1?  "), std::string::npos) << r;
  EXPECT_EQ(values(), "1,98");

  // 'e' ends the dialogue and returns instead of ending the process.
  r = kill_tool("e");
  // The question about acquiring comes after the one about deletion, so its absence shows that the
  // dialogue stopped at the first answer.
  EXPECT_EQ(r.find("Do you want to acquire"), std::string::npos) << r;
  EXPECT_EQ(values(), "1,98");
}

// Another process holds the device library's lock (a firmware update): a
// command line waiting for it ends at a termination request, by the
// signal, as long as it has changed nothing; once it has, the wait goes on
// to its end (here a short timeout), the change under way finished.
TEST_F(AccessSet, AWaitForTheLockEndsAtARequestBeforeTheFirstChange) {
  capture([] { iutils__initialize_semafor(); });
  const int set = id();
  ASSERT_GE(set, 0);
  // Taking the primary lowers it from 1 to 0, so the children's lock calls have to wait. SEM_UNDO
  // returns the unit if this process dies. Children do not inherit that undo record, so their
  // exits leave the lock held.
  sembuf take{0, -1, SEM_UNDO};
  ASSERT_EQ(semop(set, &take, 1), 0);
  const struct {
    const char* what;
    bool changed, asked;
    bool ends_by_signal;
  } cases[] = {
      {"asked before any change: ends there", false, true, true},
      {"asked after a change: waits to the end", true, true, false},
      {"not asked: waits to the end", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // The interrupt handling is installed in the child only, leaving the test process as it was.
      // The change mark and the request both precede the lock call, so the wait starts with them
      // already in place.
      tcix::interrupts_install();
      if (c.changed) tcix::begin_change();
      if (c.asked) zv::interrupt_request(SIGTERM);
      // The exit status is 0 only if the wait ended without the lock, so a lock wrongly obtained
      // shows up as 1. _exit skips the exit handlers inherited from the test process.
      _exit(LockiSDMAccessMutex(set, 1000) == SDMGT_CANNOT_RESERVE_MUTEX ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ends_by_signal)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // SEM_UNDO here cancels the adjustment recorded when the unit was taken. Without it, the end of
  // this process would give the unit back a second time if the set still existed.
  sembuf give{0, 1, SEM_UNDO};
  EXPECT_EQ(semop(set, &give, 1), 0);
}

}  // namespace
