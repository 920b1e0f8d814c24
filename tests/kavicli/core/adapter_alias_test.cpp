// Adapter and port aliases in the alias files, the console form of an alias,
// port lookups and hardware port numbers in the engine's list, the switch
// login prompts and their setting, and the driver and chip checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/frontend.h"
#include "core/pending_engine.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils_adapter.h"
#include "core_test_support.h"
#include "fcmodel/devicedb.h"
#include "tempdir.h"

namespace {

using coretest::under_root;

// The two names differ only in their first byte, 0x20 against 0x21, so a message or key that uses
// the wrong one shows in the expected text.
constexpr std::uint8_t kNode[8] = {0x20, 0x00, 0x00, 0x11, 0x22, 0x01, 0x02, 0x03};
constexpr std::uint8_t kPort[8] = {0x21, 0x00, 0x00, 0x11, 0x22, 0x01, 0x02, 0x03};
// The key a port alias is stored under: node name, then port name, in dashed hex. It fits only a
// record whose port name ends in 03, as the fixture's device_ does.
constexpr char kPortKey[] = "adapter.wwnn.20-00-00-11-22-01-02-03.wwpn.21-00-00-11-22-01-02-03.name";

// Builds a zeroed record, so fields a test does not set read as 0 or empty. Every record shares
// kNode, and last_byte alone tells the port names apart. In the expectations below, type 1 acts as
// a Fibre Channel port, 3 as a virtual port and 4 as an FCoE port.
SDMDevice port(std::uint32_t number, std::uint16_t type, std::uint8_t last_byte) {
  SDMDevice d{};
  d.DeviceNumber = number;
  d.DeviceNodeProperty.InterfaceType = type;
  std::memcpy(d.DeviceNodeProperty.WWN, kNode, 8);
  std::memcpy(d.DevicePortProperty.WWN, kPort, 8);
  // This must follow the copy of kPort, which would otherwise put 0x03 back.
  d.DevicePortProperty.WWN[7] = last_byte;
  std::strcpy(d.DeviceNodeProperty.Model, "ZV2562");
  return d;
}

// Puts the records in the engine's list, in this order, for the object's life.
class EngineList {
 public:
  // Saves the list header by value and then chains the given records into an empty one. The
  // records are linked, not copied, so they must outlive this object; declare them before it.
  explicit EngineList(std::vector<SDMDevice*> devices) : saved_(*GetMyDeviceList()) {
    SDMDeviceList* list = GetMyDeviceList();
    *list = SDMDeviceList{};
    for (SDMDevice* d : devices) {
      // Clears a link left from an earlier list, so the last record ends the chain.
      d->next = nullptr;
      if (list->lastDevice != nullptr) list->lastDevice->next = d; else list->firstDevice = d;
      list->lastDevice = d;
      ++list->count;
    }
  }
  // Puts back the header only. The records keep the links made here, which matters if one is used
  // again outside an EngineList.
  ~EngineList() { *GetMyDeviceList() = saved_; }

