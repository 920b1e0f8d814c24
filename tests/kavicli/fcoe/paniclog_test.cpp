// The engine's panic record: the type text from the panic type and Cause,
// the registers, the log ring read from its head, the counter snapshots
// behind the ring, and records whose counts do not fit what they hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "fcoe/paniclog.h"
#include "scripted_console.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

using Bytes = std::vector<std::uint8_t>;

// The length in bytes of the counter snapshots that follow the ring. A whole record is therefore
// 168 + n * s + 5592 bytes, the sum the length checks below are built around.
constexpr std::size_t kSnapshots = 5592;

// Lowest byte first: 0x8000BEEF is stored as EF BE 00 80. The four bytes must already exist in the
// vector.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The defaults describe a good record: a solicited panic with four 64-byte entries, the third of
// them empty. A test changes only the fields it is about and hands the rest to record() as they
// are.
struct Panic {
  std::uint32_t type = 1;
  std::uint32_t cause = 0;
  std::uint32_t n = 4;
  std::uint32_t s = 64;
  std::uint32_t head = 0;
  std::vector<std::string> entries{"boot", "link up", "", "assert"};
};

// A record as the engine keeps it: header, registers (register r holds
// 0x100 + r), the ring of n entries of s bytes, then the snapshots.
Bytes record(const Panic& p) {
  // Widening n first keeps the product from being worked out in 32 bits. The defaults give 168 +
  // 256 + 5592 = 6016 bytes.
  Bytes b(168 + std::size_t{p.n} * p.s + kSnapshots, 0);
  put32(b, 0, 1);
  put32(b, 4, p.type);
  put32(b, 8, 0x8000BEEF);
  put32(b, 12, p.cause);
  put32(b, 16, 0x1000FF01);
  // The registers fill bytes 20 to 147. Since each holds its own number plus 0x100, a register
  // printed under the wrong name is visible at once: ra, number 31, must show 0x11f.
  for (std::uint32_t r = 0; r < 32; ++r) put32(b, 20 + 4 * r, 0x100 + r);
  put32(b, 152, p.n);
  put32(b, 156, p.s);
  put32(b, 160, p.head);
  // Texts beyond the counted entries are left out and each text is cut at s bytes, so the ring
  // cannot spill into the snapshots behind it.
  for (std::size_t k = 0; k < p.entries.size() && k < p.n; ++k)
    std::memcpy(b.data() + 168 + k * p.s, p.entries[k].data(), std::min<std::size_t>(p.entries[k].size(), p.s));
  return b;
}

class PanicLog : public EngineCommandTest {
 protected:
  void TearDown() override {
    FreeAlderPanicLogList();
    EngineCommandTest::TearDown();
  }
  // Decodes and prints a record for instance 2; the print's code.
  int print(const Bytes& b) {
    // The decode has to come first: the print looks up the node stored for the instance and
    // refuses when there is none. The node is freed afterwards because a lookup returns the first
    // match, so the next record for instance 2 would otherwise be printed with this one's fields.
    EXPECT_EQ(BuildPanicLogEntryList(2, b.data(), static_cast<std::uint32_t>(b.size())), 0);
    const int rc = PrintPanicLogData(2, b.data(), static_cast<std::uint32_t>(b.size()));
    FreeAlderPanicLogList();
    return rc;
  }
  void serve(const Bytes& b) {
    // The answer must keep its own length, because the command checks the record's counts against
    // the number of bytes it received.
    engine_.exact_size = true;
    engine_.info[{INFO_DATA_TYPE_PANIC_LOG, 0}] = b;
  }
};

