// The settings rows that parse operator text beyond on/off and numbers: the
// port's address rows, its name, alias and beacon rows, and the adapter's
// alias and reserved TCP word, and the iSNS server address rows. The first
// byte picks the row, the rest is the text; what a row accepts is converted
// into its record and shown again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

constexpr int kRows[] = {62, 63, 64, 65, 66, 67, 68, 76, 77, 78, 79, 80, 81, 60, 61, 116};

// One 0x4032 port, current, for the rows that ask for the adapter.
hbaEntry_t& the_port() {
  static hbaEntry_t entry{};
  static HBA_PARAMS parms{};
  entry.hbaModel = 0x4032;
  entry.hbaParms = &parms;
  HBA_hbaTable[0] = &entry;
  HBA_setCurrentInstance(0);
  return entry;
}

void shown_within(const char* out) {
  if (std::memchr(out, '\0', 256) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tcixfuzz::capture_console();
  hbaEntry_t& port = the_port();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int pick = data[0] % (std::size(kRows) + 5);
  char out[256];
  std::memset(out, 'x', sizeof out);
  if (pick < static_cast<int>(std::size(kRows))) {
    paramEntry_t& row = HBAParam[kRows[pick]];
    static INITFWISCSI image;
    if (row.set(text.data()) == 0 && row.check() == 0) row.convert(&image, 0);
    if (row.get(&image, out) == 0 && kRows[pick] != HBAP_iSCSI_Beaconing_Test) shown_within(out);
    FW_clearParamTbl(HBAParam);
  } else if (pick >= static_cast<int>(std::size(kRows)) + 2) {
    paramEntry_t& row = ISNSParam[pick - static_cast<int>(std::size(kRows)) - 1];
    static SDM_ISNS_CONFIG isns;
    // The address row refuses an address of the other family than the
    // record's; a refused text leaves the record as it was.
    const SDM_ISNS_CONFIG before = isns;
    if (row.set(text.data()) == 0 && row.check() == 0 && row.convert(&isns, 0) != 0 &&
        std::memcmp(&before, &isns, sizeof isns) != 0)
      std::abort();
    if (row.get(&isns, out) == 0) shown_within(out);
    FW_clearParamTbl(ISNSParam);
  } else {
    paramEntry_t& row = suphbaTable[pick == static_cast<int>(std::size(kRows)) ? 0 : 3];
    if (row.set(text.data()) == 0 && row.check() == 0 && row.convert(&port, 0) != 0) std::abort();
    if (row.get(&port, out) == 0) shown_within(out);
    if (std::memchr(port.hbaParms->params.Alias, '\0', sizeof port.hbaParms->params.Alias) == nullptr) std::abort();
    ParamsToHbaParms(nullptr, 0);
    for (int n : {37, 49}) FW_clearParam(paramTable, n);
  }
  return 0;
}