 private:
  SDMDeviceList saved_;
};

// The adapter alias is keyed by serial number, not by port name. The serial is asked of the
// library, so the expected key follows whatever it derives from the record.
std::string adapter_key(SDMDevice* d) {
  char serial[32] = "";
  GetAdapterSerialNo(d, serial);
  return std::string("host.") + serial + ".hba.alias";
}

// A file that cannot be examined gives 0, which fails any comparison with a real mode such as
// 0644. The mask drops the file type bits and keeps the permission, set-id and sticky bits.
mode_t mode_of(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ---- aliases

class AliasTest : public ::testing::Test {
 protected:
  // The global name is set as the plain /etc path while the test reads the file through
  // under_root; the local name is a full path in the temporary directory. The global file is
  // removed first because, unlike dir_, its place is shared by all tests of the fixture.
  void SetUp() override {
    zvtest::make_dirs(under_root("/etc"));
    std::filesystem::remove(global());
    std::snprintf(g_GlobalAliasFileName, sizeof g_GlobalAliasFileName, "%s", "/etc/agent.properties");
    std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", local().c_str());
  }
  void TearDown() override {
    InitPath();
    // ConsoleFormOfAnAlias ends with XML output switched on; without this reset later tests would
    // inherit it.
    bXmlOutPut = 0;
    std::filesystem::remove(global());
  }
  static std::string global() { return under_root("/etc/agent.properties"); }
  std::string local() const { return dir_.file("agent.properties"); }
  // A nonzero port_alias asks for the port's alias, 0 for the adapter's. The length receives the
  // call's raw return value, which is the text's length when an alias is found but also serves as
  // a status when no file opens.
  static std::string alias(SDMDevice* d, int port_alias, int* length = nullptr) {
    char out[256];
    std::memset(out, 0, sizeof out);
    const int n = GetAdapterAlias(d, out, port_alias);
    if (length != nullptr) *length = n;
    return out;
  }
  static std::string display(SDMDevice* d, int port_alias, int* result = nullptr) {
    ::testing::internal::CaptureStdout();
    const int rc = DisplayAdapterAlias(d, port_alias);
    if (result != nullptr) *result = rc;
    return ::testing::internal::GetCapturedStdout();
  }

  // GoogleTest builds a new fixture object for each test, so the local file starts out absent
  // every time.
  zvtest::TempDir dir_{"install"};
  SDMDevice device_ = port(3, 1, 0x03);
};

// The expected text pins the layout: the setting already in the file stays first and each new
// alias is appended in the order written.
TEST_F(AliasTest, WrittenToTheGlobalFileCopiedLocallyAndReadBack) {
  zvtest::write_file(global(), "node.agent.polling.interval=30\n");
  // A mode other than 0644, so the check on the local file below shows that its mode is not taken
  // from the global file.
  ASSERT_EQ(chmod(global().c_str(), 0640), 0);
  ASSERT_EQ(SetAdapterAlias(&device_, "Fast disk", 1), 0);
  ASSERT_EQ(SetAdapterAlias(&device_, "Rack 7", 0), 0);
  const std::string text = zvtest::read_file(global());
  EXPECT_EQ(text, "node.agent.polling.interval=30\n" + std::string(kPortKey) + "=Fast disk\n" + adapter_key(&device_) +
                      "=Rack 7\n");
  EXPECT_EQ(zvtest::read_file(local()), text) << "a new local file takes the global file's settings";
  EXPECT_EQ(mode_of(local()), 0644u) << "and is readable as the installation's files are";

  int length = 0;
  EXPECT_EQ(alias(&device_, 1, &length), "Fast disk");
  EXPECT_EQ(length, 9);
  EXPECT_EQ(alias(&device_, 0, &length), "Rack 7");
  EXPECT_EQ(length, 6);
  ASSERT_EQ(SetAdapterAlias(&device_, "Slow", 1), 0);
  EXPECT_EQ(alias(&device_, 1), "Slow") << "a new alias replaces the old";
  // Only the last byte of the port name differs, which is enough to make it another key. The file
  // opens but holds no such line, hence the length 0.
  SDMDevice other = port(4, 1, 0x04);
  EXPECT_EQ(alias(&other, 1, &length), "");
  EXPECT_EQ(length, 0);
}

// The local file takes the global file's settings and keeps its own: its
// header, the QoS states and shipped settings the global file lacks, its
// line order and its mode. The password hash stays in the global file.
TEST_F(AliasTest, TheLocalFileTakesTheGlobalSettingsAndKeepsItsOwn) {
  const std::string alias = std::string(kPortKey) + "=Fast disk\n";
  const std::string qos = "adapter.wwnn.20-00-02-5A-1E-A1-00-00.wwpn.21-00-02-5A-1E-A1-00-00.vp2.qos.enable=true\n";
  const std::string shipped = "# Agent settings\nnode.agent.polling.interval=30\nnode.agent.quiet.mode.enable=0\n";
  const std::string hash = "node.agent.security.password=$6$salt$hash\n";
  struct Case {
    const char* name;
    std::optional<std::string> global;  // before the write; none: no file
    std::string local;                  // before the write
    std::string local_after;
  };
  // In the second case the interval goes from 30 to 45 on its own line, the quiet mode line and
  // the QoS line stay because the global file has neither, the hash is not copied, and the alias
  // goes last. In the last case the local file already holds the hash, and the write takes it out.
  const Case cases[] = {
      {"after a QoS enable", std::nullopt, shipped + qos, shipped + qos + alias},
      {"a shipped setting the global file changed", "node.agent.polling.interval=45\n" + hash, shipped + qos,
       "# Agent settings\nnode.agent.polling.interval=45\nnode.agent.quiet.mode.enable=0\n" + qos + alias},
      {"a shipped setting changed locally", std::nullopt, "node.agent.quiet.mode.enable=1\n",
       "node.agent.quiet.mode.enable=1\n" + alias},
      {"an alias replaced in its place", std::nullopt, std::string(kPortKey) + "=Old\n# after\n",
       alias + "# after\n"},
      {"a last line without its end", std::nullopt, "k=1", "k=1\n" + alias},
      {"a hash an older copy left", hash, hash + qos, qos + alias},
  };
  for (const Case& c : cases) {
    // Each case starts without the global file, so one with no global text really tests its
    // absence and not what the case before left.
    std::filesystem::remove(global());
    if (c.global) {
      zvtest::write_file(global(), *c.global);
      // The two files get different modes, 0600 here and 0644 for the local one, so a write that
      // gave either file the other's mode would fail the checks.
      ASSERT_EQ(chmod(global().c_str(), 0600), 0);
    }
    zvtest::write_file(local(), c.local);
    ASSERT_EQ(chmod(local().c_str(), 0644), 0);
    ASSERT_EQ(SetAdapterAlias(&device_, "Fast disk", 1), 0) << c.name;
    EXPECT_EQ(zvtest::read_file(local()), c.local_after) << c.name;
    EXPECT_EQ(mode_of(local()), 0644u) << c.name;
    // The global file gains the alias line and nothing else: merging runs from global to local, so
    // local settings such as the QoS state must not appear here.
    EXPECT_EQ(zvtest::read_file(global()), c.global.value_or("") + alias) << c.name << ": the global file as written";
    if (c.global) EXPECT_EQ(mode_of(global()), 0600u) << c.name;
  }
}

// Two alias writes at once, in a loop, each naming ports of its own: both
// files end with every alias of both.
TEST_F(AliasTest, TwoAliasWritesAtOnceKeepBoth) {
  zvtest::write_file(global(), "node.agent.polling.interval=30\n");
  zvtest::write_file(local(), "# local\n");
  // The threads start at 0 and 100, so with 60 rounds they use the last bytes 0 to 59 and 100 to
  // 159. The ranges do not meet and both fit in a byte; more than 100 rounds would make them
  // overlap.
  constexpr int kRounds = 60;
  // Holds each thread until both have arrived, so that their writes overlap instead of one loop
  // finishing before the other starts.
  std::latch ready{2};
  const auto run = [&](int first, int* failed) {
    ready.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      SDMDevice d = port(3, 1, static_cast<std::uint8_t>(first + i));
      if (SetAdapterAlias(&d, ("alias " + std::to_string(first + i)).c_str(), 1) != 0) ++*failed;
    }
  };
  // One counter for each thread, read only after both joins, so neither needs a lock.
  int failed_a = 0;
  int failed_b = 0;
  std::thread a(run, 0, &failed_a);
  std::thread b(run, 100, &failed_b);
  a.join();
  b.join();
  EXPECT_EQ(failed_a + failed_b, 0);
  for (const std::string& file : {global(), local()}) {
    const std::string text = zvtest::read_file(file);
    int lost = 0;
    for (int first : {0, 100})
      for (int i = 0; i < kRounds; ++i) {
        char line[160];
        // Key and alias carry the same number, the key in upper-case hex: first 100 and i 10 look
        // for a name ending in 6E with the alias "alias 110". The line end is part of the search,
        // so a line run together with the next counts as lost.
        std::snprintf(line, sizeof line, "adapter.wwnn.20-00-00-11-22-01-02-03.wwpn.21-00-00-11-22-01-02-%02X.name=alias %d\n",
                      first + i, first + i);
        if (text.find(line) == std::string::npos) ++lost;
      }
    EXPECT_EQ(lost, 0) << file;
  }
}

TEST_F(AliasTest, TheLocalFileServesWhenTheGlobalOneIsGone) {
  ASSERT_EQ(SetAdapterAlias(&device_, "Fast disk", 1), 0);
  std::filesystem::remove(global());
  EXPECT_EQ(alias(&device_, 1), "Fast disk");
  std::filesystem::remove(local());
  int length = 0;
  EXPECT_EQ(alias(&device_, 1, &length), "");
  // Here 1 is a status and not a length, since the text is empty. It differs from the 0 returned
  // when a file opens without the alias.
  EXPECT_EQ(length, 1) << "no alias file opens";
  EXPECT_EQ(GetAdapterAlias(&device_, nullptr, 1), 0);
}

TEST_F(AliasTest, RefusedAliasesAndFailedWritesChangeNoFile) {
  ASSERT_EQ(SetAdapterAlias(&device_, "kept", 1), 0);
  // One copy serves for both files, because the write above created the local file from the global
  // one.
  const std::string before = zvtest::read_file(global());
  struct Case {
    const char* alias;
    int port_alias;
    int result;
  };
  // An equals sign, a hash sign, a tab or a line break is refused wherever it stands in the alias.
  // The result depends on the kind of alias, 253 for a port and 251 for an adapter, and is the
  // same as for a failed write below.
  const Case cases[] = {
      {"a=b", 1, 253}, {"a=b", 0, 251}, {"two\nlines", 1, 253}, {"cr\r", 0, 251}, {"tab\there", 1, 253},
      {"#rack", 1, 253}, {"rack#7", 0, 251},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetAdapterAlias(&device_, c.alias, c.port_alias), c.result) << c.alias;
    EXPECT_EQ(zvtest::read_file(global()), before) << c.alias;
    EXPECT_EQ(zvtest::read_file(local()), before) << c.alias;
  }
  // The global file cannot be written at all.
  std::snprintf(g_GlobalAliasFileName, sizeof g_GlobalAliasFileName, "%s", "/etc/missing/agent.properties");
  EXPECT_EQ(SetAdapterAlias(&device_, "new", 1), 253);
  EXPECT_EQ(SetAdapterAlias(&device_, "new", 0), 251);
  // The local file must not run ahead: when the global write fails, the new alias appears in
  // neither file.
  EXPECT_EQ(zvtest::read_file(local()), before);
  // The global name still points into the missing directory, so 8 instead of 251 shows that a null
  // adapter is reported ahead of the file failure.
  EXPECT_EQ(SetAdapterAlias(nullptr, "new", 0), 8);
}

