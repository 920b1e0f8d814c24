#pragma once
// Text, number and identifier parsing, checksums, bit and byte routines, the
// hex dump and the file routines of the engine.
#include <cstdint>
#include <cstdio>

extern "C" {

// ---- identifiers and numbers
int WWNatoi(const char* text, unsigned char* wwn);
int PortIDatoi(const char* text, unsigned char* portId);
short CheckLunID(const char* text);
int CheckNumber(const char* text);
int ValidateBinaryString(const char* text);
int ValidateHexInput(const char* text, char* output, int size);
int CheckHexNumber(const char* text);
int FillDataPattern(const char* text, unsigned char* output);
int bin2dec(const char* text);
long TrimHexString(const char* text);
int getVersion(char* text);

// ---- conversions
unsigned int hexToDec(const char* text);
long hexToDec2(const char* text);
long HexToLong(const char* text);
std::uint32_t HexToULong(const char* text);
std::uint64_t HexToULong64(const char* text);
char* DecToHex(int value, char* output);
int int2hex(int value, char* output, int size);
char* itoa(int value, char* output, int base);
char* ConvertAsciiStrToHexStr(char* output, const char* text, int count, int flag);
int BuildHexStr(const char* text, unsigned char* output, int n);
int GetStringWWN(const unsigned char* wwn, char* output, int size);
int GetStringPortID(const unsigned char* portId, char* output, int size);

// ---- comparison, search and case
int striscmp(const char* a, const char* b);
int CheckFileExtension(const char* a, const char* b);
char* GetFileExtension(const char* name, char* output);
char* strnistr(const char* text, const char* pattern, int caseSensitive);
char* strtolower(char* text);
char* strtoupper(char* text);
char* strtolwr(char* text);

// ---- trimming and filtering
void RTrim(char* text);
void LTrim(char* text);
void Trim(char* text);
char* RTrimBuf(char* text, char c);
char* LTrimBuf(char* text, char c);
char* TrimBuf(char* text, char c);
int CleanStr(const char* text, char* output);
int CleanStr2(const char* text, char* output);
int CleanStr3(const char* text, char* output);
int CleanDeviceStr(const char* text, char* output);
int StripEndWhiteSpace(const char* text, char* output);
int StrSafeCat(char* buffer, int size, const char* text);
int StringToArray(const char* text, int length, unsigned char* output);
// A new string from CoreZMalloc, freed by the caller with CoreFree.
char* substring(const char* text, int start, int n);
// Results live in a per-thread buffer of each function until its next call.
char* right(const char* text, int n);
char* left(const char* text, int n);
char* mid(const char* text, int start, int n);

// ---- checksums
std::uint8_t ComputeChecksum8(std::uint8_t* region, int length, int offset, std::uint8_t store);
std::uint16_t ComputeChecksum16(std::uint8_t* region, int length, int offset, std::uint8_t store);
std::uint32_t ComputeChecksum32(std::uint8_t* region, int length, int offset, std::uint8_t store);
std::uint32_t VerifyChecksum32(const std::uint8_t* region, int length, int offset);

// ---- bits and bytes
int swapshort(int value);
int swapData(int value);
std::uint32_t swapint(std::uint32_t value);
int Chg_Endian(unsigned char* bytes, int count);
int GetMSB(unsigned int value);
int Sign(int value);
int findbit(int value, int bit, int wide);
std::uint32_t bit_set(std::uint32_t* word, int bit);
std::uint32_t bit_clr(std::uint32_t* word, int bit);
std::uint32_t bit_tst(const std::uint32_t* word, int bit);
std::uint32_t ReverseBits(std::uint32_t value, int n);
float intBitsToFloat(std::uint32_t bits);

// ---- dump, time and keyboard
void HexDump(const unsigned char* bytes, int length);
void PrintTimeStamp(void);
int msleep(int milliseconds);
int OSSMSleep(int milliseconds);
int GetEnterKeystroke(void);
void DummyFunction(void);

// ---- files
int isFileExists(const char* path);
int IsFileExist(const char* path);
int isDirExists(const char* path);
int getFileSize(const char* path, int* size);
int filesize(FILE* file);
int GetBinaryFileSize(const char* path);
int saveBufferToFile(const unsigned char* bytes, int length, const char* path);
int WriteBufferToFile(const char* path, const char* mode, const unsigned char* bytes, int length);
int ConvertDosFileToUnixFile(FILE* in, FILE* out, int flag);
int ConvertUnixFileToDosFile(FILE* in, FILE* out, int flag);
int IsBinary(const unsigned char* bytes, int n);
int FileBinary(FILE* file);
void* CoreRMalloc(void* block, int size);
char* BuildFileName(char* output, const char* middle, const char* extension, int size);

}  // extern "C"

namespace zvcore {

// HexDump's layout; with markup the character column's & < > go out as
// entities, for a dump that lands inside an XML document.
void hex_dump(const unsigned char* bytes, int length, bool markup);

// The '.' that starts the extension of the file's own name (the text after
// the last '/'), or null when that name has none: a '.' in a folder's name
// starts no extension, and a name built from one would land in another
// folder.
const char* extension_dot(const char* name);

}  // namespace zvcore
