#pragma once
// The "$1$" MD5-crypt of a password, as switches expect it on clear links and
// in user-account requests.

// Writes prefix, salt (at most 8 characters), "$" and 22 hash characters into
// out (at least 35 characters) and returns out. The salt may carry the "$1$"
// prefix or not.
char* md5_crypt(const char* password, const char* salt, char* out);
// 1 when salt begins with "$1$", else 0.
int is_md5_salt(const char* salt);
