// The D-Port block the driver answers: the first four bytes choose the
// driver status (success, refused, busy) the rest is the block, of any
// length; the record it fills goes through the table printer and every
// status byte through the word lookup.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/print.h"
#include "diag/diagstate.h"
#include "diag/fabric/dport.h"
#include "sdmapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::uint32_t kStatuses[] = {0, SDMGT_INVALID_REQUEST, SDMGT_DEVICE_BUSY, SDMGT_UNKNOWN};
  const std::uint32_t status = kStatuses[data[0] % 4];
  DPortTestResult r;
  std::memset(&r, 0, sizeof r);
  zvdiag::fill_dport_record(data + 1, size - 1, status, &r);
  bXmlOutPut = 0;
  DisplayAdapterDPortDiagnosticResult(nullptr, &r);
  char word[20];
  for (std::size_t i = 1; i < size && i < 64; ++i) GetDportTestResult(data[i], word, sizeof word);
  GetDportTestResult(0, word, 0);
  return 0;
}
