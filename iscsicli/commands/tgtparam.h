#pragma once
// The settings table of one iSCSI target (its device database entry): the
// rows other code addresses by index and the callbacks it calls by name.
#include <cstdint>

#include "tcix/engine_abi.h"

enum TgtParamRow : int {
  TGTP_iSCSI_Name = 0,
  TGTP_ExeThrottle = 9,
  TGTP_Bidi_CHAP = 21,
  TGTP_Port = 33,
  TGTP_TargetIPAddress = 42,
  TGTP_DDB_IPv6 = 47,
  TGTP_IPv6_Address = 48,
  TGTP_Local_IPv6_Address = 56,
  TGTP_Redirect_IPAddr = 59,
  TGTP_Redirect_IPAddr_State = 60,
  TGTP_IPv6_Source_Addr = 64,
};

inline constexpr int kTgtParamRows = 65;
inline constexpr int kTgtParamSlots = 68;

extern "C" {

extern paramEntry_t TgtParam[kTgtParamSlots];

int tgt_checkBOOL(int row);
int tgt_setTGTINAME(char* text);
int tgt_setTGTPORT(char* text);
int tgt_setTGTIPADD(char* text);
int tgt_checkTGTIPADD(void);
int tgt_setTGTBCA(char* text);
int tgt_checkTGTBCA(void);
int tgt_setTGT_DDBIPv6(char* text);

// Flow label bytes (20 bits in three bytes) to "0x" text and back.
int get_hex_flow_label(const std::uint8_t* label, char* out);
int flowLabelHexStrToBin(const char* text, std::uint8_t* label);

// Diagnostics: 0 when the current port has a second-generation chip.
int tgt_is_Gen2Chip(void);
void show_HB_TgtParam(void);

}  // extern "C"
