// The name and value pairs of the port-parameter, CHAP-edit and CHAP-link
// commands on arbitrary words: the first byte picks the command and the
// port's chip, the rest is split into words at NUL bytes; a word "\x01N"
// stands for entry N of a dictionary of every port, CHAP and target
// parameter name and alias and of value shapes. Bytes after a 0xFF byte are
// standard input, for the secret a "-" asks for. A refused line leaves no
// value staged; the port's device was never opened, so nothing is written.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "fuzz_support.h"
#include "port_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

std::vector<std::string>& dictionary() {
  static std::vector<std::string> words = [] {
    std::vector<std::string> w{"0",    "1",   "5",       "31",   "-",        "on",          "off",        "ON",
                               "x",    "tgt", "tgtx",    "TGTx", "hbax",     "HBA_Alias",   "10.1.2.3",   "::1",
                               "0a0b", "HEX", "1500",    "9000", "65536",    "-2147483649", std::string(300, 'a'),
                               "",     "Large_Frames", "LRGFRM"};
    for (paramEntry_t* table : {HBAParam, ChapParam, TgtParam})
      for (int i = 0; table[i].id != -1; ++i) {
        if (table[i].name != nullptr) w.push_back(table[i].name);
        if (table[i].alias != nullptr) w.push_back(table[i].alias);
      }
    return w;
  }();
  return words;
}

void put_on_stdin(const std::string& text) {
  const std::string path = tcixfuzz::write_file(tcixfuzz::scratch_dir() + "/stdin",
                                                reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  dup2(fd, 0);
  close(fd);
  __fpurge(stdin);
  clearerr(stdin);
}

bool none_staged(const paramEntry_t* table) {
  for (int i = 0; table[i].id != -1; ++i)
    if (table[i].value != nullptr) return false;
  return true;
}

void clear_options() {
  for (int row : {kOptInstance, kOptChapEntry, kOptTarget, kOptChapInHex}) FW_clearParam(paramTable, row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tcixfuzz::capture_console();
  cfg_init_trace_cfg_values();
  const std::vector<std::string>& dict = dictionary();
  const std::uint8_t shape = data[0];

  std::vector<std::string> words;
  std::string word;
  std::size_t i = 1;
  auto flush = [&] {
    if (word.size() == 2 && word[0] == '\x01') word = dict[static_cast<unsigned char>(word[1]) % dict.size()];
    words.push_back(word);
    word.clear();
  };
  for (; i < size && data[i] != 0xFF; ++i) {
    if (data[i] == '\0') {
      flush();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  flush();
  put_on_stdin(i < size ? std::string(reinterpret_cast<const char*>(data + i + 1), size - i - 1) : std::string());

  static hbaEntry_t entry;
  static hbaIFW_t ifw;
  static HBA_PARAMS parms;
  entry = hbaEntry_t{};
  ifw = hbaIFW_t{};
  entry.hbaModel = (shape & 4) != 0 ? 0x4010 : 0x4032;
  entry.device = 31;  // never opened
  entry.IFW = &ifw;
  entry.hbaParms = &parms;
  HBA_hbaTable[0] = &entry;
  HBA_setCurrentInstance(0);

  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int count = static_cast<int>(words.size());
  switch (shape & 3) {
    case 0:
      if (cl_SETCFG_params(count, argv.data()) != 0 && !none_staged(HBAParam)) std::abort();
      break;
    case 1:
      if (cl_edCHAP_params(count, argv.data()) != 0 && !none_staged(ChapParam)) std::abort();
      break;
    default:
      cl_linkCHAP_params(count, argv.data());
      break;
  }
  FW_clearParamTbl(HBAParam);
  FW_clearParamTbl(ChapParam);
  FW_clearParamTbl(TgtParam);
  clear_options();
  HBA_hbaTable[0] = nullptr;
  HBA_setCurrentInstance(-1);
  return 0;
}
