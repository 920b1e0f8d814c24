// The data files a user edits for the MPI table, the firmware preload,
// serdes and board configuration tables, the flash areas, the iSCSI
// parameters and the converged boards' NVRAM, through the command line on
// the MPI host: a value its field cannot hold (a number wider than its field
// or past its range, a negative one, a text longer or shorter than its field
// or without its quotes, a text field larger than any) is refused with the
// file's line and why, in the text and in the XML <ErrorMsg>, with its code;
// no board's flash and no other file of the simulated host changes, nor the
// file. The same files unedited are taken.
#include <algorithm>
#include <map>

#include "../cnaflash/fwarea_rows.h"
#include "core/prefs.h"
#include "failure_matrix.h"
#include "mpi_hosts.h"
#include "sim_boards.h"
#include "refused_line.h"
#include "xml_check.h"
#include "zvsim/state.h"

namespace {

using namespace mpitest;
using ::testing::Not;

// A command line that loads a file: the file goes last.
struct Flow {
  // An Edit refers to its flow by this text, so the names have to differ within one call of
  // refused().
  const char* name;
  std::vector<std::string> words;
  std::string text;    // a file the flow takes
  int code;            // a refusal's exit code
  bool nvram = false;  // said in the words of the NVRAM loads
  bool taken = true;   // the file as it stands is taken (else only its walk is tried)
};
// A line of a flow's file replaced by one whose value its field cannot hold.
struct Edit {
  const char* flow;
  const char* what;
  // Searched for in the whole text, and the first match is taken. It has to begin its line,
  // because anything before it on that line would be kept in front of the replacement.
  std::string from;  // the start of the line replaced
  // Given without a line end, as the original one is kept.
  std::string to;    // the whole line put there
  std::string reason;
};

// The reasons exactly as the refusals word them. A field is judged by its width and not by the top
// of its range: [0-64h] counts as 7 bits, so 80h (128) is the first value too large for it.
const std::string fits7 = "no hexadecimal number that fits the field's 7 bits";
const std::string fits8 = "no hexadecimal number that fits the field's 8 bits";
const std::string fits16 = "no hexadecimal number that fits the field's 16 bits";
const std::string fits32 = "no hexadecimal number that fits the field's 32 bits";
// Used for the files made by parameters(), whose numbers are decimal and are held to the range
// itself.
const std::string range = "no number that fits the field's range";
// The start of the row for offset 16. It ends after the equals sign, so an edit only has to add
// the bad value.
const std::string byte16 = "Parameter byte 0x010 [0-255] = ";

// Holds the makers of the data files and refused(), the check all three tests go through.
class FileValues : public MpiHost {
 protected:
  void SetUp() override {
    MpiHost::SetUp();
    // The firmware-table command opened, the engine's own messages closed.
    install_file("tfcli.properties", "node.app.core.messages.disable=1\nnode.hba.utility.fwtable.enable=1\n");
  }
  // The word by which a command line selects the board, looked up when the test runs and not fixed
  // in the commands.
  static std::string instance(const char* port) { return std::to_string(listed(port)->DeviceNumber); }
  // Reads four boards and not only the one addressed, so that a write landing on the wrong board
  // is noticed as well. The port names serve as keys.
  static std::map<std::string, Bytes> flashes() {
    std::map<std::string, Bytes> all;
    for (const char* p : {kChip15a0, kChip15b0, kK7x0, kBirch0}) all[p] = zvtest::sim_flash(listed(p));
    return all;
  }
  // A new name for each file (v1.dat, v2.dat and so on), so the file of a refused load is not
  // written over before it has been compared.
  std::string file(const std::string& text) {
    const std::string path = dir_.file("v" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    return path;
  }
  // The iSCSI parameters of a region of `size` bytes, one decimal byte a line.
  static std::string parameters(std::size_t size) {
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < size; ++i) {
      // The mask keeps each value between 0 and 127, well within its range: row 0x010 holds 16 and
      // row 0x080 starts again at 0. Row i stands on line i + 1, which the expected line numbers
      // rely on.
      std::snprintf(line, sizeof line, "Parameter byte 0x%03zx [0-255] = %u\r\n", i, static_cast<unsigned>(i & 0x7F));
      text += line;
    }
    return text;
  }
  // A sealed preload table any board of the family takes (wildcard IDs).
  static std::string preload() {
    using namespace fwareatest;
    constexpr std::uint32_t kSignature = 0xCABA8030;
    // The seal is worked out first and then built into the table. Both calls have to be given the
    // same values, or the sealed table would no longer match its seal and the unedited file would
    // not be taken.
    return text_of(preload_25xx(kSignature, preload_25xx_seal(kSignature, 0, 0xFFFF, 5, 0, 1), 0, 0xFFFF, 5, 0, 1));
  }
  int files_ = 0;

