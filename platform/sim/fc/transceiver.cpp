#include "zvsim/transceiver.h"

#include <algorithm>
#include <numeric>

namespace zvsim {
namespace {

using Page = std::vector<std::uint8_t>;
using namespace sff8472;

void text(Page& p, std::size_t at, std::size_t width, const std::string& s) {
  std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(at), width, std::uint8_t{' '});
  std::copy_n(s.begin(), std::min(width, s.size()), p.begin() + static_cast<std::ptrdiff_t>(at));
}

void be16(Page& p, std::size_t at, std::uint32_t v) {
  p[at] = static_cast<std::uint8_t>(v >> 8);
  p[at + 1] = static_cast<std::uint8_t>(v);
}

// A check code: the low byte of the sum of the bytes [from, to).
void check_code(Page& p, std::size_t from, std::size_t to, std::size_t at) {
  p[at] = static_cast<std::uint8_t>(
      std::accumulate(p.begin() + static_cast<std::ptrdiff_t>(from), p.begin() + static_cast<std::ptrdiff_t>(to), 0u));
}

std::uint16_t celsius(int c) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(c * 256)); }

}  // namespace

Page Transceiver::a0() const {
  Page p(kPageSize, 0);
  p[kIdentifier] = 0x03;  // SFP or SFP+
  p[1] = 0x04;            // serial ID module definition
  p[2] = 0x07;            // LC connector
  p[10] = 0x04;           // Fibre Channel, 400 MBytes/s
  p[11] = 0x06;           // 64B/66B
  p[12] = 0xFF;           // nominal rate above 25.4 GBd: see byte 66
  p[66] = 0x8C;           // 28 GBd in 250 MBd units
  text(p, kVendorName, 16, vendor);
  // The vendor OUI (37-39) stays zero: unspecified.
  text(p, kVendorPart, 16, part);
  text(p, kVendorRev, 4, revision);
  be16(p, 60, 850);  // wavelength, nm
  check_code(p, 0, kCcBase, kCcBase);
  p[65] = 0x1A;  // TX_DISABLE, TX_FAULT and LOS implemented
  text(p, kVendorSerial, 16, serial);
  text(p, kDateCode, 8, date);
  p[kDiagType] = 0x68;  // diagnostics implemented, internally calibrated, average power
  p[93] = 0xF0;         // alarm and warning flags implemented
  p[94] = 0x08;         // SFF-8472 revision 12.3
  check_code(p, 64, kCcExt, kCcExt);
  return p;
}

Page Transceiver::a2() const {
  Page p(kPageSize, 0);
  // Alarm high, alarm low, warning high, warning low of each measure.
  const std::uint16_t thresholds[5][4] = {
      {celsius(78), celsius(-13), celsius(73), celsius(-8)},
      {36300, 29700, 34650, 31350},  // 3.63, 2.97, 3.465, 3.135 V
      {7500, 1000, 6000, 1500},      // 15, 2, 12 and 3 mA
      {15849, 1585, 12589, 1995},    // +2, -8, +1 and -7 dBm
      {15849, 100, 12589, 158},      // +2, -20, +1 and -18 dBm
  };
  for (std::size_t m = 0; m < 5; ++m)
    for (std::size_t i = 0; i < 4; ++i) be16(p, kTempHighAlarm + m * 8 + i * 2, thresholds[m][i]);
  check_code(p, 0, kCcDmi, kCcDmi);
  be16(p, kTemperature, celsius(temperature));
  be16(p, kVcc, vcc_mv * 10u);
  be16(p, kTxBias, bias_ua / 2u);
  be16(p, kTxPower, tx_power_uw * 10u);
  be16(p, kRxPower, rx_power_uw * 10u);
  return p;
}

}  // namespace zvsim