TEST_F(AliasTest, ConsoleFormOfAnAlias) {
  // An empty file, so the lookup opens a file and finds nothing, which is another case than having
  // no file at all.
  zvtest::write_file(global(), "");
  int rc = -1;
  EXPECT_EQ(display(&device_, 1, &rc), "HBA 21-00-00-11-22-01-02-03 does not have a port alias.\n");
  EXPECT_EQ(rc, 0);
  // Without an alias both forms name the port (21-...). With one, the adapter form below names the
  // node (20-...) and the port form still names the port.
  EXPECT_EQ(display(&device_, 0), "HBA 21-00-00-11-22-01-02-03 does not have an alias.\n");
  ASSERT_EQ(SetAdapterAlias(&device_, "Fast disk", 1), 0);
  ASSERT_EQ(SetAdapterAlias(&device_, "Rack 7", 0), 0);
  EXPECT_EQ(display(&device_, 1), "HBA port alias 21-00-00-11-22-01-02-03 is Fast disk\n");
  EXPECT_EQ(display(&device_, 0), "HBA alias 20-00-00-11-22-01-02-03 is Rack 7\n");
  ASSERT_EQ(SetAdapterAlias(&device_, " ", 1), 0);
  EXPECT_EQ(display(&device_, 1), "HBA 21-00-00-11-22-01-02-03 does not have a port alias.\n")
      << "a single blank is no alias";
  EXPECT_EQ(display(nullptr, 1, &rc), "Unable to locate the specified HBA!\n");
  EXPECT_EQ(rc, 8);
  bXmlOutPut = 1;
  // In XML mode only the return code is checked; the captured text is dropped.
  display(nullptr, 1, &rc);
  EXPECT_EQ(rc, 8);
}

