// The read/write buffer test on a simulated port with targets: the records
// of one pass over the targets, the targets it leaves out, the loop's runs
// and cycles, and the result table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_hosts.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;

// Holds plain copies of the fields the tests compare, so a Row stays valid after the result list
// it came from has been freed.
struct Row {
  std::string port;
  int result;
  std::string status;
  int miscompares;
  int code;
};

// Walks the list through its next pointers and keeps its order. A null list gives an empty vector,
// so a size check fails cleanly instead of crashing.
std::vector<Row> rows(const DiagRWBufferTestResult* list) {
  std::vector<Row> out;
  for (const DiagRWBufferTestResult* r = list; r != nullptr; r = r->next) {
    // Three bytes as two hex digits each plus two dashes take 8 characters and the terminator, so
    // 16 bytes are enough.
    char id[16];
    std::snprintf(id, sizeof id, "%02X-%02X-%02X", r->PortID[0], r->PortID[1], r->PortID[2]);
    out.push_back({id, r->Result, r->StatusText, r->DataMiscompareCount, r->DiagnosticsCode});
  }
  return out;
}

// Adds three things to the simulated host: a ready request, a single pass that returns its
// records, and the full loop with its printed output.
class ReadWriteBuffer : public DiagHost {
 protected:
  void TearDown() override {
    // The records hang on a global list, so they are dropped here, before the host goes down, and
    // cannot show up in the next test.
    DeleteReadWriteBufferTestResultList();
    DiagHost::TearDown();
  }
  // Builds the parameters a single pass gets directly: count is the number of cycles per target,
  // size the payload in bytes. Whatever is not set here stays zero, so no port is excluded.
  DiagTestParams request(int count = 2, int size = 8) {
    DiagTestParams p{};
    p.TestCount = count;
    p.TestIncrement = 1;
    p.DataSize = size;
    p.PatternKind = 5;
    std::memset(p.DataPattern, 0x5A, 8);
    return p;
  }
  // Runs one pass with its console output swallowed. The returned head belongs to the global
  // result list, so callers must not free it themselves. The pass may write back into p, as it
  // does with an oversized DataSize.
  DiagRWBufferTestResult* one_pass(SDMDevice* d, DiagTestParams& p) {
    Capture quiet;
    return DiagnosticsReadWriteBufferTest(d, &p);
  }
  // Runs the whole test as the adapter entry does. Its settings come from AddUserDiagnosticsData
  // and not from a DiagTestParams, the return code lands in rc_, and the printed text is returned.
  std::string loop(SDMDevice* d) {
    Capture out;
    rc_ = StartAdapterDiagnosticsReadWriteBufferTest(d);
    return out.take();
  }
  int rc_ = -1;
};

TEST_F(ReadWriteBuffer, EveryTargetPassesWithAQuietLink) {
  SDMDevice* d = build({.targets = {target(1, 0x010300), target(2, 0x010400)}});
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->TargetList.count, 2u);
  DiagTestParams p = request(3, 256);
  DiagRWBufferTestResult* list = one_pass(d, p);
  // The 256 bytes asked for are cut to 128, and the caller's own parameters show the reduced size.
  EXPECT_EQ(p.DataSize, 128);
  ASSERT_EQ(rows(list).size(), 2u);
  for (const Row& r : rows(list)) {
    EXPECT_EQ(r.result, 0) << r.port;
    EXPECT_EQ(r.status, "Success");
    EXPECT_EQ(r.code, 0);
  }
  EXPECT_EQ(rows(list)[1].port, "01-04-00");
  // Three cycles of WRITE and READ BUFFER per target.
  EXPECT_EQ(scsi_requests(), 12u);
  // Byte 127 is the last one of the reduced payload (15 * 8 + 7), so this shows the 8-byte pattern
  // repeated up to the very end.
  EXPECT_EQ(list->SentData[127], 0x5A);
  EXPECT_EQ(g_bDiagErr, 0);
}