  // Each edit refused with its line and why, nothing changed; then each
  // flow's file as it stood is taken.
  void refused(const std::vector<Flow>& flows, const std::vector<Edit>& edits) {
    // Compares as std::string, because both names are C strings and a plain == would compare their
    // addresses.
    const auto flow_of = [&](const char* name) {
      return std::find_if(flows.begin(), flows.end(), [&](const Flow& w) { return name == std::string(w.name); });
    };
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(e.flow) + ": " + e.what);
      const auto f = flow_of(e.flow);
      // An edit that names no flow, or below it a line start not found in the text, is a mistake
      // in the test's own table and ends the run before any command is tried.
      ASSERT_NE(f, flows.end());
      const std::size_t at = f->text.find(e.from);
      ASSERT_NE(at, std::string::npos) << f->text.substr(0, 400);
      std::size_t end = f->text.find('\n', at);
      // Stops short of the CR, so that the new line keeps the line end of the old one, whether CR
      // LF or LF.
      if (end != std::string::npos && end > at && f->text[end - 1] == '\r') --end;
      const std::string edited = f->text.substr(0, at) + e.to + f->text.substr(end);
      const int line = 1 + static_cast<int>(std::count(f->text.begin(), f->text.begin() + static_cast<long>(at), '\n'));
      const std::string path = file(edited);
      std::vector<std::string> words = f->words;
      words.push_back(path);
      // The NVRAM loads put the path in the middle of the sentence, the others at its end. The
      // line number and the reason follow in the same form.
      const std::string said = (f->nvram ? "Selected file (" + path + ") appears to have invalid data!"
                                          : "Selected file has invalid data (" + path + ")!") +
                               " Line " + std::to_string(line) + ": " + e.reason;
      // Both snapshots are taken after the edited file is written and just before the command, so
      // that any difference comes from the command.
      const std::map<std::string, Bytes> before = flashes();
      const zvtest::matrix::State state = zvtest::matrix::read_state(zvsim::state_dir());
      // Gives back the exit code, the text and the XML answer, so that one edit is checked in both
      // forms of output.
      const auto [rc, out, xml] = zvtest::refused_with_line(command_line, words, said);
      EXPECT_EQ(rc, f->code) << out;
      EXPECT_THAT(xml, HasSubstr("<Status> 1 </Status>"));
      // Compared inside EXPECT_TRUE, so a failure shows the command's output and not the contents
      // of the flashes.
      EXPECT_TRUE(flashes() == before) << "a board was written\n" << out;
      EXPECT_EQ(zvtest::matrix::state_difference(state, zvtest::matrix::read_state(zvsim::state_dir())), "");
      EXPECT_EQ(zvtest::read_file(path), edited);
    }
    // Each file as it stood is taken.
    for (const Flow& f : flows) {
      if (!f.taken) continue;
      SCOPED_TRACE(f.name);
      std::vector<std::string> words = f.words;
      words.push_back(file(f.text));
      const auto [rc, out] = command_line(words);
      EXPECT_EQ(rc, 0) << out;
    }
  }
};

