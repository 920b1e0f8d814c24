// Which card type of an image layout table an adapter is, by the PCI IDs in
// the table's card-type lists.
#include <cstring>

#include "zv/maker.h"
#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// None means no predicate accepted the ID. The signature compare refuses None outright, so two
// unrecognised devices do not count as being of the same family.
enum class Family { None, Ebbard, K7X, Birch, Cedar };

// The predicates are asked in this order and the first that accepts wins, so an ID two of them
// accepted would belong to the earlier family. The argument is 32 bits wide; a listed 16-bit ID is
// widened with zeros before it gets here.
Family family_of(std::uint32_t deviceID) {
  if (zvfuIsEbbardDevice(deviceID)) return Family::Ebbard;
  if (zvfuIsK7XDevice(deviceID)) return Family::K7X;
  if (zvfuIsBirchDevice(deviceID)) return Family::Birch;
  if (zvfuIsCedarDevice(deviceID)) return Family::Cedar;
  return Family::None;
}

const char* family_name(Family f) {
  switch (f) {
    case Family::Ebbard: return "Ebbard";
    case Family::K7X: return "K7X";
    case Family::Birch: return "Birch";
    case Family::Cedar: return "Cedar";
    case Family::None: break;
  }
  return "";
}

// 0xFFFF on either side fits whatever the other holds. The adapter's ID is cut to its low 16 bits
// first, so 0x00011234 is compared as 0x1234 and 0x0001FFFF acts as the wildcard.
bool id_fits(std::uint16_t listed, std::uint32_t adapter) {
  const std::uint16_t a = static_cast<std::uint16_t>(adapter);
  return listed == 0xFFFF || a == 0xFFFF || listed == a;
}

enum class Lists { NonDefault, DefaultOnly, All };

// Walks the card-type lists in order and answers the type of the first list
// of the wanted kind that holds a fitting entry; nullopt when none does. The
// walk stops where the buffer does.
std::optional<std::uint16_t> first_fitting_list(Bytes buffer, Lists which, std::uint32_t deviceID,
                                                std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId) {
  const std::uint16_t lists = zvfuILT_CardType_Header_GetNumOfCardTypeList(buffer);
  if (buffer.size() < kIltSlot) return std::nullopt;
  // The header fills one slot and each region entry another, and the card-type header follows
  // them. With 3 region entries the first list starts at 32 * (3 + 1) + 8 = 136.
  std::size_t pos = kIltSlot * (std::size_t{zvfuILT_Header_GetNumOfRegionEntries(buffer)} + 1) +
                    sizeof(ILT_CardType_Header_t);
  for (std::uint16_t i = 0; i < lists; ++i) {
    // The position is tested before the subtraction because both are unsigned: with pos past the
    // end the difference would wrap to a huge number and pass the size test.
    if (pos > buffer.size() || buffer.size() - pos < sizeof(ILT_CardTypeList_t)) return std::nullopt;
    ILT_CardTypeList_t list;
    std::memcpy(&list, buffer.data() + pos, sizeof list);
    pos += sizeof list;
    const bool is_default = list.listForCardType == 0;
    // For DefaultOnly the left side is true and lists of type 0 are visited; for NonDefault it is
    // false and the others are.
    const bool visit = which == Lists::All || (which == Lists::DefaultOnly) == is_default;
    // pos also moves through the entries of a list that is not wanted, because lists vary in
    // length and the next one starts right after them.
    for (std::uint16_t e = 0; e < list.noEntriesInList; ++e, pos += sizeof(ILT_CardTypeList_Entry_t)) {
      if (pos > buffer.size() || buffer.size() - pos < sizeof(ILT_CardTypeList_Entry_t)) return std::nullopt;
      if (!visit) continue;
      ILT_CardTypeList_Entry_t entry;
      std::memcpy(&entry, buffer.data() + pos, sizeof entry);
      if (zvfuILT_CardTypeList_CompareSignature(entry, deviceID, subsysDeviceId, subsysVendorId))
        return std::uint16_t{list.listForCardType};
    }
  }
  return std::nullopt;
}

}  // namespace

// The device ID has to agree in family, not in value, so one entry covers the adapters of its
// family whose subsystem IDs fit. The vendor is compared exactly, with no wildcard.
int zvfuILT_CardTypeList_CompareSignature(const ILT_CardTypeList_Entry_t& entry, std::uint32_t deviceID,
                                          std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId) {
  if (entry.vendorID != zv::kMakerPciVendorId) return 0;
  const Family f = family_of(deviceID);
  if (f == Family::None || family_of(entry.deviceID) != f) return 0;
  if (!id_fits(entry.subSystemDID, subsysDeviceId) || !id_fits(entry.subSystemVID, subsysVendorId)) return 0;
  zvfuLogMessage(0, "Matched %s card type", family_name(f));
  return 1;
}

int zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(Bytes buffer, std::uint32_t deviceID,
                                                          std::uint32_t subsysDeviceId,
                                                          std::uint32_t subsysVendorId) {
  // The default list's type is 0, so the test is whether an answer exists and not whether it is
  // nonzero.
  return first_fitting_list(buffer, Lists::DefaultOnly, deviceID, subsysDeviceId, subsysVendorId).has_value();
}

std::int16_t zvfuILT_CardTypeList_GetMyCardTypeFromCardList(Bytes buffer, std::uint32_t deviceID,
                                                            std::uint32_t subsysDeviceId,
                                                            std::uint32_t subsysVendorId) {
  // A table with one list has nothing else to choose from, default or not.
  const Lists which = zvfuILT_CardType_Header_GetNumOfCardTypeList(buffer) == 1 ? Lists::All : Lists::NonDefault;
  auto type = first_fitting_list(buffer, which, deviceID, subsysDeviceId, subsysVendorId);
  return type ? static_cast<std::int16_t>(*type) : std::int16_t{-1};
}

std::int16_t zvfuILT_K7XCardTypeList_GetMyCardTypeFromCardList(Bytes buffer, std::uint32_t deviceID,
                                                               std::uint32_t subsysDeviceId,
                                                               std::uint32_t subsysVendorId) {
  // The default list is searched too, whatever the number of lists, so 0 is a possible answer
  // here.
  auto type = first_fitting_list(buffer, Lists::All, deviceID, subsysDeviceId, subsysVendorId);
  return type ? static_cast<std::int16_t>(*type) : std::int16_t{-1};
}

void zvfuResetSwapBit(std::uint16_t* cardType) {
  if (cardType != nullptr) *cardType = static_cast<std::uint16_t>(*cardType & 0x7FFF);
}

int zvfuCardTypeCompare(std::uint16_t cardType_1, std::uint16_t cardType_2) {
  zvfuResetSwapBit(&cardType_1);
  zvfuResetSwapBit(&cardType_2);
  // Tested after the top bit is cleared, so a first type of 0x8000 also counts as 0 and matches
  // whatever the second is. The reverse does not hold: a zero second type fails against a nonzero
  // first.
  if (cardType_1 == 0) return 1;
  // The types are bit masks and one shared bit is enough: 0x8006 becomes 6, and 6 & 2 = 2 is a
  // match, while 6 & 1 = 0 is not.
  const int match = (cardType_1 & cardType_2) != 0;
  zvfuLogMessage(0, match ? "CardTypeCompare: %d vs %d passed" : "CardTypeCompare: %d vs %d failed", cardType_1,
                 cardType_2);
  return match;
}

}  // namespace zv::fu
