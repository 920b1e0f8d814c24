#pragma once
// The two pages an optical transceiver answers on the port's I2C bus, laid
// out as SFF-8472 has them: the identity page (device 0xA0) and the
// diagnostics page (device 0xA2), each with its check codes. The simulated
// driver starts a port's pages from them; tests build them to compare.
#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

struct Transceiver {
  // Identity: ASCII, space padded to their fields.
  std::string vendor = "Zelvor";
  std::string part = "ZV-SFP-32G-SW";
  std::string revision = "A";
  std::string serial = "ZVT0000001";
  std::string date = "240115";  // YYMMDD
  // Real-time diagnostics, in the page's units after the conversion below.
  std::int8_t temperature = 35;      // degrees Celsius
  std::uint16_t vcc_mv = 3300;       // supply voltage
  std::uint16_t bias_ua = 7000;      // laser bias current
  std::uint16_t tx_power_uw = 560;   // transmitted optical power
  std::uint16_t rx_power_uw = 480;   // received optical power
  bool operator==(const Transceiver&) const = default;

  std::vector<std::uint8_t> a0() const;
  std::vector<std::uint8_t> a2() const;
};

// Where the pages keep what the tests look at.
namespace sff8472 {
inline constexpr std::size_t kPageSize = 256;
inline constexpr std::size_t kIdentifier = 0;  // 0x03: SFP or SFP+
inline constexpr std::size_t kVendorName = 20;  // 16 bytes
inline constexpr std::size_t kVendorPart = 40;  // 16 bytes
inline constexpr std::size_t kVendorRev = 56;   // 4 bytes
inline constexpr std::size_t kCcBase = 63;      // low byte of the sum of bytes 0-62
inline constexpr std::size_t kVendorSerial = 68;  // 16 bytes
inline constexpr std::size_t kDateCode = 84;      // 8 bytes
inline constexpr std::size_t kDiagType = 92;
inline constexpr std::size_t kCcExt = 95;  // of bytes 64-94
// Diagnostics page: alarm and warning thresholds from 0, big-endian.
inline constexpr std::size_t kTempHighAlarm = 0;
inline constexpr std::size_t kCcDmi = 95;  // of bytes 0-94
inline constexpr std::size_t kTemperature = 96;  // signed, 1/256 degree
inline constexpr std::size_t kVcc = 98;          // 100 uV
inline constexpr std::size_t kTxBias = 100;      // 2 uA
inline constexpr std::size_t kTxPower = 102;     // 0.1 uW
inline constexpr std::size_t kRxPower = 104;     // 0.1 uW
}  // namespace sff8472

}  // namespace zvsim