// ---- the engine's list

TEST(EngineListTest, LookupsMatchFcoePortsOnlyForTheFcoeEngine) {
  SDMDevice fc0 = port(0, 1, 0x10);
  SDMDevice fc1 = port(1, 1, 0x11);
  // Shares number 1 and the port name with fc1, so bAlderDevice alone decides which of the two a
  // lookup returns.
  SDMDevice fcoe1 = port(1, 4, 0x11);
  EngineList list({&fc0, &fc1, &fcoe1});
  std::uint8_t wwpn1[8];
  // A separate copy, so the match has to come from comparing the bytes and not from the address of
  // a record's own field.
  std::memcpy(wwpn1, fc1.DevicePortProperty.WWN, 8);
  struct Case {
    int alder;
    int number;
    SDMDevice* by_number;
    SDMDevice* by_wwpn1;
  };
  // With the flag at 1, number 0 finds nothing although fc0 has it, because fc0 is not an FCoE
  // port. With the flag at 0, number 1 gives fc1 and passes over fcoe1.
  const Case cases[] = {
      {0, 1, &fc1, &fc1}, {0, 0, &fc0, &fc1}, {0, 9, nullptr, &fc1}, {1, 1, &fcoe1, &fcoe1}, {1, 0, nullptr, &fcoe1},
  };
  for (const Case& c : cases) {
    bAlderDevice = c.alder;
    EXPECT_EQ(FindDeviceInDeviceListByDeviceNumber(c.number), c.by_number) << c.alder << " " << c.number;
    EXPECT_EQ(FindDeviceInDeviceListByDeviceWWPN(wwpn1), c.by_wwpn1) << c.alder;
  }
  // The flag is global to the process and must not stay set for later tests.
  bAlderDevice = 0;
  const std::uint8_t unknown[8] = {1};
  EXPECT_EQ(FindDeviceInDeviceListByDeviceWWPN(unknown), nullptr);
  EXPECT_EQ(FindDeviceInDeviceListByDeviceWWPN(nullptr), nullptr);
}

