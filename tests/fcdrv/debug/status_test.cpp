// Driver statuses to device-management and SNIA statuses, and the texts of
// device-management statuses, against the tables the callers rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sdmapi.h"
#include "snia/zv_csup.h"

namespace {

// One driver status with its two translations. They are separate tables and neither follows from
// the other: 21 and 22 are both 0x20000075 to device management but 30 and 12 to SNIA callers.
// Status 15 has no row, because its result depends on the detail.
struct DriverCase {
  std::uint32_t ext_stat;
  SDMGT_STATUS sdm;
  HBA_STATUS capi;
};

// Every driver status the driver defines, the undefined 25 and 26, and a few
// beyond the last one.
const DriverCase kDriverCases[] = {
    {0, 0, 0},           {1, 0x20000075, 1},  {2, 0x20000067, 10}, {3, 0x20000068, 0},  {4, 0x20000069, 10},
    {5, 0x2000006A, 0},  {6, 0x20000064, 4},  {7, 0x2000006B, 0},  {8, 0x2000006C, 0},  {9, 0x2000006D, 6},
    {10, 0x2000006E, 1}, {11, 0x2000006F, 1}, {12, 0x20000070, 2}, {13, 0x20000071, 1}, {14, 0x20000037, 1},
    {16, 0x20000072, 7}, {17, 0x20000075, 1}, {18, 0x20000075, 1}, {19, 0x20000075, 1}, {20, 0x20000075, 2},
    {21, 0x20000075, 30}, {22, 0x20000075, 12}, {23, 0x2000007B, 10}, {24, 0x20000075, 1}, {25, 0x20000075, 1},
    {26, 0x20000075, 1}, {27, 0x20000066, 1}, {28, 0x20000104, 1}, {29, 0x20000074, 1}, {30, 0x20000102, 1},
    {31, 0x20000103, 1}, {32, 0x20000101, 1}, {33, 0x20000110, 1}, {34, 0x20000075, 1}, {0x100, 0x20000075, 1},
    {0xFFFFFFFF, 0x20000075, 1},
};

TEST(StatusTranslation, EveryDriverStatusAsTabledWhateverTheDetail) {
  for (const auto& c : kDriverCases) {
    // The detail status counts only with driver status 15.
    for (std::uint32_t detail : {0x00u, 0x02u, 0xFFFFFFFFu}) {
      // A detail of 0x02 would mean a check condition with driver status 15, giving 0x20000040.
      // For every status in this table it must change nothing, and neither may a detail with all
      // bits set.
      EXPECT_EQ(SDXlateSDMErr(c.ext_stat, detail), c.sdm) << "driver status " << c.ext_stat << " detail " << detail;
      EXPECT_EQ(zvfcapi_translate_to_capi_status(c.ext_stat, detail), c.capi)
          << "driver status " << c.ext_stat << " detail " << detail;
    }
  }
}

// One SCSI status byte, as it arrives in the detail of driver status 15, with both translations.
struct ScsiCase {
  std::uint8_t scsi_status;
  SDMGT_STATUS sdm;
  HBA_STATUS capi;
};
// Only the bytes with a meaning of their own are listed. The test supplies the result for all
// others, so a new translation needs a row here or the sweep over all bytes fails.
const ScsiCase kScsiCases[] = {
    {0x00, 0, 0},          {0x02, 0x20000040, 9}, {0x04, 0x20000041, 1}, {0x08, 0x20000042, 10},
    {0x10, 0x20000043, 1}, {0x14, 0x20000044, 1}, {0x18, 0x20000045, 10}, {0x22, 0x20000046, 1},
    // Queue full is an error to SNIA callers, not busy.
    {0x28, 0x20000047, 1},
};

TEST(StatusTranslation, ScsiStatusByTheLowByteOfTheDetailOnly) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    // The results for a byte without a row: 0x20000049, SCSI unknown status, and the general SNIA
    // error 1. A matching row below replaces both.
    SDMGT_STATUS sdm = 0x20000049;
    HBA_STATUS capi = 1;
    for (const auto& c : kScsiCases) {
      if (c.scsi_status == byte) {
        sdm = c.sdm;
        capi = c.capi;
      }
    }
    for (std::uint32_t upper : {0x0u, 0x100u, 0xABCDEF00u}) {
      // The upper 24 bits are ignored. 0xABCDEF02 is still a check condition, and 0x100, whose low
      // byte is 0, still counts as success although the detail is not zero.
      EXPECT_EQ(SDXlateSDMErr(15, upper | byte), sdm) << std::hex << (upper | byte);
      EXPECT_EQ(zvfcapi_translate_to_capi_status(15, upper | byte), capi) << std::hex << (upper | byte);
    }
  }
}