TEST_F(FileValues, AnMpiOrPreloadTableValueBeyondItsFieldIsRefusedWithItsLine) {
  // Saved from the same board the update is tried on, so the text fits that board before it is
  // edited.
  std::string mpi;
  {
    // Keeps the messages of the save out of the test's output; the capture ends with this block.
    Capture quiet;
    const std::string saved = dir_.file("mpi.dat");
    ASSERT_EQ(SaveMpiDataToFile(listed(kChip15a0), saved.c_str()), 0);
    mpi = zvtest::read_file(saved);
  }
  const std::string birch = instance(kBirch0);
  // A text row gives its length twice, in its name and in its range. The edits try 33 and 31
  // characters, since the text must fill the 32 exactly.
  const std::string reserved = "Header Reserved 0 \"32\" [\"32\"] = ";
  // The same preload table goes in through three commands, and each has to refuse by itself. Its
  // numbers are read as hexadecimal even without an h: 100 is 256 and does not fit a byte. Where
  // an edit turns a number row into a text row it keeps the width, four bytes for [0-FFFFFFFFh],
  // so only the text itself is wrong.
  refused({{"MPI table", {"-cna", instance(kChip15a0), "--updatecfg"}, mpi, 15},
           {"preload table", {"-u", birch}, preload(), 15},
           {"every adapter's preload table", {"-u", "all"}, preload(), 15},
           {"manufacturing preload table", {"-bch", "-zmfgoem", birch, "--fal"}, preload(), 15}},
          {
      {"MPI table", "a value wider than its field", "FCoE % Link BW [0-64h] = ", "FCoE % Link BW [0-64h] = 80h", fits7},
      {"MPI table", "a negative value", "CoS Tags in FCOE FIFO [0-FFh] = ", "CoS Tags in FCOE FIFO [0-FFh] = -1", fits8},
      {"MPI table", "a value past 32 bits", "Table Version [0-FFFFFFFFh] = ", "Table Version [0-FFFFFFFFh] = 1FFFFFFFFh",
       fits32},
      {"MPI table", "a text one past its field", reserved, reserved + "\"" + std::string(33, 'm') + "\"",
       "a text of 33 characters for a field of 32"},
      {"MPI table", "a text one short of its field", reserved, reserved + "\"" + std::string(31, 'm') + "\"",
       "a text of 31 characters for a field of 32"},
      {"MPI table", "a text without its quotes", reserved, reserved + std::string(32, 'm'),
       "a text field of 32 characters without its text between quotes"},
      {"preload table", "a value wider than its byte", "File Version Major [0-FFh] = ", "File Version Major [0-FFh] = 100",
       fits8},
      {"preload table", "a negative value", "Spare [0-FFh] = ", "Spare [0-FFh] = -1", fits8},
      {"preload table", "a value past 32 bits", "Subsystem Vendor ID [0-FFFFh] = ",
       "Subsystem Vendor ID [0-FFFFh] = 1FFFFFFFF", fits16},
      {"preload table", "a text one past its field", "Reserved 0 [0-FFFFFFFFh] = ", "Reserved 0 [\"4\"] = \"abcde\"",
       "a text of 5 characters for a field of 4"},
      {"preload table", "a text one short of its field", "Reserved 0 [0-FFFFFFFFh] = ", "Reserved 0 [\"4\"] = \"abc\"",
       "a text of 3 characters for a field of 4"},
      {"preload table", "a text without its quotes", "Reserved 1 [0-FFFFFFFFh] = ", "Reserved 1 [\"4\"] = abcd",
       "a text field of 4 characters without its text between quotes"},
      {"every adapter's preload table", "a value past 32 bits", "Checksum [0-FFFFFFFFh] = ",
       "Checksum [0-FFFFFFFFh] = 100000000", fits32},
      {"every adapter's preload table", "a text one past its field", "Reserved 2 [0-FFFFFFFFh] = ",
       "Reserved 2 [\"4\"] = \"abcde\"", "a text of 5 characters for a field of 4"},
      {"manufacturing preload table", "a value wider than its byte", "File Version Minor [0-FFh] = ",
       "File Version Minor [0-FFh] = 1FF", fits8},
      {"manufacturing preload table", "a negative value", "Subsystem Device ID [0-FFFFh] = ",
       "Subsystem Device ID [0-FFFFh] = -1", fits16},
      {"manufacturing preload table", "a text one past its field", "Reserved 2 [0-FFFFFFFFh] = ",
       "Reserved 2 [\"4\"] = \"abcde\"", "a text of 5 characters for a field of 4"},
          });
}

