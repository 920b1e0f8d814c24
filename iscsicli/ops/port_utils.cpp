// Small services of the engine: option-bit setters of the firmware image,
// text helpers, hexadecimal CHAP secrets, the access semaphore set shared
// with the device library, the install directory and version texts.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port_ops.h"
#include "support/tcix_log.h"
#include "zv/export.h"
#include "zv/ipc.h"

// C linkage from its declaration in port_ops.h.
ZV_EXPORT std::int32_t mutexKey = static_cast<std::int32_t>(0x84461697u);

namespace {

// The primary semaphore starts at 1, so one taker at a time gets through. The secondary starts at
// 99, so it takes 99 decrements before the next one has to wait.
constexpr int kPrimary = 0;
constexpr int kSecondary = 1;
constexpr int kSecondaryAtRest = 99;
constexpr int kSemMode = 0644;

// A value other than on (1) or off (2) is refused by strict setters with
// 100 and ignored by lenient ones with 0.
int set_bits(std::uint16_t* word, const int* value, std::uint16_t mask, bool on_sets, bool strict) {
  if (word == nullptr || value == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (*value != 1 && *value != 2) return strict ? TCIX_ERR_INVALID_PARAM : 0;
  // True when the bits are to be set: on with a plain setter, or off with a _Disable one.
  const bool set = (*value == 1) == on_sets;
  *word = set ? static_cast<std::uint16_t>(*word | mask) : static_cast<std::uint16_t>(*word & ~mask);
  return 0;
}

// Turns a record and a member into the address that set_bits works on. A null record becomes a
// null word, which set_bits refuses, so the setters need no check of their own.
template <typename R>
std::uint16_t* field(R* record, std::uint16_t R::*member) {
  return record == nullptr ? nullptr : &(record->*member);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit; 'b' and 'B' both give 11.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fourth argument of semctl. On Linux the calling program has to define this union itself.
union semun_arg {
  int val;
  semid_ds* buf;
  unsigned short* array;
};

int sem_setval(int id, int sem, int value) {
  semun_arg arg{};
  arg.val = value;
  return semctl(id, sem, SETVAL, arg);
}

// Reads mutexKey on each call, so a changed key takes effect with the next lookup. Processes must
// use the same value to meet at the same set.
key_t access_key() { return zv::ipc_key(static_cast<key_t>(mutexKey)); }

// Where the creation and the tool write: the trace, or the console.
void to_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void to_trace(const char* fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  // A longer line is cut at 255 characters. It is then passed on through "%s", so a percent sign
  // in the finished text is not read as a format again.
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  TCIX_LOG(TCIX_LVL_TRACE, "%s", line);
}
void to_console(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void to_console(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  // The prompts do not end in a newline, so without the flush they could stay in the buffer while
  // the tool already waits for an answer.
  std::fflush(stdout);
}

void show_values(int id) {
  to_console("Primary value = %d, secondary value = %d\n", semctl(id, kPrimary, GETVAL),
             semctl(id, kSecondary, GETVAL));
}

// The answer of a two-character read: the first is the end of the previous
// answer's line.
int read_answer() {
  // Drops the newline left from the last answer. It relies on answers of exactly one character:
  // after "yes" the next read would get the 's'.
  std::getchar();
  return std::getchar();
}

// Splits a dotted text into at most four numbers and returns 0, or 1 if it cannot. "5.01.02" gives
// 5, 1, 2 with a count of 3. Each piece is read up to its first non-digit, so "02b" counts as 2
// and a piece without digits as 0. A negative number or a fifth piece ends the parse with 1, and
// the numbers read so far stay in v.
int parse_version(iutils_version_t* v, const char* text) {
  if (v == nullptr || text == nullptr || *text == '\0') return 1;
  v->count = 0;
  // strtok_r writes into its text, so it works on a copy; the extra zeroed byte ends it.
  char* copy = static_cast<char*>(tcix_CoreZMalloc(static_cast<std::uint32_t>(std::strlen(text) + 1)));
  if (copy == nullptr) return 1;
  std::memcpy(copy, text, std::strlen(text));
  int rc = 0;
  char* save = nullptr;
  for (char* piece = strtok_r(copy, ".", &save); piece != nullptr; piece = strtok_r(nullptr, ".", &save)) {
    long n = 0;
    bool negative = false;
    const char* p = piece;
    if (*p == '-') negative = true, ++p;
    while (std::isdigit(static_cast<unsigned char>(*p)) && n < 100000000) n = n * 10 + (*p++ - '0');
    if (negative && n > 0) {
      rc = 1;
      break;
    }
    // Tested before the store, since num has room for four values.
    if (v->count >= 4) {
      rc = 1;
      break;
    }
    v->num[v->count++] = static_cast<std::int32_t>(n);
  }
  tcix_CoreFree(copy);
  return rc;
}

// When filled, this path takes the place of the /proc link in iutils__get_install_dir. It must
// name a symbolic link, because readlink reads it.
char g_exe_link[512] = "";

}  // namespace

void tcix::set_exe_link_for_test(const char* path) {
  std::snprintf(g_exe_link, sizeof g_exe_link, "%s", path != nullptr ? path : "");
}

// ---- Option-bit setters ----------------------------------------------------

ZV_API int setFWOptBool(INITFWISCSI* image, int* value, std::uint16_t mask) {
  return set_bits(field(image, &INITFWISCSI::FWOptions), value, mask, true, true);
}
// "On" clears the mask here and "off" sets it: the bit in FWOptions stands for the feature being
// disabled.
ZV_API int setFWOptBool_Disable(INITFWISCSI* image, int* value, std::uint16_t mask) {
  return set_bits(field(image, &INITFWISCSI::FWOptions), value, mask, false, true);
}
ZV_API int setIPOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::IPOptions), value, mask, true, true);
}
ZV_API int setIPOptBool_Disable(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::IPOptions), value, mask, false, true);
}
// The lenient kind: a value other than 1 or 2 returns 0 and leaves the word as it was. A null
// pointer is still refused.
ZV_API int setIPv6OptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::IPv6Options), value, mask, true, false);
}
ZV_API int setIPv6AddOptBool(INITFWISCSI* image, int* value, std::uint16_t mask) {
  return set_bits(field(image, &INITFWISCSI::IPv6AddOptions), value, mask, true, false);
}
ZV_API int setTCPOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::TCPOptions), value, mask, true, false);
}
ZV_API int setTCPOptBool_Disable(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::TCPOptions), value, mask, false, false);
}
ZV_API int setIPv6TCPOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::IPv6TCPOptions), value, mask, true, false);
}
ZV_API int setIPv6TCPOptBool_Disable(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::IPv6TCPOptions), value, mask, false, false);
}
ZV_API int setISCSIOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask) {
  return set_bits(field(info, &DEVICEINFOISCSI::iSCSIOptions), value, mask, true, true);
}

