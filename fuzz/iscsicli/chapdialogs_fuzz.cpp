// The CHAP dialogs on operator answers from standard input: the first byte
// picks the operation and the secret mode, the rest is typed (entry
// numbers, names, secrets, re-entry answers). Whatever is typed, a dialog
// ends and every slot keeps a secret length within its record.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "chap/chap_ops.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "fuzz_support.h"
#include "port_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/clock.h"

namespace {

void put_on_stdin(const std::uint8_t* data, std::size_t size) {
  const std::string path = tcixfuzz::write_file(tcixfuzz::scratch_dir() + "/stdin", data, size);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  dup2(fd, 0);
  close(fd);
  __fpurge(stdin);
  clearerr(stdin);
}

void seed(HBACHAPTBL& table, int slot, const char* name, std::uint8_t flags) {
  auto* e = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
  if (e == nullptr) std::abort();
  std::strcpy(reinterpret_cast<char*>(e->ce.ChapName), name);
  std::memcpy(e->ce.ChapSecret, "seedsecret12", 12);
  e->ce.ChapSecretLength = 12;
  e->ce.Flags = flags;
  table.ct[slot] = e;
  ++table.entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static zv::VirtualClock clock;
  zv::set_clock(&clock);
  tcixfuzz::capture_console();
  cfg_init_trace_cfg_values();
  const std::uint8_t shape = data[0];
  put_on_stdin(data + 1, size - 1);

  static hbaEntry_t entry;
  entry = hbaEntry_t{};
  entry.hbaModel = 0x4032;
  entry.device = 31;  // never opened
  seed(entry.ChapTbl, 5, "first", kChapLocal);
  seed(entry.ChapTbl, 6, "second", kChapBidi);
  HBA_hbaTable[0] = &entry;
  HBA_setCurrentInstance(0);
  FW_clearParam(paramTable, kOptChapInHex);
  FW_SetParam((shape & 0x8) != 0 ? "1" : "0", 0, &paramTable[kOptChapInHex].value);

  switch (shape & 3) {
    case 0: hbaChap_Add(); break;
    case 1: hbaChap_EditChap(); break;
    case 2: hbaChap_Delete(); break;
    default: hbaChap_AddDefBidi(); break;
  }
  for (const HBACHAPENTRY* e : entry.ChapTbl.ct)
    if (e != nullptr && e->ce.ChapSecretLength > kChapSecretMax) std::abort();
  hbaChap_clearTbl(&entry.ChapTbl);
  FW_clearParamTbl(ChapParam);
  FW_clearParam(paramTable, kOptChapInHex);
  FW_clearParam(paramTable, kOptChapEntry);
  HBA_hbaTable[0] = nullptr;
  HBA_setCurrentInstance(-1);
  zv::set_clock(nullptr);
  return 0;
}