TEST_F(FileValues, AnIscsiParameterBeyondItsFieldIsRefusedWithItsLine) {
  // 4096 rows of one byte each, shared by all three commands.
  const std::string iscsi = parameters(0x1000);
  const std::string k7x = instance(kK7x0);
  // The bad numbers include some that would look harmless if they were only cut to size:
  // 4294967296 is 2 to the 32nd and its low 32 bits are 0, and the low byte of -256 is 0 as well.
  // 256 is simply the first value past 255. The field of 81 characters is refused for its size,
  // although its text has the right length.
  refused({{"Birch iSCSI parameters", {"-bch", "-zmfgoem", instance(kBirch0), "--ipl"}, iscsi, 15},
           {"K7X iSCSI parameters", {"-k7x", "-zmfgoem", k7x, "--ipl"}, iscsi, 15},
           {"converged iSCSI parameters", {"-cna", k7x, "--updateiscsipara"}, iscsi, 15}},
          {
      {"Birch iSCSI parameters", "a number past its range", byte16, byte16 + "256", range},
      {"Birch iSCSI parameters", "a negative number", byte16, byte16 + "-1", range},
      {"Birch iSCSI parameters", "a text one past its field", byte16, "Alias [\"4\"] = \"abcde\"",
       "a text of 5 characters for a field of 4"},
      {"Birch iSCSI parameters", "a text one short of its field", byte16, "Alias [\"4\"] = \"abc\"",
       "a text of 3 characters for a field of 4"},
      {"Birch iSCSI parameters", "a text without its quotes", byte16, "Alias [\"4\"] = abcd",
       "a text field of 4 characters without its text between quotes"},
      {"Birch iSCSI parameters", "a text field past what a field holds", byte16,
       "Alias [\"81\"] = \"" + std::string(81, 'a') + "\"", "a text field of 81 characters, more than the 80"},
      {"K7X iSCSI parameters", "a number past its range", byte16, byte16 + "4294967296", range},
      {"K7X iSCSI parameters", "a text one past its field", byte16, "Alias [\"4\"] = \"abcde\"",
       "a text of 5 characters for a field of 4"},
      {"converged iSCSI parameters", "a negative number", byte16, byte16 + "-256", range},
      {"converged iSCSI parameters", "a text one short of its field", byte16, "Alias [\"4\"] = \"abc\"",
       "a text of 3 characters for a field of 4"},
          });
}

TEST_F(FileValues, AConvergedNvramItemBeyondItsFieldIsRefusedWithItsLine) {
  // The final true selects the wording of the NVRAM loads in refused(). 65536 is one past 16 bits,
  // so cutting it to a byte or to 16 bits would leave 0.
  refused({{"Birch FCoE NVRAM", {"-bch", "-zmfgoem", instance(kBirch0), "--fnl"}, parameters(512), 15, true},
           {"K7X FCoE NVRAM", {"-k7x", "-zmfgoem", instance(kK7x0), "--fnl"}, parameters(512), 15, true},
           {"K7X FC NVRAM", {"-k7x", "-zmfgoem", instance(kK7x0), "--nvl"}, parameters(512), 15, true}},
          {
      {"Birch FCoE NVRAM", "a number past its range", byte16, byte16 + "256", range},
      {"Birch FCoE NVRAM", "a negative number", byte16, byte16 + "-1", range},
      {"Birch FCoE NVRAM", "a text one past its field", byte16, "Alias [\"4\"] = \"abcde\"",
       "a text of 5 characters for a field of 4"},
      {"Birch FCoE NVRAM", "a text without its quotes", byte16, "Alias [\"4\"] = abcd",
       "a text field of 4 characters without its text between quotes"},
      {"K7X FCoE NVRAM", "a text one short of its field", byte16, "Alias [\"4\"] = \"abc\"",
       "a text of 3 characters for a field of 4"},
      {"K7X FCoE NVRAM", "a text field past what a field holds", byte16,
       "Alias [\"81\"] = \"" + std::string(81, 'a') + "\"", "a text field of 81 characters, more than the 80"},
      {"K7X FC NVRAM", "a number past its range", byte16, byte16 + "65536", range},
      {"K7X FC NVRAM", "a text one past its field", byte16, "Alias [\"4\"] = \"abcde\"",
       "a text of 5 characters for a field of 4"},
          });
}

