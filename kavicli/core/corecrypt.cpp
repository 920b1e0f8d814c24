/*
 * Encrypts text to hexadecimal and decrypts it again with Blowfish, under a key held in two
 * globals that both directions share. Each direction first calls CoreLoadEncryptionKey and stops
 * with -1 if that fails, so a changed key file takes effect at the next call. Encryption pads with
 * zeros to whole 8-byte blocks before the hex conversion; decryption reverses the steps and leaves
 * raw bytes.
 */
#include "core/corecrypt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/blowfish.h"
#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "core/prefs.h"

namespace {

// Must stay equal to the initial value of g_aEncryptionKey below, so that the key is the same
// before the first load and after a load without a key file.
constexpr unsigned char kDefaultKey[] = {0x5d, 0x3a, 0x71, 0xc6, 0x08, 0x2e, 0x9b};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void use_default_key() {
  // Clears the whole array so that no bytes of a longer earlier key remain behind the default one.
  std::memset(g_aEncryptionKey, 0, sizeof g_aEncryptionKey);
  std::memcpy(g_aEncryptionKey, kDefaultKey, sizeof kDefaultKey);
  g_iEncryptionKeyLength = sizeof kDefaultKey;
}

// Parses the key file's text: hexadecimal digits, then optional white space.
int parse_key(const char* text, std::size_t n, unsigned char* key) {
  int len = 0;
  std::size_t i = 0;
  while (i + 1 < n && hex_value(text[i]) >= 0 && hex_value(text[i + 1]) >= 0) {
    // Tested only when another pair follows, so 56 bytes are accepted and a 57th rejects the text.
    if (len == static_cast<int>(sizeof g_aEncryptionKey)) return -1;
    key[len++] = static_cast<unsigned char>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
    i += 2;
  }
  // A lone last digit also ends up here and is refused: "5d3" stores one byte, then fails on the
  // "3". Text of white space alone returns 0, which the caller treats as no key.
  for (; i < n; ++i)
    if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t') return -1;
  return len;
}

}  // namespace

extern "C" {

unsigned char g_aEncryptionKey[56] = {0x5d, 0x3a, 0x71, 0xc6, 0x08, 0x2e, 0x9b};
std::int16_t g_iEncryptionKeyLength = 7;

int CoreLoadEncryptionKey(void) {
  const char* dir = TCLIGetInstallationDir();
  char name[zvcore::kPathMax];
  std::snprintf(name, sizeof name, "%s/%s", dir[0] != '\0' ? dir : ZV_DEFAULT_INSTALLATION_DIR,
                ZV_ENCRYPTION_KEY_FILE);
  char path[zvcore::kPathMax];
  if (zvcore::map_path(name, path, sizeof path) == nullptr) return -1;
  // With O_NOFOLLOW a symbolic link as the last path component makes open fail with an error other
  // than ENOENT, so it is reported instead of falling back to the default key.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      CoreLogMessage(3, "Unable to read the key file %s!", name);
      return -1;
    }
    use_default_key();
    return 0;
  }
  struct stat st{};
  char text[160];
  ssize_t n = -1;
  // Checks the opened descriptor, not the path, so the file examined is the one read. The mask
  // covers the group and other bits: mode 0600 passes, while 0640 leaves 040 and is refused.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0)
    n = read(fd, text, sizeof text);
  close(fd);
  // Parsed into a local buffer first, so that a refused file leaves the key in use unchanged.
  unsigned char key[sizeof g_aEncryptionKey];
  int len = n > 0 ? parse_key(text, static_cast<std::size_t>(n), key) : -1;
  if (len <= 0) {
    CoreLogMessage(3, "The key file %s must belong to root, be readable by root only and hold a key!", name);
    return -1;
  }
  std::memset(g_aEncryptionKey, 0, sizeof g_aEncryptionKey);
  std::memcpy(g_aEncryptionKey, key, static_cast<std::size_t>(len));
  g_iEncryptionKeyLength = static_cast<std::int16_t>(len);
  return 0;
}

// Output needs 2 * count + 1 characters. The high half of a byte comes first, so 0x3A becomes
// "3A"; null bytes or a count of zero give an empty string.
void ConvertByteArrayToEncodedString(char* output, const unsigned char* bytes, int count) {
  if (output == nullptr) return;
  output[0] = '\0';
  static const char kDigits[] = "0123456789ABCDEF";
  int i = 0;
  for (; bytes != nullptr && i < count; ++i) {
    output[2 * i] = kDigits[bytes[i] >> 4];
    output[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  output[2 * (i > 0 ? i : 0)] = '\0';
}

int ConvertEncodedStringToByteArray(unsigned char* output, const char* hexText, int count) {
  if (output == nullptr || hexText == nullptr) return 0;
  int stored = 0;
  // Stepping by two cannot pass the terminator, since a missing second digit ends the loop. "1A2"
  // stores 0x1A and 0x02 and returns 2.
  for (const char* p = hexText; stored < count && *p != '\0'; p += 2) {
    int hi = hex_value(p[0]);
    if (hi < 0) break;
    int lo = hex_value(p[1]);
    if (lo < 0) {
      // A last lone digit counts as a byte of its own.
      if (p[1] == '\0') output[stored++] = static_cast<unsigned char>(hi);
      break;
    }
    output[stored++] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return stored;
}

int CoreEncryptHexBuffer(char* output, const char* text) {
  if (output == nullptr || text == nullptr) return -1;
  if (CoreLoadEncryptionKey() != 0) return -1;
  std::size_t n = std::strlen(text);
  if (n > 0x7FF0) return -1;
  // Five characters round up to 8 bytes, hence 16 digits and a terminator. Empty text gives length
  // 0, for which CoreZMalloc returns null, so the call fails with -1.
  int length = static_cast<int>((n + 7) / 8 * 8);
  unsigned char* plain = static_cast<unsigned char*>(CoreZMalloc(length));
  if (plain == nullptr) return -1;
  unsigned char* cipher = static_cast<unsigned char*>(CoreZMalloc(length));
  if (cipher == nullptr) {
    CoreFree(plain);
    return -1;
  }
  // The terminator is not copied. Shorter blocks are filled by the zeroed allocation, but a text
  // of exactly 8 characters decrypts without any zero after it.
  std::memcpy(plain, text, n);
  BLOWFISH_CTX ctx;
  BlowfishInit(&ctx, g_aEncryptionKey, g_iEncryptionKeyLength);
  BlowfishEncryptBuffer(&ctx, cipher, plain, length);
  std::memset(output, 0, static_cast<std::size_t>(2 * length + 1));
  ConvertByteArrayToEncodedString(output, cipher, length);
  CoreFree(plain);
  CoreFree(cipher);
  return 0;
}

int CoreDecryptHexBuffer(unsigned char* output, const char* hexText, int hexLength) {
  if (output == nullptr || hexText == nullptr) return -1;
  if (CoreLoadEncryptionKey() != 0) return -1;
  int n = static_cast<std::int16_t>(hexLength) / 2;
  unsigned char* bytes = static_cast<unsigned char*>(CoreZMalloc(n));
  if (bytes == nullptr) return -1;
  // Bytes the text does not supply, because it is short or not hexadecimal, stay zero and are
  // decrypted all the same.
  ConvertEncodedStringToByteArray(bytes, hexText, n);
  BLOWFISH_CTX ctx;
  BlowfishInit(&ctx, g_aEncryptionKey, g_iEncryptionKeyLength);
  BlowfishDecryptBuffer(&ctx, output, bytes, n);
  CoreFree(bytes);
  return 0;
}

}  // extern "C"