// The first pass learns of the refusal from the target's answer, the second from what the first
// one remembered. The two different detail texts tell these paths apart.
TEST_F(ReadWriteBuffer, ARefusedWriteBufferMarksTheTargetAndTheNextPassSkipsIt) {
  RemotePort refusing = target(1, 0x010300);
  // 0x3B is the SCSI operation code of WRITE BUFFER, the first command of a cycle.
  refusing.scsi("unsupported", {"0x3B"});
  SDMDevice* d = build({.targets = {refusing}});
  ASSERT_NE(d, nullptr);
  DiagTestParams p = request();
  DiagRWBufferTestResult* first = one_pass(d, p);
  ASSERT_EQ(rows(first).size(), 1u);
  EXPECT_EQ(first->Result, -1);
  EXPECT_STREQ(first->StatusText, "R/W Buffer not supported");
  EXPECT_STREQ(first->DetailText, "SCSI Cmd WRITE_DATA_BUFF is not supported on target");
  // Refused commands are not a target failure for the on-error policies.
  EXPECT_EQ(g_bDiagErr, 0);
  // Frees the first pass's record, so what is read below can only come from the second pass. The
  // pointer first is dangling from here on.
  DeleteReadWriteBufferTestResultList();
  // The request counter keeps running across passes. An unchanged value after the second pass
  // proves that no command was sent to the marked target.
  const std::uint64_t before = scsi_requests();
  DiagRWBufferTestResult* second = one_pass(d, p);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Result, -1);
  EXPECT_STREQ(second->DetailText, "Cmd READ/WRITE DATA_BUFF is unsupported on target");
  EXPECT_EQ(scsi_requests(), before);
}

TEST_F(ReadWriteBuffer, MiscomparesAreCountedAndShownInTheTable) {
  RemotePort flaky = target(1, 0x010300);
  // Spoils three READ BUFFER answers of LUN 0. With ten cycles requested, the other seven compare
  // equal, which is how the count of 3 in the table comes about.
  flaky.set("luns", {{{"lun", 0}, {"read_buffer_miscompare", 3}}});
  SDMDevice* d = build({.targets = {flaky}});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "10");
  AddUserDiagnosticsData("DP", "5A");
  const std::string out = loop(d);
  EXPECT_EQ(rc_, kDiagTestFailed);
  EXPECT_THAT(out, HasSubstr("01-03-00           3          0          0          0          0 Data mis-compare\n"
                             "          Expected Data: 5A-5A-5A-5A-5A-5A-5A-5A\n"
                             "          Received Data: 5B-5A-5A-5A-5A-5A-5A-5A\n"));
  // The printer sets 42 when a record in the table has failed; the result table test below gets
  // the same value from hand-made records.
  EXPECT_EQ(g_iDiagResult, 42);
  EXPECT_EQ(g_DiagState, kDiagStop);
  EXPECT_EQ(line_mode_restores(), 1);
  // The loop frees its records before it returns, so details of a record have to be checked on a
  // single pass, as the next test does.
  EXPECT_EQ(gDiagRWBufferTestResultList, nullptr);

  // The loop left the state at kDiagStop. It is put back to running before a pass is called
  // directly, without the loop around it.
  g_DiagState = kDiagRunning;
  DiagTestParams p = request(10);
  DiagRWBufferTestResult* r = one_pass(d, p);
  ASSERT_NE(r, nullptr);
  // The knob gave its three: this pass compares clean.
  EXPECT_EQ(r->Result, 0);
}

// Uses the same spoiled target as the test above, but through one pass, whose record is still
// there to be examined field by field.
TEST_F(ReadWriteBuffer, TheRecordOfThreeMiscompares) {
  RemotePort flaky = target(1, 0x010300);
  flaky.set("luns", {{{"lun", 0}, {"read_buffer_miscompare", 3}}});
  SDMDevice* d = build({.targets = {flaky}});
  ASSERT_NE(d, nullptr);
  DiagTestParams p = request(10);
  DiagRWBufferTestResult* r = one_pass(d, p);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Result, -7);
  EXPECT_EQ(r->DataMiscompareCount, 3);
  EXPECT_EQ(r->DiagnosticsCode, 43);
  EXPECT_STREQ(r->StatusText, "Data mis-compare");
  EXPECT_STREQ(r->DetailText, "Data mis-compare occurred");
  EXPECT_EQ(r->ComparedLength, 8u);
  // The spoiled answer differs from the pattern only in the lowest bit of its first byte: 0x5A
  // becomes 0x5B.
  EXPECT_EQ(r->ReceivedData[0], 0x5B);
  // A miscompare raises the error flag that the on-error policies look at, unlike a refused
  // command, which leaves it at 0.
  EXPECT_EQ(g_bDiagErr, 1);
}

