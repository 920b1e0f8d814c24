// The option table of the iSCSI command line: one row per switch, with the
// operations that store, test and prompt for its value.
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/options.h"
#include "tcix/hbaparam.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "zv/export.h"

namespace {

// Holds the command line's switches as rows of paramTable, with functions that prompt for, store
// and test their values. A set function hands its text to store(), which parses it by the row's
// type into the row's value; a check function reads that value back and returns TCIX_OK or an
// error code. A null value means the switch was not given. Rows are reached by number, so the kOpt
// constants, the literal numbers in the helper macros and the order of the table must agree. The
// port prompt and its check also share g_userSetFlag, which tells a typed port number from one on
// the command line.
constexpr int kMaxTargets = kTargetIds;

paramEntry_t& row(int n) { return paramTable[n]; }
bool given(int n) { return paramTable[n].value != nullptr; }
// Needs a row that given() has confirmed and whose type stores a 32-bit number; on a text row the
// cast would read characters as an integer.
std::int32_t number(int n) { return *static_cast<const std::int32_t*>(paramTable[n].value); }
const char* text(int n) { return static_cast<const char*>(paramTable[n].value); }

// A refused value leaves the row empty: the engine has already dropped the
// old value, and a half-parsed one must not pass for the number 0.
int store(int n, const char* value) {
  paramEntry_t& r = row(n);
  int rc = FW_SetParam(value, r.type, &r.value);
  // Result 201 is not treated as a refusal: the value stays in the row, although the caller still
  // gets the code.
  if (rc != TCIX_OK && rc != 201 && r.value != nullptr) {
    // The pointer has to be nulled along with the free, because given() looks at nothing else and
    // a later check would read freed memory.
    tcix_CoreFree(r.value);
    r.value = nullptr;
  }
  return rc;
}

int prompt(int n) { return FW_readParamValue(paramTable, n); }

// The caller picks the code for an absent value, because rows differ: 7 and 28 answer 1, the
// others that use this answer TCIX_ERR_INVALID_PARAM.
int given_or(int n, int missing) { return given(n) ? TCIX_OK : missing; }
// Empty text counts as missing. The pointer test must come first, since text(n) is null for a row
// that was not given.
int text_given(int n) { return given(n) && text(n)[0] != '\0' ? TCIX_OK : TCIX_ERR_INVALID_PARAM; }
// Both bounds belong to the range, and an absent value gets the same code as one outside it.
int in_range(int n, std::int32_t low, std::int32_t high, int refused) {
  if (!given(n)) return refused;
  std::int32_t v = number(n);
  return v >= low && v <= high ? TCIX_OK : refused;
}

// A row without text gives TCIX_ERR_INVALID_PARAM, while a path that is absent or not a regular
// file gives TCIX_ERR_BAD_FILE.
int existing_file(int n) {
  if (text_given(n) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  return cl_checkInputFile(text(n));
}

// Only asked about a file that exists and is not regular. The mode comes from stat, which follows
// symbolic links, so a link is named after its target.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "folder";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
  return "special file";
}

// Letters of `allowed` each at most once; "A" only alone. The letters used
// are marked apart from the text, so no character of the text can match a
// mark.
int area_letters(const char* value, const char* allowed) {
  // This returns before the loop, so 'A' need not be among the allowed letters. "A" passes, "AF"
  // is refused.
  if (std::strchr(value, 'A') != nullptr) return std::strcmp(value, "A") == 0 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
  // Marks go by a letter's position in allowed, which may therefore have at most 16 letters; the
  // two callers pass 6 and 7.
  bool used[16] = {};
  for (const char* p = value; *p != '\0'; ++p) {
    // With "FNITCV" allowed, "NF" marks positions 1 and 0 and passes, while "NN" finds position 1
    // already marked and is refused.
    const char* hit = std::strchr(allowed, *p);
    if (hit == nullptr || used[hit - allowed]) return TCIX_ERR_INVALID_PARAM;
    used[hit - allowed] = true;
  }
  return TCIX_OK;
}

}  // namespace

extern "C" {

// Non-zero while a prompt for a port or target instance is open. checkInstParam then counts the
// number from 1 and clears the flag; at other times the number counts from 0.
ZV_EXPORT int g_userSetFlag = 0;

// A FIFO would hold whoever opens it until someone writes to it, and a
// device never ends: only a regular file is read as an image or a host file.
int cl_checkInputFile(const char* path) {
  struct stat st {};
  // A path that cannot be examined returns the same code as a wrong kind of file but logs nothing;
  // the message below is only for something that exists.
  if (path == nullptr || ::stat(path, &st) != 0) return TCIX_ERR_BAD_FILE;
  if (S_ISREG(st.st_mode)) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_ERROR, "%s is a %s, not a regular file.\n", path, kind_of(st.st_mode));
  return TCIX_ERR_BAD_FILE;
}

