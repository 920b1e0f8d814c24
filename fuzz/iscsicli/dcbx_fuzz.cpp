// The DCBX displays on adapter answers of any bytes: the TLV data decoded and
// raw (counts and lengths from the answer), every block display, and the
// stored settings whose pause type and transmit mode name a text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "port_ops.h"

namespace {

template <typename R>
void fill(R* r, const std::uint8_t* data, std::size_t size) {
  std::memset(r, 0, sizeof *r);
  std::memcpy(r, data, size < sizeof *r ? size : sizeof *r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  auto tlv = std::make_unique<ISCSI_DCBX_TLV_DATA>();
  auto ctrl = std::make_unique<ISCSI_DCBX_CNTRL_PARAM>();
  fill(tlv.get(), data, size);
  const std::size_t skip = sizeof *tlv < size ? sizeof *tlv : size;
  fill(ctrl.get(), data + skip, size - skip);
  tcix::show_detailed_tlvs(*tlv, *ctrl);
  tcix::show_raw_tlvs(*tlv);
  for (const ISCSI_DCBX_TLV_SET* s : {&tlv->CurrentTLVs, &tlv->LocalTLVs, &tlv->RemoteTLVs})
    displayDCBXDetailTLVOtherParams("Current", s);

  // The stored settings from the same bytes, in both share forms.
  ISCSI_DCBX_PORT_CONFIG config;
  fill(&config, data, size);
  tcix::show_dcbx_config(config, false);
  tcix::show_dcbx_config(config, true);
  return 0;
}
