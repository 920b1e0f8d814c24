// A port selection menu built, shown, answered with 0 and freed, over 8 and
// 64 ports of 8-port adapters, with the screens going to /dev/null. The
// per_port counter is one port's share: building a row that walks the
// rows before it shows as a share that grows from 8 to 64.
#include <benchmark/benchmark.h>

#include "bench_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>

#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/services.h"
#include "menus/buildmenu.h"

namespace {

// The engine's list holds the given ports for the object's life.
struct Ports {
  explicit Ports(int n) {
    saved = *GetMyDeviceList();
    SDMDeviceList* list = GetMyDeviceList();
    *list = SDMDeviceList{};
    for (int i = 0; i < n; ++i) {
      SDMDevice& d = records.emplace_back();
      d.DeviceNumber = static_cast<std::uint32_t>(i);
      d.DeviceHandle = 0x7F00U + static_cast<std::uint32_t>(i);
      d.DeviceChipProperty.DeviceID = 0x2532;
      d.DeviceNodeProperty.InterfaceType = 1;
      std::snprintf(d.DeviceNodeProperty.Model, sizeof d.DeviceNodeProperty.Model, "%s", "ZV2562");
      std::snprintf(reinterpret_cast<char*>(d.DeviceNodeProperty.SerialNumber), 32, "SN-%02d", i / 8);
      d.DevicePortProperty.WWN[0] = 0x21;
      d.DevicePortProperty.WWN[7] = static_cast<std::uint8_t>(i);
      d.prev = list->lastDevice;
      if (list->lastDevice != nullptr)
        list->lastDevice->next = &d;
      else
        list->firstDevice = &d;
      list->lastDevice = &d;
      ++list->count;
    }
  }
  ~Ports() { *GetMyDeviceList() = saved; }
  std::deque<SDMDevice> records;
  SDMDeviceList saved{};
};

void BM_PortMenu(benchmark::State& state) {
  // One root for every run of the benchmark, removed at the end.
  static const zvbench::Scratch scratch("0x5EA00000");
  const int n = static_cast<int>(state.range(0));
  zvfcmodel::set_vpd_field_read([](SDMDevice*, const char*, char*, int) { return -1; });
  Ports ports(n);
  std::fflush(stdout);
  const int saved_out = dup(1);
  const int saved_in = dup(0);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  close(null_fd);
  // One "0" per pass, read from a pipe refilled before each.
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) break;
    if (write(fds[1], "0\n", 2) != 2) break;
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
    clearerr(stdin);
    SDMDevice* out = nullptr;
    benchmark::DoNotOptimize(MENU_Display_Select_HBA_By_NUM_WWPN(&out, "HBA Information Menu"));
  }
  std::fflush(stdout);
  dup2(saved_out, 1);
  dup2(saved_in, 0);
  close(saved_out);
  close(saved_in);
  clearerr(stdin);
  zvfcmodel::set_vpd_field_read(nullptr);
  state.counters["per_port"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

BENCHMARK(BM_PortMenu)->Arg(8)->Arg(64)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
