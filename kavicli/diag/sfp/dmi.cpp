/*
 * Turns a transceiver image into five measured quantities with their alarm and warning thresholds,
 * judges each one, and prints the result as a text table or as XML. CalculateDMIData has to run
 * first: it fills the process-wide arrays that the status and display functions read. Those arrays
 * hold plain converted numbers, and calibration is applied only when a number is fetched.
 * getValueAt and getDMIStatusAt count quantities from 1, while the internal helpers count from 0.
 * PrintSFPDMI takes its measurements from the arrays and uses its image argument only for the
 * media summary and the monitoring type.
 */
#include "diag/sfp/dmi.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/print.h"
#include "core/utils.h"

// These arrays describe one port at a time. Each CalculateDMIData overwrites the numbers of the
// call before, so a port must be shown before the next one is calculated.
float valueArray[5][5] = {};
float slopeArray[4] = {};
float offsetArray[4] = {};
float rxPowerArray[5] = {};

namespace {

// The raw 16-bit Rx power reading and thresholds, for the coefficients.
std::uint16_t g_rxRaw[5] = {};

// Where each quantity's reading and thresholds lie: reading label pair,
// then high alarm, high warning, low warning, low alarm offsets.
struct Quantity {
  const char* msb;
  const char* lsb;
  int thresholds[4];
};
// The row order fixes the quantity index used by convert, the arrays and the printed columns. In
// the image the low alarm follows the high alarm directly (256, 258, then 260, 262), so the
// offsets are listed out of sequence to give the column order of valueArray.
constexpr Quantity kQuantities[5] = {
    {"Temperature MSB", "Temperature LSB", {256, 260, 262, 258}},
    {"Vcc MSB", "Vcc LSB", {264, 268, 270, 266}},
    {"TX Bias MSB", "TX Bias LSB", {272, 276, 278, 274}},
    {"TX Power MSB", "TX Power LSB", {280, 284, 286, 282}},
    {"RX Power MSB", "RX Power LSB", {288, 292, 294, 290}},
};
// Slope and offset of temperature, voltage, Tx bias, Tx power.
constexpr int kSlopeAt[4] = {340, 344, 332, 336};
// Indexed by quantity like kQuantities, not by position in the image: Tx bias has the lowest
// offset, 334, yet stands third.
constexpr int kOffsetAt[4] = {342, 346, 334, 338};

// Each product is rounded to single precision before the next, as the
// readings are defined; an x87 build would otherwise carry extra bits.
float single(float x) {
  volatile float stored = x;
  return stored;
}

// The word is signed, in steps of 1/256 degree: 0x1980 gives 25.5 and 0xFF00 gives -1.
float temperature(std::uint16_t raw) { return single(static_cast<float>(static_cast<std::int16_t>(raw)) / 256.0f); }

// Steps of 100 microvolts, shown in volts: 33000 gives 3.3.
float voltage(std::uint16_t raw) { return single(single(static_cast<float>(raw) * 100.0f) * 0.000001f); }
// Steps of 2 microamperes, shown in milliamperes: 5000 gives 10.
float bias(std::uint16_t raw) { return single(single(static_cast<float>(raw) * 2.0f) * 0.001f); }
// Steps of 0.1 microwatt, shown in milliwatts: 5000 gives 0.5. Both Tx and Rx power use it.
float power(std::uint16_t raw) { return single(single(static_cast<float>(raw) * 0.1f) * 0.001f); }

float convert(int quantity, std::uint16_t raw) {
  switch (quantity) {
    case 0:
      return temperature(raw);
    case 1:
      return voltage(raw);
    case 2:
      return bias(raw);
    default:
      return power(raw);
  }
}

// Reads a big-endian word. When either byte lies outside the image the result is 0, which for a
// slope means that no scaling is applied.
std::uint16_t word_at(SfpImage image, std::size_t at) {
  if (at + 1 >= image.size()) return 0;
  return static_cast<std::uint16_t>(image[at] << 8 | image[at + 1]);
}

bool rx_calibrated() {
  for (float c : rxPowerArray)
    if (c != 0.0f) return true;
  return false;
}

// Evaluates a fourth-degree polynomial on the raw count, not on milliwatts, which is why g_rxRaw
// is kept beside valueArray. The sum is in 0.1 microwatt steps: with coefficient 1 equal to 1 and
// the others 0, raw 5000 gives 0.5 mW, the same as power().
float rx_calibrated_value(std::uint16_t raw) {
  const float c = static_cast<float>(raw);
  const float sum = rxPowerArray[4] * c * c * c * c + rxPowerArray[3] * c * c * c + rxPowerArray[2] * c * c +
                    rxPowerArray[1] * c + rxPowerArray[0];
  return 0.0001f * sum;
}

// Number n (0 value, 1-4 thresholds in record order) of quantity q (0-4)
// as shown.
float display_form(int q, int n) {
  if (q == 4 && rx_calibrated()) return rx_calibrated_value(g_rxRaw[n]);
  return valueArray[q][n];
}

// The same number as the status judges it.
float status_form(int q, int n) {
  // The q < 4 test must come first, because Rx power has no entry in slopeArray.
  if (q < 4 && slopeArray[q] != 0.0f) return slopeArray[q] * valueArray[q][n] + offsetArray[q];
  return display_form(q, n);
}

// 0 normal, 1 warning, 2 fault. Comparisons with NaN are not met.
int status_of(int q) {
  const float v = status_form(q, 0);
  const float ha = status_form(q, 1), hw = status_form(q, 2), lw = status_form(q, 3), la = status_form(q, 4);
  // Alarms are tested before warnings, since a value past an alarm limit is normally past the
  // warning limit too. Reaching a limit exactly counts as crossing it.
  if (v >= ha || v <= la) return 2;
  if (v >= hw || v <= lw) return 1;
  return 0;
}

constexpr const char* kStatusText[3] = {"Normal", "Warning", "Fault"};

}  // namespace

