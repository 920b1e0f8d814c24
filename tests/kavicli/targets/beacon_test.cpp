// The target beacon: its list, options and control flags over port records
// of the test, and the run's passes, sleeps, spinner and worker hand-over on
// the virtual clock with scripted keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../fcmodel/fc_hosts.h"
#include "tempdir.h"
#include "core/print.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "targets/beacon.h"
#include "xml_check.h"
#include "zv/clock.h"

namespace {

using fcmodeltest::Capture;

// Drives the target beacon through process-wide state: the linked list at g_BeaconTargetList, the
// option slots of UserTargetBeaconTable, LEDCounter and the replaceable clock and key source. The
// fixture sets these to known values before a test and releases the list afterwards, since a
// leftover would reach the next test. List and flag tests build port and target records, add
// entries by name and read the effects back. Run tests first write the request, rate or log name
// into slots 0, 1 and 2, then start the beacon and judge it by virtual seconds slept, key polls
// counted and captured text.
std::vector<std::uint8_t> wwn(std::uint8_t first, std::uint8_t last) { return {first, 0, 0, 0x02, 0x5a, 0x1e, 0, last}; }

// Keys the run polls: nothing for `quiet` polls, then a line feed.
int g_polls = 0;
// A negative value means Enter never comes, so a run must end by its own pass count.
int g_enterAfter = -1;
// The poll is counted before the comparison: with g_enterAfter at 3, polls one to three answer 0
// and the fourth answers 1, as does any later one until the counters are reset.
int key_hit() {
  ++g_polls;
  return g_enterAfter >= 0 && g_polls > g_enterAfter ? 1 : 0;
}
int key_get() { return '\n'; }
void key_discard() {}
constexpr zvdiag::KeySource kScripted = {key_hit, key_get, key_discard};

// Tests that call run() more than once must reset g_polls themselves, as SetUp does so only once
// per test.
class Beacon : public testing::Test {
 protected:
  void SetUp() override {
    g_polls = 0;
    g_enterAfter = -1;
    zv::set_clock(&clock_);
    // The previous source is kept by value, so TearDown can hand back the address of the member.
    saved_keys_ = zvdiag::set_key_source(&kScripted);
    // Slots 0, 1 and 2 are the options that the names flashcount, sr and LF resolve to. Tests
    // overwrite them in place and a run does not restore them.
    std::strcpy(UserTargetBeaconTable[0].value, "1");
    std::strcpy(UserTargetBeaconTable[1].value, "1");
    std::strcpy(UserTargetBeaconTable[2].value, "N/A");
    LEDCounter = 0;
  }
  void TearDown() override {
    // The entries belong to the global list, not to the fixture. Left there, they would show up in
    // the next test's counts and lookups.
    FreeBeaconTargetList();
    zvdiag::set_key_source(&saved_keys_);
    zv::set_clock(nullptr);
    bXmlOutPut = 0;
  }
  // The instance number is also the last byte of both names and of the port ID, so a record can be
  // told by one number. Only its low eight bits fit there, so instances should stay below 256.
  SDMDevice* port(std::uint32_t instance) {
    SDMDevice& d = ports_.emplace_back();
    d.DeviceNumber = instance;
    d.DeviceHandle = 0x7F00 + instance;  // no handle the library gave out
    const auto p = wwn(0x21, static_cast<std::uint8_t>(instance)), n = wwn(0x20, static_cast<std::uint8_t>(instance));
    std::memcpy(d.DevicePortProperty.WWN, p.data(), 8);
    std::memcpy(d.DeviceNodeProperty.WWN, n.data(), 8);
    d.DevicePortProperty.PortID[2] = static_cast<std::uint8_t>(instance);
    return &d;
  }
  // Appends to the port's own list, so targets stand in the order of the calls. Tag 2 gives the
  // port name 50:00:00:02:5a:1e:00:02 and the port ID 00:00:02, which lets a test address the same
  // target either way.
  SDMTarget* target(SDMDevice* d, std::uint8_t tag) {
    SDMTarget& t = targets_.emplace_back();
    const auto node = wwn(0x20, tag), portName = wwn(0x50, tag);
    std::memcpy(t.DiscTargetProperty.NodeWWN, node.data(), 8);
    std::memcpy(t.DiscTargetProperty.PortWWN, portName.data(), 8);
    t.DiscTargetProperty.PortID[2] = tag;
    // An empty list has no last target to link from, so the first one becomes the head. The tail
    // and count are updated in both cases.
    if (d->TargetList.lastTarget == nullptr)
      d->TargetList.firstTarget = &t;
    else
      d->TargetList.lastTarget->next = &t;
    d->TargetList.lastTarget = &t;
    ++d->TargetList.count;
    return &t;
  }
  // Reduces the list to the last byte of each port name, in list order, so one comparison checks
  // both membership and order.
  static std::vector<std::uint8_t> listed() {
    std::vector<std::uint8_t> tags;
    for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) tags.push_back(e->TargetPortWWN[7]);
    return tags;
  }
  // Runs the beacon over an empty list (no INQUIRY leaves the process);
  // the seconds the run slept.
  double run(SDMDevice* d) {
    // Virtual time moves by the run's sleeps and not by how long the test takes, so the difference
    // is exact and can be compared without tolerance.
    const std::uint64_t before = clock_.monotonic_ms();
    Capture out;
    StartQueryTargetBeacon(d);
    text_ = out.take();
    return static_cast<double>(clock_.monotonic_ms() - before) / 1000.0;
  }

