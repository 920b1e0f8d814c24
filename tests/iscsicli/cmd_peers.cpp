// The main library's services as the engine library's tests see them.
#include "peers.h"
#include "tcix/tcix_peers.h"
#include "vpd_peers.h"

#include <cstdio>
#include <cstring>

namespace tcixtest {
// The value isIcliON answers with; reset_vpd_shown leaves it alone, so a change lasts until it is
// set back.
int icli_on = 0;

SD_VPD_INFO vpd_fixed_shown{};
VPD_V2 vpd_list_shown{};
int vpd_fixed_calls = 0;
int vpd_list_calls = 0;

// Clears the copies and the counters together, since they outlive a single test and would
// otherwise carry one test's calls into the next.
void reset_vpd_shown() {
  vpd_fixed_shown = SD_VPD_INFO{};
  std::memset(&vpd_list_shown, 0, sizeof vpd_list_shown);
  vpd_fixed_calls = 0;
  vpd_list_calls = 0;
}
}

extern "C" {

const char* get_itcli_path(void) { return "."; }
int isIcliON(void) { return tcixtest::icli_on; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;

void printVPD(const SD_VPD_INFO* record) {
  ++tcixtest::vpd_fixed_calls;
  // The call is already counted here: a null record raises the counter but leaves the last copy as
  // it was.
  if (record == nullptr) return;
  tcixtest::vpd_fixed_shown = *record;
  std::printf("VPD block shown\n");
}

int printVPD2(const VPD_V2* record) {
  ++tcixtest::vpd_list_calls;
  if (record == nullptr) return 100;
  std::memcpy(&tcixtest::vpd_list_shown, record, sizeof *record);
  std::printf("VPD list of %u entries shown\n", static_cast<unsigned>(record->NumEntries));
  return 0;
}

}  // extern "C"
