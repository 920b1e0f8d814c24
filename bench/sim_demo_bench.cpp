// What a process pays before its first call on the demo host: reading the
// description and composing every adapter's flash into a fresh state
// directory. The composer runs once per state directory, so a second
// process on the same one pays only the reading (the "warm" case).
//
// Everything it writes lives under a temporary system root and state
// directory of its own, removed at the end.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zvsim/host.h"
#include "zvsim/state.h"

namespace {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/zvsimbench.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    root_ = tmpl;
    ::setenv("ZV_SYSROOT", root_.c_str(), 1);
    ::unsetenv("ZV_SIM_HOST");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A state directory no process has used yet.
  void fresh_state(int n) {
    const std::string dir = root_ + "/state" + std::to_string(n);
    ::setenv("ZV_SIM_STATE", dir.c_str(), 1);
  }

 private:
  std::string root_;
};

void load_and_compose(const zvsim::Host& host) {
  for (const zvsim::Adapter& a : host.adapters) benchmark::DoNotOptimize(zvsim::flash_size(a));
}

void BM_DemoHostFirstProcess(benchmark::State& state) {
  Scratch scratch;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scratch.fresh_state(n++);
    state.ResumeTiming();
    const zvsim::Host host = zvsim::parse_host(zvsim::demo_host_text(), "demo host", "");
    load_and_compose(host);
  }
}
BENCHMARK(BM_DemoHostFirstProcess)->Unit(benchmark::kMillisecond);

void BM_DemoHostLaterProcess(benchmark::State& state) {
  Scratch scratch;
  scratch.fresh_state(0);
  load_and_compose(zvsim::parse_host(zvsim::demo_host_text(), "demo host", ""));
  for (auto _ : state) {
    const zvsim::Host host = zvsim::parse_host(zvsim::demo_host_text(), "demo host", "");
    load_and_compose(host);
  }
}
BENCHMARK(BM_DemoHostLaterProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