TEST_F(PanicLog, TheTypeTextFollowsThePanicTypeAndTheExceptionCode) {
  // The exception code is bits 2 to 6 of the cause, so 28 (binary 11100) gives 7 and 0xFF gives
  // 31. It matters only for a type with bit 1 set and bit 0 clear; types 0 and 4 have neither bit,
  // and their cause is ignored.
  struct Case {
    std::uint32_t type, cause;
    const char* text;
  } cases[] = {
      {3, 28, "Type is Solicited Panic(0x3)\n"},  // bit 0 wins over bit 1
      {1, 0, "Type is Solicited Panic(0x1)\n"},
      {2, 28, "Type is CPU Exception(DBE)\n"},  // code 7
      {2, 0x7C | 0x83, "Type is CPU Exception(Res)\n"},  // only bits 2-6 count: code 31
      {2, 30 << 2, "Type is CPU Exception(CacheErr)\n"},
      {2, 0, "Type is CPU Exception(Int)\n"},
      {0, 28, "Type is Unknown Exception\n"},
      {4, 28, "Type is Unknown Exception\n"},
  };
  for (const Case& c : cases) {
    Panic p;
    p.type = c.type;
    p.cause = c.cause;
    EXPECT_EQ(print(record(p)), 0) << c.text;
    EXPECT_THAT(take(), HasSubstr(c.text));
  }
}

TEST_F(PanicLog, TheCommandPrintsRegistersTheRingFromItsHeadAndTheSnapshots) {
  Panic p;
  p.head = 2;
  Bytes b = record(p);
  // The first ASIC counter, right behind four 64-byte entries.
  put32(b, 424, 4660);
  // The counter placed above sits at 168 + 4 * 64 = 424, so finding 4660 in the output shows that
  // the snapshots are located from the record's counts.
  serve(b);
  EXPECT_EQ(GetAlderPanicLog(&port_), 0);
  const std::string text = take();
  EXPECT_THAT(text, HasSubstr("---------------------------------------\nPanic Log\n"));
  EXPECT_THAT(text, HasSubstr("Registers:\nEPC   :  0x8000beef\nCause :  0x0\nStatus:  0x1000ff01\nzero = 0x100\n"));
  EXPECT_THAT(text, HasSubstr("gp = 0x11c\nsp = 0x11d\nfp = 0x11e\nra = 0x11f\n"));
  // Entries 2, 3, 0, 1; the empty entry 2 prints nothing.
  EXPECT_THAT(text, HasSubstr("Panic Log Details:\nassert\nboot\nlink up\n"));
  const std::size_t asic = text.find("ASIC Statistics Details");
  ASSERT_NE(asic, std::string::npos);
  // Only the 400 characters from the title on are searched, so the number has to appear under the
  // ASIC counters and not merely somewhere in the output.
  EXPECT_THAT(text.substr(asic, 400), HasSubstr("4660"));
  for (const char* title : {"Ethenet LIF Statistics Details (Port 1)", "CPU LIF Statistics Details",
                            "Ethenet Port Statistics Details (Port 0)"})
    EXPECT_THAT(text, HasSubstr(title));
  EXPECT_EQ(GetAlderPanicLogTableList(), nullptr) << "freed after the print";
  // The whole command makes one information request; the registers, the ring and the snapshots all
  // come out of that single answer.
  ASSERT_EQ(engine_.info_log.size(), 1u);
  EXPECT_EQ(engine_.info_log[0].first, INFO_DATA_TYPE_PANIC_LOG);
}

TEST_F(PanicLog, ARecordWithoutEntriesSaysSoAndTheCommandStillSucceeds) {
  Panic p;
  p.n = 0;
  p.entries.clear();
  serve(record(p));
  EXPECT_EQ(GetAlderPanicLog(&port_), 0);
  std::string text = take();
  EXPECT_THAT(text, HasSubstr("No panic log data found!\n"));
  EXPECT_THAT(text, Not(HasSubstr("Registers:")));
  // The same record gives two results: the command above treats an empty log as success, while the
  // display returns 1128.
  EXPECT_EQ(DisplayAlderPanicLogData(&port_), 1128) << "the display passes the print's code on";
  take();
}

