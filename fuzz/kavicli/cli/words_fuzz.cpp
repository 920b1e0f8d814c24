// Command lines made of the command words, sub-option words and the shapes
// of identifiers the parsers read, run through both passes. Each input byte
// picks a dictionary word; a byte past the dictionary starts a word of the
// bytes that follow it. With XML output asked for, what the passes print,
// in the document the program's entry frames, is one well-formed document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../../support/xml_document.h"
#include "../printed.h"
#include "cli/clparser.h"
#include "cli/request.h"
#include "fuzz_cli.h"
#include "xml/xml.h"

namespace {

// Later families add their sub-option words here.
const char* const kWords[] = {
    // global options
    "-h", "-?", "/h", "-s", "-f", "-x", "-x2", "/x", "-fc", "-pr", "fc", "-bch", "-k7x", "-t6", "-cdr", "-drt", "-ibm",
    "--ports", "--24xx", "--25xx", "--81xx", "--82xx", "--83xx", "--26xx", "--268x", "--27xx", "--force", "int",
    // command words
    "-g", "-c", "-i", "-t", "-l", "-n", "-p", "-b", "-r", "-gnvl", "-m", "-e", "-z", "-a", "-kl", "-kr", "-fg", "-fs",
    "-gs", "-ls", "-tr", "-tm", "-tb", "-v", "-pn", "-ha", "-pa", "-dm", "-sw", "-tp", "-topology", "-q", "-ei", "-vp",
    "-u", "-sp", "-sfp", "-pcl", "-fcoe", "-qos", "-pl", "-cna", "-sd", "-pc", "-mbiv", "-fwdump", "-trace",
    "-fcetrace", "-fcp", "-fcping", "-ctp", "-ctping", "-ftr", "-ftraceroute", "-fec", "-bbcr", "-ss", "-dport",
    "-fcep", "-zmfgoem", "/i", "/G",
    // sub-options and values
    "all", "ALL", "view", "save", "default", "--info", "--enable", "--disable", "--stats", "--show", "--clear",
    // identifier shapes
    "0", "1", "128", "129", "-1", "21000024ff123456", "21-00-00-24-ff-12-34-56", "010400", "01-04-00", "65535",
    "nv.bin", "", "vpd", "--vpd", "--pci", "gen", "general", "det", "details", "info", "delete", "-targets",
    "21:00:00:24:ff:12:34:56", "21000024ff12345", "21000024ff1234567", "0102030", "4", "8", "16", "32", "5",
    "lun_0@a#b", "/dev/sda",
    // HBA parameter, driver setting and NOVRAM pairs
    "DR", "DataRate", "EB", "EnableBIOS", "EnableDPort", "FE", "LD", "ET", "65536", "Enable", "Disable", "hp", "SUN",
    "PO", "NO", "NewOnly", "BW", "2", "SN", "SerialNo", "MP", "RFC0823a00000", "RFC0823u97152", "u97151",
    // flash, firmware and manufacturing words
    "-rg", "fw", "boot", "fw2700", "-op", "-src", "/src", "-act", "--activate", "-gnvl", "--save", "/version",
    "debug", "--type", "txt", "raw", "--ffv", "--crbinit", "--mbi", "--rec", "--nvl", "/NVL", "--rfl", "--rfd",
    "0x2A", "0xFFFFFFFFFF", "--dre", "--sil", "--brc", "--fbs", "--nvc", "--nvfs", "a.b.c.d", "dir.x/nv",
    // binding, selective LUN, boot device and LUN name words
    "remove", "bind", "select", "unselect", "alt2", "--set", "--del",
    // diagnostics, monitor, EDC, BB-credit and QoS words
    "DP", "TC", "TI", "DS", "-ex", "CRPAT", "11-22-33-44-55-66-77-88", "112233445566778899", "--reset", "AP", "LF",
    "on", "preset", "--devaddr", "0x00a2xx", "--load", "--vp", "--pri", "--bwspd", "2.5", "Mbps", "--bwper", "--vf",
    // FCoE engine, converged adapter, virtual port and switch words
    "--getparam", "--setparam", "--loadfw", "--mon", "--nsl", "--log", "--id", "--diag", "--modwrite", "--port1",
    "--lif0", "--geninfo", "--dcb", "--fcf", "list", "0,3,7", "10.0.0.1",
};
constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
// Bytes past the dictionary start raw words (up to 16 bytes): there must be
// some.
static_assert(kCount < 240);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clifuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"zvfccli"};
  for (std::size_t i = 0; i < size && words.size() < 300;) {
    const std::uint8_t pick = data[i++];
    if (pick < kCount) {
      words.emplace_back(kWords[pick]);
      continue;
    }
    const std::size_t n = (pick - kCount) % 32;
    std::string raw;
    for (std::size_t k = 0; k < n && i < size; ++k, ++i)
      if (data[i] != '\0') raw += static_cast<char>(data[i]);
    words.push_back(raw);
  }
  for (const std::string& w : words)
    if (clifuzz::writes_a_file(w.c_str())) return 0;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  zvfuzz::Printed printed;
  InitializeParameters();
  zvxml::begin_document();
  const int result = ParseArg(static_cast<int>(words.size()), argv.data());
  // Silent mode prints nothing at all; help is text, and turns XML off.
  const bool xml = bXmlOutPut != 0 && bSilent == 0;
  zvxml::end_document(result);
  if (xml) zvfuzz::expect_one_document(printed.text());
  bXmlOutPut = bXmlOutPut2 = 0;
  return 0;
}