  zv::VirtualClock clock_;
  zvdiag::KeySource saved_keys_{};
  // Deques, because adding at the end leaves existing elements where they are. The pointers handed
  // out by port() and target(), and the links between targets, stay valid as more are added.
  std::deque<SDMDevice> ports_;
  std::deque<SDMTarget> targets_;
  std::string text_;
};

// ---- the list

TEST_F(Beacon, DeletingFindsTheEntryWhereverItStandsAndLeavesTheRestInOrder) {
  // Entries 1, 2 and 3 are added in that order; removing an absent name, the head and then the
  // tail leaves the former middle entry alone.
  for (std::uint8_t tag : {1, 2, 3}) ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, wwn(0x50, tag).data(), "on", tag, 0), 0);
  DeleteBeaconEntryInBeaconTargetList(wwn(0x50, 9).data());
  EXPECT_EQ(listed(), (std::vector<std::uint8_t>{1, 2, 3})) << "an absent name changes nothing";
  DeleteBeaconEntryInBeaconTargetList(wwn(0x50, 1).data());
  EXPECT_EQ(listed(), (std::vector<std::uint8_t>{2, 3})) << "the next entry becomes the head";
  DeleteBeaconEntryInBeaconTargetList(wwn(0x50, 3).data());
  EXPECT_EQ(listed(), (std::vector<std::uint8_t>{2}));
  EXPECT_EQ(CountTargetInBeaconList(), 1);
}

TEST_F(Beacon, AnEntryKeepsSevenCharactersAndItsSpeedReadAsHexadecimal) {
  SDMDevice* p = port(1);
  ASSERT_EQ(AddTargetToBeaconTargetList(p, wwn(0x50, 1).data(), "16", 0, 0), 0);
  ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, wwn(0x50, 2).data(), "presetting", 1, 0), 0);
  // A null port matches on the target name alone, so this finds an entry that was added with a
  // port.
  BeaconTargetEntry* first = FindTargetInBeaconList(nullptr, wwn(0x50, 1).data());
  ASSERT_NE(first, nullptr);
  // The text "16" becomes 0x16, which is 22 in decimal.
  EXPECT_EQ(first->LinkSpeed, 0x16u);
  EXPECT_EQ(std::memcmp(first->HbaPortWWN, p->DevicePortProperty.WWN, 8), 0);
  EXPECT_STREQ(FindDeviceInFlashDeviceBeaconList(wwn(0x50, 2).data())->Request, "presett");
  EXPECT_EQ(FindDeviceInFlashDeviceBeaconList(nullptr), nullptr);
}

