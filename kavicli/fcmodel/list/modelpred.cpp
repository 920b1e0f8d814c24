/*
 * Classifies a device record by comparing its interface type, PCI device ID and subsystem
 * vendor/device pair with fixed tables, and derives a few short texts from the same IDs.
 * Chip-family tests go through id_in; board tests go through board_in or, when a hit should also
 * be logged, oem_board. The two-speed families need both: 16G boards are listed by subsystem ID,
 * and 32G is what remains of the chip family. Categories overlap, so one board can satisfy several
 * predicates. Nothing is cached, but updateModelStrForSingleBIOSHBA and
 * UpdateModelStringForBladeServer rewrite the model text they are handed.
 */
#include "fcmodel/list/modelpred.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"
#include "zv/maker.h"

namespace {

constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;

// Chip index of the 16/32 Gb family whose 16G parts are told by board.
constexpr int kChip27xx = 25;

// The model some single-BIOS OEM boards carry in place of the driver's.
constexpr char kSingleBiosOemModel[] = "ZVE4G-SB";
// Model texts of blade adapters whose model gains the chip suffix.
constexpr const char* kBladeModelTexts[] = {"IBM", "ZVBLADE", "ZV2312-M1", "ZV2312-M2"};
// Kept as an array, not a pointer, so that sizeof yields 6, the five characters plus the
// terminator; the room check and the copy in UpdateModelStringForBladeServer both count on that.
constexpr char kBladeSuffix[] = "-2312";

// These four accessors dereference without a check, so the record must be tested for null first,
// either by the caller or by id_in and board_in.
std::uint16_t device_id(const SDMDevice* d) { return d->DeviceChipProperty.DeviceID; }
std::uint16_t ssvid(const SDMDevice* d) { return d->DeviceChipProperty.SubVendorID; }
std::uint16_t ssdid(const SDMDevice* d) { return d->DeviceChipProperty.SubSystemID; }
std::uint16_t port_type(const SDMDevice* d) { return d->DeviceNodeProperty.InterfaceType; }

bool in(std::uint16_t value, std::initializer_list<std::uint16_t> set) {
  for (std::uint16_t v : set)
    if (v == value) return true;
  return false;
}

// The null test has to stay on the left: in() takes device_id(d) by value, which reads the record.
bool id_in(const SDMDevice* d, std::initializer_list<std::uint16_t> ids) { return d != nullptr && in(device_id(d), ids); }

// One SSVID with the SSDIDs it is sold under.
struct Board {
  std::uint16_t vendor;
  // An initializer_list does not own its elements. The braced tables at the call sites live until
  // the calling expression ends, so a Board may be read during the call but must not be stored.
  std::initializer_list<std::uint16_t> subsystems;
};

// Vendor and subsystem have to match within the same row, because subsystem numbers repeat between
// vendors: 0x0170 under 0x1028 is a Vura board, while 0x0170 under kMaker is in the SUN 8G table.
bool board_in(const SDMDevice* d, std::initializer_list<Board> boards) {
  if (d == nullptr) return false;
  for (const Board& b : boards)
    if (ssvid(d) == b.vendor && in(ssdid(d), b.subsystems)) return true;
  return false;
}

// Boards that recognise themselves say so in the engine log.
int recognised(const SDMDevice* d, const char* what) {
  // Reads the record unchecked; callers get here after board_in has matched, which rules out null.
  // The constant 1 lets a predicate log and answer in one return statement.
  TCLILogMessage(100, "%s (SSVID/SSDID = 0x%04x/0x%04x)", what, ssvid(d), ssdid(d));
  return 1;
}

int oem_board(const SDMDevice* d, const char* what, std::initializer_list<Board> boards) {
  return board_in(d, boards) ? recognised(d, what) : 0;
}

}  // namespace

