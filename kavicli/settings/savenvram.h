#pragma once
// A port's NVRAM saved as a ".dat" text file laid out by the adapter's own
// template: the template lookup in the "nvramdefs" tree, the writer that
// copies the template and puts the image's value after each field line, and
// the saves of one port, of every port and of a converged board's NVRAM
// region in manufacturing mode.
#include <cstdint>
#include <cstdio>

#include "zv/export.h"

struct SDMDevice;

extern "C" {

// The template path for the port: 0 when the adapter's own subsystem
// directory has it, 1 when the "default" directory's path was written.
int FindNVRAMDir(SDMDevice* device, char* path, int size, std::uint16_t subsystemDevice,
                 std::uint16_t subsystemVendor);
// The image holds 512 bytes (a 256-byte image followed by anything). 0; 1 a
// file not opened, or the new file not written whole; 15 invalid template
// line or ID mismatch; 115 no memory. Whatever fails, a file already at the
// output path stays as it was.
int DumpNVRAMtoFile(const std::uint8_t* image, const char* templatePath, const char* outPath,
                    std::uint16_t subsystemDevice, std::uint16_t subsystemVendor, int defaultTemplate);
// Copies comment and blank lines until a field line, whose output prefix it
// answers (null at the end or, with *error set, on an invalid line); the
// field's width in bytes and bits, and its kind in strFlag (1 text).
const char* BuildPrefixStringFromFile(std::FILE* templateFile, std::FILE* outFile, int* bytes, int* bits,
                                      int* error, std::uint16_t subsystemDevice, std::uint16_t subsystemVendor,
                                      int defaultTemplate);
extern int strFlag;

int SaveNVRAMToFile(SDMDevice* device, const char* fileName);
int SaveSingleAdapterNVRAMToFile(SDMDevice* device, const char* fileName);
int SaveAllHBAsNVRAMToFile(const char* fileName);
// Protocol 0 Fibre Channel, 1 FCoE; family 3 is the Birch family.
int ZMFGSaveAdapterNVRAMToFile(SDMDevice* device, const char* fileName, int protocol, int family);
int ZMFGSaveAllAdapterNVRAMToFiles(const char* fileName, int protocol, int family);

// The definition-file form of a field line: "<label> <bytes> = <value>".
// The prefix (the line up to its "=" and one blank) into prefix, and the
// field's size, 1 to 8 bytes, into *bytes: 0, or 15 with "Error: Invalid
// source line number %d" printed.
ZV_EXPORT int BuildPreFixStringFromDefFile(const char* line, int lineNumber, char* prefix, int prefixSize, int* bytes);
// The value after the "=": a text in double quotes packed into 32 bits (its
// first character in the low byte, at most four), or a decimal number; 0
// when there is none. 0, or 15 with "Error: Source %d too long. Line exceeds
// 100 characters" printed when the value starts at position 128 or later.
ZV_EXPORT int BuildSuffixStringFromDefFile(const char* line, int lineNumber, std::uint32_t* value);
// Writes the raw image to the file and reads the file back into readBack
// (size bytes): 0, or 1 with "Unable to open file '%s' for writing!" or
// "Unable to open file '%s' for reading!" printed.
ZV_EXPORT int NVRAMFileCheck(const std::uint8_t* image, int size, const char* fileName, std::uint8_t* readBack);

}  // extern "C"

namespace zvsettings {

// The XML forms the saves report through, so tests can record them.
struct SaveXmlCalls {
  int (*main_header)(void);
  int (*status_message)(int status, const char* message, int reboot, int header, int footer);
};
// Null puts the built-in forms back; the table must outlive its use.
void set_save_xml_calls(const SaveXmlCalls* calls);

// "<prefix><name>" beside the base name of path: the directory part stays,
// and the prefix is made safe for a file name.
void prefixed_path(const char* path, const char* prefix, char* out, std::size_t size);

}  // namespace zvsettings