TEST_F(Beacon, AnUpdateWithAPortSkipsEntriesAddedWithoutOne) {
  SDMDevice* p = port(1);
  ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, wwn(0x50, 1).data(), "2", 0, 0), 0);
  // The entry was added without a port and so carries no port name to match; the call changes
  // nothing. The null port below skips that comparison and updates both speed and request.
  UpdateEntryInBeaconTargetList(p, wwn(0x50, 1).data(), "8");
  EXPECT_EQ(g_BeaconTargetList->LinkSpeed, 0x2u);
  UpdateEntryInBeaconTargetList(nullptr, wwn(0x50, 1).data(), "10");
  EXPECT_EQ(g_BeaconTargetList->LinkSpeed, 0x10u);
  EXPECT_STREQ(g_BeaconTargetList->Request, "10");
}

// ---- options

TEST_F(Beacon, OptionsAreFoundByNameOrAliasAndValuesCheckedPerOption) {
  // The result is the option's index, the same number the value check takes as its first argument.
  // "Rate" is only the end of SetRate, and a partial name is not accepted.
  EXPECT_EQ(ValidateTargetBeaconParamName("flashcount"), 0);
  EXPECT_EQ(ValidateTargetBeaconParamName("sr"), 1);
  EXPECT_EQ(ValidateTargetBeaconParamName("LF"), 2);
  EXPECT_EQ(ValidateTargetBeaconParamName("Rate"), -1);
  // Both sides of each limit are tried: 256 and 257 for option 0; 4, 5, 30 and 31 for option 1.
  // The value 0xFFFFFFFF would pass a signed comparison with 256 as -1, so it must be refused as
  // unsigned. Index 3 lies past the last option.
  struct Case {
    int index;
    std::uint32_t value;
    int expected;
  } cases[] = {{0, 0, 0}, {0, 256, 0}, {0, 257, 244}, {0, 0xFFFFFFFFu, 244}, {1, 4, 244},
               {1, 5, 0}, {1, 30, 0},  {1, 31, 244},  {2, 12345, 0},       {3, 1, 244}};
  for (const Case& c : cases) {
    char why[96] = "";
    EXPECT_EQ(ValidateTargetBeaconParamValue(c.index, c.value, why, sizeof why), c.expected) << c.index << " " << c.value;
    if (c.expected != 0 && c.index < 2) EXPECT_NE(why[0], '\0');
  }
  // Stored under the alias and read back under the full name: both lead to the same slot. An
  // unknown name returns -1 and leaves the caller's buffer as it was.
  AddUserDataForTargetBeacon("sr", "12");
  char value[320] = "untouched";
  EXPECT_EQ(GetTargetBeaconUserConfig("SetRate", value), 12);
  EXPECT_STREQ(value, "12");
  EXPECT_EQ(GetTargetBeaconUserConfig("Nothing", value), -1);
  EXPECT_STREQ(value, "12");
}

TEST_F(Beacon, TheLogFileNameGetsACsvEnding) {
  // Any extension other than csv, compared without regard to case, gets the letters "csv" without
  // a dot, so "x.log" becomes "x.logcsv". The dot is looked for only after the last slash.
  struct Case {
    const char* word;
    const char* name;
  } cases[] = {{"x", "x.csv"}, {"x.CSV", "x.CSV"}, {"x.csv", "x.csv"}, {"x.log", "x.logcsv"},
                 // A folder's '.' is no extension.
                 {"a.b/c", "a.b/c.csv"}, {"a.b/c.log", "a.b/c.logcsv"}};
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(zvtargets::beacon_log_name(c.word, out, sizeof out)) << c.word;
    EXPECT_STREQ(out, c.name) << c.word;
  }
  // Five bytes hold "abcd" and its terminator exactly; with ".csv" the name needs nine.
  char small[5];
  EXPECT_FALSE(zvtargets::beacon_log_name("abcd", small, sizeof small)) << "no room for the suffix";
}

