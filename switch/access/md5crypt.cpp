// MD5-crypt with the "$1$" prefix, byte for byte as published. It keeps no
// state of its own, so threads may hash at once.
#include "md5crypt.h"

#include <cstdint>
#include <cstring>

#include "zv/md5.h"

namespace {

constexpr char kMagic[] = "$1$";
constexpr char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void update(zv::Md5Context* ctx, const void* data, std::size_t length) {
  zv::md5_update(ctx, static_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(length));
}

char* encode(char* out, std::uint32_t value, int characters) {
  while (characters-- > 0) {
    *out++ = kAlphabet[value & 0x3F];
    value >>= 6;
  }
  return out;
}

void wipe(void* p, std::size_t n) {
  volatile auto* bytes = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = 0;
}

}  // namespace

int is_md5_salt(const char* salt) {
  return salt != nullptr && std::strncmp(salt, kMagic, 3) == 0 ? 1 : 0;
}

char* md5_crypt(const char* password, const char* salt, char* out) {
  if (password == nullptr) password = "";
  if (salt == nullptr) salt = "";
  if (is_md5_salt(salt)) salt += 3;
  std::size_t salt_length = 0;
  while (salt_length < 8 && salt[salt_length] != '\0' && salt[salt_length] != '$') ++salt_length;
  const std::size_t pw_length = std::strlen(password);

  zv::Md5Context a;
  zv::md5_init(&a);
  update(&a, password, pw_length);
  update(&a, kMagic, 3);
  update(&a, salt, salt_length);

  zv::Md5Context b;
  zv::md5_init(&b);
  update(&b, password, pw_length);
  update(&b, salt, salt_length);
  update(&b, password, pw_length);
  std::uint8_t digest[16];
  zv::md5_final(digest, &b);
  for (std::size_t left = pw_length; left > 0; left -= left > 16 ? 16 : left) update(&a, digest, left > 16 ? 16 : left);
  wipe(digest, sizeof digest);
  for (std::size_t bits = pw_length; bits != 0; bits >>= 1) {
    if (bits & 1) {
      update(&a, digest, 1);  // a zero byte
    } else {
      update(&a, password, 1);
    }
  }
  zv::md5_final(digest, &a);

  for (int round = 0; round < 1000; ++round) {
    zv::Md5Context c;
    zv::md5_init(&c);
    if (round & 1) {
      update(&c, password, pw_length);
    } else {
      update(&c, digest, 16);
    }
    if (round % 3 != 0) update(&c, salt, salt_length);
    if (round % 7 != 0) update(&c, password, pw_length);
    if (round & 1) {
      update(&c, digest, 16);
    } else {
      update(&c, password, pw_length);
    }
    zv::md5_final(digest, &c);
  }

  char* p = out;
  std::memcpy(p, kMagic, 3);
  p += 3;
  std::memcpy(p, salt, salt_length);
  p += salt_length;
  *p++ = '$';
  static constexpr int kTriples[5][3] = {{0, 6, 12}, {1, 7, 13}, {2, 8, 14}, {3, 9, 15}, {4, 10, 5}};
  for (const auto& t : kTriples) {
    p = encode(p, (std::uint32_t{digest[t[0]]} << 16) | (std::uint32_t{digest[t[1]]} << 8) | digest[t[2]], 4);
  }
  p = encode(p, digest[11], 2);
  *p = '\0';
  wipe(digest, sizeof digest);
  return out;
}
