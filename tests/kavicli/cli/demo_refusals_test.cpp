// Refusals of the demo host's command lines: each says why in text and in
// XML and answers a code of its own that the exit-code list explains.
#include "demo_host_documents.h"

#include <cstdlib>
#include <fstream>
#include <set>

namespace demodocs {

using ::testing::HasSubstr;

class DemoRefusals : public DemoDocuments {};

// A memory-access value the engine's check refuses never reaches the
// engine: the command answers the check's own code with its reason, in text
// and in XML; a value at the limit is taken and the engine is asked.
TEST_F(DemoRefusals, RefusedEngineMemoryValuesAnswerTheirOwnCodes) {
  const struct {
    std::vector<std::string> words;
    int code;
    const char* reason;
  } cases[] = {
      {{"--read", "DS", "32769"}, 1125, "Data size value must be 0-32768 (DS = 32769)!"},
      {{"--modwrite", "OS", "0x8001"}, 1122, "Offset value must be 0-32768 (OS = 0x8001)!"},
      {{"--modwrite", "HD", "0x100"}, 1123, "Byte value must be 0-0xFF (HD = 0x100)!"},
      {{"--write", "DS", "-1", "HD", "0x100"}, 1125, "Data size value must be 0-32768 (DS = -1)!"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"-fcoe", engine_, "--diag"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(joined(words));
    const std::vector<Outcome> runs = forms(words, c.code);
    EXPECT_THAT(runs[0].out, HasSubstr(c.reason));
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(element_text(runs[i].out, "ErrorMsg"), c.reason);
  }
  const Outcome taken = command({"-fcoe", engine_, "--diag", "--read", "DS", "32768"});
  EXPECT_EQ(taken.rc, 1118) << taken.out;
  EXPECT_THAT(taken.out, HasSubstr("on selected FCoE engine")) << "the engine was asked";
}

// A manufacturing row that refuses a port says why, in text and in XML,
// and answers a code the exit-code list explains: for a port of another
// family and for a port named without a family (the rows of the board,
// area, region and PEP configuration writers, and the FC NVRAM load), and
// the rows that have no routine.
TEST_F(DemoRefusals, ManufacturingRefusalsSayWhy) {
  std::set<long> listed;
  std::ifstream codes(std::string(ZV_INSTALL_SOURCE) + "/fctcli-exitcodes.txt");
  for (std::string line; std::getline(codes, line);)
    if (!line.empty() && line[0] != '#') listed.insert(std::strtol(line.c_str(), nullptr, 10));
  const std::string file = dir_.file("rows.dat");
  zvtest::write_file(file, "Signature [0-FFFFFFFFh] = 5A5A5A5A\r\nChecksum [0-FFFFFFFFh] = 0\r\n");
  std::vector<std::vector<std::string>> lines;
  for (const char* row : {"--cfl", "--fcl", "--uil", "--ldc", "--lac", "--fll", "--idl", "--ipl", "--ecl", "--dre",
                          "--pcl", "--pcld", "--rsl", "--mtl", "--pol", "--cfs", "--fal", "--fjl", "--fbl", "--lsa",
                          "--fcfwl", "--fefwl", "--srl", "--dxl", "--nvl", "--fnl"}) {
    std::vector<std::string> words = {"-bch", "-zmfgoem", "3", row};
    if (std::string(row) != "--dre") words.push_back(file);
    lines.push_back(words);
    words.erase(words.begin());
    words[1] = "0";
    lines.push_back(words);
  }
  lines.push_back({"-zmfgoem", "0", "--nvl", file});
  lines.push_back({"-zmfgoem", "3", "--ifc"});
  lines.push_back({"-pcl", "3", "save", file});
  // The PEP board configuration of a port of another chip.
  lines.push_back({"-pcl", "0", file});
  // The Birch board's own rows: its FC board configuration and its FCoE
  // firmware refuse the file, or find none.
  lines.push_back({"-bch", "-zmfgoem", "10", "--fbl", file});
  lines.push_back({"-bch", "-zmfgoem", "all", "--fbl", file});
  lines.push_back({"-bch", "-zmfgoem", "10", "--fefwl", file});
  lines.push_back({"-bch", "-zmfgoem", "10", "--fefwl", dir_.file("none.bin")});
  for (const std::vector<std::string>& words : lines) {
    SCOPED_TRACE(joined(words));
    const Outcome text = command(words);
    EXPECT_TRUE(listed.count(text.rc) != 0) << text.rc << " has no row in the exit-code list";
    // Each row refuses: nothing of it is written, which is no success.
    EXPECT_NE(text.rc, 0) << text.out;
    EXPECT_NE(text.out.find_first_not_of(" \t\r\n"), std::string::npos) << "a refusal without a word";
    // The document form of each kind of refusal once: another family.
    if (words[0] == "-zmfgoem" && words[2] != "--ifc") continue;
    std::vector<std::string> xml_words = words;
    xml_words.insert(xml_words.begin(), "-x");
    const Outcome xml = command(xml_words);
    EXPECT_EQ(xml.rc, text.rc) << xml.out;
    EXPECT_EQ(zvtest::xml_document_fault(xml.out, xml.rc), "") << xml.out;
    EXPECT_NE(element_text(xml.out, "ErrorMsg"), "") << xml.out;
  }
}

// The PEP board configuration from each board's payload directory: a port
// whose board has no data file there is named with the file looked for.
TEST_F(DemoRefusals, APortWithoutItsPayloadFileIsNamed) {
  for (const char* format : {"", "-x"}) {
    std::vector<std::string> words = {"-drt", "-zmfgoem", "all", "--pcld", "pep.dat"};
    if (*format != '\0') words.insert(words.begin(), format);
    SCOPED_TRACE(joined(words));
    const Outcome o = command(words);
    EXPECT_EQ(o.rc, 211) << o.out;
    EXPECT_THAT(o.out, HasSubstr("/pep.dat for HBA instance ")) << o.out;
    // The document holds one status; the console names every such port.
    if (*format != '\0') continue;
    for (const char* instance : {"3", "8"})
      EXPECT_THAT(o.out, HasSubstr(std::string("for HBA instance ") + instance)) << o.out;
  }
}

}  // namespace demodocs

namespace demodocs {

// A file that holds no engine firmware is refused with its reason before an
// update is announced: no "Updating to firmware version 0.0.0" for an empty
// file, no silent exit for an unsigned one.
TEST_F(DemoRefusals, AnEngineFirmwareFileThatHoldsNoFirmwareIsRefusedFirst) {
  const std::string empty = dir_.file("empty.bin");
  zvtest::write_file(empty, "");
  const std::string plain = dir_.file("plain.bin");
  zvtest::write_file(plain, std::string(4096, 'x'));
  const struct {
    std::string path;
    int code;
    std::string reason;
  } cases[] = {
      {empty, 33, "Selected file (" + empty + ") appears to be corrupted!"},
      {plain, 27,
       plain + " is not an acceptable flash FW file, wrong size and wrong file for this specific adapter!"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> words = {"-fcoe", engine_, "--loadfw", c.path};
    SCOPED_TRACE(joined(words));
    const std::vector<Outcome> runs = forms(words, c.code);
    EXPECT_THAT(runs[0].out, HasSubstr(c.reason));
    EXPECT_THAT(runs[0].out, ::testing::Not(HasSubstr("Updating to firmware version")));
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(element_text(runs[i].out, "ErrorMsg"), c.reason);
  }
}

}  // namespace demodocs