// Rebuilds a single-precision number from its bit fields. For 0xBFC00000 the exponent is 127 and
// the fraction with its implicit bit is 0xC00000, so 12582912 * 2^-23 gives 1.5 and the sign bit
// makes it -1.5.
float int_bits_to_float(std::uint32_t bits) {
  const bool negative = (bits & 0x80000000u) != 0;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  float v = 0.0f;
  // Infinity and NaN patterns become the largest finite float, so no coefficient enters the Rx
  // polynomial as either of them.
  if (exponent == 255)
    v = 3.4028235e38f;
  else if (exponent == 0)
    v = std::ldexp(static_cast<float>(fraction), -149);
  else
    v = std::ldexp(static_cast<float>(fraction | 0x800000), exponent - 150);
  return negative ? -v : v;
}

float buildFloat(std::uint32_t bits) { return int_bits_to_float(bits); }

// Expects the integer part in the low byte and 256ths in the high byte, so a word read big-endian
// must be swapped first.
float buildSlope(std::uint16_t word) {
  return static_cast<float>(word & 0xFF) + static_cast<float>(word >> 8) / 256.0f;
}

float VoltageCalc(const char* hex) { return voltage(static_cast<std::uint16_t>(hexToDec(hex))); }
float TxBiasCalc(const char* hex) { return bias(static_cast<std::uint16_t>(hexToDec(hex))); }
float TxRxPowerCalc(const char* hex) { return power(static_cast<std::uint16_t>(hexToDec(hex))); }

void CalculateDMIData(SfpImage image, std::uint16_t length) {
  std::memset(valueArray, 0, sizeof valueArray);
  std::memset(slopeArray, 0, sizeof slopeArray);
  std::memset(offsetArray, 0, sizeof offsetArray);
  std::memset(rxPowerArray, 0, sizeof rxPowerArray);
  std::memset(g_rxRaw, 0, sizeof g_rxRaw);
  for (int q = 0; q < 5; ++q) {
    const Quantity& k = kQuantities[q];
    const auto raw = static_cast<std::uint16_t>(getDataValue(image, length, k.msb) << 8 |
                                                getDataValue(image, length, k.lsb));
    valueArray[q][0] = convert(q, raw);
    // The raw Rx words are kept as well, because the calibration polynomial needs them
    // unconverted.
    if (q == 4) g_rxRaw[0] = raw;
    for (int t = 0; t < 4; ++t) {
      char hex[8] = "0";
      GetFieldData(image, length, nullptr, SFP_FIELD_HEX2, k.thresholds[t], hex);
      const auto threshold = static_cast<std::uint16_t>(hexToDec(hex));
      switch (q) {
        case 0:
          valueArray[q][t + 1] = temperature(threshold);
          break;
        case 1:
          valueArray[q][t + 1] = VoltageCalc(hex);
          break;
        case 2:
          valueArray[q][t + 1] = TxBiasCalc(hex);
          break;
        default:
          valueArray[q][t + 1] = TxRxPowerCalc(hex);
          break;
      }
      if (q == 4) g_rxRaw[t + 1] = threshold;
    }
  }
  for (int i = 0; i < 4; ++i) {
    // Image bytes 01 80 read as 0x0180 and are swapped to 0x8001, which buildSlope turns into 1 +
    // 128/256 = 1.5.
    const std::uint16_t slope = word_at(image, static_cast<std::size_t>(kSlopeAt[i]));
    // The slope's integer part is its first byte: the low byte of the word.
    slopeArray[i] = buildSlope(static_cast<std::uint16_t>((slope >> 8) | (slope & 0xFF) << 8));
    // Offsets are two's complement, so 0xFFFE becomes -2.
    offsetArray[i] = static_cast<float>(static_cast<std::int16_t>(word_at(image, static_cast<std::size_t>(kOffsetAt[i]))));
  }
  for (int k = 0; k < 5; ++k) {
    char hex[16] = "0";
    // The coefficients are stored highest first: k = 0 reads offset 328 and k = 4 reads 312.
    GetFieldData(image, length, nullptr, SFP_FIELD_HEX4, 328 - 4 * k, hex);
    rxPowerArray[k] = buildFloat(static_cast<std::uint32_t>(hexToDec(hex)));
  }
}

