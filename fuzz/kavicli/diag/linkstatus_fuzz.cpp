// Link status over what the driver answers: the input describes a port's
// targets (presence flags, loop IDs, names that may repeat) and, call by
// call, the status and counters the two statistics reads return; the
// sample's mode and run number come from it too. Each sample is collected
// by both collections, twice, so the second finds the first's copies.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/ossimpl.h"
#include "diag/monitor/linkstatus.h"
#include "fcmodel/devicedb.h"
#include "zv/bytes.h"

namespace {

// The answers still to hand out; an exhausted input answers a failure.
std::span<const std::uint8_t> g_answers;

bool take(std::size_t n, std::span<const std::uint8_t>& out) {
  if (g_answers.size() < n) return false;
  out = g_answers.first(n);
  g_answers = g_answers.subspan(n);
  return true;
}

SDMGT_STATUS answer(STATISTICS* s) {
  std::span<const std::uint8_t> a;
  if (!take(1 + 12 * 4, a)) return 0x2000006F;
  const std::uint8_t status = a[0];
  std::uint32_t* counters = &s->ControllerErrorCount;
  for (std::size_t i = 0; i < 12; ++i) zv::read_u32_le(a, 1 + 4 * i, counters[i]);
  return status < 0xC0 ? 0 : 0x20000000u + status;
}

SDMGT_STATUS port_read(std::int32_t, std::uint16_t, STATISTICS* s) { return answer(s); }
SDMGT_STATUS remote_read(std::int32_t, std::uint16_t, DESTINATIONADDRESS*, STATISTICS* s) { return answer(s); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  static const zvmonitor::LinkStatistics kReads = {port_read, remote_read};
  zvmonitor::set_link_statistics(&kReads);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  if (in.size() < 2) return 0;
  const std::size_t count = in[0] % 33;
  const std::uint8_t mode = in[1];
  in = in.subspan(2);
  constexpr std::size_t kTargetBytes = 4;
  if (in.size() < count * kTargetBytes) return 0;
  std::vector<SDMTarget> targets(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> t = in.subspan(i * kTargetBytes, kTargetBytes);
    SDMTarget& target = targets[i];
    target.TargetAgentFlags = t[0];
    target.TargetFlags = t[0] >> 4;
    target.TargetLoopID = t[1];
    // Few distinct names, so identities repeat.
    target.DiscTargetProperty.PortWWN[7] = t[2] & 0x07;
    target.DiscTargetProperty.NodeWWN[7] = t[2] >> 5;
    target.DiscTargetProperty.PortID[2] = t[3] & 0x03;
    if (i + 1 < count) target.next = &targets[i + 1];
  }
  SDMDevice device{};
  device.TargetList.count = static_cast<std::uint32_t>(count);
  device.TargetList.firstTarget = count != 0 ? targets.data() : nullptr;
  g_answers = in.subspan(count * kTargetBytes);

  g_iRunCount = 1;
  for (int pass = 0; pass < 2; ++pass) {
    g_bRefreshTotal = (mode & 1) != 0;
    g_bRefreshCurrent = (mode & 2) != 0;
    g_bResetStat = (mode & 4) != 0;
    FreeLinkStatusResultList(GetLinkStatus(&device));
    FreeLinkStatusResultList(GetFCoELinkStatus(&device));
    g_iRunCount = 2;
  }
  FreeLinkStatusResultList(ResetCurrentLinkStatus(&device));
  DeleteAllDevicesInLinkStatusList();
  g_iRunCount = g_bResetStat = 0;
  return 0;
}