// ---- Text utilities --------------------------------------------------------

ZV_API int iutils__cmp_ignore_case(const char* a, const char* b) {
  // Returns 1 for equal and 0 for different, the reverse of strcmp. Two null pointers count as
  // equal, one alone does not.
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  if (std::strlen(a) != std::strlen(b)) return 0;
  // The lengths are equal by now, so testing the end of a is enough for both.
  for (; *a != '\0'; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return 0;
  return 1;
}

ZV_API const char* dsp_get_boolean_true_false_description(int value) { return value == 0 ? "false" : "true"; }
ZV_API const char* dsp_get_boolean_yes_no_description(int value) { return value == 0 ? "No" : "Yes"; }

ZV_API void iutils_trim_left(char* text) {
  if (text == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unexpected NULL pointer to buffer\n");
    return;
  }
  std::size_t skip = 0;
  while (is_blank(text[skip])) ++skip;
  // The + 1 moves the terminating zero along with the text. The regions overlap, which is why this
  // is memmove and not memcpy.
  if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

ZV_API void iutils_trim_right(char* text) {
  if (text == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unexpected NULL pointer to buffer\n");
    return;
  }
  std::size_t n = std::strlen(text);
  while (n > 0 && is_blank(text[n - 1])) text[--n] = '\0';
}

ZV_API int iutils_trim_str_to_n_fields(const char* source, char* destination, std::uint32_t size, int n) {
  if (source == nullptr || destination == nullptr || size == 0 || n == 0) return TCIX_ERR_INVALID_PARAM;
  // Clears the whole destination and copies at most size - 1 characters, so the result ends in a
  // zero even when it is cut.
  auto put = [&](const char* text) {
    std::memset(destination, 0, size);
    std::strncpy(destination, text, size - 1);
    iutils_trim_left(destination);
    iutils_trim_right(destination);
  };
  // Gives the result for a source that has no word, and what the destination holds if the copy
  // cannot be allocated.
  put(source);
  char* copy = static_cast<char*>(tcix_CoreZMalloc(static_cast<std::uint32_t>(std::strlen(source) + 1)));
  if (copy == nullptr) return TCIX_ERR_INVALID_PARAM;
  std::memcpy(copy, source, std::strlen(source));
  char* save = nullptr;
  char* word = strtok_r(copy, " \t\n\r", &save);
  if (word != nullptr) {
    int dots = 0;
    for (char* p = word; *p != '\0'; ++p) {
      if (*p == '.' && ++dots == n) {
        *p = '\0';
        break;
      }
    }
    put(word);
  }
  tcix_CoreFree(copy);
  return 0;
}

ZV_API int iutils__MIN(int a, int b) { return a < b ? a : b; }

// ---- Hexadecimal secrets ---------------------------------------------------

ZV_API std::uint8_t iutils__hex_to_bin(const char* text, int* error) {
  if (error == nullptr) return 0;
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') {
    *error = TCIX_ERR_INVALID_PARAM;
    return 0;
  }
  std::uint8_t result = 0;
  for (int i = 0; i < 2; ++i) {
    const int d = hex_digit(text[i]);
    if (d < 0) {
      *error = TCIX_ERR_INVALID_PARAM;
      return result;
    }
    // The first digit fills the high four bits, the second the low four: 'A' then '3' gives 0xA0 |
    // 0x03 = 0xA3.
    result = static_cast<std::uint8_t>(result | (i == 0 ? d << 4 : d));
  }
  return result;
}

ZV_API int iutils__is_valid_secret_in_hex(const char* text) {
  if (text == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::size_t n = std::strlen(text);
  // Two digits make a byte, so an odd count is refused, and 99 bytes are the limit: 198 digits
  // pass, 200 do not. A text of length zero passes as a secret of no bytes.
  if (n % 2 != 0 || n / 2 > 99) return TCIX_ERR_INVALID_PARAM;
  for (std::size_t i = 0; i < n; ++i)
    if (hex_digit(text[i]) < 0) return TCIX_ERR_INVALID_PARAM;
  return 0;
}

// The secret itself never reaches the trace: only its length does.
ZV_API int iutils__hex_to_bin_secret(const char* text, std::uint8_t* out, std::uint32_t size) {
  if (out == nullptr || size == 0) return TCIX_ERR_INVALID_PARAM;
  std::memset(out, 0, size);
  const int valid = iutils__is_valid_secret_in_hex(text);
  if (valid != 0) return valid;
  const std::size_t n = std::strlen(text);
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < n; i += 2) {
    int error = 0;
    const std::uint8_t b = iutils__hex_to_bin(text + i, &error);
    // The last byte of out stays zero: with a size of 17 at most 16 bytes, or 32 digits, are
    // taken.
    if (error != 0 || at >= size - 1) return TCIX_ERR_INVALID_PARAM;
    out[at++] = b;
  }
  TCIX_LOG(TCIX_LVL_TRACE, "secret converted: %u bytes\n", at);
  std::fflush(stdout);
  return 0;
}

// ---- Access semaphore set --------------------------------------------------

// The set is made and set free in one step for every other process: one
// interrupted between the two would leave it at 0/0, and every later start
// would wait on it. A set that is there keeps its values.
ZV_API int iutils__initialize_semafor(void) {
  // Without IPC_CREAT and with a count of 0 this only looks the set up. It gives the id of a set
  // that is there, or -1, to compare with the id got below.
  const int before = semget(access_key(), 0, kSemMode);
  const unsigned short free_values[2] = {1, kSecondaryAtRest};
  const int id = zv::sem_open_initialised(access_key(), 2, kSemMode, free_values);
  // Kept at once, because the calls that follow may change errno.
  const int err = id < 0 ? errno : 0;
  TCIX_LOG(TCIX_LVL_TRACE, "Return from semget = %d, errno = %d (%s)\n", id, err, std::strerror(err));
  if (id < 0) return 0;
  // The same set as before: found, not made (a set never set up is made anew).
  if (id == before) {
    TCIX_LOG(TCIX_LVL_TRACE, "Sem exists\n");
    return 0;
  }
  to_trace("Initialization complete, primary value = %d, secondary value = %d\n", semctl(id, kPrimary, GETVAL),
           semctl(id, kSecondary, GETVAL));
  return 0;
}

// The tool's 'e' answer returns to the caller instead of ending the process
// the library runs in.
ZV_API int iutils__kill_semafor(void) {
  int id = semget(access_key(), 2, kSemMode);
  int err = id < 0 ? errno : 0;
  if (id < 0 && err == ENOENT) {
    // None yet: made and set up as a start makes it.
    const unsigned short free_values[2] = {1, kSecondaryAtRest};
    id = zv::sem_open_initialised(access_key(), 2, kSemMode, free_values);
    err = id < 0 ? errno : 0;
    to_console("Return from semget = %d, errno = %d (%s)\n", id, err, std::strerror(err));
    if (id >= 0)
      to_console("Initialization complete, primary value = %d, secondary value = %d\n", semctl(id, kPrimary, GETVAL),
                 semctl(id, kSecondary, GETVAL));
    return 0;
  }
  to_console("Return from get mutexID = %d, errno = %d (%s)\n", id, err, std::strerror(err));
  show_values(id);
  to_console("Do you want to delete the sem?  ");
  const int answer = std::getchar();
  if (answer == 'y') {
    const int rc = semctl(id, 0, IPC_RMID);
    err = rc < 0 ? errno : 0;
    to_console("Return from semctl = %d, errno = %d (%s)\n", rc, err, std::strerror(err));
    if (rc == 0) {
      // Looks the set up again without creating it, so the console shows whether the key is really
      // free. Processes still waiting on the removed set are woken with an error.
      const int again = semget(access_key(), 2, kSemMode);
      err = again < 0 ? errno : 0;
      to_console("Return from semget after delete = %d, errno = %d (%s)\n", again, err, std::strerror(err));
    }
    return 0;
  }
  if (answer == 'e' || answer == EOF) return 0;
  if (answer == 'a') {
    int c = 0;
    // Looks the set up anew in each round, so a set that was deleted and made again is followed.
    // Each character read, the newline too, starts another round until 'e' or the end of input.
    do {
      id = semget(access_key(), 2, kSemMode);
      err = id < 0 ? errno : 0;
      to_console("Return from get mutexID = %d, errno = %d (%s)\n", id, err, std::strerror(err));
      show_values(id);
      to_console("Waiting. . . . ");
      c = std::getchar();
    } while (c != 'e' && c != EOF);
    return 0;
  }
  to_console("Do you want to acquire sem?  ");
  if (read_answer() == 'y') {
    to_console("Which sempahore? (0 or 1)  ");
    const int which = read_answer();
    sembuf op{};
    op.sem_op = -1;
    // The primary one is tried without waiting, so a held semaphore is reported at once; any other
    // answer than '0' takes the secondary one and may wait. SEM_UNDO lets the kernel give the
    // count back when the process ends.
    if (which == '0') {
      op.sem_num = kPrimary;
      op.sem_flg = static_cast<short>(IPC_NOWAIT | SEM_UNDO);
    } else {
      op.sem_num = kSecondary;
      op.sem_flg = SEM_UNDO;
    }
    // A signal ends the wait by its request, never as a failed semop.
    int rc;
    while ((rc = semop(id, &op, 1)) < 0 && errno == EINTR && (op.sem_flg & IPC_NOWAIT) == 0)
      tcix::honour_interrupt();
    err = rc < 0 ? errno : 0;
    to_console("Return from semop = %d, errno = %d (%s)\n", rc, err, std::strerror(err));
    show_values(id);
  }
  to_console("Do you want to do a SETVAL on sem 1?  ");
  if (read_answer() != 'y') return 0;
  // Lowers the secondary value by one without waiting, from 99 to 98. At 0 the new value would be
  // -1, which semctl refuses. On Linux SETVAL also drops the undo records of this semaphore.
  const int rc = sem_setval(id, kSecondary, semctl(id, kSecondary, GETVAL) - 1);
  err = rc < 0 ? errno : 0;
  to_console("Return from semctl = %d, errno = %d (%s)\n", rc, err, std::strerror(err));
  show_values(id);
  return 0;
}

// ---- Install directory -----------------------------------------------------

ZV_API int utils__getPath(char* destination, int size, const char* source) {
  if (destination == nullptr || size <= 0) return 1;
  std::memset(destination, 0, static_cast<std::size_t>(size));
  if (source == nullptr || *source == '\0') {
    std::snprintf(destination, static_cast<std::size_t>(size), ".");
    return 1;
  }
  std::strncpy(destination, source, static_cast<std::size_t>(size) - 1);
  // The first character is never cleared, so "/cli" gives "/".
  for (std::size_t i = std::strlen(destination); i > 1; --i) {
    const char c = destination[i - 1];
    destination[i - 1] = '\0';
    if (c == '/') break;
  }
  return 0;
}

// Resolves the link to the running program and strips the file name. If the link cannot be read,
// path stays empty and the result is ".". The result is a static buffer that the next call
// overwrites.
ZV_API const char* iutils__get_install_dir(void) {
  static char result[257];
  char path[257] = {};
  std::memset(result, 0, sizeof result);
  char link[512];
  if (g_exe_link[0] != '\0')
    std::snprintf(link, sizeof link, "%s", g_exe_link);
  else
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(getpid()));
  const ssize_t n = readlink(link, path, sizeof path);
  // readlink adds no terminating zero and may fill the whole buffer, so the end is set here, at
  // index 256 at the latest.
  if (n > 0) path[n < 256 ? n : 256] = '\0';
  std::memcpy(result, path, sizeof result);
  utils__getPath(result, sizeof result - 1, path);
  return result;
}