TEST(EngineListTest, HardwarePortNumbersCountFibreChannelPortsInListOrder) {
  SDMDevice p0 = port(0, 1, 0x10);
  SDMDevice vport = port(1, 3, 0x20);
  vport.DeviceNodeProperty.NumberOfPorts = 2;
  SDMDevice p1 = port(2, 1, 0x11);
  SDMDevice fcoe = port(3, 4, 0x30);
  SDMDevice p2 = port(4, 1, 0x12);
  // The list order decides the numbers. Counting type 1 records gives p0 1, p1 2 and p2 3; the
  // virtual port and the FCoE port between them do not advance the count.
  EngineList list({&p0, &vport, &p1, &fcoe, &p2});
  EXPECT_EQ(SetHBAHardwarePortNumber(&p0), 1);
  EXPECT_EQ(SetHBAHardwarePortNumber(&p1), 2);
  EXPECT_EQ(SetHBAHardwarePortNumber(&p2), 3);
  // The FCoE port reports the count reached before it, which is 2 from p0 and p1.
  EXPECT_EQ(SetHBAHardwarePortNumber(&fcoe), 2) << "an FCoE port does not count itself";
  EXPECT_EQ(p0.DeviceFlashSequenceNumber, 1u);
  EXPECT_EQ(p1.DeviceFlashSequenceNumber, 2u);
  EXPECT_EQ(p2.DeviceFlashSequenceNumber, 3u);
  // The virtual port was never passed to the call, so its number was set while the list was walked
  // for another port.
  EXPECT_EQ(vport.DeviceFlashSequenceNumber, 2u) << "a virtual port takes its NumberOfPorts";
  EXPECT_EQ(SetHBAHardwarePortNumber(nullptr), 0);
}

// ---- prompts

std::vector<int> g_keys;
std::size_t g_next = 0;
// Returns -1 once the keys are used up, so a prompt that reads on meets an end of input instead of
// waiting for the terminal. The prompts must treat it as the end of the entry.
int next_key() { return g_next < g_keys.size() ? g_keys[g_next++] : -1; }

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_reader_ = zvcore::set_key_reader(next_key);
    // The prompts take their defaults from a setting in the installation directory. Pointing it at
    // the empty temporary directory gives the built-in ones until a test writes login_file().
    TCLISetInstallationDir(dir_.path().c_str(), static_cast<int>(dir_.path().size()));
  }
  void TearDown() override {
    zvcore::set_key_reader(old_reader_);
    InitPath();
    // NoLogLineHoldsThePassword opens the message file and turns debug messages on. Both are
    // process-wide, so they are undone for the tests that follow.
    messagesfile[0] = '\0';
    SetCoreEnableDebugMessage(0);
  }
  // Types the keys into the prompt with an output of size bytes; what is
  // beyond them must stay as it was.
  static std::string type(char* (*prompt)(char*, int), std::vector<int> keys, int size = 16,
                          std::string* echo = nullptr) {
    g_keys = std::move(keys);
    g_next = 0;
    // Eight guard bytes follow the part the prompt is told about; they are compared afterwards to
    // catch a write past size.
    std::vector<char> out(static_cast<std::size_t>(size) + 8, 'Z');
    std::fill(out.begin(), out.begin() + size, '\0');
    ::testing::internal::CaptureStdout();
    char* result = prompt(out.data(), size);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (echo != nullptr) *echo = printed;
    EXPECT_EQ(result, out.data());
    EXPECT_EQ(std::string(out.end() - 8, out.end()), std::string(8, 'Z')) << "written past the output";
    // The length is bounded by size, so an output without a terminator gives a wrong text here
    // instead of a read into the guard bytes.
    return std::string(out.data(), strnlen(out.data(), static_cast<std::size_t>(size)));
  }
  std::string login_file() const { return dir_.file(ZV_SWITCH_LOGIN_FILE); }

  zvtest::TempDir dir_{"login"};
  zvcore::KeyReader old_reader_ = nullptr;
};