// The board configuration and serdes tables, and the flash areas whose
// layout the file itself gives (user information, default and active
// configuration, flash layout table): for those only the walk is tried.
TEST_F(FileValues, AFlashAreaValueBeyondItsFieldIsRefusedWithItsLine) {
  const std::string birch = instance(kBirch0);
  const std::string k7x = instance(kK7x0);
  std::string board;
  {
    // The rows are made from the board's own region, so that the unedited file describes contents
    // the board already has.
    const Bytes image = zvtest::sim_region(listed(kK7x0), 0x71);
    char line[64];
    for (std::size_t at = 0; at + 4 <= image.size(); at += 4) {
      // Puts the four bytes together with the lowest first. The top byte is cast before the shift,
      // because a value of 80h or more moved up by 24 bits does not fit an int; the cast also
      // makes the whole sum unsigned, as %X needs.
      std::snprintf(line, sizeof line, "W%04zX [0-FFFFFFFFh] = %X\r\n", at,
                    image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
                        static_cast<std::uint32_t>(image[at + 3]) << 24);
      board += line;
    }
  }
  // A single table serves two flows, the serdes load and the FC board configuration load.
  const std::string serdes = fwareatest::text_of(fwareatest::board_cfg({}));
  std::string bytes;
  // 64 rows of one zero byte each. This is enough to lead a walk to the edited line, but it is no
  // real flash area, so the flows that use it are not tried with the file unedited.
  for (int at = 0; at < 64; ++at) {
    char line[48];
    std::snprintf(line, sizeof line, "Byte %03X [0-FFh] = 0\r\n", at);
    bytes += line;
  }
  const std::string lane = "Lane 0 setting [0-FFFFFFFFh] = ";
  const std::string byte5 = "Byte 005 [0-FFh] = ";
  // The closing pair false, false in the last four flows stands for nvram and taken: the usual
  // wording, and no load of the unedited file. The reason says "1 characters" for a single one
  // too, so the expected text has to keep that form.
  refused({{"K7X board configuration", {"-cna", k7x, "--updatebrdcfg"}, board, 15},
           {"serdes table", {"-sp", birch}, serdes, 15},
           {"FC board configuration", {"-bch", "-zmfgoem", birch, "--fbl"}, serdes, 15},
           {"user information", {"-bch", "-zmfgoem", birch, "--uil"}, bytes, 15, false, false},
           {"default configuration", {"-bch", "-zmfgoem", birch, "--ldc"}, bytes, 15, false, false},
           {"active configuration", {"-k7x", "-zmfgoem", k7x, "--lac"}, bytes, 15, false, false},
           {"flash layout table", {"-bch", "-zmfgoem", birch, "--fll"}, bytes, 15, false, false}},
          {
              {"K7X board configuration", "a value past 32 bits", "W0100 [0-FFFFFFFFh] = ",
               "W0100 [0-FFFFFFFFh] = 1FFFFFFFF", fits32},
              {"K7X board configuration", "a negative value", "W0100 [0-FFFFFFFFh] = ", "W0100 [0-FFFFFFFFh] = -1",
               fits32},
              {"serdes table", "a value past 32 bits", lane, lane + "1FFFFFFFF", fits32},
              {"serdes table", "a value wider than its byte", "Spare [0-FFh] = ", "Spare [0-FFh] = 100", fits8},
              {"serdes table", "a text one past its field", "Spare [0-FFh] = ", "Spare [\"1\"] = \"ab\"",
               "a text of 2 characters for a field of 1"},
              {"FC board configuration", "a negative value", lane, lane + "-1", fits32},
              {"FC board configuration", "a text one short of its field", "Spare [0-FFh] = ",
               "Spare [\"2\"] = \"s\"", "a text of 1 characters for a field of 2"},
              {"user information", "a value wider than its byte", byte5, byte5 + "100h", fits8},
              {"user information", "a text one past its field", byte5, "Text [\"4\"] = \"abcde\"",
               "a text of 5 characters for a field of 4"},
              {"default configuration", "a negative value", byte5, byte5 + "-1", fits8},
              {"default configuration", "a text without its quotes", byte5, "Text [\"4\"] = abcd",
               "a text field of 4 characters without its text between quotes"},
              {"active configuration", "a value past 32 bits", byte5, byte5 + "1FFFFFFFFh", fits8},
              {"active configuration", "a text one short of its field", byte5, "Text [\"4\"] = \"abc\"",
               "a text of 3 characters for a field of 4"},
              {"flash layout table", "a value wider than its byte", byte5, byte5 + "1FF", fits8},
              {"flash layout table", "a negative value", byte5, byte5 + "-2", fits8},
          });
}

}  // namespace