// A status and the exact text expected for it; the test for codes outside the space uses the same
// type.
struct TextCase {
  SDMGT_STATUS code;
  const char* text;
};
// The gaps matter as much as the rows. 0x20000038 to 0x2000003F, 0x20000048, 0x2000004A to
// 0x20000063 and 0x20000078 to 0x2000007C have no text of their own, and the sweep expects the
// unknown form for them. Texts are compared character by character, and two codes may share one,
// as 0x2000001C and 0x20000066 do.
const TextCase kTexts[] = {
    {0x00000000, "No error"},
    {0x20000002, "Invalid command code"},
    {0x20000003, "Invalid version level"},
    {0x20000004, "Logical error"},
    {0x20000005, "Invalid IU size"},
    {0x20000006, "Logical busy"},
    {0x20000007, "Protocol error"},
    {0x20000008, "(09h) No Additional Explanation"},
    {0x20000009, "IE List Not Available"},
    {0x2000000A, "IE Type Not Available"},
    {0x2000000B, "Domain ID Not Available"},
    {0x2000000C, "In-Band Management Address Not Available"},
    {0x2000000D, "Fabric Name Not Available"},
    {0x2000000E, "Logical IE Name Not Available"},
    {0x2000000F, "Management Address List Not Available"},
    {0x20000010, "IE Attributes List Not Available"},
    {0x20000011, "Port List Not Available"},
    {0x20000012, "Port Type Not Available"},
    {0x20000013, "Physical Port ID Not Available"},
    {0x20000014, "Logical Port Name Not Available"},
    {0x20000015, "Attached Port Name List Not Available"},
    {0x20000016, "Port Attributes List Not Available"},
    {0x20000017, "Port State Not Available"},
    {0x20000018, "Unable to Set Logical IE Name"},
    {0x20000019, "Unable to Set Logical Port Name"},
    {0x2000001A, "Authentication Exception"},
    {0x2000001B, "Error: Reserved code"},
    {0x2000001C, "Command not supported"},
    {0x2000001D, "Vendor unique error"},
    {0x2000001E, "Management Server reserved error"},
    {0x2000001F, "Specified buffer is not big enough for all data"},
    {0x20000020, "Port Identifier not registered"},
    {0x20000021, "Port Name not registered"},
    {0x20000022, "Node Name not registered"},
    {0x20000023, "Class of Service not registered"},
    {0x20000024, "IP Address (Node) not registered"},
    {0x20000025, "Initial Process Associator not registered"},
    {0x20000026, "FC-4 Types not registered"},
    {0x20000027, "Symbolic Port Name not registered"},
    {0x20000028, "Symbolic Node Name not registered"},
    {0x20000029, "Port Type not registered"},
    {0x2000002A, "IP Address (Port) not registered"},
    {0x2000002B, "Fabric Port Name not registered"},
    {0x2000002C, "Hard Address not registered"},
    {0x2000002D, "Access Denied"},
    {0x2000002E, "Unacceptable Port Identifier"},
    {0x2000002F, "Database Empty"},
    {0x20000030, "No object registered in the specified scope"},
    {0x20000031, "Invalid WWN (IE or Port)"},
    {0x20000032, "Platform Name does not exist"},
    {0x20000033, "Platform Name already exists"},
    {0x20000034, "Platform Node Name does not exist"},
    {0x20000035, "Platform Node Name already exists"},
    {0x20000036, "Authorization Exception"},
    {0x20000037, "No Response from Management Server/Fabricdoesn't support MS"},
    {0x20000040, "SCSI check condition"},
    {0x20000041, "SCSI condition Met"},
    {0x20000042, "SCSI busy"},
    {0x20000043, "SCSI intermediate"},
    {0x20000044, "SCSI intermediate condition met"},
    {0x20000045, "SCSI reservation conflict"},
    {0x20000046, "SCSI command terminated"},
    {0x20000047, "SCSI queue full"},
    {0x20000049, "SCSI unknown status"},
    {0x20000064, "Invalid parameter"},
    {0x20000065, "Handle to HBA device is invalid"},
    {0x20000066, "Command not supported"},
    {0x20000067, "Device is busy"},
    {0x20000068, "Request pending"},
    {0x20000069, "Request suspended"},
    {0x2000006A, "Request retry pending"},
    {0x2000006B, "Data overrun"},
    {0x2000006C, "Data underrun"},
    {0x2000006D, "Device not found"},
    {0x2000006E, "Copy memory failed"},
    {0x2000006F, "Firmware mailbox failed"},
    {0x20000070, "Invalid command sub-code"},
    {0x20000071, "Unsupported command version"},
    {0x20000072, "Buffer too small"},
    {0x20000073, "Invalid request"},
    {0x20000074, "Out of memory"},
    {0x20000075, "Unknown error"},
    {0x20000076, "Invalid configuration registry setting"},
    {0x20000077, "Buffer content returned not directly from device"},
    {0x2000007D, "NVRam CheckSum is not valid"},
    {0x2000007E, "FirmaWare State is not valid"},
};

