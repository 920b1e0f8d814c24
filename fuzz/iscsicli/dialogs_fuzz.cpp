// The port address and iSNS dialogs on operator answers from standard input:
// the first byte picks the dialog and the port's shape, the rest is typed.
// Whatever is typed, a dialog ends, leaves no staged value behind and keeps
// the port's settings image within its own record.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "fuzz_support.h"
#include "port_ops.h"
#include "tcix/hbaparam.h"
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

bool nothing_staged(const paramEntry_t* table) {
  for (int i = 0; table[i].id != -1; ++i)
    if (table[i].value != nullptr) return false;
  return true;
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
  static hbaIFW_t ifw;
  static HBA_PARAMS params;
  entry = hbaEntry_t{};
  ifw = hbaIFW_t{};
  params = HBA_PARAMS{};
  static constexpr std::uint32_t kModels[] = {0x4010, 0x4022, 0x4032, 0x8242};
  entry.hbaModel = kModels[(shape >> 3) & 3];
  entry.device = 31;  // never opened
  entry.IPv6Supported = (shape >> 5) & 1;
  entry.IFW = &ifw;
  entry.hbaParms = &params;
  std::strcpy(entry.PortalInfo.DriverVersion, "5.01.02");
  ifw.IFW_image.DeviceInfo.IPOptions = (shape & 0x40) != 0 ? 0x8000 : 0;
  ifw.IFW_image.DeviceInfo.IPv6Options = (shape & 0x80) != 0 ? 0x8000 : 0;
  HBA_hbaTable[0] = &entry;
  HBA_setCurrentInstance(0);

  switch (shape & 7) {
    case 0: HBAFW_IPSet(); break;
    case 1: HBAFW_IPv4Set(); break;
    case 2: HBAFW_IPv6NetworkSet(); break;
    case 3: HBAFW_IPv4iSNSSetByInst(0); break;
    case 4: HBAFW_IPv6iSNSSetByInst(0); break;
    case 5: HBAFW_iSNSSet(); break;
    case 6: HBA_getParameter(); break;
    default: HBA_changeAlias(); break;
  }
  if ((shape & 7) != 6 && !nothing_staged(HBAParam)) std::abort();
  if (!nothing_staged(ISNSParam)) std::abort();
  FW_clearParamTbl(HBAParam);
  HBA_hbaTable[0] = nullptr;
  HBA_setCurrentInstance(-1);
  zv::set_clock(nullptr);
  return 0;
}