float getValueAt(int index, int quantity) {
  if (quantity < 1 || quantity > 5 || index < 0 || index > 5) return 0.0f;
  const int q = quantity - 1;
  if (index == 1) {
    static constexpr float kNumbers[3] = {0.0f, -0.1f, -0.2f};
    return kNumbers[status_of(q)];
  }
  // Index 1 is taken by the status, so indexes 2-5 shift down to columns 1-4; index 5 gives the
  // low alarm.
  return display_form(q, index == 0 ? 0 : index - 1);
}

// Only mode 1 judges the reading. Quantity 0 returns the caller's own text, and any other quantity
// outside 1-5 reports a fault.
const char* getDMIStatusAt(int mode, int quantity, const char* fallback) {
  if (mode != 1) return "Normal";
  if (quantity == 0) return fallback;
  if (quantity < 0 || quantity > 5) return "Fault";
  return kStatusText[status_of(quantity - 1)];
}

void PrintSFPDMI(SfpImage image, std::uint16_t length, int makerLine) {
  char line[256];
  if (bXmlOutPut != 0) {
    XML_PrintMediaInformation(image, length, makerLine);
    tcfxPrint("\t<Diagnostics>");
    static constexpr const char* kOpen[5] = {"\t<Temperature>", "\t<Voltage>", "\t<TxBias>", "\t<TxPower>",
                                             "\t<RxPower>"};
    static constexpr const char* kUnit[5] = {
        "\t<MeasuredTemperature>(C)</MeasuredTemperature>", "\t<MeasuredVoltage>(V)</MeasuredVoltage>",
        "\t<MeasuredTxBiasUnit>(mA)</MeasuredTxBiasUnit>", "\t<MeasuredTxPowerUnit>(mW)</MeasuredTxPowerUnit>",
        "\t<MeasuredRxPowerUnit>(mW)</MeasuredRxPowerUnit>"};
    static constexpr const char* kClose[5] = {"\t</Temperature>", "\t</Voltage>", "\t</TxBias>", "\t</TxPower>",
                                              "\t</RxPower>"};
    static constexpr const char* kNames[5] = {"Value", "HighAlarm", "HighWarning", "LowWarning", "LowAlarm"};
    // Skips index 1, the numeric status, which is printed as a word right after the value instead.
    static constexpr int kIndex[5] = {0, 2, 3, 4, 5};
    for (int q = 1; q <= 5; ++q) {
      tcfxPrint(kOpen[q - 1]);
      tcfxPrint(kUnit[q - 1]);
      for (int n = 0; n < 5; ++n) {
        // The first three quantities get two decimals; the two powers get four, as small milliwatt
        // values would otherwise round to zero.
        std::snprintf(line, sizeof line, q <= 3 ? "\t<%s>%.2f</%s>" : "\t<%s>%.4f</%s>", kNames[n],
                      static_cast<double>(getValueAt(kIndex[n], q)), kNames[n]);
        tcfxPrint(line);
        if (n == 0) {
          std::snprintf(line, sizeof line, "\t<Status>%s</Status>", getDMIStatusAt(1, q, ""));
          tcfxPrint(line);
        }
      }
      tcfxPrint(kClose[q - 1]);
    }
    tcfxPrint("\t</Diagnostics>");
    return;
  }
  PrintMediaInformation(image, length, makerLine);
  // In text mode, a module with bit 0x40 clear in this field gets the media summary alone, without
  // the table.
  if (GetSFPTableBitValue(image, length, "Diag Monitoring Type:", 0x40) == 0) return;
  std::snprintf(line, sizeof line, "%28s%10s%12s%12s%12s", "Temperature", "Voltage", "Tx Bias", "Tx Power",
                "Rx Power");
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "%24s%12s%12s%12s%12s", "(C)", "(V)", "(mA)", "(mW)", "(mW)");
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "%28s%10s%12s%12s%12s", "--------------", "-------", "-------", "--------",
                "--------");
  tcfxPrint(line);
  const auto values = [&](const char* label, int index) {
    std::snprintf(line, sizeof line, "%14s%10.2f%13.2f%12.2f%12.4f%12.4f", label,
                  static_cast<double>(getValueAt(index, 1)), static_cast<double>(getValueAt(index, 2)),
                  static_cast<double>(getValueAt(index, 3)), static_cast<double>(getValueAt(index, 4)),
                  static_cast<double>(getValueAt(index, 5)));
    tcfxPrint(line);
  };
  values("Value ", 0);
  // Uses the column widths of the value rows, so each status stands under its reading.
  std::snprintf(line, sizeof line, "%14s%10s%13s%12s%12s%12s", "Status ", getDMIStatusAt(1, 1, ""),
                getDMIStatusAt(1, 2, ""), getDMIStatusAt(1, 3, ""), getDMIStatusAt(1, 4, ""),
                getDMIStatusAt(1, 5, ""));
  tcfxPrint(line);
  values("High Alarm ", 2);
  values("High Warning ", 3);
  values("Low Warning ", 4);
  values("Low Alarm ", 5);
}