TEST_F(ReadWriteBuffer, LinkCountersThatMoveAndQueriesThatFail) {
  RemotePort a = target(1, 0x010300);
  RemotePort b = target(2, 0x010400);
  nlohmann::json stats = {{"remote",
                           {{{"wwpn", "21:00:02:5a:1e:71:00:01"}, {"grow", {{"total_link_failures", 2}}}},
                            {{"wwpn", "21:00:02:5a:1e:71:00:02"}}}}};
  SDMDevice* d = build({.stats = stats, .targets = {a, b}});
  ASSERT_NE(d, nullptr);
  DiagTestParams p = request();
  DiagRWBufferTestResult* list = one_pass(d, p);
  ASSERT_EQ(rows(list).size(), 2u);
  // The link failure counter of the first target grows by 2 between the reads around its test.
  // That alone turns its result into -12, although the data compared equal.
  EXPECT_EQ(list->Result, -12);
  EXPECT_STREQ(list->StatusText, "Error ");
  EXPECT_EQ(list->LinkFailureCount, 2);
  EXPECT_STREQ(list->DetailText, "\tLnkFailure: 2 SyncLoss: 0 SignalLoss: 0 InvalidCRC: 0\n");
  // Counters are judged per target: the second one has no growth configured and still passes.
  EXPECT_EQ(list->next->Result, 0);
  // After this call list points to freed records, so it has to be assigned again before it is
  // read.
  DeleteReadWriteBufferTestResultList();

  // The firmware mailbox failing on the pre-test read: the device is gone.
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = 11});
  list = one_pass(d, p);
  ASSERT_EQ(rows(list).size(), 2u);
  EXPECT_EQ(list->Result, -11);
  EXPECT_STREQ(list->StatusText, "Device has been removed");
  EXPECT_STREQ(list->DetailText, "Device has been removed (0x2000006f) (Firmware mailbox failed)");
  // The pre-test read failed, so there is no starting value to subtract from and the counter stays
  // at zero.
  EXPECT_EQ(list->LinkFailureCount, 0);
  EXPECT_EQ(g_bDiagErr, 1);
}

// Two targets are left out in different ways: the first by its port id in the request, the fourth
// by its port name on the disable list. The second and third remain.
TEST_F(ReadWriteBuffer, ExcludedTargetsGetNoRecordAndAZeroPortIdNoRow) {
  SDMDevice* d = build({.targets = {target(1, 0x010300), target(2, 0x010400), target(3, 0x000000),
                                    target(4, 0x010600)}});
  ASSERT_NE(d, nullptr);
  DiagTestParams p = request(1);
  p.ExcludedPortsMark = 0x44;
  const std::uint8_t first[3] = {0x01, 0x03, 0x00};
  std::memcpy(p.ExcludedPortIDs, first, 3);
  const fcmodeltest::Wwn fourth = fcmodeltest::wwn("21:00:02:5a:1e:71:00:04");
  // Only the port name is given here. The node name checked further down is filled in during the
  // pass.
  AddDeviceToDisableList(fourth.data(), 0, 0);
  DiagRWBufferTestResult* list = one_pass(d, p);
  const std::vector<Row> got = rows(list);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].port, "01-04-00");
  // A port id of zero still gets a record in the list; it is the printer that leaves its row out.
  EXPECT_EQ(got[1].port, "00-00-00");
  // The exclusion list learnt the node name of the target it names.
  EXPECT_EQ(fcmodeltest::text(g_SDMDisableDiagDeviceList->NodeName), "20:00:02:5a:1e:71:00:04");

  Capture out;
  PrintDiagnosticsReadWriteBufferResult(d, list, &p, 1);
  const std::string table = out.take();
  EXPECT_THAT(table, HasSubstr("01-04-00 "));
  EXPECT_THAT(table, ::testing::Not(HasSubstr("00-00-00 ")));
}