// ---- control flags

TEST_F(Beacon, TheControlFlagUpdateMatchesByPortNameOnly) {
  SDMDevice* p = port(1);
  SDMTarget* a = target(p, 1);
  SDMTarget* b = target(p, 2);
  // These bytes equal the port ID of b, so a match by ID would have found it.
  const std::uint8_t id[3] = {0, 0, 2};
  ASSERT_EQ(AddTargetToBeaconTargetList(p, id, "on", 0, 1), 0);
  Capture out;
  EXPECT_EQ(UpdateTargetBeaconControlFlag(p), 240) << "an entry keyed by port ID never matches";
  EXPECT_EQ(b->BeaconControlFlags, 0u);

  ASSERT_EQ(AddTargetToBeaconTargetList(p, wwn(0x50, 1).data(), "PRESET", 1, 0), 0);
  ASSERT_EQ(AddTargetToBeaconTargetList(p, wwn(0x50, 2).data(), "blink", 2, 0), 0);
  // The port-ID entry is still in the list and still unmatched; the two entries keyed by name are
  // enough for success.
  EXPECT_EQ(UpdateTargetBeaconControlFlag(p), 0);
  EXPECT_EQ(a->BeaconControlFlags, 1u);
  EXPECT_EQ(b->BeaconControlFlags, 0u);
  EXPECT_STREQ(UserTargetBeaconTable[0].value, "blink") << "the last matched target's request";
  EXPECT_STREQ(UserTargetBeaconTable[1].value, "1");
  // The list head is the port-ID entry, so the next one is a's. It was added with a port name
  // only; the update filled in the node name from the target record.
  EXPECT_EQ(std::memcmp(g_BeaconTargetList->next->TargetNodeWWN, a->DiscTargetProperty.NodeWWN, 8), 0);

  EXPECT_EQ(StartResetTargetBeacon(p), 0);
  EXPECT_EQ(a->BeaconControlFlags, 0u);
  EXPECT_EQ(UpdateTargetBeaconControlFlag(nullptr), 8);
  EXPECT_EQ(UpdateTargetBeaconControlFlag(port(2)), 119);
  const std::string text = out.take();
  EXPECT_NE(text.find("No device have been selected (HBA Instance 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("No fabric attached devices on selected HBA (Instance 2)!"), std::string::npos) << text;
}

// The beacon state of a port's targets: on and off are states shown; a
// target whose state is unknown fails the display, whatever follows it.
TEST_F(Beacon, TheStateDisplayFailsOnlyOnAnUnknownTarget) {
  struct Case {
    const char* what;
    std::vector<int> targets;  // 1 on, 0 off, -1 offline
    int result;
  } const cases[] = {
      {"the last target's beacon on", {0, 1}, 0},
      {"every beacon off", {0, 0}, 0},
      {"an offline target before one shown", {1, -1, 0}, 2},
  };
  std::uint32_t instance = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh port per case keeps the targets of earlier cases out of the display.
    SDMDevice* p = port(instance++);
    std::uint8_t tag = 1;
    for (int state : c.targets) {
      SDMTarget* t = target(p, tag++);
      // A negative state clears both flag words, which makes the target's status unknown. In the
      // last case a displayable target follows it, and must not turn the result back to 0.
      t->TargetAgentFlags = state < 0 ? 0 : 0x0002;
      t->TargetFlags = state < 0 ? 0 : 0x1;
      t->BeaconControlFlags = state > 0 ? 1 : 0;
    }
    Capture out;
    EXPECT_EQ(DisplayTargetBeaconingSpecificHBA(p), c.result);
    const std::string text = out.take();
    EXPECT_EQ(text.find("status is unknown") != std::string::npos, c.result != 0) << text;
  }
  Capture out;
  EXPECT_EQ(DisplayTargetBeaconingSpecificHBA(nullptr), 8);
  EXPECT_NE(out.take().find("Unable to locate the specified HBA!"), std::string::npos);
}

// ---- the run

TEST_F(Beacon, TheRequestWordSetsThePassesAndSetRateTheSleepsBetweenThem) {
  // The request "1" gives twelve passes, like PRESET, and not one. With rate 5 that is 11 sleeps
  // of 5 s plus the closing 3 s, 58 s in all.
  struct Case {
    const char* request;
    const char* rate;
    int passes;
  } cases[] = {{"PRESET", "1", 12}, {"1", "5", 12}, {"N/A", "2", 6}, {"blink", "-4", 6}};
  for (const Case& c : cases) {
    g_polls = 0;
    std::strcpy(UserTargetBeaconTable[0].value, c.request);
    std::strcpy(UserTargetBeaconTable[1].value, c.rate);
    // A negative rate sleeps as 1, so "blink" with -4 takes 5 + 3 = 8 s.
    const int rate = std::atoi(c.rate) < 0 ? 1 : std::atoi(c.rate);
    EXPECT_DOUBLE_EQ(run(port(1)), (c.passes - 1) * rate + 3.0) << c.request << ": no sleep before the first pass, 3 s at the end";
    EXPECT_EQ(g_polls, c.passes) << c.request;
  }
}

TEST_F(Beacon, OnRunsUntilEnterAndEnterEndsACountedRunAfterThePass) {
  std::strcpy(UserTargetBeaconTable[0].value, "ON");
  g_enterAfter = 3;
  EXPECT_DOUBLE_EQ(run(port(1)), 3 * 1 + 3.0);
  EXPECT_EQ(g_polls, 4) << "Enter read on the fourth pass ends the run at once";
  EXPECT_EQ(g_bFlashBeaconDone, 0) << "cleared at clean-up";

  g_polls = 0;
  // The third poll reports Enter, yet only one rate sleep is counted: the pass that reads the key
  // adds none. In the ON run above, four polls go with three sleeps.
  g_enterAfter = 2;
  std::strcpy(UserTargetBeaconTable[0].value, "preset");
  EXPECT_DOUBLE_EQ(run(port(1)), 1 + 3.0);
  EXPECT_EQ(g_polls, 3);
}

TEST_F(Beacon, TheRunFreesTheListAndRefusesALogFileThatIsNotARegularFile) {
  zvtest::TempDir dir{"beacon"};
  ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, wwn(0x50, 1).data(), "on", 0, 1), 0);
  const std::string log = dir.file("runlog");
  std::snprintf(UserTargetBeaconTable[2].value, sizeof UserTargetBeaconTable[2].value, "%s", log.c_str());
  std::strcpy(UserTargetBeaconTable[0].value, "x");
  EXPECT_EQ(StartQueryTargetBeacon(port(1)), 0);
  EXPECT_EQ(g_BeaconTargetList, nullptr);
  struct stat st {};
  ASSERT_EQ(stat((log + ".csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second run empties its own log.
  zvtest::write_file(log + ".csv", "last run\n");
  run(port(1));
  EXPECT_EQ(zvtest::read_file(log + ".csv"), "");

  // What else may stand at the name: refused, and a link's target kept.
  zvtest::write_file(dir.file("victim"), "keep me");
  ASSERT_EQ(mkdir((log + "2.csv").c_str(), 0700), 0);
  ASSERT_EQ(symlink(dir.file("victim").c_str(), (log + "3.csv").c_str()), 0);
  // Opening a FIFO for writing normally blocks until a reader appears, so a run that opened it
  // plainly would hang here.
  ASSERT_EQ(mkfifo((log + "4.csv").c_str(), 0600), 0);
  for (const char* suffix : {"2", "3", "4"}) {
    SCOPED_TRACE(suffix);
    std::snprintf(UserTargetBeaconTable[2].value, sizeof UserTargetBeaconTable[2].value, "%s%s", log.c_str(), suffix);
    double slept = run(port(1));
    // A refused log does not stop the beacon: six passes at rate 1 still give five sleeps and the
    // closing 3 s.
    EXPECT_DOUBLE_EQ(slept, 5 + 3.0);
    EXPECT_NE(text_.find("Unable to open log file (" + log + suffix + ".csv)!"), std::string::npos) << text_;
  }
  EXPECT_EQ(zvtest::read_file(dir.file("victim")), "keep me");
  EXPECT_EQ(StartQueryTargetBeacon(nullptr), 8);
}

// The log takes the whole name the user gave: cut at its blank, it would
// empty another file of the user's.
TEST_F(Beacon, TheRunLogsUnderTheWholeNameGiven) {
  zvtest::TempDir dir{"beacon-name"};
  zvtest::write_file(dir.file("s.csv"), "the user's file");
  ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, wwn(0x50, 1).data(), "on", 0, 1), 0);
  // The blanks around the name are dropped while the one inside it is kept.
  std::snprintf(UserTargetBeaconTable[2].value, sizeof UserTargetBeaconTable[2].value, " %s ",
                dir.file("s p").c_str());
  std::strcpy(UserTargetBeaconTable[0].value, "x");
  EXPECT_EQ(StartQueryTargetBeacon(port(1)), 0);
  struct stat st {};
  EXPECT_EQ(stat(dir.file("s p.csv").c_str(), &st), 0);
  EXPECT_EQ(zvtest::read_file(dir.file("s.csv")), "the user's file");
}