TEST_F(PanicLog, CountsThatDoNotFitTheAnswerPrintNothingOfTheRecord) {
  // The two wrapping cases have exactly the length a 32-bit product would ask for. 0x10000 *
  // 0x10000 is 2^32, which wraps to 0, and 0x80000001 squared is 2^62 + 2^32 + 1, which wraps to
  // 1. Only a check done in wider arithmetic refuses them.
  struct Case {
    const char* what;
    std::uint32_t n, s;
    std::size_t length;  // of the answer handed to the decode
  } cases[] = {
      {"one byte short of the snapshots", 4, 64, 168 + 4 * 64 + kSnapshots - 1},
      {"n times s wraps to 0 in 32 bits", 0x10000, 0x10000, 168 + kSnapshots},
      {"n times s wraps to 1 in 32 bits", 0x80000001u, 0x80000001u, 168 + 1 + kSnapshots},
      {"an entry size of 4 GiB", 1, 0xFFFFFFFFu, 0x8000},
      {"the header alone", 4, 64, 168},
      {"half a header", 4, 64, 80},
  };
  for (const Case& c : cases) {
    Panic p;
    p.n = 1;  // built small, then the counts are overwritten
    p.s = 1;
    p.entries.clear();
    Bytes b = record(p);
    b.resize(std::max<std::size_t>(b.size(), 168));
    put32(b, 152, c.n);
    put32(b, 156, c.s);
    // The cut comes after the counts are written, since they lie at 152 and 156: an answer of 80
    // bytes no longer holds them, and writing them afterwards would run past its end.
    b.resize(c.length);
    // The decode accepts these records with 0; it is the print that compares the counts with the
    // length and refuses.
    EXPECT_EQ(BuildPanicLogEntryList(2, b.data(), static_cast<std::uint32_t>(b.size())), 0) << c.what;
    EXPECT_EQ(PrintPanicLogData(2, b.data(), static_cast<std::uint32_t>(b.size())), 1128) << c.what;
    FreeAlderPanicLogList();
    const std::string text = take();
    EXPECT_THAT(text, Not(HasSubstr("Type is"))) << c.what;
    EXPECT_THAT(text, Not(HasSubstr("Statistics Details"))) << c.what;
    EXPECT_THAT(text, HasSubstr("does not fit the " + std::to_string(c.length) + " bytes read!")) << c.what;
  }
  // The command says so too and fails.
  struct Served {
    const char* what;
    Bytes answer;
    const char* said;
  };
  Bytes five = record(Panic{});
  // The count alone is raised. Five entries would need 168 + 320 + 5592 = 6080 bytes, but the
  // record still has 6016.
  put32(five, 152, 5);
  Bytes header = record(Panic{});
  header.resize(80);
  const Served served[] = {
      {"five entries counted, four sent", five, "Panic log record of 5 entries of 64 bytes does not fit the"},
      {"half a header", header, "Panic log header of 168 bytes does not fit the 80 bytes read!"},
  };
  for (const Served& c : served) {
    serve(c.answer);
    EXPECT_EQ(GetAlderPanicLog(&port_), 1128) << c.what;
    const std::string text = take();
    EXPECT_THAT(text, HasSubstr(c.said)) << c.what;
    EXPECT_THAT(text, Not(HasSubstr("Type is"))) << c.what;
    EXPECT_THAT(text, Not(HasSubstr("No panic log data found!"))) << c.what;
  }
  // Four billion entries of no bytes fit any answer and print nothing.
  Panic empty;
  empty.n = 0xFFFFFFFFu;
  empty.s = 0;
  empty.entries.clear();
  Bytes none(168 + kSnapshots, 0);
  put32(none, 4, 1);
  put32(none, 152, empty.n);
  // 0xFFFFFFFF times 0 is 0, so the header and the snapshots alone make a complete record.
  EXPECT_EQ(print(none), 0);
  EXPECT_THAT(take(), HasSubstr("Panic Log Details:\n-")) << "straight on to the snapshots";
  // The exact size fits.
  Panic p;
  Bytes b = record(p);
  ASSERT_EQ(b.size(), 168 + 4 * 64 + kSnapshots);
  EXPECT_EQ(print(b), 0);
}