// Builds the fallback text apart from the library, with lower-case digits and no 0x: 0x200000C0
// gives "Unknown Error 200000c0h." The longest result has 24 characters, well within the buffer.
std::string unknown_text(SDMGT_STATUS code) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Unknown Error %xh.", static_cast<unsigned>(code));
  return buf;
}

TEST(StatusText, EveryCodeOfTheSpaceHasItsTextOrTheUnknownForm) {
  // The sweep covers the whole device-management space and beyond, so a row
  // too many or too few shows as well as a wrong text.
  for (SDMGT_STATUS code = 0x20000000; code <= 0x20000200; ++code) {
    // The unknown form is assumed first and a row with the same code replaces it, so a code that
    // has a text in the library but no row here fails.
    std::string want = unknown_text(code);
    for (const auto& t : kTexts) {
      if (t.code == code) want = t.text;
    }
    // The library returns a pointer to characters; comparing it with a std::string compares the
    // contents. The sweep ends at 0x20000200, beyond 0x20000110, the highest code the driver
    // translation gives.
    EXPECT_EQ(SDGetErrorString(code), want) << std::hex << code;
  }
  // Zero lies below the swept range and is the one code there that is not reported as a system
  // error.
  EXPECT_STREQ(SDGetErrorString(0), "No error");
}

TEST(StatusText, CodesOutsideTheSpace) {
  // Codes below 0x20000000 are taken as system errors and printed in decimal, so 0x1FFFFFFF
  // becomes 536870911. Codes far above the space get the unknown form in hexadecimal.
  const TextCase cases[] = {
      {5, "System Error 5."},
      {0x1FFFFFFF, "System Error 536870911."},
      {0x80000000, "Unknown Error 80000000h."},
      {0xFFFFFFFF, "Unknown Error ffffffffh."},
  };
  for (const auto& c : cases) EXPECT_STREQ(SDGetErrorString(c.code), c.text) << std::hex << c.code;
}

TEST(StatusText, FormattedTextsShareOneBufferThatTheNextCallOverwrites) {
  const char* first = SDGetErrorString(0x200000C0);
  EXPECT_STREQ(first, "Unknown Error 200000c0h.");
  const char* second = SDGetErrorString(0x200000C1);
  // The pointers are compared here, not the texts. Since both are the same buffer, first now reads
  // as the second code's text, and a caller who wants to keep a formatted text has to copy it
  // before the next call.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Unknown Error 200000c1h.");
  // Texts of the table are constants and leave the buffer alone.
  EXPECT_NE(SDGetErrorString(0x20000066), first);
  // Looking up a table text in between has not disturbed the formatted one.
  EXPECT_STREQ(first, "Unknown Error 200000c1h.");
}

TEST(StatusText, WhatCallersSeeForADriverStatus) {
  // Runs both steps one after the other, from driver status to code to text. Status 23 translates
  // to 0x2000007B, a code without a text, so its caller sees the formatted form.
  struct Case {
    std::uint32_t ext_stat;
    const char* text;
  } cases[] = {
      // A converged-channel call while that channel is not open.
      {27, "Command not supported"},
      // No memory for a callback record is reported as unknown, not out of
      // memory.
      {17, "Unknown error"},
      {29, "Out of memory"},
      {23, "Unknown Error 2000007bh."},
      {16, "Buffer too small"},
  };
  // The detail can be 0 throughout because none of these cases is status 15. Each text is compared
  // before the next lookup, so the shared buffer does no harm.
  for (const auto& c : cases) EXPECT_STREQ(SDGetErrorString(SDXlateSDMErr(c.ext_stat, 0)), c.text) << c.ext_stat;
}

}  // namespace
