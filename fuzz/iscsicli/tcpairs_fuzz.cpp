// The target-change command's arguments on arbitrary words, over a port of
// four persistent targets: the input is split into words at NUL bytes; a
// word "\x01N" stands for entry N of a dictionary of the target table's row
// names and value shapes. A refused line must leave nothing staged for a
// later one; an accepted line's values are converted into the target's
// entry, whose texts must stay terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "commands/tgtparam.h"
#include "fuzz_support.h"
#include "targets/tgt_ops.h"

namespace {

constexpr int kTargets = 4;

std::vector<std::string>& dictionary() {
  static std::vector<std::string> words = [] {
    std::vector<std::string> w{"0", "1", "on", "off", "3260", "65536", "-1", "10.0.0.1", "fe80::1", "10.0.0",
                               "iqn.x", "", "tgt", "TGTX", std::string(300, 'n')};
    for (int i = 0; TgtParam[i].id != -1; ++i) {
      if (TgtParam[i].name != nullptr) w.push_back(TgtParam[i].name);
      if (TgtParam[i].alias != nullptr) w.push_back(TgtParam[i].alias);
    }
    return w;
  }();
  return words;
}

// A second-generation port in slot 0 whose targets 0 to 3 are persistent.
hbaEntry_t* the_port() {
  static hbaEntry_t entry{};
  static hbaIFW_t ifw{};
  static HBATgtEntry_t table[kTgtSlots];
  static DEVICEENTRYISCSI devs[kTargets];
  entry.hbaModel = 0x8242;
  entry.tableInst = 0;
  entry.IPv6Supported = 1;
  entry.IFW = &ifw;
  entry.TgtTbl = table;
  for (int id = 0; id < kTargets; ++id) {
    devs[id] = DEVICEENTRYISCSI{};
    devs[id].TargetID = static_cast<std::uint32_t>(id);
    devs[id].DeviceState = 3;
    devs[id].DDBLink = 0xFFFF;
    table[id] = HBATgtEntry_t{};
    table[id].dev = &devs[id];
  }
  HBA_hbaTable[0] = &entry;
  HBA_setCurrentInstance(0);
  return &entry;
}

// Rows the table's clearing empties (the others keep values by design).
bool cleared_kind(const paramEntry_t& row) {
  switch (row.type & 0xF) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 15:
      return false;
    default:
      return true;
  }
}

void forget_options() {
  for (int row : {kOptInstance, kOptTargetInstance}) FW_clearParam(paramTable, row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tcixfuzz::capture_console();
  hbaEntry_t* hba = the_port();
  const std::vector<std::string>& dict = dictionary();

  // The port, then a target of the port (or one past them), then the pairs.
  std::vector<std::string> words{"0", std::to_string(data[0] % (kTargets + 1))};
  std::string word;
  auto flush = [&] {
    if (word.size() == 2 && word[0] == '\x01') word = dict[static_cast<unsigned char>(word[1]) % dict.size()];
    words.push_back(word);
    word.clear();
  };
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      flush();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  flush();
  if (words.size() > 64) return 0;

  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int rc = cl_SETTGT_params(static_cast<int>(words.size()), argv.data());
  if (rc != 0) {
    for (int i = 0; TgtParam[i].id != -1; ++i)
      if (cleared_kind(TgtParam[i]) && TgtParam[i].value != nullptr) std::abort();
  } else {
    const int id = std::atoi(words[1].c_str());
    ParamsToDDB(TgtParam, hba, id);
    const DEVICEENTRYISCSI* d = hba->TgtTbl[id].dev;
    if (std::memchr(d->EntryInfo.iSCSIName, '\0', sizeof d->EntryInfo.iSCSIName) == nullptr) std::abort();
  }
  FW_clearParamTbl(TgtParam);
  forget_options();
  return 0;
}
