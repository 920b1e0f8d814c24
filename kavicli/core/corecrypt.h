#pragma once
// Hex-text encryption of short texts with Blowfish. The key is a setting: the
// root-only file "corecrypt.key" in the installation directory holds it as
// hexadecimal text (1 to 56 bytes); without that file the default key applies.
#include <cstdint>

#define ZV_ENCRYPTION_KEY_FILE "corecrypt.key"

extern "C" {

extern unsigned char g_aEncryptionKey[56];
extern std::int16_t g_iEncryptionKeyLength;

// Output holds 2 * (length rounded up to 8) + 1 characters.
int CoreEncryptHexBuffer(char* output, const char* text);
// Output holds (hexLength / 2) rounded down to 8 bytes; no terminator is added.
int CoreDecryptHexBuffer(unsigned char* output, const char* hexText, int hexLength);
void ConvertByteArrayToEncodedString(char* output, const unsigned char* bytes, int count);
// Stores one byte per pair of hexadecimal digits, at most count bytes, and
// stops at the first pair that is not hexadecimal; returns the bytes stored.
int ConvertEncodedStringToByteArray(unsigned char* output, const char* hexText, int count);
// Refreshes the key from its setting; 0, or -1 when the key file exists but
// is not root-only or does not hold a key.
int CoreLoadEncryptionKey(void);

}  // extern "C"