// ---- Rows that only store and test ---------------------------------------

#define ZV_TEXT_ROW(suffix, n, check_expr)            \
  int read##suffix(void) { return prompt(n); }          \
  int set##suffix(char* t) { return store(n, t); }      \
  int check##suffix(void) { return check_expr; }
// Serves rows that have no prompt. It takes whole function names and not a suffix, since some of
// them start with app_.
#define ZV_SET_CHECK(set_name, check_name, n, check_expr) \
  int set_name(char* t) { return store(n, t); }           \
  int check_name(void) { return check_expr; }

// The number must be that of the paramTable row that names the functions: this line defines
// readFWFile, setFWFile and checkFWFile for row 5. The last argument is pasted into the check's
// body, so it is worked out at each call and sees the value stored by then.
ZV_TEXT_ROW(FWFile, 5, existing_file(5))
ZV_TEXT_ROW(Lun, 7, given_or(7, 1))
ZV_TEXT_ROW(IPADDR, 8, text_given(8))
ZV_TEXT_ROW(Count, 9, given_or(9, TCIX_ERR_INVALID_PARAM))
ZV_TEXT_ROW(BootcodeFile, 11, existing_file(11))
ZV_TEXT_ROW(ROMFile, 15, existing_file(15))
ZV_TEXT_ROW(CrashFile, 16, text_given(16))
ZV_TEXT_ROW(LBType, 17, given_or(17, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setStop, checkStop, 18, given_or(18, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setrwPat, checkrwPat, 19, in_range(19, 1, 4, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setBIDI, checkBIDI, 20, given_or(20, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setFieldOutput, checkFieldOutput, 21, given_or(21, TCIX_ERR_INVALID_PARAM))
ZV_TEXT_ROW(IPNM, 22, text_given(22))
ZV_TEXT_ROW(APP_IPGW, 23, text_given(23))
ZV_SET_CHECK(setOff, checkOff, 25, given_or(25, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setDHCP, checkDHCP, 26, given_or(26, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setSLP, checkSLP, 27, text_given(27))
ZV_SET_CHECK(app_setPORT, app_checkPORT, 28, given_or(28, 1))
ZV_SET_CHECK(app_setINAME, app_checkINAME, 29, text_given(29))
ZV_SET_CHECK(app_setSourceHba, app_checkSourceHba, 36, TCIX_OK)
ZV_SET_CHECK(app_setSRCADD, app_checkSRCADD, 39, in_range(39, 0, 3, TCIX_ERR_INVALID_PARAM))
ZV_TEXT_ROW(v6AddressFlag, 41, in_range(41, 0, 3, TCIX_ERR_INVALID_PARAM))
ZV_TEXT_ROW(IPLL, 42, text_given(42))
ZV_TEXT_ROW(IPR0, 43, text_given(43))
ZV_TEXT_ROW(IPR1, 44, text_given(44))
ZV_TEXT_ROW(IPRR, 45, text_given(45))
ZV_SET_CHECK(setDISABLE_NETIPV4, checkDISABLE_NETIPV4, 47, given_or(47, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setDISABLE_NETIPV6, checkDISABLE_NETIPV6, 48, given_or(48, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setIPLLA, checkIPLLA, 51, given_or(51, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setIPR01A, checkIPR01A, 52, given_or(52, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setIPRRA, checkIPRRA, 53, given_or(53, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setIPV4DHCP, checkIPV4DHCP, 54, given_or(54, TCIX_ERR_INVALID_PARAM))
ZV_TEXT_ROW(NVRAMFile, 56, TCIX_OK)
ZV_SET_CHECK(setAutoNeg, checkAutoNeg, 60, given_or(60, TCIX_ERR_INVALID_PARAM))
ZV_SET_CHECK(setFlowCntl, checkFlowCntl, 62, given_or(62, TCIX_ERR_INVALID_PARAM))
ZV_TEXT_ROW(ConnErrFile, 63, text_given(63))
ZV_TEXT_ROW(CHAPEntryParam_INHEX, 64, in_range(64, 0, 1, TCIX_ERR_INVALID_PARAM))

#undef ZV_TEXT_ROW
#undef ZV_SET_CHECK

int readTGT(void) { return prompt(kOptTarget); }
// store() takes any number the parser accepts; the limit of the target tables is applied only by
// checkTGT.
int setTGT(char* t) { return store(kOptTarget, t); }
// The port's target tables hold 512 entries: 512 itself indexes past them.
int checkTGT(void) { return in_range(kOptTarget, 0, kMaxTargets - 1, 1); }

// A 16-bit size, as the ping request carries it.
int readPacketSize(void) { return prompt(kOptPacketSize); }
int setPacketSize(char* t) { return store(kOptPacketSize, t); }
int checkPacketSize(void) {
  if (!given(kOptPacketSize)) return TCIX_ERR_INVALID_PARAM;
  // The whole number: 65537 must not pass as 1 once narrowed to 16 bits.
  const std::int32_t size = number(kOptPacketSize);
  return size >= 1 && size <= 64000 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

int app_readISNSPORT(void) { return prompt(kOptIsnsPort); }
int app_setISNSPORT(char* t) { return store(kOptIsnsPort, t); }
// Port 0 passes here, so a caller cannot take 0 to mean that the switch is absent.
int app_checkISNSPORT(void) { return in_range(kOptIsnsPort, 0, 65535, TCIX_ERR_INVALID_PARAM); }

// Words the line carries for compatibility: consumed and ignored.
int readAliasParam(void) { return TCIX_OK; }
// Nothing is stored, so the row's value stays null and given() remains false for it.
int setAliasParam(char*) { return TCIX_OK; }
int checkAliasParam(void) { return TCIX_OK; }
int readIPDNS_obsolete(void) { return TCIX_OK; }
int setIPDNS_obsolete(char*) { return TCIX_OK; }
int checkIPDNS_obsolete(void) { return TCIX_OK; }

// ---- Port parameters (row 0) --------------------------------------------

int setHBAParam(char*) { return TCIX_OK; }
// Row 0's value is the HBAParam table itself, put there by the initialiser. Neither this check nor
// the setter above touches it; sent through store(), a refused text could end in freeing a static
// table.
int checkHBAParam(void) { return TCIX_OK; }

// The operator names port parameters one by one until an empty line.
int readHBAParam(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "readHBAParam");
  const int instance = HBA_getCurrentInstance();
  // Without a current port there is no image to post to, so nothing is asked, and this counts as
  // success.
  if (instance < 0) return TCIX_OK;
  for (;;) {
    TCIX_LOG(TCIX_LVL_INFO, "Enter the HBA parameter to modify: ");
    char name[256];
    if (ui_readUserInput(name, sizeof name) != TCIX_OK) return TCIX_OK;  // end of input
    if (name[0] == '\0') return TCIX_OK;
    int index = -1;
    int rc = FW_findParam(HBAParam, name, &index);
    if (rc == TCIX_OK) {
      TCIX_LOG(TCIX_LVL_INFO, "Enter the HBA parameter value: ");
      char value[256];
      if (ui_readUserInput(value, sizeof value) != TCIX_OK) return TCIX_OK;
      paramEntry_t& entry = HBAParam[index];
      // A parameter without a set function is refused like a bad value; the error is printed at
      // the foot of the loop, and the next name is asked for.
      rc = entry.set != nullptr ? entry.set(value) : TCIX_ERR_INVALID_PARAM;
      if (rc == TCIX_OK) {
        int posted = ParamsToIFW(HBAParam, instance);
        // The result of the post is reported here on its own, because rc is taken over by the
        // check on the next line.
        if (posted != TCIX_OK) CORE_printErr(posted);
        rc = entry.check != nullptr ? entry.check() : TCIX_OK;
        if (rc != TCIX_OK) {
          TCIX_LOG(TCIX_LVL_INFO, "HBA parameter value %s invalid for %s.\n", value, entry.name);
          // The whole table is cleared further down only after a post that worked. Clearing this
          // row here keeps a refused value out of the next entry's post in the other case as well.
          FW_clearParam(HBAParam, index);
        }
        // What was posted is in the image: a later post (the next entry's,
        // the menu item's own) must not convert it again, as the window
        // scaling switch's converter turns its value over each time.
        if (posted == TCIX_OK) FW_clearParamTbl(HBAParam);
      }
    }
    // An unknown name, a refused value and a failed check all end up here and do not end the loop;
    // an empty name or the end of input does.
    if (rc != TCIX_OK) CORE_printErr(rc);
  }
}

// ---- Port instance (row 1) ----------------------------------------------

// The flag is spent by the check; a prompt that never reached the check
// must not leave it for the next port given on a command line.
int readInstParam(void) {
  g_userSetFlag = 1;
  int rc = prompt(kOptInstance);
  g_userSetFlag = 0;
  return rc;
}

// A null or refused text returns before HBA_setCurrentInstance, so the current instance then stays
// as it was.
ZV_EXPORT int setInstParam(char* t) {
  if (t == nullptr) return TCIX_ERR_INVALID_PARAM;
  int rc = store(kOptInstance, t);
  if (rc != TCIX_OK) return rc;
  HBA_setCurrentInstance(number(kOptInstance));
  return TCIX_OK;
}

int checkInstParam(void) {
  // Copied and cleared before the first return, so a check that fails also spends the flag.
  const bool typed = g_userSetFlag != 0;
  g_userSetFlag = 0;
  if (!given(kOptInstance)) return TCIX_ERR_INVALID_PARAM;
  const std::int32_t n = number(kOptInstance);
  if (n < 0 || n > 31) return TCIX_ERR_INVALID_PARAM;
  if (cl_validatePortIndex(n) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  // A typed 3 means table slot 2, because the operator counts ports from 1, while a 3 from the
  // command line is slot 3 itself.
  const int slot = typed ? n - 1 : n;
  hbaEntry_t* hba = HBA_getHBA(slot);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  hbaVersionCheck_SetHBAParams(hba);
  return TCIX_OK;
}

// The number goes through text so that it is stored just as the switch would be. The result of
// store() can be dropped, since a refused value leaves the row empty and the check then fails.
// Unlike setInstParam, this does not change the current instance. The longest int takes 11
// characters and a terminator, so 16 bytes are enough.
int setInstParamInt(int n) {
  char t[16];
  std::snprintf(t, sizeof t, "%d", n);
  store(kOptInstance, t);
  return checkInstParam();
}

// ---- Row 2: the command the outside program names -------------------------

int readCmdParam(void) { return prompt(kOptCmd); }
int setCmdParam(char* t) { return store(kOptCmd, t); }
// An absent command answers 1 and not TCIX_ERR_INVALID_PARAM, so callers should compare with
// TCIX_OK.
int checkCmdParam(void) { return given(kOptCmd) ? TCIX_OK : 1; }

// ---- Pause (row 10) ----------------------------------------------------------

int setPause(char* t) {
  // Only the first two characters are compared, in lower case. Any other text, such as "off",
  // returns TCIX_OK without touching the row, so it neither stores a value nor removes an earlier
  // one.
  if (t == nullptr || std::strncmp(t, "on", 2) != 0) return TCIX_OK;
  return store(kOptPause, t);
}
int checkPause(void) { return given_or(kOptPause, TCIX_ERR_INVALID_PARAM); }

// ---- CHAP entry (row 14) ----------------------------------------------------

int readCHAPEntryParam(void) { return prompt(kOptChapEntry); }
int setCHAPEntryParam(char* t) { return store(kOptChapEntry, t); }
int checkCHAPEntryParam(void) {
  if (!given(kOptChapEntry)) return 1;
  const int max = hbaChap_getMAX_CHAP_ENTRIES(-1);
  const std::int32_t v = number(kOptChapEntry);
  // Entries count from 0, so the maximum itself is refused: with room for 128 entries the last
  // valid number is 127.
  return v >= 0 && v < max ? TCIX_OK : 1;
}

// ---- Boot-code values (rows 30-32) -----------------------------------------

int app_setVendorID(char* t) { return store(kOptVendorId, t); }
int app_checkVendorID(void) {
  if (!given(kOptVendorId)) return TCIX_ERR_INVALID_PARAM;
  // The limit counts characters without the terminator, so 8 pass and 9 are refused.
  return std::strlen(text(kOptVendorId)) <= 8 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
int app_setAltClientID(char* t) { return store(kOptClientId, t); }
int app_checkAltClientID(void) {
  if (!given(kOptClientId)) return TCIX_ERR_INVALID_PARAM;
  // One character fewer than the vendor ID: 7 pass and 8 are refused.
  return std::strlen(text(kOptClientId)) <= 7 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

int app_setBootcodeMode(char* t) { return store(kOptBootcodeMode, t); }
// The modes a port allows depend on its card and on DHCP in its settings.
int app_checkBootcodeMode(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || !given(kOptBootcodeMode)) return TCIX_ERR_INVALID_PARAM;
  const int ibm = isIBMCard(hba);
  // A port without a loaded image is judged as if DHCP were off.
  const int dhcp = hba->IFW != nullptr ? getTCPDHCP(&hba->IFW->IFW_image, nullptr) : 0;
  // The DHCP flag goes first and the card flag second. Both are plain ints, so the compiler would
  // not notice them being swapped.
  return validateBotcodeUserInput(dhcp, ibm, number(kOptBootcodeMode));
}

// ---- Restore and import areas (rows 33, 34) ------------------------------------

int app_setRestoreDefaults(char* t) {
  // The caller's text is changed in place before it is stored, so "fni" passes the check as "FNI".
  // app_setImportHba does not do this, and its letters must arrive in upper case.
  ui_strToUpper(t);
  return store(kOptRestoreDefaults, t);
}
int app_checkRestoreDefaults(void) {
  if (!given(kOptRestoreDefaults)) return TCIX_ERR_INVALID_PARAM;
  return area_letters(text(kOptRestoreDefaults), "FNITCV");
}

int app_setImportHba(char* t) { return store(kOptImportParams, t); }
int app_checkImportHba(void) {
  if (!given(kOptImportParams)) return TCIX_ERR_INVALID_PARAM;
  const char* v = text(kOptImportParams);
  // "BT" passes this test and the next. "HB" passes here but is refused below because T is
  // missing, and "A" alone contains no B and is accepted.
  int rc = area_letters(v, "HFNITCB");
  if (rc != TCIX_OK) return rc;
  // Boot settings travel with their targets.
  if (std::strchr(v, 'B') != nullptr && std::strchr(v, 'T') == nullptr) return TCIX_ERR_INVALID_PARAM;
  return TCIX_OK;
}

// Row 35 has no check function in the table, so code that walks the rows must test that pointer
// before calling it.
int app_setSaveHost(char* t) { return store(35, t); }

// ---- Getters of rows 39 and 50 -------------------------------------------------

int app_getSRCADDfromParamTable(int* value) {
  if (value == nullptr) return TCIX_ERR_INVALID_PARAM;
  *value = 0;
  // The output is already 0 at this point, and 0 is also a valid source address type, so only the
  // return code tells an absent or refused value from a given 0.
  int rc = app_checkSRCADD();
  if (rc == TCIX_OK) *value = number(kOptSrcAdd);
  return rc;
}

// The check has to run first, as number() would read through a null pointer for an absent row. -1
// is no valid port and so can stand for both absent and out of range.
int app_getISNSPORT(void) { return app_checkISNSPORT() == TCIX_OK ? number(kOptIsnsPort) : -1; }

// ---- Target instance (row 55) --------------------------------------------------

int getMAXInstanceForTarget(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  // Having no current port gives the same limit as model 0x4010, so the null test must come before
  // the model is read.
  if (hba == nullptr || hba->hbaModel == 0x4010) return kMaxTargets;
  return 256;
}

// Raises the flag as readInstParam does. checkTGTINSTANCE never clears it, so it must be dropped
// here, or the next port number from a command line would be counted from 1.
int readTGTINSTANCE(void) {
  g_userSetFlag = 1;
  int rc = prompt(kOptTargetInstance);
  g_userSetFlag = 0;
  return rc;
}
int setTGTINSTANCE(char* t) { return store(kOptTargetInstance, t); }
int checkTGTINSTANCE(void) {
  const int max = getMAXInstanceForTarget();
  // The larger of the two limits is used, so a port limit below kMaxTargets does not narrow the
  // range: with 256 and 512 the numbers 0 to 511 pass.
  return in_range(kOptTargetInstance, 0, (max > kMaxTargets ? max : kMaxTargets) - 1, TCIX_ERR_INVALID_PARAM);
}

// ---- Destination list (row 57) -------------------------------------------------

std::uint32_t app_ALL_or_numberS(const char* list, int* values, int count) {
  // Turns "1,3;5" into the values 1, 3 and 5 and returns 0. The word "all" in any case returns
  // kAllPorts and writes no values, and a list that cannot be used returns kListError. values may
  // be null when only the verdict is wanted. After an error the numbers read so far stay in the
  // array, so it counts only when 0 is returned.
  if (list == nullptr || list[0] == '\0') return kListError;
  if (std::strlen(list) == 3 && strcasecmp(list, "all") == 0) return kAllPorts;
  char work[161];
  std::snprintf(work, sizeof work, "%s", list);
  int pieces = 0;
  for (char* p = work; *p != '\0';) {
    std::size_t len = std::strcspn(p, ",;");
    // Separators are stepped over one at a time, so "1,,2" and a trailing comma produce no empty
    // piece.
    if (len == 0) {
      ++p;
      continue;
    }
    // Tells a real zero from a piece in which no digit was read: "0" and "x" both leave v at 0,
    // but only the first contains the character '0'.
    const bool has_zero = std::memchr(p, '0', len) != nullptr;
    // Leading digits as far as they go, with an optional minus sign.
    const char* q = p;
    while (q < p + len && (*q == ' ' || *q == '\t')) ++q;
    bool negative = false;
    // Either sign is stepped over, but only '-' sets the flag, so "+4" is read as 4.
    if (q < p + len && (*q == '-' || *q == '+')) negative = *q++ == '-';
    long long v = 0;
    for (; q < p + len && *q >= '0' && *q <= '9'; ++q) {
      v = v * 10 + (*q - '0');
      // Tested after every digit, so v is at most INT_MAX before the next multiplication, and that
      // product fits in a long long. A long run of digits is refused before it can overflow.
      if (v > INT_MAX) return kListError;
    }
    if (negative) v = -v;
    // The count is tested before the write, so values[count] is never touched; a list with more
    // than count numbers is refused and not cut short. Negative numbers such as "-3" are refused
    // here too.
    if ((v == 0 && !has_zero) || v < 0 || pieces >= count) return kListError;
    if (values != nullptr) values[pieces] = static_cast<int>(v);
    ++pieces;
    p += len;
  }
  // A list of nothing but separators, such as ",;", gets through the loop without a piece and is
  // an error.
  return pieces == 0 ? kListError : 0;
}

int app_setListOfDestinationHba(char* t) { return store(kOptDestinations, t); }
int app_checkListOfDestinationHba(void) {
  if (!given(kOptDestinations)) return TCIX_ERR_INVALID_PARAM;
  // One slot more than the count passed below. The numbers are dropped when the function returns;
  // only the verdict on the list is used, so whoever needs the values parses the text again.
  int values[33];
  for (int& v : values) v = -1;
  std::uint32_t rc = app_ALL_or_numberS(text(kOptDestinations), values, 32);
  return rc == 0 || rc == kAllPorts ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

// ---- Core dump file (row 58): the NVRAM dump's file row under another name -----

int readCoreFile(void) { return prompt(kOptNvramFile); }
// The value goes to the NVRAM file row, so -COREDUMP and -NVRAMFILE overwrite each other, the
// later one wins, and row 58's own value stays null.
int setCoreFile(char* t) { return store(kOptNvramFile, t); }
// Stricter than checkNVRAMFile, which accepts an absent name for the same row.
int checkCoreFile(void) { return given_or(kOptNvramFile, TCIX_ERR_INVALID_PARAM); }

// ---- Link speed (row 61) ------------------------------------------------------

int setLinkspeed(char* t) { return store(kOptLinkSpeed, t); }
// A fixed speed only on copper, and only with auto-negotiation off.
int checkLinkspeed(void) {
  // Auto-negotiation has to be given explicitly: an absent switch is not taken as off. This test
  // also lets text() and number() below read their rows.
  if (!given(kOptAutoNeg) || !given(kOptLinkSpeed)) return TCIX_ERR_INVALID_PARAM;
  hbaEntry_t* hba = HBA_getCurrentHBA();
  const char* v = text(kOptLinkSpeed);
  if (hba == nullptr || hba->PortalInfo.Type != 1) return TCIX_ERR_INVALID_PARAM;
  // Compared as text, so only the exact strings "100" and "10" pass; "010" or "1000" is refused.
  if (std::strcmp(v, "100") != 0 && std::strcmp(v, "10") != 0) return TCIX_ERR_INVALID_PARAM;
  // By now both values are known to be present, so a speed of 100 passes with auto-negotiation off
  // and is refused with it on.
  return number(kOptAutoNeg) == kParamOn ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

// ---- Reset choice after a firmware update (row 65) ----------------------------

int readFW_RESET_NORESET(void) { return prompt(kOptResetChoice); }
int setFW_RESET_NORESET(char* t) { return store(kOptResetChoice, t); }
int checkFW_RESET_NORESET(void) {
  if (!given(kOptResetChoice)) return TCIX_ERR_INVALID_PARAM;
  const char* v = text(kOptResetChoice);
  // The whole word must match, in upper or lower case: "Reset" passes, "res" does not. The text is
  // kept as typed, so a later reader must ignore case as well.
  return strcasecmp(v, "reset") == 0 || strcasecmp(v, "noreset") == 0 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

// ---- The table -------------------------------------------------------------------

#define ZV_OPT(id, name, alias, prompt, type, read, set, check) \
  {id, name, alias, prompt, nullptr, type, 0, read, set, check, nullptr, nullptr, 0, kParamHidden, 0, 0}

// Rows are addressed by their numbers; no row is settable by name.
ZV_EXPORT paramEntry_t paramTable[kOptionSlots] = {
    {0, "-P", nullptr, "Parameter on HBA FW", HBAParam, 5, 0, readHBAParam, setHBAParam, checkHBAParam, nullptr,
     nullptr, 0, kParamHidden, 0, 0},
    ZV_OPT(1, "-I", nullptr, "Select an HBA Port Index ", 6, readInstParam, setInstParam, checkInstParam),
    ZV_OPT(2, "-C", nullptr, nullptr, 4, nullptr, nullptr, nullptr),
    ZV_OPT(3, "-U", nullptr, nullptr, 5, nullptr, nullptr, nullptr),
    ZV_OPT(4, "-AL", nullptr, nullptr, 1, readAliasParam, setAliasParam, checkAliasParam),
    ZV_OPT(5, "-FWFILE", nullptr, "Firmware File Name", 1, readFWFile, setFWFile, checkFWFile),
    ZV_OPT(6, "-TGT", nullptr, "Target ID to operate on", 0, readTGT, setTGT, checkTGT),
    ZV_OPT(7, "-LUN", nullptr, "LUN ID to operate on", 0, readLun, setLun, checkLun),
    ZV_OPT(8, "-IP", nullptr, "IP Address", 1, readIPADDR, setIPADDR, checkIPADDR),
    ZV_OPT(9, "-CNT", nullptr, "Count", 0, readCount, setCount, checkCount),
    ZV_OPT(10, "-PA", nullptr, "Pause after each cmd", 12, nullptr, setPause, checkPause),
    ZV_OPT(11, "-BFILE", nullptr, "BIOS/UEFI File Name", 1, readBootcodeFile, setBootcodeFile, checkBootcodeFile),
    ZV_OPT(12, "-CN", nullptr, "CHAP Name", 1, nullptr, nullptr, nullptr),
    ZV_OPT(13, "-CS", nullptr, "CHAP Secret", 1, nullptr, nullptr, nullptr),
    ZV_OPT(14, "-CE", nullptr, "CHAP Entry Number", 0, readCHAPEntryParam, setCHAPEntryParam, checkCHAPEntryParam),
    ZV_OPT(15, "-ROMFILE", nullptr, "ROM File Name", 1, readROMFile, setROMFile, checkROMFile),
    ZV_OPT(16, "-CRASHFILE", nullptr, "Crash File Name", 1, readCrashFile, setCrashFile, checkCrashFile),
    ZV_OPT(17, "-EXTLB", nullptr, "External Loopback test type", 10, readLBType, setLBType, checkLBType),
    ZV_OPT(18, "-STOP", nullptr, "Stop on Error", 10, nullptr, setStop, checkStop),
    ZV_OPT(19, "-RWPAT", nullptr, "Read/Write test pattern", 0, nullptr, setrwPat, checkrwPat),
    ZV_OPT(20, "-BIDI", nullptr, "CHAP Bidi switch(on)", 10, nullptr, setBIDI, checkBIDI),
    ZV_OPT(21, "-FLD", nullptr, "Output using colon delimited fields", 10, nullptr, setFieldOutput, checkFieldOutput),
    ZV_OPT(22, "-IPNM", nullptr, "IP Netmask", 1, readIPNM, setIPNM, checkIPNM),
    ZV_OPT(23, "-IPGW", nullptr, "IP Gateway", 1, readAPP_IPGW, setAPP_IPGW, checkAPP_IPGW),
    ZV_OPT(24, "-IPDNS", nullptr, "DNS Server", 1, readIPDNS_obsolete, setIPDNS_obsolete, checkIPDNS_obsolete),
    ZV_OPT(25, "-OFF", nullptr, "Turn feature OFF", 10, nullptr, setOff, checkOff),
    ZV_OPT(26, "-DHCP", nullptr, "Set DHCP for feature", 10, nullptr, setDHCP, checkDHCP),
    ZV_OPT(27, "-SLPAD", nullptr, "SLP Address", 1, nullptr, setSLP, checkSLP),
    ZV_OPT(28, "-PORT", nullptr, "iSCSI Port Number", 0, nullptr, app_setPORT, app_checkPORT),
    ZV_OPT(29, "-INAME", nullptr, "iSCSI Name", 1, nullptr, app_setINAME, app_checkINAME),
    ZV_OPT(30, "-VENDORID", nullptr, "BIOS/UEFI Vendor ID", 1, nullptr, app_setVendorID, app_checkVendorID),
    ZV_OPT(31, "-CLIENTID", nullptr, "BIOS/UEFI Alternate Client ID", 1, nullptr, app_setAltClientID,
           app_checkAltClientID),
    ZV_OPT(32, "-BOOTCODEMODE", nullptr, "BIOS/UEFI Mode", 0, nullptr, app_setBootcodeMode, app_checkBootcodeMode),
    ZV_OPT(33, "-RESTOREDEFAULTS", nullptr, "Restore Defaults", 1, nullptr, app_setRestoreDefaults,
           app_checkRestoreDefaults),
    ZV_OPT(34, "-IMPORTPARAMS", nullptr, "Import HBA Param Sets", 1, nullptr, app_setImportHba, app_checkImportHba),
    ZV_OPT(35, "-SAVEFILE", nullptr, "File to Save HBA config to or to get config from", 1, nullptr, app_setSaveHost,
           nullptr),
    ZV_OPT(36, "-SOURCEHBA", nullptr, "Source HBA for Import", 0, nullptr, app_setSourceHba, app_checkSourceHba),
    ZV_OPT(37, "HBA_Alias", "HBAALIAS", "HBA Alias (HBA Level Parm)", 1, nullptr, nullptr, nullptr),
    ZV_OPT(38, "HBA_TCP_Max_Window_Size", "HBATCPMWS", "TCPMaxWindowSize (HBA Level Parm)", 0, nullptr, nullptr,
           nullptr),
    ZV_OPT(39, "-SRCADD", nullptr, "Source Addr Type", 0, nullptr, app_setSRCADD, app_checkSRCADD),
    ZV_OPT(40, "-PSIZE", nullptr, "Packet Size", 0, readPacketSize, setPacketSize, checkPacketSize),
    ZV_OPT(41, "-V6ADDRFLAG", nullptr, "IPv6 Address Flag", 0, readv6AddressFlag, setv6AddressFlag,
           checkv6AddressFlag),
    ZV_OPT(42, "-IPLL", nullptr, "IP Local Link Address", 1, readIPLL, setIPLL, checkIPLL),
    ZV_OPT(43, "-IPR0", nullptr, "IP Routable Address 0", 1, readIPR0, setIPR0, checkIPR0),
    ZV_OPT(44, "-IPR1", nullptr, "IP Routable Address 1", 1, readIPR1, setIPR1, checkIPR1),
    ZV_OPT(45, "-IPRR", nullptr, "IP Router Address", 1, readIPRR, setIPRR, checkIPRR),
    ZV_OPT(46, "HBA_Default_Fragment_Reass_Timeout", "HBADFRT", "Fragmentation Reassembly Timeout (HBA Level Parm)", 0,
           nullptr, nullptr, nullptr),
    ZV_OPT(47, "-DISN4", nullptr, "Disable Network IPv4", 10, nullptr, setDISABLE_NETIPV4, checkDISABLE_NETIPV4),
    ZV_OPT(48, "-DISN6", nullptr, "Disable Network IPv6", 10, nullptr, setDISABLE_NETIPV6, checkDISABLE_NETIPV6),
    ZV_OPT(49, "HBA_Reserved_TCP_Config", "HBARTCPC", "Reserved TCP Config (HBA Level Parm)", 1, nullptr, nullptr,
           nullptr),
    ZV_OPT(50, "-ISNSPORT", "ISNSPORT", "iSNS Port Number", 0, app_readISNSPORT, app_setISNSPORT, app_checkISNSPORT),
    ZV_OPT(51, "-IPLLA", nullptr, "IPLL Atuo", 10, nullptr, setIPLLA, checkIPLLA),
    ZV_OPT(52, "-IPR01A", nullptr, "IPR01A Atuo", 10, nullptr, setIPR01A, checkIPR01A),
    ZV_OPT(53, "-IPRRA", nullptr, "IPRRA Atuo", 10, nullptr, setIPRRA, checkIPRRA),
    ZV_OPT(54, "-IPV4DHCP", nullptr, "IPV4DHCP Atuo", 10, nullptr, setIPV4DHCP, checkIPV4DHCP),
    ZV_OPT(55, "-STINST", nullptr, "Select an Target Instance ", 0, readTGTINSTANCE, setTGTINSTANCE,
           checkTGTINSTANCE),
    ZV_OPT(56, "-NVRAMFILE", nullptr, "NVRAM File Name", 1, readNVRAMFile, setNVRAMFile, checkNVRAMFile),
    ZV_OPT(57, "-LISTOFDESTINATIONHBA", nullptr, "Source HBA for Import", 1, nullptr, app_setListOfDestinationHba,
           app_checkListOfDestinationHba),
    ZV_OPT(58, "-COREDUMP", nullptr, "Core Dump File Name", 1, readCoreFile, setCoreFile, checkCoreFile),
    ZV_OPT(59, "HBA_Delayed_ACK", "HBADELACK", "Delayed ACK (HBA Level Parm)", 3, nullptr, nullptr, nullptr),
    ZV_OPT(60, "-AUTONEG", "NULL", "Auto-negotiate", 3, nullptr, setAutoNeg, checkAutoNeg),
    ZV_OPT(61, "-LNKSPD", "NULL", "Link Speed", 1, nullptr, setLinkspeed, checkLinkspeed),
    ZV_OPT(62, "-FLOW", "NULL", "Flow Control", 3, nullptr, setFlowCntl, checkFlowCntl),
    ZV_OPT(63, "-CEFILE", nullptr, "Connection Error File Name", 1, readConnErrFile, setConnErrFile, checkConnErrFile),
    ZV_OPT(64, "-CEINHEX", nullptr, "CHAP Entry In Hex", 0, readCHAPEntryParam_INHEX, setCHAPEntryParam_INHEX,
           checkCHAPEntryParam_INHEX),
    ZV_OPT(65, "-RESNORES", nullptr, "Firmware No Reset Option", 1, readFW_RESET_NORESET, setFW_RESET_NORESET,
           checkFW_RESET_NORESET),
    ZV_OPT(-1, "-y", nullptr, nullptr, 0, nullptr, nullptr, nullptr),
    ZV_OPT(-1, "-z", nullptr, nullptr, 0, nullptr, nullptr, nullptr),
};

#undef ZV_OPT

}  // extern "C"