TEST_F(Beacon, TheSpinnerAlternatesAndWrapsAtTwelve) {
  std::string seen;
  // Thirteen rounds go one past the wrap. Odd counts show a star and even ones a blank; the
  // twelfth call sets the counter to 0, so the thirteenth starts again at 1.
  for (int i = 1; i <= 13; ++i) {
    ++LEDCounter;
    UpdateBeaconLED(LEDCounter);
    EXPECT_EQ(BeaconStatusIndicator[0], '\b');
    seen += BeaconStatusIndicator[1];
  }
  EXPECT_EQ(seen, "* * * * * * *");
  EXPECT_EQ(LEDCounter, 1) << "12 wraps to 0 before the next pass";
}

// In XML the run's report is one document: the spinner, a console
// indicator of backspaces, is no part of it.
TEST_F(Beacon, AnXmlRunIsOneDocumentWithoutTheSpinner) {
  bXmlOutPut = 1;
  run(port(2));
  EXPECT_EQ(zvtest::xml_error(text_), "") << text_;
  EXPECT_EQ(text_.find('\b'), std::string::npos) << text_;
  EXPECT_NE(text_.find("<Status> 0 </Status>"), std::string::npos) << text_;
}

// ---- the worker

int g_creations = 0;
// Stands in for pthread_create, where a nonzero result means that no thread exists. The count
// shows how often creation was tried.
int refuse_thread(pthread_t*, void* (*)(void*), void*) { return ++g_creations, 11; }

TEST_F(Beacon, TheStarterWaitsForARunThatEndsAtOnceAndNotForOneNeverStarted) {
  Capture out;
  CreateThreadForTargetBeacon(nullptr);  // the run ends at once: returns only once released
  EXPECT_NE(out.take().find("Unable to locate the specified HBA!"), std::string::npos);
  const zvdiag::ThreadCreate previous = zvdiag::set_thread_create(refuse_thread);
  // No worker exists to release the starter, so waiting here would never end. The single creation
  // counted below shows that it is not retried.
  CreateThreadForTargetBeacon(port(1));
  zvdiag::set_thread_create(previous);
  EXPECT_EQ(g_creations, 1);
}

}  // namespace
