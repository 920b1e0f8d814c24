// Packing a group's commands into one full 1396-character frame and
// splitting a reply of 1396 characters into its responses: both should run
// near memory speed, well under 10 microseconds per frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zsw_smlmsg.h"

namespace {

void BM_PackFullFrame(benchmark::State& state) {
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  // Each of the 127 names is padded to 10 characters, "Oper.P0" gaining three x's and "Oper.P126"
  // one, so the names stay distinct; 1270 characters plus 126 one-character separators make the
  // 1396 of a full frame.
  for (int i = 0; i < 127; ++i) {
    std::string c = "Oper.P" + std::to_string(i);
    c.resize(10, 'x');
    zsw_smlMgAddCommand(group, c.c_str());
  }
  ZSW_SML_REQ_T request;
  // The group is built once before the loop, so the time covers packing alone.
  for (auto _ : state) {
    int datalen = 0;
    benchmark::DoNotOptimize(zsw_smlMgPackCommands(group, 0, &request, &datalen));
    benchmark::DoNotOptimize(request);
  }
  zsw_smlMgFree(group);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1396);
}
BENCHMARK(BM_PackFullFrame);

void BM_UnpackFullReply(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 127; ++i) {
    // The separator goes between values only, giving 127 * 10 + 126 = 1396 characters.
    if (i > 0) text += ";";
    std::string v = "Online#" + std::to_string(i % 10);
    v.resize(10, 'x');
    text += v;
  }
  // The text sits at offset 16 and four bytes follow it, 1416 in all.
  std::vector<std::uint8_t> frame(16 + 1396 + 4, 0);
  const ZSW_FCADDR_T addr{1, 2, 3};
  zsw_umInitMsgHdr(frame.data(), static_cast<int>(frame.size()), &addr, ZSW_UM_CMD_SML_GET);
  std::copy(text.begin(), text.end(), frame.begin() + 16);
  for (auto _ : state) {
    // Each pass unpacks into a new group, so its creation and release count in the measured time.
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    benchmark::DoNotOptimize(zsw_smlMgUnpackResponses(group, frame.data(), static_cast<int>(frame.size()), 127));
    zsw_smlMgFree(group);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1396);
}
BENCHMARK(BM_UnpackFullReply);

}  // namespace

BENCHMARK_MAIN();
