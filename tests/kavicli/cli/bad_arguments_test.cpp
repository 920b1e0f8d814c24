// The words a user gets wrong, for every command of the help, on the demo
// host: each line run as the outside program runs it (the library's entry in
// a child forked from the test), in text and as XML. A line the command line
// refuses says why: its text holds a line of its own besides the command's
// usage, its document is well-formed and ends with a non-empty error message,
// and its code has a row in the installed exit-code list. Every command the
// help names has lines here, which a check of the help's texts holds.
//
// A line refused before any port is looked at costs a few hundredths of a
// second; one that reaches the ports costs the scan of the demo host's
// twelve, most of a second. So every command has its wrong words, and the
// lines with a port that is not there, virtual or of another kind stand for
// each refusal path once rather than for every command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built.h"
#include "library_child.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "text_words.h"
#include "xml_check.h"
#include "zv/paths.h"

namespace {

using zvtest::joined;

// Placeholders of the tables' lines, filled in by the fixture.
constexpr const char* kMissingFile = "%missing";  // a file that is not there
constexpr const char* kDataFile = "%file";        // a file of no format the commands take
constexpr const char* kEmptyFile = "%empty";      // an empty file
constexpr const char* kFolder = "%dir";           // a folder where a file is wanted
constexpr const char* kOutFile = "%out";          // a file the command may write

// The demo host's ports, as -i all lists them.
constexpr const char* kVirtual = "2";    // a virtual port of the 8 Gb adapter
constexpr const char* kK7x = "5";        // a K7X converged port
constexpr const char* kEngine = "7";     // the FCoE engine
constexpr const char* kBirch = "10";     // a Birch converged port
constexpr const char* kUnknown = "99";   // no port has it
constexpr const char* kNoSuchWwpn = "21:00:02:5a:1e:99:99:99";
// A target of port 0 and its node.
constexpr const char* kTarget = "21:00:02:5a:1e:10:00:00";
constexpr const char* kTargetNode = "20:00:02:5a:1e:10:00:00";

// What a line must come to.
enum class Expect {
  refused,  // a non-zero exit
  either,   // a refusal or a success (the command takes such words)
};

struct Line {
  std::string words;  // split at blanks, the placeholders filled in
  Expect expect = Expect::refused;
  // The help is text only (it says so under -x and prints the text): its
  // lines have no document to check.
  bool document = true;
};

// The line's words from pieces, each piece one or more words.
std::string w(std::initializer_list<const char*> pieces) {
  std::string s;
  for (const char* p : pieces) s += std::string(s.empty() ? "" : " ") + p;
  return s;
}

struct Ran {
  int result = -1;  // the entry's result, whole
  std::string out;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(trimmed(l));
  return lines;
}

// ---- the lines, a table a command family

// -g -c -i -t -l -z -v -ei -dm -ha -pa -q
const std::vector<Line> kInformation = {
    {"-g extra"},
    {"-c x"},
    {"-c 0 1"},
    {"-c 200"},
    {w({"-c", kUnknown})},
    {w({"-c", kVirtual})},
    {"-i x"},
    {"-i 0 junk"},
    {"-t zz"},
    {"-t all 5"},
    {w({"-t 0", kNoSuchWwpn})},
    {"-l"},
    {"-l x"},
    {"-l 0 a b c"},
    {"-z x"},
    // Words after the port or command are ignored by these, as their help
    // allows: a report or a listing, never a refusal without a word.

    {"-v extra", Expect::either},
    {"-ei x y"},
    {"-dm"},
    {"-dm 0"},
    {"-dm 0 bogus"},
    {"-dm 0 gen extra"},
    {"-ha"},
    {"-ha 0"},
    {w({"-ha 0", std::string(101, 'a').c_str()})},
    {"-pa"},
    {"-pa 0"},
    {w({"-pa 0", std::string(101, 'a').c_str()})},
    {"-q"},
    {"-q x"},
    {"-q 0 -t abc"},
};

// -n -r -gnvl -pn -fg -fs
const std::vector<Line> kParameters = {
    {"-n"},
    {"-n 0"},
    {"-n 0 DR"},
    {"-n 0 DR 99"},
    {"-n 0 DR abc"},
    {"-n 0 XX 1"},
    {"-n x DR 2"},
    {"-r"},
    {"-r 0"},
    {"-r 0 a b c"},
    {"-gnvl"},
    {"-gnvl 0"},
    {"-gnvl 0 a b"},
    {"-pn"},
    {"-pn 0 DR 99"},
    {"-fg"},
    {"-fg 0 bogus"},
    {"-fs"},
    {"-fs 0 PO"},
    {"-fs 0 PO 9"},
    {"-fs 0 XX 1"},
};

// -b -u -sp -pcl -mbiv -fwdump -trace -sd
const std::vector<Line> kFlash = {
    {"-b"},
    {"-b 0"},
    {"-b 0 save"},
    {"-b 0 -op 9"},
    {"-b 0 %file --99xx"},
    {"-b x %file"},
    {"-u"},
    {"-u 0"},
    {"-sp"},
    {"-sp 0"},
    {"-sp 0 a b"},
    {"-pcl"},
    {"-pcl 0"},
    // A version the port's chip does not keep, and one that cannot be read.
    {"-pcl 0 /version"},
    {"-mbiv 0 --crbinit"},
    {"-mbiv 3 --crbinit"},
    {"-mbiv"},
    {"-mbiv 0 --bogus"},
    {"-mbiv x"},
    {"-fwdump"},
    {"-fwdump 0"},
    {"-fwdump x %out"},
    {"-trace"},
    {"-trace 0"},
    {"-sd 0 x"},
};

// -zmfgoem: its sub-options, ports, families and regions.
const std::vector<Line> kManufacturing = {
    {"-zmfgoem"},
    {"-zmfgoem 0"},
    {"-zmfgoem 0 --bogus %file"},
    {"-zmfgoem x --cfl %file"},
    // The flash image: no family, a virtual port, another family.
    {"-zmfgoem 0 --sil %file"},
    {w({"-zmfgoem", kVirtual, "--sil %file"})},
    {"-k7x -zmfgoem 0 --sil %file"},
    // A region load of one port without a family that writes it.
    {w({"-zmfgoem", kK7x, "--lac %file"})},
    {w({"-t6 -zmfgoem", kK7x, "--idl %file"})},
    // A region of every adapter without a family that writes it.
    {"-zmfgoem all --rfl 0x1 %file"},
    {"-cdr -zmfgoem all --rfl 0x1 %file"},
};

// -p -m -e -pl
const std::vector<Line> kBinding = {
    {"-p"},
    {"-p 0"},
    {"-p 0 bogus"},
    {"-p 0 a b c d"},
    {"-m"},
    {"-m 0"},
    {"-m 0 a b c d"},
    {w({"-m 0", kTargetNode, kTarget, "x 1"})},
    {"-e"},
    {"-e 0"},
    {"-e 0 a b c"},
    {"-e 0 disable bogus"},
    {"-pl"},
    {"-pl 0"},
    {"-pl 0 --bogus"},
    {"-pl 0 --info x y"},
};

// -a -kl -kr -gs -ls -tr -tm -tb -fcp -ctp -ftr -fcep
const std::vector<Line> kDiagnostics = {
    {"-a"},
    {"-a x"},
    {"-a 0 bogus"},
    {"-kl"},
    {"-kl 0 DS 3"},
    {"-kl 0 XX 1"},
    {"-kl 0 -ex zz"},
    {w({"-kl 0 -ex", kNoSuchWwpn})},
    {"-kr"},
    {"-kr 0 TC abc"},
    {"-gs"},
    {"-gs 0 AP 0x"},
    {"-gs 0 AP 999"},
    {"-gs 0 LF"},
    {"-ls"},
    {"-ls 0 SR 99"},
    {"-tr"},
    {"-tr 0"},
    {"-tr 0 --bogus"},
    {"-tm AP"},
    {"-tm AP abc"},
    {"-tm SR 999"},
    {"-tb"},
    {"-tb all on"},
    {w({"-tb 0", kTarget, "bogus"})},
    {"-fcp"},
    {"-fcp x"},
    {"-fcp 0 -ex zz"},
    {"-fcping 0 -ex"},
    {"-ctp"},
    {"-ctp 0 -ex"},
    {"-ctping x"},
    {"-ftr"},
    {"-ftr 0 extra"},
    {"-ftraceroute x"},
    {"-fcep"},
    {"-fcep 0 -wwn zz"},
};

// -fec -bbcr -ss -dport -sfp
const std::vector<Line> kPortFeatures = {
    {"-fec"},
    {"-fec 3"},
    {"-fec 3 --bogus"},
    {"-fec 0 --info"},
    {"-bbcr"},
    {"-bbcr 3 --enable"},
    {"-bbcr 3 --enable 99"},
    {"-bbcr 3 --enable abc"},
    {"-ss"},
    {"-ss 0"},
    {"-ss 0 --bogus"},
    {"-dport"},
    {"-dport 0"},
    {"-dport 0 --bogus"},
    {"-sfp"},
    {"-sfp 8 --info bogus"},
    {"-sfp 8 --info version --devaddr zz"},
    {"-sfp 0 --load %file"},
};

// -fcoe -cna -pc
const std::vector<Line> kConverged = {
    {"-fcoe"},
    {"-fcoe 0"},
    {w({"-fcoe", kEngine, "--log --id"})},
    {"-fcoe 0 --info"},
    {"-cna"},
    {"-cna 0"},
    {w({"-cna", kK7x, "--bogus"})},
    {w({"-cna", kK7x, "--updatecfg"})},
    {"-cna 0 --geninfo"},
    {"-pc"},
    {"-pc 0"},
    {w({"-pc", kBirch, "--type bogus"})},
};

// -vp -qos -sw -tp
const std::vector<Line> kFabric = {
    {"-vp"},
    {"-vp 0"},
    {"-vp 0 bogus"},
    {"-vp 0 create zz"},
    {"-qos"},
    {"-qos 0"},
    {"-qos 0 info"},
    {"-qos 0 info --vp zz"},
    {"-qos 0 --vf x --pri 2"},
    {"-sw"},
    {"-sw 999.1.1.1"},
    {"-sw 10.0.0.1 -u"},
    {"-tp x y"},
    {"-topology x y"},
};

// -o -f -x -x2 -h
const std::vector<Line> kSwitches = {
    {"-o"},
    {"-g -o %dir"},
    {"-f"},
    {"-f %missing"},
    {"-f %empty"},
    {"-f %file"},
    {"-x"},
    {"-x2"},
    // The help of a word that is no command: the general usage.
    {"-h -bogus", Expect::either, false},
};

const std::vector<const std::vector<Line>*> kTables = {&kInformation, &kParameters,   &kFlash,     &kManufacturing,
                                                       &kBinding,     &kDiagnostics,  &kPortFeatures, &kConverged,
                                                       &kFabric,      &kSwitches};

// The words of the help that are no command a line can get wrong: the
// interactive mode, which reads its menus from the terminal, and silent mode,
// which by design prints nothing (a silent refusal is its purpose).
const std::set<std::string> kNoLines = {"int", "-s"};

class BadArguments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A prompt reached by mistake reads the end of its input at once.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::close(null);
    }
  }

  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    // The installation's files, every gate and switch as a host has them.
    for (const char* name : {"tfcli.properties", "menu.properties", "fctcli-exitcodes.txt", "flashcfg.properties",
                             "agent.properties", "adapters_adapter_provider.properties"})
      install(name, zvtest::read_file(std::string(ZV_INSTALL_SOURCE) + "/" + name));
    std::ifstream codes(std::string(ZV_INSTALL_SOURCE) + "/fctcli-exitcodes.txt");
    for (std::string line; std::getline(codes, line);)
      if (!line.empty() && line[0] != '#') listed_.insert(std::strtol(line.c_str(), nullptr, 10));
    zvtest::write_file(file_, "not a data file of any kind\n");
    zvtest::write_file(empty_, "");
    zvtest::make_dirs(folder_);
  }

  void TearDown() override {
    std::string seen;
    for (int c : codes_) seen += std::to_string(c) + " ";
    std::printf("%d lines, %d runs, codes seen: %s\n", lines_, runs_, seen.c_str());
  }

  static void install(const std::string& name, const std::string& content) {
    const std::string path = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/" + name;
    zvtest::make_dirs(path.substr(0, path.rfind('/')));
    zvtest::write_file(path, content);
  }

  std::vector<std::string> filled(const std::string& line) const {
    std::vector<std::string> words = split(line);
    for (std::string& word : words) {
      if (word == kMissingFile) word = dir_.file("none.dat");
      if (word == kDataFile) word = file_;
      if (word == kEmptyFile) word = empty_;
      if (word == kFolder) word = folder_;
      if (word == kOutFile) word = dir_.file("written.dat");
    }
    return words;
  }

  Ran run(const std::vector<std::string>& words) {
    Ran o;
    zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, words, &o.out, &o.result, nullptr, zvtest::ChildEnd::quick);
    ++runs_;
    return o;
  }

  // What a help request prints, asked once a test program.
  const std::string& help_text(const std::vector<std::string>& words) {
    static std::map<std::vector<std::string>, std::string> texts;
    auto found = texts.find(words);
    if (found != texts.end()) return found->second;
    return texts[words] = run(words).out;
  }

  // The help's lines that a refusal of the command may print: its own usage
  // and the general usage, each from the version banner on (a refused help
  // request says why before it).
  const std::set<std::string>& usage_lines(const std::string& command) {
    static std::map<std::string, std::set<std::string>> usage;
    auto found = usage.find(command);
    if (found != usage.end()) return found->second;
    std::set<std::string> lines;
    for (const std::vector<std::string>& words : {std::vector<std::string>{command, "-h"}, {"-h"}}) {
      bool banner = false;
      for (const std::string& l : lines_of(help_text(words))) {
        banner = banner || l == "Zelvor FCAPI";
        if (banner) lines.insert(l);
      }
    }
    return usage[command] = lines;
  }

  // The lines of a text that are neither blank nor part of the help.
  std::vector<std::string> own_lines(const std::string& command, const std::string& out) {
    const std::set<std::string>& usage = usage_lines(command);
    std::vector<std::string> own;
    for (const std::string& l : lines_of(out))
      if (!l.empty() && usage.count(l) == 0) own.push_back(l);
    return own;
  }

  // One line in text and as XML; what it must say when refused. Every
  // fault of a line is reported at once, with the line and what it printed.
  void check(const Line& line) {
    const std::vector<std::string> words = filled(line.words);
    const std::string command = command_of(words);
    std::vector<std::string> faults;
    ++lines_;
    const Ran text = run(words);
    codes_.insert(text.result);
    if (listed_.count(text.result) == 0) faults.push_back(std::to_string(text.result) + " has no row in the exit-code list");
    if (line.expect == Expect::refused && text.result == 0) faults.push_back("taken (exit 0)");
    if (text.result != 0 && own_lines(command, text.out).empty())
      faults.push_back("refused (" + std::to_string(text.result) + ") without a word");
    Ran xml;
    if (line.document) {
      std::vector<std::string> xml_words = words;
      xml_words.insert(xml_words.begin(), "-x");
      xml = run(xml_words);
      if (xml.result != text.result)
        faults.push_back("-x answers " + std::to_string(xml.result) + ", the text " + std::to_string(text.result));
      if (const std::string e = zvtest::xml_error(xml.out); !e.empty()) faults.push_back("-x: not one document: " + e);
      std::string message;
      for (const zvtest::XmlElement& e : zvtest::xml_elements(xml.out))
        if (e.name == "ErrorMsg") message = e.text;
      if (xml.result != 0 && message.empty()) faults.push_back("-x: refused without an error message");
    }
    if (faults.empty()) return;
    std::string said;
    for (const std::string& f : faults) said += "  " + f + "\n";
    ADD_FAILURE() << joined(words) << "\n"
                  << said << "--- text:\n"
                  << text.out.substr(0, 800) << "--- xml:\n"
                  << xml.out.substr(0, 800);
  }

  void check_all(const std::vector<Line>& lines) {
    for (const Line& l : lines) check(l);
  }

  // The command word of a line: its first word that is not a family or
  // output switch.
  static std::string command_of(const std::vector<std::string>& words) {
    static const std::set<std::string> kSwitchWords = {"-bch", "-k7x", "-t6", "-cdr", "-drt", "-x", "-x2"};
    for (const std::string& word : words)
      if (kSwitchWords.count(word) == 0) return word;
    // A line of switches alone is the last switch's.
    return words.empty() ? "" : words.back();
  }

  zvtest::TempDir dir_{"bad-arguments"};
  std::string file_ = dir_.file("data.dat");
  std::string empty_ = dir_.file("empty.dat");
  std::string folder_ = dir_.file("folder");
  std::set<long> listed_;
  std::set<int> codes_;
  int lines_ = 0;
  int runs_ = 0;
};