TEST_F(PromptTest, KeySequences) {
  constexpr int BS = 0x08;
  constexpr int NL = '\n';
  struct Case {
    const char* name;
    std::vector<int> keys;
    int size;
    const char* user;
  };
  // Far more keys than the 8-byte output holds, then backspaces. The text ends at the first
  // unprintable key, which is the very first one, so the result is empty. It is not the default,
  // which needs an entry with no keys.
  std::vector<int> noise(100, 0x01);
  noise.insert(noise.end(), {BS, BS, BS, 'x', NL});
  // The size counts the terminator: 4 leaves "abc" of six keys, and 3 cuts the default to "ad".
  // The key 0x1FF must end the text like any unprintable key and not be narrowed to a byte first.
  const Case cases[] = {
      {"a b BS c NL", {'a', 'b', BS, 'c', NL}, 16, "ac"},
      {"an empty entry", {NL}, 16, "admin"},
      {"backspaces before anything", {BS, BS, 'x', NL}, 16, "x"},
      {"an unprintable key ends the text", {'a', 0x01, 'b', NL}, 16, "a"},
      {"a key beyond a byte", {'a', 0x1FF, 'b', NL}, 16, "a"},
      {"cut to the output", {'a', 'b', 'c', 'd', 'e', 'f', NL}, 4, "abc"},
      {"unprintable keys and backspaces stay inside", noise, 8, ""},
      {"the keys run out", {'a', 'b'}, 16, "ab"},
      {"no key at all", {}, 16, "admin"},
      {"a default longer than the output", {NL}, 3, "ad"},
  };
  for (const Case& c : cases) EXPECT_EQ(type(getUserName, c.keys, c.size), c.user) << c.name;
  EXPECT_EQ(type(GetPassword, {NL}), "kelmtray");
  EXPECT_EQ(type(GetPassword, {'p', 'w', NL}), "pw");
}

TEST_F(PromptTest, EchoIsAStarPerKeyAndTheBackspaceRubsOut) {
  std::string echo;
  EXPECT_EQ(type(getUserName, {'a', 'b', 0x08, 'c', '\n'}, 16, &echo), "ac");
  // Each typed key shows one star. The backspace goes back, overwrites the star with a blank and
  // goes back again, so the terminal ends with two stars for "ac".
  EXPECT_EQ(echo, "**\b \b*\n");
  EXPECT_EQ(type(GetPassword, {'a', 'b', 0x08, 'c', '\n'}, 16, &echo), "ac");
  EXPECT_EQ(echo, "**\b \b*") << "no line end after the password";
}

TEST_F(PromptTest, NoLogLineHoldsThePassword) {
  zvtest::make_dirs(under_root("/var/log"));
  // The log has to be set up, opened and switched to debug before the first prompt, or the lines
  // checked below would not be written.
  InitializeLogMessageFile();
  OpenCoreMessagesFile();
  SetCoreEnableDebugMessage(1);
  EXPECT_EQ(type(GetPassword, {'h', 'u', 'n', 't', 'e', 'r', '2', '\n'}), "hunter2");
  EXPECT_EQ(type(GetPassword, {'\n'}), "kelmtray");
  EXPECT_EQ(type(getUserName, {'o', 'p', '\n'}), "op");
  const std::string log = coretest::read_root_file("/var/log/zuapi.log");
  // These two finds prove that the prompts did log; without them an empty log would pass the
  // password checks below.
  EXPECT_NE(log.find("Password entered"), std::string::npos) << log;
  EXPECT_NE(log.find("User Name is op"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
  EXPECT_EQ(log.find("kelmtray"), std::string::npos) << log;
}

TEST_F(PromptTest, DefaultsComeFromARootOnlySetting) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    int result;
    const char* user;
    const char* password;
  };
  // Mode and owner are tested apart: each refused case breaks just one of the two conditions. A
  // refusal returns -1 yet still fills in the defaults, so the prompts go on working.
  const Case cases[] = {
      {"root only", 0600, 0, 0, "operator", "s3cret"},
      {"readable by others", 0644, 0, -1, "admin", "kelmtray"},
      {"another owner", 0600, 1, -1, "admin", "kelmtray"},
  };
  for (const Case& c : cases) {
    zvtest::write_file(login_file(), "switch.login.user=operator\nswitch.login.password=s3cret\n");
    ASSERT_EQ(chmod(login_file().c_str(), c.mode), 0);
    // Giving the file to another owner needs root, so this test has to run as root.
    ASSERT_EQ(chown(login_file().c_str(), c.owner, 0), 0);
    char user[32] = "";
    char password[32] = "";
    EXPECT_EQ(CoreGetSwitchLogin(user, sizeof user, password, sizeof password), c.result) << c.name;
    EXPECT_STREQ(user, c.user) << c.name;
    EXPECT_STREQ(password, c.password) << c.name;
    EXPECT_EQ(type(getUserName, {'\n'}), c.user) << c.name;
    EXPECT_EQ(type(GetPassword, {'\n'}), c.password) << c.name;
  }
  // A link is not followed.
  const std::string target = dir_.file("target");
  std::filesystem::rename(login_file(), target);
  // The last case left the file with owner 1 and mode 0600. Making root the owner again leaves the
  // link as the only reason for the refusal below.
  ASSERT_EQ(chown(target.c_str(), 0, 0), 0);
  ASSERT_EQ(symlink(target.c_str(), login_file().c_str()), 0);
  char password[32] = "";
  // A null user with size 0 is accepted, so a caller can ask for the password alone.
  EXPECT_EQ(CoreGetSwitchLogin(nullptr, 0, password, sizeof password), -1);
  EXPECT_STREQ(password, "kelmtray");
  std::filesystem::remove(login_file());
  EXPECT_EQ(CoreGetSwitchLogin(nullptr, 0, password, sizeof password), 0) << "no setting: the defaults";
  EXPECT_STREQ(password, "kelmtray");
}

