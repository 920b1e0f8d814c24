#pragma once
// The transceiver's live measurements (temperature, supply voltage, laser
// bias, transmitted and received optical power) in engineering units,
// judged against their thresholds, with the calibration an externally
// calibrated module carries. One process-wide record, filled from a port's
// image right before it is shown.
#include <cstdint>

#include "diag/sfp/decode.h"

// Per quantity (temperature, voltage, Tx bias, Tx power, Rx power): value,
// high alarm, high warning, low warning, low alarm.
extern float valueArray[5][5];
// Slopes and offsets of temperature, voltage, Tx bias and Tx power.
extern float slopeArray[4];
extern float offsetArray[4];
// Rx power coefficients Rx_PWR(0) to Rx_PWR(4).
extern float rxPowerArray[5];

void CalculateDMIData(SfpImage image, std::uint16_t length);
// Index 0 the value, 1 the status number (0, -0.1, -0.2), 2-5 the
// thresholds; quantity 1-5; 0 for anything else.
float getValueAt(int index, int quantity);
const char* getDMIStatusAt(int mode, int quantity, const char* fallback);
void PrintSFPDMI(SfpImage image, std::uint16_t length, int makerLine);

float int_bits_to_float(std::uint32_t bits);
float buildFloat(std::uint32_t bits);
float buildSlope(std::uint16_t word);
float VoltageCalc(const char* hex);
float TxBiasCalc(const char* hex);
float TxRxPowerCalc(const char* hex);
