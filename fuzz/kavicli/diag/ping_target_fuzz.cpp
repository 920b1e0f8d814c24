// The single-target ping entries over outside text: the target's port name
// as the host passes it, and the adapter name the HBA API answers (64
// bytes, perhaps without an end). The port's one target is offline or
// has no LUN 0, and the adapter never opens, so nothing is sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "diag/diagstate.h"
#include "diag/fabric/ping.h"
#include "fcmodel/devicedb.h"

namespace {

const std::uint8_t* g_name = nullptr;

std::uint32_t fuzzed_name(std::uint32_t, char* name) {
  std::memcpy(name, g_name, 64);
  return 0;
}
std::uint32_t never_open(char*) { return 0; }
void no_close(std::uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 65) return 0;
  static const zvdiag::HbaCalls kCalls = {fuzzed_name, never_open, no_close};
  zvdiag::set_hba_calls(&kCalls);
  g_name = data + 1;
  const std::string text(reinterpret_cast<const char*>(data + 65), size - 65);

  static SDMTarget target;
  static SDMLun lun;
  static SDMDevice device;
  std::memset(&target, 0, sizeof target);
  std::memset(&lun, 0, sizeof lun);
  std::memset(&device, 0, sizeof device);
  // The target the text may name: 21:00:00:00:00:00:00:01, LUN 0, present
  // only for the CT command, whose adapter does not open.
  target.DiscTargetProperty.PortWWN[0] = 0x21;
  target.DiscTargetProperty.PortWWN[7] = 0x01;
  target.LunList.count = 1;
  target.LunList.firstLun = target.LunList.lastLun = &lun;
  target.TargetAgentFlags = (data[0] & 1) != 0 ? 0x0002 : 0;
  target.TargetFlags = (data[0] & 1) != 0 ? 1 : 0;
  device.TargetList.count = 1;
  device.TargetList.firstTarget = device.TargetList.lastTarget = &target;

  char out[96];
  int ms = 0;
  g_DiagState = kDiagRunning;
  // The FC ping would send to a present target: keep it offline there.
  target.TargetFlags = 0;
  DiagnosticsFCPing(&device, text.c_str(), 1, 0, &ms, out, sizeof out);
  target.TargetFlags = (data[0] & 1) != 0 ? 1 : 0;
  DiagnosticsCTCommand(&device, text.c_str(), 1, 0, &ms, out, sizeof out, 1 + (data[0] >> 1) % 3);
  zvdiag::set_hba_calls(nullptr);
  return 0;
}