TEST_F(PanicLog, LongEntriesAreShownWhole) {
  Panic p;
  p.n = 2;
  p.s = 400;
  // The first text fills its entry to the last byte and leaves no terminator, so the entry size
  // alone has to end it. The second loses the blanks around it.
  p.entries = {std::string(400, 'y'), "  padded  "};
  EXPECT_EQ(print(record(p)), 0);
  const std::string text = take();
  EXPECT_THAT(text, HasSubstr("Panic Log Details:\n" + std::string(400, 'y') + "\npadded\n"));
}

TEST_F(PanicLog, FailuresAndTheOtherEntries) {
  EXPECT_EQ(GetAlderPanicLog(nullptr), 8);
  EXPECT_THAT(take(), HasSubstr("Unable to find the specified FCoE engine!"));
  EXPECT_EQ(PrintPanicLogData(2, nullptr, 0), 1116);
  const Bytes b = record(Panic{});
  // The bytes are good, but nothing was decoded for instance 5, so the print has no node to work
  // from.
  EXPECT_EQ(PrintPanicLogData(5, b.data(), static_cast<std::uint32_t>(b.size())), 1128) << "no record of instance 5";
  take();

  engine_.fail = 0x20000066;
  EXPECT_EQ(GetAlderPanicLog(&port_), 1127);
  EXPECT_EQ(DisplayAlderPanicLogData(&port_), 1127);
  EXPECT_THAT(take(), HasSubstr("Error getting panic log of selected FCoE engine (Instance 2 - ZV8152)!"));
  // The failure has to be lifted here, as the XML and menu calls below need the engine to answer
  // again.
  engine_.fail = 0;

  serve(b);
  bXmlOutPut = 1;
  EXPECT_EQ(DisplayAlderPanicLogData(&port_), 0);
  EXPECT_THAT(take(), Not(HasSubstr("Panic Log Details"))) << "the XML form carries no panic data";
  bXmlOutPut = 0;

  {
    zvtest::ScriptedConsole console("\n");
    EXPECT_EQ(AlderPanicLogMenu(&port_), 0);
    EXPECT_THAT(console.output(), HasSubstr("Press <Enter> to continue: "));
  }
  EXPECT_EQ(AlderPanicLogMenu(nullptr), 0);
}

TEST_F(PanicLog, TheListKeepsOneNodePerRecordAndFindsTheFirst) {
  Panic p;
  Bytes first = record(p);
  p.type = 2;
  Bytes second = record(p);
  // Two records for instance 7 stay two nodes; the second does not replace the first. A lookup of
  // 7 then yields the older one, of type 1, and the total with instance 8 is 3.
  BuildPanicLogEntryList(7, first.data(), static_cast<std::uint32_t>(first.size()));
  BuildPanicLogEntryList(7, second.data(), static_cast<std::uint32_t>(second.size()));
  BuildPanicLogEntryList(8, second.data(), static_cast<std::uint32_t>(second.size()));
  EXPECT_EQ(GetTotalEntriesInAlderPanicLogList(), 3);
  ASSERT_NE(FindPanicLogEntryInAlderPanicLogList(7), nullptr);
  EXPECT_EQ(FindPanicLogEntryInAlderPanicLogList(7)->PanicType, 1u);
  EXPECT_EQ(FindPanicLogEntryInAlderPanicLogList(7)->EntryOffset, 164u);
  EXPECT_EQ(FindPanicLogEntryInAlderPanicLogList(9), nullptr);
  PrintAlderPanicLogList(&port_);
  EXPECT_THAT(take(), HasSubstr("HBA Instance                     : 8\nPanic Log Type                   : 2\n"
                                "Number of Entries                : 4\n"));
  FreeAlderPanicLogList();
  EXPECT_EQ(GetTotalEntriesInAlderPanicLogList(), 0);
}

}  // namespace
