// The word-pair parsers of the converged-adapter commands: each checks the
// name, copies the value, checks it and stores it in its user table.
#include "cli/convergedparams.h"

#include <climits>
#include <cstring>

#include "cli/clparser.h"
#include "cli/cmdwords.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"
#include "fcoe/alder.h"

namespace {

using zvcli::cmdwords::is;

// Turns name and value words into numbers kept in three global tables, one each for the FCoE
// engine, DCB and FCF VLAN settings. A pair is refused if a word is missing, its name matches no
// row, or its value is no number or out of range; refusals raise bParseErr and return -1. The row
// index found by name also selects the range, so tables and ranges must keep the same order. A
// stored -1 means the user gave nothing, and the Initialize functions and InitUserFcFParamConfig
// put every row back to that. PopulateUserPrimFCFVLANIdConfig then combines the VLAN values with
// those in NVRAM.
constexpr const char* kIncorrect = "Incorrect settings !";
constexpr const char* kInvalidOption = "Invalid option '%s'!";

// The FCoE engine rows; the command line spells the two frame-format limits
// FN and FX where the table keeps FI and FA.
constexpr const char* kAlderCmdAlias[ZV_USER_ALDER_ENTRIES] = {"PS", "AT", "PT", "CS", "RC", "UT", "MT",
                                                               "PM", "FC", "FN", "FX", "FE", "FM"};
// This and the next two constants are row positions in User_AlderParam_Entry and must move with
// the rows.
constexpr int kPauseMask = 7;
constexpr int kFCoEConfig = 8;
constexpr int kFCMap = 12;
// A VLAN id is 12 bits: a larger number would be cut to another VLAN.
constexpr int kLastVlanId = 4095;

// Both limits are allowed values, and refusal is the text shown for anything outside them.
struct Range {
  int low;
  int high;
  const char* refusal;
};
// Indexed by the row of User_AlderParam_Entry. Row 12, the FC map, has no range because it is
// three bytes and not one number. The pause mask has a range in row 7, but the parser sends it
// through its own mask routine.
constexpr Range kAlderRanges[12] = {
    {0, 1, "Port Selection must be 0 or 1!"},
    {0, 1, "Port type value must be 0 (Access) or 1 (Trunk)!"},
    {1, 2, "Pause Type value must be 1 (Standard Pause) or 2 (Priority Flow Control)!"},
    {0, 7, "FCoE COS value must be 0-7!"},
    {0, 255, "Retry Count value must be 0-255!"},
    {0, 65535, "Firmware Update Timeout value must be 0-65535!"},
    {0, 65535, "FCoE Timeout value must be 0-65535!"},
    {0, 255, "Priority Pause Make value must be 0-255!"},
    {0, 1, "FCoE Config value must be 0 or 1!"},
    {0, 1, "FCoE Config value must be 0 or 1!"},
    {0, 1, "FCoE Config value must be 0 or 1!"},
    {0, 1, "FCoE Config Enable value must be 0 or 1!"},
};
// Covers the first nine rows of User_MpiParam_Entry. The tenth, Willing, has no range, and the
// name search stops before it.
constexpr Range kMpiRanges[9] = {
    {0, 1, "Port Selection must be 0 or 1!"},
    {0, 1, "DCBX Enable value must be 0-1!"},
    {0, 7, "FCoE COS value must be 0-7!"},
    {0, 7, "FC Priority CoS value must be 0-7!"},
    {0, 2, "Pause Type value must be 0 (Disable Pause), 1 (Standard Pause) or 2 (Per Priority Pause)!"},
    {0, 1, "Priority Txt Mode value must be 0-1!"},
    {0, 100, "SAN Bandwidth Percentage value must be 0-100!"},
    {0, 1, "SAN Unused Bw To LAN value must be 0 or 1!"},
    {0, 1, "LAN Unused Bw To SAN value must be 0-1!"},
};

int check_range(const Range* ranges, int count, int index, int value) {
  // The index is tested before the array is read, so -1 from a failed name search is refused here
  // too. With the FCoE COS row, 0 to 7, a value of 7 passes and 8 sets that row's text and returns
  // -1.
  if (index < 0 || index >= count) {
    zvcli::set_status("%s", kIncorrect);
    return -1;
  }
  const Range& r = ranges[index];
  if (value < r.low || value > r.high) {
    zvcli::set_status("%s", r.refusal);
    return -1;
  }
  return 0;
}

// A private copy of the value word, freed when the object goes.
class ValueCopy {
 public:
  // The value must not be null; the parsers test that with missing() first. Only the characters
  // are copied, so the closing zero depends on CoreZMalloc returning cleared memory. If the
  // allocation fails the text stays null, and callers must test get().
  explicit ValueCopy(const char* value) {
    const std::size_t n = std::strlen(value);
    text_ = static_cast<char*>(CoreZMalloc(static_cast<int>(n + 1)));
    if (text_ != nullptr) std::memcpy(text_, value, n);
  }
  ~ValueCopy() {
    if (text_ != nullptr) CoreFree(text_);
  }
  // Copying is forbidden because two objects would free the same text.
  ValueCopy(const ValueCopy&) = delete;
  ValueCopy& operator=(const ValueCopy&) = delete;
  char* get() const { return text_; }