extern "C" {

// ---- port kind and support

int isVirtualPortHBA(const SDMDevice* device) {
  return device != nullptr && port_type(device) == kPortTypeVirtual ? 1 : 0;
}

int isFCOeHBA(const SDMDevice* device) { return device != nullptr && port_type(device) == kPortTypeFCoE ? 1 : 0; }

// A port that is not in the adapter list answers 0 and leaves chipRevision unwritten, so the
// caller should initialise it. A listed but disabled port also answers 0, yet has its ChipType
// stored.
int isAdapterSupported(const SDMDevice* device, std::uint16_t* chipRevision) {
  if (device == nullptr) return 0;
  const std::uint8_t* p = device->DevicePortProperty.WWN;
  TCLILogMessage(100, "isAdapterSupported: HBA %s WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                 device->DeviceNodeProperty.Model, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  const AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  if (entry == nullptr) return 0;
  if (chipRevision != nullptr) *chipRevision = entry->ChipType;
  TCLILogMessage(100, "isAdapterSupported: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X SP=%d EnableStatus=%d", p[0], p[1],
                 p[2], p[3], p[4], p[5], p[6], p[7], entry->ChipType, static_cast<int>(entry->EnableStatus));
  return entry->EnableStatus != 0 ? 1 : 0;
}

// ---- chip families

int isFCoECNA(const SDMDevice* device) { return id_in(device, {0x8000, 0x8001, 0x8021, 0x8031, 0x8041, 0x8044}); }

int isEbbardHBA(const SDMDevice* device) { return id_in(device, {0x8000, 0x8001}); }

// Families share IDs: 0x8021 is also in isFCoECNA, the other three here are not. Do not treat the
// family predicates as mutually exclusive.
int isK7XHBA(const SDMDevice* device) { return id_in(device, {0x8020, 0x8021, 0x8022, 0x8023}); }

// The isBirchCNA set plus 0x2031 and 0x2831. The two lists are written out separately, so a new
// CNA ID has to be added to both.
int isBirchHBA(const SDMDevice* device) {
  return id_in(device, {0x8030, 0x8031, 0x8831, 0x8032, 0x8033, 0x2031, 0x2831});
}

int isBirchCNA(const SDMDevice* device) { return id_in(device, {0x8030, 0x8031, 0x8831, 0x8032, 0x8033}); }

int isCedarHBA(const SDMDevice* device) { return id_in(device, {0x8041, 0x8044}); }

int isKXC2431(const SDMDevice* device) {
  if (device == nullptr) return 0;
  // Logged before the comparison, so the log holds the IDs of adapters that answer 0 as well.
  TCLILogMessage(100, "isKXC2431: HBA=%d (%s) kxc=0x%x ssdid=0x%x ssvid=0x%x", static_cast<int>(device->DeviceNumber),
                 device->DeviceNodeProperty.Model, device_id(device), ssdid(device), ssvid(device));
  return device_id(device) == 0x2431 ? 1 : 0;
}

int isOpenPowerPCMorrow(const SDMDevice* device) { return id_in(device, {0x2061}); }

// Being in a chip family does not imply being listed here: of the two isEbbardHBA IDs, 0x8001 is
// in and 0x8000 is not. A new chip needs its own entry.
int isPCIExpressHBA(const SDMDevice* device) {
  return id_in(device, {0x5432, 0x2432, 0x2532, 0x2533, 0x8432, 0x8001, 0x8021, 0x8031, 0x2031, 0x8041, 0x8044, 0x2071,
                        0x2171, 0x2271, 0x2371, 0x2061, 0x2261, 0x2431});
}

int isLumbrelAdapter(const SDMDevice* device) {
  if (device == nullptr) return 8;
  if (in(device_id(device), {0x6312, 0x6322})) return 1;
  if (in(device_id(device), {0x5422, 0x5432})) return 2;
  return 0;
}

int isCNAWithLROptionEnable(const SDMDevice* device) {
  int result = 0;
  std::uint16_t vendor = 0;
  std::uint16_t subsystem = 0;
  if (device != nullptr) {
    // Decided by the chip index from CoreGetKXCType, not by PCI device ID, so these numbers cannot
    // be compared with the ID tables above.
    const int chip = CoreGetKXCType(device);
    result = chip == 12 || chip == 15 || chip == 21 || chip == 24 || chip == kChip27xx ? 1 : 0;
    vendor = ssvid(device);
    subsystem = ssdid(device);
  }
  // Written for a missing record too, which then shows option 0 and zero IDs; that is why the
  // locals start at 0.
  TCLILogMessage(100, "isCNAWithLROptionEnable:  Extended BB credit option = %d (SSVID/SSDID = 0x%04x/0x%04x)", result,
                 vendor, subsystem);
  return result;
}

// ---- two-level families

int isDorrit16GHBA(const SDMDevice* device) {
  // The four chip IDs are the same as in isDorrit32GHBA; the subsystem ID alone separates the
  // speeds. Device 0x2271 on board kMaker/0x02A7 answers 1 here.
  return id_in(device, {0x2071, 0x2171, 0x2271, 0x2371}) &&
                 board_in(device, {{kMaker,
                                    {0x0292, 0x0294, 0x0295, 0x0296, 0x0297, 0x029E, 0x02A2, 0x02A3, 0x02A4, 0x02A5,
                                     0x02A7, 0x02A8, 0x02C3, 0x02C8, 0x0993, 0x0995}}})
             ? 1
             : 0;
}

int isDorrit32GHBA(const SDMDevice* device) {
  // 32G is the remainder: chip index 25, a family ID, and not a listed 16G board. A new 16G board
  // left out of the table above would therefore be reported as 32G.
  return CoreGetKXCType(device) == kChip27xx && id_in(device, {0x2071, 0x2171, 0x2271, 0x2371}) &&
                 !isDorrit16GHBA(device)
             ? 1
             : 0;
}

int isDorritHBA(const SDMDevice* device) {
  // The 32G test excludes 16G boards, so 1 and 2 cannot both apply; asking for 16G first just
  // spares the chip lookup.
  if (isDorrit16GHBA(device)) return 1;
  return isDorrit32GHBA(device) ? 2 : 0;
}

int isMorrow16GHBA(const SDMDevice* device) {
  // For 0x2261 this table decides and the last return is not reached. Boards 0x02A7 and 0x02A8
  // also stand in the Dorrit table, so the device ID must be tested along with the board.
  if (id_in(device, {0x2261}))
    return board_in(device, {{kMaker, {0x029B, 0x029C, 0x02A7, 0x02A8, 0x02AE, 0x02AF, 0x02B0, 0x02B1, 0x02B4, 0x02B5,
                                       0x02B7, 0x02B8, 0x02BE, 0x02BF, 0x02C5, 0x02C6, 0x02C7, 0x02CA, 0x02CB, 0x02F9,
                                       0x02FA}},
                             {0x1590, {0x00F9, 0x00FA, 0x02BC}},
                             {0x19E5, {0xDF23}}})
               ? 1
               : 0;
  // On 0x2061 a single board counts as 16G. Board 0x02B0, which is 16G on a 0x2261, is not 16G
  // here and falls to isMorrow32GHBA when the chip index is 25.
  return id_in(device, {0x2061}) && board_in(device, {{kMaker, {0x02BF}}}) ? 1 : 0;
}

int isMorrow32GHBA(const SDMDevice* device) {
  return CoreGetKXCType(device) == kChip27xx && id_in(device, {0x2061, 0x2261}) && !isMorrow16GHBA(device) ? 1 : 0;
}

int isMorrowHBA(const SDMDevice* device) {
  if (isMorrow16GHBA(device)) return 1;
  return isMorrow32GHBA(device) ? 2 : 0;
}

int isOstrelHBA(const SDMDevice* device) {
  return id_in(device, {0x8432}) && board_in(device, {{kMaker, {0x010E}}}) ? 1 : 0;
}

// ---- OEM boards

int isSUNHBA(const SDMDevice* device) {
  // 0x0108 is a 2G/4G board: that set is asked first.
  if (board_in(device, {{kMaker,
                         {0x0106, 0x0107, 0x0108, 0x010A, 0x010B, 0x011C, 0x0132, 0x0140, 0x0141, 0x0143, 0x0149,
                          0x014B, 0x014E}}}))
    return recognised(device, "SUN 2G/4G adapter detected");
  if (board_in(device, {{kMaker, {0x0170, 0x0171, 0x0181, 0x0182, 0x0183, 0x0184, 0x0189, 0x018A, 0x018B, 0x018C}}})) {
    // Called for its log line; its 1 is dropped because an 8G board has to answer 2.
    recognised(device, "SUN 8G adapter (HBA/CNA) detected");
    return 2;
  }
  return 0;
}

int isVantryAdapter(const SDMDevice* device) {
  return oem_board(device, "Vantry adapter detected", {{0x0E11, {0x0103, 0x0104, 0x0105}}});
}

int isEServerBladeCenterHBA(const SDMDevice* device) {
  return oem_board(device, "OEM blade HBA detected",
                   {{kMaker, {0x027D, 0x02FB, 0x0135, 0x0136, 0x014C, 0x014D, 0x0176, 0x017F}}});
}

// Overlaps other tests: 0x1028/0x0170 also satisfies isVuraPelhamHBA, and kMaker/0x0139 also
// satisfies isZEM4GAdapter and isMezzHBA.
int isVuraBladeServerHBA(const SDMDevice* device) {
  return oem_board(device, "Vura blade server HBA detected",
                   {{0x1028, {0x0170, 0x018A}}, {kMaker, {0x0139, 0x011A, 0x011B, 0x011C, 0x015B}}});
}

int isVuraPelhamHBA(const SDMDevice* device) {
  return oem_board(device, "Vura Pelham HBA detected", {{0x1028, {0x0170}}});
}

int isZEM4GAdapter(const SDMDevice* device) { return oem_board(device, "ZEM 4G adapter detected", {{kMaker, {0x0139}}}); }

int isKestineHBA(const SDMDevice* device) { return oem_board(device, "Kestine HBA detected", {{kMaker, {0x0175}}}); }

int isFalwynHBA(const SDMDevice* device) { return oem_board(device, "Falwyn HBA detected", {{0x103C, {0x1939}}}); }

int isGarnockHBA(const SDMDevice* device) { return oem_board(device, "Garnock HBA detected", {{0x103C, {0x8002}}}); }

int isOrrinMezzHBA(const SDMDevice* device) {
  return oem_board(device, "Orrin 16G Mezzanine HBA detected", {{kMaker, {0x0255}}, {0x103C, {0x1939}}});
}

// Same boards as isOrrinMezzHBA with a different log text; a board added to one probably belongs
// in the other, since nothing links the two tables.
int is16GN4FCOnlyHBA(const SDMDevice* device) {
  return oem_board(device, "16G FC-only HBA detected", {{kMaker, {0x0255}}, {0x103C, {0x1939}}});
}

// The sense is negative: 1 means the board lacks the features, so code that wants to offer them
// must test for 0.
int isBrocadeFeatureUnSupportedAdapters(const SDMDevice* device) {
  return oem_board(device, "Adapter without fabric-assigned WWN and D-Port detected",
                   {{kMaker, {0x0240, 0x0255, 0x0261, 0x0297}}, {0x103C, {0x1939}}});
}

int isMezz16GHBA(const SDMDevice* device) {
  return oem_board(device, "16G Mezzanine HBA detected", {{kMaker, {0x02B8}}});
}

int isMezz32GHBA(const SDMDevice* device) {
  return oem_board(device, "32G Mezzanine HBA detected", {{kMaker, {0x02B9}}});
}

int isVitesseEDCUpdateSupported(const SDMDevice* device) {
  return oem_board(device, "Adapter with updatable EDC firmware detected", {{kMaker, {0x0176}}});
}

int isMezzHBA(const SDMDevice* device) {
  // The groups differ only in what the log says; the first hit decides.
  if (board_in(device, {{kMaker, {0x0234, 0x0240, 0x0255, 0x0261, 0x028B, 0x0297, 0x02B4, 0x02B7, 0x02B8, 0x02B9, 0x02BE}},
                        {0x103C, {0x1939}},
                        {0x1590, {0x022D, 0x02BC}}}))
    return recognised(device, "16G Mezzanine CNA/HBA detected");
  // No board stands in two of these groups, so their order does not change the answer or the log
  // text. Keep it that way when adding one.
  if (board_in(device, {{kMaker,
                         {0x0165, 0x0166, 0x0167, 0x0168, 0x0175, 0x0176, 0x017F, 0x0191, 0x0211, 0x0216, 0x0259,
                          0x025D}},
                        {0x103C, {0x3261, 0x336F, 0x3377, 0x337D, 0x337E, 0x338E}},
                        {0x1137, {0x0069, 0x0075}},
                        {0x1028, {0x1F64}}}))
    return recognised(device, "8G Mezzanine CNA/HBA detected");
  if (board_in(device, {{0x1028, {0x0170, 0x018A, 0x045F}}}))
    return recognised(device, "Vura 8G Mezzanine CNA/HBA detected");
  if (board_in(device, {{kMaker, {0x0135, 0x0136, 0x0139, 0x0144, 0x014C, 0x014D, 0x0152, 0x0153, 0x015B}},
                        {0x0E11, {0x0102, 0x0105, 0x0109}},
                        {0x103C, {0x1329, 0x1705}}}))
    return recognised(device, "Mezzanine HBA/FibreDown detected");
  if (board_in(device, {{kMaker, {0x011A, 0x011B, 0x011C}}}))
    return recognised(device, "Vura Ashgrove platform motherboard 2G");
  return 0;
}

// ---- revision, type and model texts

int GetAdapterChipRevision(const SDMDevice* device) {
  return device != nullptr ? device->DeviceChipProperty.ChipType : 0;
}

int GetHardwareType(const SDMDevice* device, char* buffer, int size) {
  if (device == nullptr) return 9;
  const auto room = static_cast<std::uint16_t>(size);
  // snprintf cuts the text to fit: with room for 3 bytes, 0x2432 becomes "24". A null buffer or
  // zero room writes nothing and still returns 0.
  if (buffer != nullptr && room > 0) std::snprintf(buffer, room, "%04x", device_id(device));
  return 0;
}

int GetAdapterType(const SDMDevice* device, char* buffer) {
  if (device == nullptr || buffer == nullptr) return 0;
  std::snprintf(buffer, 16, "%x", device_id(device));
  // Replaces the hex text just written, so this has to come before the length is taken: the board
  // returns 5 for "2322S", where 0x2432 would return 4.
  if (ssvid(device) == 0x1028 && ssdid(device) == 0x0170) std::snprintf(buffer, 16, "%s", "2322S");
  const int length = static_cast<int>(std::strlen(buffer));
  TCLILogMessage(100, "GetAdapterType: HBA HW=%s len=%d", buffer, length);
  return length;
}

int updateModelStrForSingleBIOSHBA(SDMDevice* device) {
  // Matches on the subsystem ID alone, whatever the vendor. The four boards all answer 1, but just
  // 0x027D has its model replaced below.
  if (device == nullptr || !in(ssdid(device), {0x027D, 0x02FB, 0x1051, 0x34BA})) return 0;
  if (ssdid(device) == 0x027D) {
    char* model = device->DeviceNodeProperty.Model;
    // Clears the whole field first, so nothing of a longer old model remains behind the new
    // terminator.
    std::memset(model, 0, sizeof device->DeviceNodeProperty.Model);
    std::snprintf(model, sizeof device->DeviceNodeProperty.Model, "%s", kSingleBiosOemModel);
  }
  return 1;
}

// Returns 0 on every path, so the result does not tell whether the suffix was added.
int UpdateModelStringForBladeServer(char* model, int size) {
  if (model == nullptr || size <= 0) return 0;
  const std::size_t room = static_cast<std::size_t>(size);
  // Never trust the text to end inside its buffer.
  const std::size_t length = strnlen(model, room);
  // No terminator within size bytes: the text is left alone, since the searches below need a
  // terminated string.
  if (length >= room) return 0;
  bool blade = false;
  for (const char* text : kBladeModelTexts) {
    if (std::strstr(model, text) != nullptr) {
      blade = true;
      break;
    }
  }
  // The suffix goes on once, because a model already containing it is skipped, and it goes on
  // whole or not at all. "ZV2312-M1" contains "2312" but not "-2312", so it becomes
  // "ZV2312-M1-2312": 9 characters plus 6 bytes need a room of 15.
  if (blade && std::strstr(model, kBladeSuffix) == nullptr && length + sizeof kBladeSuffix <= room)
    std::memcpy(model + length, kBladeSuffix, sizeof kBladeSuffix);
  return 0;
}

}  // extern "C"
