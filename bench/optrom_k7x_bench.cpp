// The K7X update of the main library: the combine of a generated 8 MiB file
// into its update buffer (instructions per byte; each component is copied
// once, so this should stay well under ten), and the whole update of a
// simulated one-port board from that file with every wait at scale 0.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "bench_root.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "optrom/ilt.h"
#include "optrom/k7x.h"
#include "zv/maker.h"
#include "zvsim/fixtures.h"
#include "zvsim/flash_files.h"

namespace {

namespace fx = zvsim::fixtures;

constexpr std::size_t kFileSize = 8u << 20;
constexpr std::uint16_t kSubsystem = 0x0184;

// The board's sections at their full sizes; the firmware fills the file to
// about 8 MiB (or fits the board's 64 KiB firmware region).
fx::Bytes k7x_file(bool large) {
  fx::FamilyFileOptions o;
  o.crbinit_size = 0x4000;
  o.bootloader_size = o.pegtune_size = 0x20000;
  o.firmware_size = 32;
  if (large) {
    o.boot_blocks = 64;
    const std::size_t rest = fx::family_file(fx::ChipFamily::K7X, o).bytes().size();
    o.firmware_size = (kFileSize - rest) & ~std::size_t{3};
  } else {
    o.firmware_size = 0x8000;
  }
  fx::IltFile f = fx::family_file(fx::ChipFamily::K7X, o);
  for (auto& l : f.lists) l.entries.push_back(fx::IltCardEntry::of(zv::kMakerPciVendorId, kSubsystem));
  return f.bytes();
}

class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr a;
    std::memset(&a, 0, sizeof a);
    a.type = PERF_TYPE_HARDWARE;
    a.size = sizeof a;
    a.config = PERF_COUNT_HW_INSTRUCTIONS;
    a.disabled = 1;
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(__NR_perf_event_open, &a, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void start() {
    if (!ok()) return;
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  long long stop() {
    if (!ok()) return 0;
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    long long n = 0;
    if (::read(fd_, &n, sizeof n) != sizeof n) return 0;
    return n;
  }

 private:
  int fd_ = -1;
};

void K7XCombine(benchmark::State& state) {
  fx::Bytes file = k7x_file(true);
  const auto n = static_cast<std::uint32_t>(file.size());
  std::vector<std::uint8_t> out(file.size(), 0);
  sHbaIdentifiers ids{};
  ids.vendorId = zv::kMakerPciVendorId;
  ids.deviceId = kSubsystem;
  std::memcpy(ids.acHBAModel, "ZV8152", 6);
  const int expected = ILT_Header_GetNumOfRegionEntries(file.data(), n) - 1;
  InstructionCounter counter;
  long long instructions = 0;
  for (auto _ : state) {
    counter.start();
    const int combined = CombineK7XImageComponentsInBuffer(out.data(), file.data(), n, 0, 0, ids);
    instructions += counter.stop();
    if (combined != expected) {
      state.SkipWithError("the generated file did not combine");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["instr_per_byte"] =
      counter.ok() ? static_cast<double>(instructions) / static_cast<double>(state.iterations() * file.size()) : -1;
}

BENCHMARK(K7XCombine)->Unit(benchmark::kMillisecond);

struct Scratch : zvbench::Scratch {
  Scratch() : zvbench::Scratch("0x5D000000") {
    ::setenv("ZV_SLEEP_SCALE", "0", 1);
    g_bOperateInQuietMode = 1;
  }
  ~Scratch() {
    RemoveAllDevicesFromDeviceList();
    FreeMyDeviceList(1);
    zvbench::remove_semaphores({0x33D, 0x3D4});
  }
};

// The board and its file, set up once: a process holds one simulated host.
struct Board {
  Scratch scratch;
  SDMDevice* device = nullptr;
  std::string path;
  Board() {
    fx::HostDescription d;
    fx::Adapter board("ZVBENCHK7X", "ZV8152");
    board.device(0x8021).subsystem(kSubsystem).pci("0000:91:00").set("profile", "k7x");
    board.add(fx::Function::fc("k0", "20:00:02:5a:1e:91:00:00", "21:00:02:5a:1e:91:00:00")
                  .set("chip", fx::Json{{"chip_revision", 0x58}}));
    d.add(board).fc_port("k0");
    scratch.serve(d, 1);
    TCLIReinitializeDevices();
    device = GetMyDeviceList()->firstDevice;
    path = scratch.file("k7x.bin");
    const fx::Bytes file = k7x_file(false);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
};
Board* g_board = nullptr;

void K7XWholeUpdate(benchmark::State& state) {
  for (auto _ : state) {
    if (g_board->device == nullptr || CNAK7ORevA0ptionROMRegionUpdate(g_board->device, g_board->path.c_str(), 0) != 0) {
      state.SkipWithError("the update did not complete");
      return;
    }
  }
}

BENCHMARK(K7XWholeUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The chain walks and the flow print on the console.
  bSilent = 1;
  Board board;
  g_board = &board;
  return zvbench::run_benchmarks(argc, argv);
}
