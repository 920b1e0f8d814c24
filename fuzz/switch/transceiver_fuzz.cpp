// What a switch says about a transceiver: the speed list, and the answers to
// the diagnostics group (elements "value#hex" split at ';', any number of
// them). The readers stay inside the list and the answers, keep at most the
// record's 16 speeds, and leave an invalid sensor zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zsw_transceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  ZSW_LINKSPEED_T speeds[16 + 1];
  speeds[16] = static_cast<ZSW_LINKSPEED_T>(0x5A5A);
  const int n = zsw_smlReadMediaSpeeds(text.get(), speeds, 16);
  if (n < 0 || n > 16 || speeds[16] != 0x5A5A) std::abort();

  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end) {
    const char* cut = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p)));
    const char* stop = cut != nullptr ? cut : end;
    zsw_smlMgAddResponse(group, p, static_cast<int>(stop - p));
    p = stop + 1;
  }
  ZSW_TRANSCEIVER_DIAGNOSTICS_T d;
  std::memset(&d, 0, sizeof d);
  if (zsw_smlReadDiagnostics(group, &d) == ZSW_SUCCESS) {
    if (d.TempValid == ZSW_FALSE && (d.Temp != 0.0f || d.TempStatus != 0 || d.TempLowWarn != 0.0f)) std::abort();
    if (d.RxPowerValid == ZSW_FALSE && (d.RxPower != 0.0f || d.RxPowerHighAlarm != 0.0f)) std::abort();
  }
  zsw_smlMgFree(group);
  return 0;
}
