#include "settings/pending_settings.h"

extern "C" {

// TODO(pending): the firmware-area template walk's host FEC coder; until
// then no chip's FEC bits can be found.
int AccessAdapterFECSettings(SDMDevice*, AdapterFECInfo*, std::uint8_t*, std::uint32_t, std::uint32_t) {
  return 121;
}

}  // extern "C"