TEST_F(BadArguments, InformationCommands) { check_all(kInformation); }
TEST_F(BadArguments, ParameterCommands) { check_all(kParameters); }
TEST_F(BadArguments, FlashCommands) { check_all(kFlash); }
TEST_F(BadArguments, ManufacturingCommand) { check_all(kManufacturing); }
TEST_F(BadArguments, BindingCommands) { check_all(kBinding); }
TEST_F(BadArguments, DiagnosticCommands) { check_all(kDiagnostics); }
TEST_F(BadArguments, PortFeatureCommands) { check_all(kPortFeatures); }
TEST_F(BadArguments, ConvergedCommands) { check_all(kConverged); }
TEST_F(BadArguments, FabricCommands) { check_all(kFabric); }
TEST_F(BadArguments, OutputAndFileSwitches) { check_all(kSwitches); }

// A refusal is said once: the PEP board configuration's file reader and the
// update's own report both named a file that cannot be read.
TEST_F(BadArguments, ARefusalIsSaidOnce) {
  const std::string fifo = dir_.file("pep.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Ran ran = run({"-pcl", "3", fifo});
  EXPECT_EQ(ran.result, 1) << ran.out;
  EXPECT_EQ(zvtest::count(ran.out, "Unable to open file '" + fifo + "' for reading!"), 1) << ran.out;
}

// A walk over every adapter that failed ends its document with its own
// outcome: before, the last adapter's success line was the error message.
TEST_F(BadArguments, AFailedWalkEndsWithItsOutcome) {
  const Ran ran = run({"-x", "-zmfgoem", "all", "--efd", dir_.file("flash.bin")});
  EXPECT_EQ(ran.result, 36) << ran.out;
  std::string message;
  for (const zvtest::XmlElement& e : zvtest::xml_elements(ran.out))
    if (e.name == "ErrorMsg") message = e.text;
  EXPECT_THAT(message, ::testing::StartsWith("Unable to save flash region 0xff of every adapter (")) << ran.out;
}

// Every command the help names, in the general usage or in the usage of a
// command, has lines in the tables above: a command added to the help later
// is missed here until it has its own.
TEST_F(BadArguments, EveryCommandOfTheHelpHasLines) {
  std::set<std::string> covered;
  for (const std::vector<Line>* table : kTables)
    for (const Line& l : *table) covered.insert(command_of(split(l.words)));
  // The general usage's commands stand at the start of a line; a command's
  // own usage names them after the program's name. Both spell aliases with
  // a bar.
  const std::regex general("^   (-[A-Za-z0-9]+(\\|-[A-Za-z0-9]+)*|int)( |$)");
  const std::regex own("kavicli (-[A-Za-z0-9]+(\\|-[A-Za-z0-9]+)*)");
  std::set<std::string> named;
  auto take = [&named](const std::string& spelled) {
    std::istringstream in(spelled);
    for (std::string word; std::getline(in, word, '|');) named.insert(word);
  };
  std::set<std::string> asked;
  std::vector<std::string> pending(covered.begin(), covered.end());
  const std::string usage = help_text({"-h"});
  std::istringstream general_text(usage);
  // The options block ends where the legends and tables begin.
  for (std::string l; std::getline(general_text, l) && l != "Legend:";) {
    std::smatch m;
    if (std::regex_search(l, m, general)) {
      take(m[1].str());
      pending.push_back(m[1].str().substr(0, m[1].str().find('|')));
    }
  }
  for (auto m = std::sregex_iterator(usage.begin(), usage.end(), own); m != std::sregex_iterator(); ++m) {
    take((*m)[1].str());
    pending.push_back((*m)[1].str().substr(0, (*m)[1].str().find('|')));
  }
  // Each command's usage, and the commands it names in turn.
  while (!pending.empty()) {
    const std::string command = pending.back();
    pending.pop_back();
    if (kNoLines.count(command) != 0 || !asked.insert(command).second) continue;
    const std::string text = help_text({command, "-h"});
    for (auto m = std::sregex_iterator(text.begin(), text.end(), own); m != std::sregex_iterator(); ++m) {
      take((*m)[1].str());
      pending.push_back((*m)[1].str().substr(0, (*m)[1].str().find('|')));
    }
  }
  for (const std::string& command : named)
    if (kNoLines.count(command) == 0)
      EXPECT_TRUE(covered.count(command) != 0) << command << " is in the help but has no lines here";
  std::printf("%zu commands of the help, %zu covered\n", named.size(), covered.size());
}

}  // namespace
