#pragma once
// Version texts as a map (only the filled ones), boot-code chains with
// chosen versions, and fake cards whose regions hold pinned versions of each
// converged family.
#include <cstdint>
#include <map>
#include <string>

#include "fake_flash.h"
#include "zvsim/images.h"

namespace zvfutest {

using Texts = std::map<std::string, std::string>;

// The filled texts by field name; a text without its terminator shows as
// "<unterminated>".
Texts texts_of(const ZVFU_FW_IMAGE_VERSIONS& v);

// BIOS, then FCode when fcode is not 0, then EFI (the last image); each
// revision with the major number in its high byte. locator: the K7X
// components' "ZFLT" locator after the chain.
zvsim::fixtures::Bytes boot_chain(std::uint16_t device, std::uint16_t bios, std::uint16_t efi, bool locator,
                                  std::uint16_t fcode = 0);

// A board's VPD holding one keyword besides its usual ones.
zvsim::fixtures::Bytes card_vpd(const std::string& keyword, const std::string& value);

enum class PinnedCard { K7X, Birch, Cedar };
// VPD RM 030105, firmware 8.5.2 and every boot chain and section of the
// family, each with versions of its own.
FakeCard pinned_card(PinnedCard family);
// What the library's own copy reports for it.
Texts pinned_texts(PinnedCard family);

}  // namespace zvfutest