// ---- driver and chip checks

TEST(DriverCheckTest, ReleasesAndDriverTypes) {
  zvtest::TempDir dir("release");
  SDMDevice k = port(0, 1, 1);
  std::strcpy(k.DeviceNodeProperty.DriverVersion, "8.02.00-k");
  SDMDevice vmw = port(1, 1, 2);
  std::strcpy(vmw.DeviceNodeProperty.DriverVersion, "8.02.00.1-vmw");
  struct Case {
    const char* release;
    int esx;
    int k_is_vmw;
  };
  // The release classes are 0 below 5, 1 for 5.0 to 5.4, 2 from 5.5 and 3 from 6. A driver version
  // ending in -k counts as vmw from class 2 on, so 5.1.0 still answers 0.
  const Case cases[] = {{"4.1.0", 0, 0}, {"5.1.0", 1, 0}, {"5.5.0", 2, 1}, {"6.0.0", 3, 1}};
  int n = 0;
  for (const Case& c : cases) {
    // Each release gets a simulated host with a file of its own, and the object lasts for one pass
    // of the loop.
    coretest::SimulatedHost host(dir.file("host" + std::to_string(++n) + ".json"), {{"release", c.release}});
    EXPECT_EQ(_IsESX5OrAbove(), c.esx) << c.release;
    EXPECT_EQ(isCurrDriverType(&k, "vmw"), c.k_is_vmw) << c.release;
    EXPECT_EQ(isCurrDriverType(&vmw, "vmw"), 1) << c.release;
    EXPECT_EQ(isCurrDriverType(&k, "-k"), 1) << c.release;
    EXPECT_EQ(isCurrDriverType(&vmw, "-k"), 0) << c.release << ": only vmw is widened";
    EXPECT_EQ(isCurrDriverType(&k, "-fo"), 0) << c.release;
  }
  EXPECT_EQ(isCurrDriverType(nullptr, "vmw"), 0);
  EXPECT_EQ(isCurrDriverType(&k, nullptr), 0);
}

TEST(DriverCheckTest, ReleaseTexts) {
  struct Case {
    const char* release;
    int esx;
  };
  // The parts are compared as numbers: 5.10 is above 5.5 and gives 2, although as text "10" sorts
  // before "5". A missing minor part counts as low, so "5" and "5." give 1. Digits too long for an
  // integer still rank as large, and a sign or letter in front gives 0.
  const Case cases[] = {{"", 0},        {".", 0},       {"5", 1},      {"5.", 1},           {"5.4.9", 1},
                        {"5.10.1", 2},  {"4.9", 0},     {"x.y", 0},    {"-7.0", 0},         {"7", 3},
                        {"99999999999999999999999.0", 3}, {"5.99999999999999999999999", 2}};
  for (const Case& c : cases) EXPECT_EQ(zvcore::esx_release_class(c.release), c.esx) << c.release;
  EXPECT_EQ(zvcore::esx_release_class(nullptr), 0);
}

