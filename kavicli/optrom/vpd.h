#pragma once
// The main library's VPD operations on a Fibre Channel or converged port:
// read through the Fibre Channel library, shown with the engine's labels,
// single keyword texts for other features, the checksum and in-place keyword
// rewrites before a VPD region is written back. Every walk stops at the end
// tag or at the buffer's length, whichever comes first.
#include <cstddef>
#include <cstdint>
#include <string>

struct SDMDevice;

extern "C" {

// Status codes of the VPD operations.
enum {
  VPD_STATUS_NO_HBA = 8,
  VPD_STATUS_NO_MEMORY = 115,
  VPD_STATUS_BAD_BUFFER = 160,
  VPD_STATUS_CORRUPTED = 161,
  VPD_STATUS_BAD_CHECKSUM = 162,
  VPD_STATUS_NO_OUTPUT = 163,
  VPD_STATUS_NOT_FOUND = 164,
  VPD_STATUS_NOT_SUPPORTED = 165,
};

int GetHBAVPDData(SDMDevice* device);
int GetAllHBAsVPDData(void);
void DisplayVpdInfo(SDMDevice* device, std::uint8_t* vpd, int size);
// keyword: the element's first bytes (the tag byte for 0x82, 0x90, 0x91 and
// 0x78, else the two keyword characters); data and len its contents.
void printVpdFieldData(const char* keyword, const std::uint8_t* data, int len, int hideVersions);
int retrieveSpecificVpdField(SDMDevice* device, const char* tag, char* text, int size);
char* getVpdTagField(const char* tag, const std::uint8_t* data, int len, char* text, int size);
int verifyVpdStartTag(const std::uint8_t* vpd, int len);
int verifyVpdEndTag(const std::uint8_t* vpd, int len);
int IsBlankVpd(const std::uint8_t* vpd, int len);
int verifyVpdChecksum(const std::uint8_t* vpd, int len);
// data must hold as many bytes as the longest field named opcode.
int UpdateVpdField(std::uint8_t* vpd, int len, const char* opcode, const std::uint8_t* data);
int checkVpdCheckSum(SDMDevice* device);
int getSerialNoFromVPD(const std::uint8_t* vpd, int len, char* sn, int size);
int parseVPD(std::uint8_t* vpd, int len);
void DumpVpd(const std::uint8_t* bytes, int count);
// The listings walk at most 1024 bytes, the largest VPD a port returns.
void printTags(const std::uint8_t* vpd);
void printVdp(const std::uint8_t* vpd);
void printVdp2(const std::uint8_t* vpd);
void printField(const std::uint8_t* element);

}  // extern "C"

namespace zv::optrom {

// The decimal digits of the n characters at text, in their order: the form
// the flash image version is shown in.
std::string digits_of(const char* text, std::size_t n);

}  // namespace zv::optrom