 private:
  char* text_ = nullptr;
};

bool missing(const char* w) { return w == nullptr || w[0] == '\0'; }

// A value word as its number: -1 for a word that is no number, and the
// largest int for a number too large for one, which every row's check
// refuses with the row's own text.
int value_of(const char* w) {
  const int number = CheckNumber(w);
  // A negative answer for a word that is present has two causes, told apart by its characters.
  // "12a" and "-5" hold something other than digits and give -1; "99999999999" is all digits and
  // gives the largest int.
  if (number >= 0 || missing(w)) return number;
  for (const char* p = w; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return -1;
  return INT_MAX;
}

// For pairs refused before their value is looked at: a missing word or a name without a row.
int refuse_pair() {
  bParseErr = 1;
  return -1;
}

// The shared shape of the DCB and FCF VLAN parsers.
int parse_number_pair(const char* name, const char* value, int (*index_of)(const char*),
                      int (*check)(int, int), void (*store)(const char*, int), const char* caller) {
  // Starts as a failure and becomes 0 only after the value is stored. index_of and check must
  // agree on what each index means, and store must know every name index_of accepts.
  int rc = -1;
  if (missing(name) || missing(value)) return refuse_pair();
  const int index = index_of(name);
  if (index < 0) return refuse_pair();
  ValueCopy copy(value);
  if (copy.get() == nullptr) return -1;
  const int number = value_of(copy.get());
  // The check runs only for a real number. Words that are no number are refused without a range
  // text.
  if (number < 0 || check(index, number) != 0) {
    bParseErr = 1;
  } else {
    store(name, number);
    rc = 0;
  }
  TCLILogMessage(100, "%s: returns %d", caller, rc);
  return rc;
}

}  // namespace

extern "C" {

// The row order is shared with kAlderCmdAlias, kAlderRanges and the row constants above. Inserting
// a row means changing all of them, and also the row numbers 4, 5 and 6 used in
// ValidateAlderParamName.
UserParamEntry User_AlderParam_Entry[ZV_USER_ALDER_ENTRIES] = {
    {"PS", "PortSelection", -1},  {"AT", "PortType", -1},        {"PT", "PauseType", -1},
    {"CS", "COS", -1},            {"RC", "RetryCount", -1},      {"UT", "FwUpdateTimeOut", -1},
    {"MT", "AlderTimeOut", -1},   {"PM", "PriorityPauseMask", -1}, {"FC", "FCoEConfig", -1},
    {"FI", "FCoEConfigMin", -1},  {"FA", "FCoEConfigMax", -1},   {"FE", "FCoEConfigEnable", -1},
    {"FM", "FCMap", -1},
};

UserParamEntry User_MpiParam_Entry[ZV_USER_MPI_ENTRIES] = {
    {"PN", "PortAccessNo", -1},     {"DE", "DCBXEnable", -1},       {"SC", "SANPriorityCoS", -1},
    {"FC", "FCPriorityCoS", -1},    {"PT", "PortPauseType", -1},    {"PM", "PriorityTxtMode", -1},
    {"SP", "SANBandwidthPerc", -1}, {"SU", "SANUnusedBwToLAN", -1}, {"LU", "LANUnusedBwToSAN", -1},
    {"WI", "Willing", -1},
};

// The last row is blank. Storing and reading skip it by its empty name, and the name search stops
// after two rows.
UserFCFParam UserFCFParamEntry[ZV_USER_FCF_ENTRIES] = {
    {"SE", "SelectionEnable", -1},
    {"VI", "VlanId", -1},
    {"", "", -1},
};

// ---------------------------------------------------------------- FCoE engine

void InitializeAlderParamTable(void) {
  for (UserParamEntry& e : User_AlderParam_Entry) e.Value = -1;
}

// A name that matches no row is ignored without an error, so callers check it beforehand.
void AddUserAlderParamConfig(const char* name, int value) {
  // Both spellings of the frame-format limits reach their rows.
  for (int i = 0; i < ZV_USER_ALDER_ENTRIES; ++i) {
    UserParamEntry& e = User_AlderParam_Entry[i];
    if (is(name, e.Name) || is(name, e.Alias) || is(name, kAlderCmdAlias[i])) {
      e.Value = value;
      TCLILogMessage(100, "AddUserAlderParamConfig: Added %s=%d (%x)", name, value, value);
    }
  }
}

// Returns -1 both for an unknown name and for a row the user did not set. The command-line
// spellings FN and FX are not compared here, so readers must ask by a spelling in the table
// itself.
int GetUserInputForAlderParams(const char* name) {
  for (const UserParamEntry& e : User_AlderParam_Entry) {
    if (is(name, e.Name) || is(name, e.Alias)) {
      TCLILogMessage(100, "GetUserInputForAlderParams: matched and found val=%d", e.Value);
      return e.Value;
    }
  }
  return -1;
}

// Returns the row number, which the caller then uses for the range and for the stored name. Rows
// that a preference has switched off are refused with the same text as an unknown name.
int ValidateAlderParamName(const char* word) {
  // The default for all three preferences is 0, so these settings are refused unless the
  // preferences turn them on.
  const int retry = TCLIPreferenceGetKeyValue("node.alder.params.retrycount.enable", 0);
  const int update = TCLIPreferenceGetKeyValue("node.alder.params.updatefwtimeout.enable", 0);
  const int timeout = TCLIPreferenceGetKeyValue("node.alder.params.timeout.enable", 0);
  for (int i = 0; i < ZV_USER_ALDER_ENTRIES; ++i) {
    const UserParamEntry& e = User_AlderParam_Entry[i];
    TCLILogMessage(100, "ValidateAlderParamName: %s vs %s/%s", word != nullptr ? word : "", e.Name,
                   kAlderCmdAlias[i]);
    // The word FI/FA of the stored table is taken as well as FN/FX.
    if (!is(word, e.Name) && !is(word, kAlderCmdAlias[i]) && !is(word, e.Alias)) continue;
    // Row 4 is the retry count, row 5 the firmware update timeout and row 6 the engine timeout.
    // FCoEConfig, row 8, shares the preference of row 6.
    if ((i == 4 && retry == 0) || (i == 5 && update == 0) || ((i == 6 || i == kFCoEConfig) && timeout == 0)) {
      zvcli::set_status(kInvalidOption, word);
      return -1;
    }
    return i;
  }
  zvcli::set_status(kInvalidOption, word != nullptr ? word : "");
  return -1;
}

// The FC map's index, 12, lies past the last range and would be refused here, so the parser
// handles it before asking.
int ValidateAlderParamValue(int index, int value) { return check_range(kAlderRanges, 12, index, value); }

// After the name is found, a value takes one of three paths: the pause mask, the FC map or a plain
// number. All three store under the row's own name and return 0 only when something was stored.
int ParseAlderParameterInputs(const char* name, const char* value) {
  if (missing(name) || missing(value)) return refuse_pair();
  const int index = ValidateAlderParamName(name);
  if (index < 0) return refuse_pair();
  ValueCopy copy(value);
  if (copy.get() == nullptr) return -1;
  int rc = -1;
  if (index == kPauseMask) {
    rc = GetAlderPauseBitMask(copy.get());
    if (rc == 0) {
      // The mask is fetched separately because GetAlderPauseBitMask returns only a status. It must
      // be read after that call has succeeded.
      const int mask = getBitMask();
      AddUserAlderParamConfig(User_AlderParam_Entry[index].Name, mask);
      TCLILogMessage(100, "ParseAlderParameterInputs: Priority Pause Mask=%d (%x)", mask, mask);
    } else {
      bParseErr = 1;
    }
  } else if (index == kFCMap) {
    // The bytes are read into a local array first, so a refused word leaves g_AlderFCMap
    // unchanged.
    std::uint8_t map[3] = {};
    if (PortIDatoi(copy.get(), map) != 0) {
      TCLILogMessage(100, "ParseAlderParameterInputs: Invalid FC map (%s)", copy.get());
      bParseErr = 1;
    } else {
      std::memcpy(g_AlderFCMap, map, sizeof map);
      // The 1 only marks that a map was given; its three bytes are in g_AlderFCMap.
      AddUserAlderParamConfig(User_AlderParam_Entry[index].Name, 1);
      TCLILogMessage(100, "ParseAlderParameterInputs: FC Map=%02X-%02X-%02X", map[0], map[1], map[2]);
      rc = 0;
    }
  } else {
    const int number = value_of(copy.get());
    if (number < 0 || ValidateAlderParamValue(index, number) != 0) {
      bParseErr = 1;
    } else {
      // Stored by the row's name: FN/FX would otherwise miss FI/FA.
      AddUserAlderParamConfig(User_AlderParam_Entry[index].Name, number);
      rc = 0;
    }
  }
  TCLILogMessage(100, "ParseAlderParameterInputs: returns %d", rc);
  return rc;
}

// ---------------------------------------------------------------- DCB

void InitializeNicMpiParamTable(void) {
  for (UserParamEntry& e : User_MpiParam_Entry) e.Value = -1;
}

// Stops at the first matching row and ignores unknown names. It searches the whole table, so code
// can set Willing through it even though the command-line parser does not accept that name.
void AddUserNicMpiParamConfig(const char* name, int value) {
  for (UserParamEntry& e : User_MpiParam_Entry) {
    if (is(name, e.Name) || is(name, e.Alias)) {
      e.Value = value;
      return;
    }
  }
}

int ValidateNicMpiParamName(const char* word) {
  // The limit of nine matches the number of ranges; going further would return an index that
  // check_range refuses.
  for (int i = 0; i < 9; ++i) {
    const UserParamEntry& e = User_MpiParam_Entry[i];
    TCLILogMessage(100, "ValidateNicMpiParamName: %s vs %s/%s", word != nullptr ? word : "", e.Name, e.Alias);
    if (is(word, e.Name) || is(word, e.Alias)) return i;
  }
  zvcli::set_status(kInvalidOption, word != nullptr ? word : "");
  return -1;
}

int ValidateNicMpiParamValue(int index, int value) { return check_range(kMpiRanges, 9, index, value); }

// For "SP 150", the name gives row 6, whose range is 0 to 100, so the percentage text is set and
// nothing is stored. "SP 50" stores 50 in that row.
int ParseNicMpiParameterInputs(const char* name, const char* value) {
  return parse_number_pair(name, value, ValidateNicMpiParamName, ValidateNicMpiParamValue, AddUserNicMpiParamConfig,
                           "ParseNicMpiParameterInputs");
}

// ---------------------------------------------------------------- FCF VLAN

void InitUserFcFParamConfig(void) {
  for (UserFCFParam& e : UserFCFParamEntry) e.Value = -1;
}

void AddUserFcFParamConfig(const char* name, int value) {
  for (UserFCFParam& e : UserFCFParamEntry) {
    // Without the test for an empty name, the blank row could match an empty word.
    if (e.Name[0] != '\0' && (is(name, e.Name) || is(name, e.Alias))) {
      e.Value = value;
      TCLILogMessage(100, "AddUserFcFParamConfig: Added %s=%d", name, value);
      return;
    }
  }
}

// Gives -1 for an unknown name as well as for a value not given, so the two cannot be told apart.
int RetrieveValueFromUserFcFParamConfig(const char* name) {
  for (const UserFCFParam& e : UserFCFParamEntry)
    if (e.Name[0] != '\0' && (is(name, e.Name) || is(name, e.Alias))) return e.Value;
  return -1;
}

int ValidateFCFVLANParamName(const char* word) {
  // The order must follow the first two rows of UserFCFParamEntry, because the index is used for
  // both.
  static constexpr const char* kNames[2] = {"SelectionEnable", "VlanID"};
  for (int i = 0; i < 2; ++i) {
    TCLILogMessage(100, "ValidateFCFVLANParamName: %s vs %s/%s", word != nullptr ? word : "", kNames[i],
                   UserFCFParamEntry[i].Alias);
    if (is(word, kNames[i]) || is(word, UserFCFParamEntry[i].Alias)) return i;
  }
  zvcli::set_status(kInvalidOption, word != nullptr ? word : "");
  return -1;
}

int ValidateFCFVLANParamValue(int index, int value) {
  if (index == 0) {
    if (value == 0 || value == 1) return 0;
    zvcli::set_status("%s", "Discovery enable value must be 0-1!");
    return -1;
  }
  if (index == 1) {
    // 4095 is the largest 12-bit number, so 4096 is refused. A number too long for an int arrives
    // here as the largest int and gets the same text.
    if (value >= 0 && value <= kLastVlanId) return 0;
    zvcli::set_status("%s", "Invalid VLAN id value!");
    return -1;
  }
  zvcli::set_status("%s", kIncorrect);
  return -1;
}

// "VI 100" finds index 1, passes the 0 to 4095 check and stores 100 in the VlanId row. "SE 2"
// finds index 0 and is refused, because that setting takes only 0 or 1.
int ParseFCFVLANParameterInputs(const char* name, const char* value) {
  return parse_number_pair(name, value, ValidateFCFVLANParamName, ValidateFCFVLANParamValue, AddUserFcFParamConfig,
                           "ParseFCFVLANParameterInputs");
}

// Fills option from the user table, taking NVRAM for each value the user left at -1. The nvram
// block must reach at least to byte 135. All checks come before the first write, so a result of -1
// leaves option untouched.
int PopulateUserPrimFCFVLANIdConfig(const std::uint8_t* nvram, FCFVLANOption* option) {
  if (nvram == nullptr || option == nullptr) return -1;
  // A table filled by a caller other than the parser may hold a value that
  // is no VLAN id; nothing is filled from it.
  for (const UserFCFParam& e : UserFCFParamEntry)
    if ((is(e.Name, "VlanId") || is(e.Alias, "VI")) && e.Value != -1 && (e.Value < 0 || e.Value > kLastVlanId))
      return -1;
  for (const UserFCFParam& e : UserFCFParamEntry) {
    if (is(e.Name, "SelectionEnable") || is(e.Alias, "SE")) {
      // A user value of 0 is a real choice and overrides NVRAM; only -1 falls back to the flag
      // held in byte 130.
      option->SelectionEnable = e.Value != -1 ? e.Value : findbit(nvram[130], 0, 0);
      TCLILogMessage(100, "PopulateUserPrimFCFVLANIdConfig: Selection Enable = %d", option->SelectionEnable);
    } else if (is(e.Name, "VlanId") || is(e.Alias, "VI")) {
      // NVRAM keeps the id in two bytes, low byte first: 0x2C in byte 134 and 0x01 in byte 135
      // give 0x012C, which is 300.
      option->PrimaryFCFVLANID = static_cast<std::uint16_t>(
          e.Value != -1 ? e.Value : nvram[134] | (nvram[135] << 8));
      TCLILogMessage(100, "PopulateUserPrimFCFVLANIdConfig: VLAN Id = %d", option->PrimaryFCFVLANID);
    }
  }
  return 0;
}

}  // extern "C"