TEST(DriverCheckTest, DriverNamesInAFullField) {
  SDMDevice d = port(0, 1, 1);
  std::memset(d.DeviceNodeProperty.DriverVersion, 'x', sizeof d.DeviceNodeProperty.DriverVersion);
  std::memcpy(d.DeviceNodeProperty.DriverVersion + 29, "zvc", 3);  // no terminator in the field
  d.DeviceNodeProperty.FirmwareVersion[0] = 'z';
  EXPECT_EQ(isZVCDriver(&d), 1);
  EXPECT_EQ(isZVADriver(&d), 0);
  // Overwrites the same last three bytes, so both answers must flip and neither name may be found
  // from what was there before.
  std::memcpy(d.DeviceNodeProperty.DriverVersion + 29, "zva", 3);
  EXPECT_EQ(isZVADriver(&d), 1);
  EXPECT_EQ(isZVCDriver(&d), 0);
  EXPECT_EQ(isZVCDriver(nullptr), 0);
  EXPECT_EQ(isZVADriver(nullptr), 0);
}

TEST(ChipClassTest, ClassesByDeviceId) {
  struct Case {
    std::uint16_t id;
    int kxc4and8;
    int specific4;
    int which2g;
    int one_mb;
  };
  // The columns are independent classifications of one device ID. For example 0x2432 is 1 in the 4
  // and 8 Gb classes, 3 in the specific 4 Gb ones, and -1, meaning none, in the 2 Gb ones. An
  // unknown ID such as 0x1234 gives 0, 0 and -1 but still counts as taking the 1 MB option ROM.
  const Case cases[] = {
      {0x2200, 0, 0, 0, 0},  {0x2300, 0, 0, 1, 0},  {0x2310, 0, 0, 1, 0},  {0x2312, 0, 0, 1, 0},
      {0x6312, 0, 0, 2, 0},  {0x2322, 0, 0, 3, 1},  {0x6322, 0, 0, 4, 1},  {0x2422, 1, 1, -1, 1},
      {0x2432, 1, 3, -1, 1}, {0x5422, 2, 2, -1, 1}, {0x5432, 2, 4, -1, 1}, {0x8432, 3, 5, -1, 1},
      {0x2532, 4, 0, -1, 1}, {0x2533, 4, 0, -1, 1}, {0x8001, 5, 0, -1, 1}, {0x8021, 6, 0, -1, 1},
      {0x8031, 7, 0, -1, 1}, {0x8831, 7, 0, -1, 1}, {0x2031, 8, 0, -1, 1}, {0x2831, 8, 0, -1, 1},
      {0x2061, 9, 0, -1, 1}, {0x2371, 9, 0, -1, 1}, {0x8041, 10, 0, -1, 1}, {0x8044, 10, 0, -1, 1},
      {0x8000, 0, 0, -1, 1}, {0x1234, 0, 0, -1, 1},
  };
  for (const Case& c : cases) {
    SDMDevice d{};
    d.DeviceChipProperty.DeviceID = c.id;
    EXPECT_EQ(Get4GbAnd8GbKXCType(&d), c.kxc4and8) << std::hex << c.id;
    EXPECT_EQ(GetSpecificKXC4GbType(&d), c.specific4) << std::hex << c.id;
    EXPECT_EQ(FindWhichKXC2GType(&d), c.which2g) << std::hex << c.id;
    // The text "2312" alone would give 0, as the table below shows, so the 1 for 0x2432 can only
    // come from the record's device ID.
    EXPECT_EQ(is1MBOptionROMUpdateSupport(&d, "2312"), c.one_mb) << std::hex << c.id << ": the record decides";
  }
  // The null results differ: two of the calls give -1, while GetSpecificKXC4GbType gives 0, the
  // same value it has for a chip outside its classes.
  EXPECT_EQ(Get4GbAnd8GbKXCType(nullptr), -1);
  EXPECT_EQ(GetSpecificKXC4GbType(nullptr), 0);
  EXPECT_EQ(FindWhichKXC2GType(nullptr), -1);

  struct Text {
    const char* chip;
    int one_mb;
  };
  // With no record the chip text decides, and by a narrower list: "2532" gives 0 here although
  // device ID 0x2532 gives 1 above. A trailing s in either case is accepted after 2322, a trailing
  // blank is not.
  const Text texts[] = {{"2322s", 1}, {"2322S", 1}, {"2432", 1}, {"5422", 1}, {"6322", 1},
                        {"2312", 0},  {"2532", 0},  {"", 0},     {"2322 ", 0}, {nullptr, 0}};
  for (const Text& t : texts)
    EXPECT_EQ(is1MBOptionROMUpdateSupport(nullptr, t.chip), t.one_mb) << (t.chip != nullptr ? t.chip : "null");
}

}  // namespace