TEST_F(ReadWriteBuffer, RunsAndCyclesOfTheLoop) {
  SDMDevice* d = build({.targets = {target(1, 0x010300)}});
  ASSERT_NE(d, nullptr);
  // The expected requests are written as runs * cycles * 2, since each cycle sends one WRITE
  // BUFFER and one READ BUFFER to the only target. Count 10 with increment 5 gives 10 / 5 = 2 runs
  // of 10 cycles, so 40 requests.
  struct Case {
    const char* what;
    const char* count;
    const char* increment;
    // One entry is read per run: -1 means no key is waiting, '\n' is the abort key.
    std::vector<int> keys;
    std::uint64_t requests;
    int runs;
  } const cases[] = {
      {"count 10, increment 5: two runs of 10 cycles", "10", "5", {}, 2 * 10 * 2, 2},
      {"an increment of 0 counts as 1", "2", "0", {}, 2 * 2 * 2, 2},
      {"continuous: 100 cycles a run until the abort key", "0", "1", {-1, '\n'}, 2 * 100 * 2, 2},
      // No abort key can come any more: the run that found it is the last.
      {"continuous: input at its end stops it", "0", "1", {-1, zvdiag::kInputEnded, -1, '\n'}, 2 * 100 * 2, 2},
      {"counted: input at its end is no key", "2", "1", {zvdiag::kInputEnded, zvdiag::kInputEnded}, 2 * 2 * 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected counts are per case and not cumulative, so the simulator is reset before each
    // loop.
    zvsim::Faults::reset();
    AddUserDiagnosticsData("TC", c.count);
    AddUserDiagnosticsData("TI", c.increment);
    // Replaces the whole script, because a case may leave keys unread: the one that ends its input
    // in the second run never gets to its last two.
    scripted_keys().assign(c.keys.begin(), c.keys.end());
    loop(d);
    EXPECT_EQ(scsi_requests(), c.requests);
    EXPECT_EQ(g_TotalRun, c.runs);
  }
}

// The count of 3 shows both halves of the rule: a failed write ends the target's cycles before any
// READ BUFFER, yet the next run still starts despite the stop policy.
TEST_F(ReadWriteBuffer, StopOnErrorGoesOnAfterAFailedWrite) {
  SDMDevice* d = build({.targets = {target(1, 0x010300)}});
  ASSERT_NE(d, nullptr);
  // The driver refuses the pass-through request itself.
  zvsim::Faults::set(zvsim::Channel::fc, 30, {.status = 6});
  AddUserDiagnosticsData("TC", "3");
  AddUserDiagnosticsData("OE", "1");
  loop(d);
  // WRITE BUFFER fails at once in each of the three runs.
  EXPECT_EQ(scsi_requests(), 3u);
  EXPECT_EQ(g_TotalRun, 3);
}

TEST_F(ReadWriteBuffer, StopOnErrorStopsAtAMiscompare) {
  RemotePort flaky = target(1, 0x010300);
  flaky.set("luns", {{{"lun", 0}, {"read_buffer_miscompare", 1}}});
  SDMDevice* d = build({.targets = {flaky}});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "3");
  AddUserDiagnosticsData("OE", "1");
  loop(d);
  EXPECT_EQ(g_TotalRun, 1);
  // The stop takes effect between runs, not inside one: the single run completes its three cycles
  // of two commands even though one answer was spoiled.
  EXPECT_EQ(scsi_requests(), 3u * 2);
}

TEST_F(ReadWriteBuffer, CommandLineEntryRefusals) {
  SDMDevice* d = build({.targets = {target(1, 0x010300)}});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(RunDiagnosticsReadWriteBufferTest(nullptr), 8);
  // Disables the only target by its port name, so the entry refuses with 45 before it runs a test.
  AddDeviceToDisableList(fcmodeltest::wwn("21:00:02:5a:1e:71:00:01").data(), 0, 0);
  Capture out;
  EXPECT_EQ(RunDiagnosticsReadWriteBufferTest(d), 45);
  EXPECT_EQ(out.take(), "All devices are currently disabled!\n");
  // A zeroed device has an empty target list. The command line entry and the adapter entry refuse
  // it with different codes and texts.
  SDMDevice none{};
  Capture again;
  EXPECT_EQ(RunDiagnosticsReadWriteBufferTest(&none), 46);
  EXPECT_EQ(again.take(), "Unable to find any target device. Diagnostics test aborted!\n");
  Capture third;
  EXPECT_EQ(StartAdapterDiagnosticsReadWriteBufferTest(&none), 119);
  EXPECT_EQ(third.take(), "No fabric attached devices on selected HBA (Instance 0)!\n");
  EXPECT_EQ(g_DiagState, kDiagStop);
}