// ---- Version texts ---------------------------------------------------------

ZV_API int iutils_getVersionFromVerString(iutils_version_t* version, const char* text) {
  return parse_version(version, text);
}

ZV_API const char* iutils_format_str_x_yy_xxx(const char* text) {
  static char result[64];
  std::memset(result, 0, sizeof result);
  if (text == nullptr) return result;
  std::snprintf(result, sizeof result, "%s", text);
  iutils_version_t v{};
  if (parse_version(&v, result) == 0)
    std::snprintf(result, sizeof result, "%d.%02d.%02d", v.num[0], v.num[1], v.num[2]);
  else
    std::snprintf(result, sizeof result, "%s", text);
  return result;
}

ZV_API const char* iutils_get_trimmed_fw_version(const char* text) {
  static char result[64];
  std::memset(result, 0, sizeof result);
  if (text == nullptr) return result;
  // Copied out of the formatter's static buffer, so a later call of the formatter does not change
  // this result.
  std::snprintf(result, sizeof result, "%s", iutils_format_str_x_yy_xxx(text));
  TCIX_LOG(TCIX_LVL_TRACE, "Trimmed fw version %s TO %s \n", text, result);
  return result;
}

ZV_API const char* iutils_get_trimmed_fw_version_v2(const char* text, hbaEntry_t* hba) {
  static char result[64];
  std::memset(result, 0, sizeof result);
  if (text == nullptr) return result;
  // For a chip that the test reports as unsupported, the version stays as given. A null hba skips
  // the test and gets the trimmed form.
  if (hba != nullptr && CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) == 0) {
    std::snprintf(result, sizeof result, "%s", text);
    return result;
  }
  std::snprintf(result, sizeof result, "%s", iutils_format_str_x_yy_xxx(text));
  TCIX_LOG(TCIX_LVL_TRACE, "Trimmed fw version %s TO %s \n", text, result);
  return result;
}

// ---- Short copy ------------------------------------------------------------

// Fixed-size raw values (16-byte addresses) are copied into a buffer of the
// engine's own before the parameter framework reads them.
ZV_API const void* iutils_copy_short_bytes(const void* source, std::uint32_t length) {
  static std::uint8_t buffer[128];
  std::memset(buffer, 0, sizeof buffer);
  // A length above 127 is not copied: the caller gets its own pointer back, which lives only as
  // long as the source. A shorter value lives in the static buffer until the next call.
  if (length > 127 || source == nullptr) return source;
  std::memcpy(buffer, source, length);
  return buffer;
}