// Prints hand-made records without any device, so the full layout can be compared as one string.
TEST_F(ReadWriteBuffer, TheResultTable) {
  DiagTestParams p = request(10);
  p.ContinuousMode = 0;
  g_TotalRun = 1;
  DiagRWBufferTestResult a{}, b{};
  const std::uint8_t idA[3] = {0x01, 0x03, 0x00}, idB[3] = {0x01, 0x04, 0x00};
  std::memcpy(a.PortID, idA, 3);
  // Both status texts carry outer blanks on purpose; the printed rows show them trimmed.
  std::snprintf(a.StatusText, sizeof a.StatusText, "%s", " Success ");
  std::memcpy(b.PortID, idB, 3);
  b.Result = -12;
  b.LinkFailureCount = 2;
  b.InvalidCRCCount = 1;
  std::snprintf(b.StatusText, sizeof b.StatusText, "%s", "Error ");
  // Both records live on the stack and are never added to the global list, so the clean-up in
  // TearDown does not try to free them.
  a.next = &b;
  Capture out;
  PrintDiagnosticsReadWriteBufferResult(nullptr, &a, &p, 1);
  EXPECT_EQ(out.take(),
            "---------------------------------------------------\n"
            "Diagnostics Test Configuration\n"
            "---------------------------------------------------\n"
            "Diagnostic Mode          : R/W Buffer\n"
            "Data Pattern             : 5A-5A-5A-5A-5A-5A-5A-5A\n"
            "Data Size (Bytes)        : 8\n"
            "Number of tests (1-10000): 10\n"
            "Number of Pass           : 2\n"
            "Test Increment(1-10000)  : 1\n"
            "Abort On Error           : Ignore\n"
            "Test Continuous          : OFF\n"
            "--------------------------------------------------------------------------------\n"
            "--------- ---------- ---------- ---------- ---------- ---------- ---------------------\n"
            "    ID    Data       Link       Sync       Signal     Invalid    Diagnostics \n"
            "Port/Loop Miscompare Failure    Loss       Loss       CRC        Status\n"
            "--------- ---------- ---------- ---------- ---------- ---------- ---------------------\n"
            "01-03-00           0          0          0          0          0 Success\n"
            "01-04-00           0          2          0          0          1 Error\n");
  // Only the second record has a non-zero Result, so the total goes up by one.
  EXPECT_EQ(g_iDiagTotalErrors, 1);
  EXPECT_EQ(g_iDiagResult, 42);
}

TEST_F(ReadWriteBuffer, TheListOperations) {
  // Entries come from the heap because the list takes them over and frees them at the end.
  auto* a = static_cast<DiagRWBufferTestResult*>(CoreZMalloc(sizeof(DiagRWBufferTestResult)));
  auto* b = static_cast<DiagRWBufferTestResult*>(CoreZMalloc(sizeof(DiagRWBufferTestResult)));
  a->PortWWN[7] = 1;
  b->PortWWN[7] = 2;
  EXPECT_EQ(AddEntryToRWBufferTestResultList(a), 0);
  EXPECT_EQ(AddEntryToRWBufferTestResultList(b), 0);
  // Adding null reports success and leaves the list alone, as the links checked below confirm.
  EXPECT_EQ(AddEntryToRWBufferTestResultList(nullptr), 0);
  // Has the same names and port id as b, so adding it copies its values into b instead of linking
  // a third entry. That keeps this stack object out of a list that will be freed.
  DiagRWBufferTestResult update{};
  update.PortWWN[7] = 2;
  update.LinkFailureCount = 5;
  update.Result = -12;
  EXPECT_EQ(AddEntryToRWBufferTestResultList(&update), 0);
  EXPECT_EQ(gDiagRWBufferTestResultList, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->LinkFailureCount, 5);
  EXPECT_EQ(b->Result, -12);
  EXPECT_EQ(FindEntryRWBufferTestResultList(&update), b);
  // The port id is part of the key: with the same port name but another id, the lookup finds
  // nothing.
  update.PortID[2] = 1;
  EXPECT_EQ(FindEntryRWBufferTestResultList(&update), nullptr);
  EXPECT_EQ(FindEntryRWBufferTestResultList(nullptr), nullptr);
  // The device list's release frees it through the engine's call.
  FreeDiagRWBufferList();
  // The head is null again, so the second release in TearDown meets an empty list.
  EXPECT_EQ(gDiagRWBufferTestResultList, nullptr);
}

}  // namespace
