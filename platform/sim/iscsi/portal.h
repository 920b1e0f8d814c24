#pragma once
// The host's iSCSI target portals as the port firmware meets them: a
// session entry that names a described portal logs in, SendTargets through
// it lists the portal's targets, and SCSI commands on a session to one of
// them reach its LUNs. A session entry is the firmware's 512-byte
// device-database entry: TCP port at 40, address at 48, target name at 192.
#include <cstdint>
#include <optional>
#include <vector>

#include "zvsim/model_iscsi.h"

namespace zvsim::portal {

// The state a session the entry asks for reaches at once: discovering (2)
// for a discovery session (no target name) to a described portal, session
// active (4) for one of its targets, session failed (6) for another name
// there; nullopt where no portal answers.
std::optional<std::uint32_t> login(const std::uint8_t* entry, std::size_t length);

// Every described portal's targets, each offered at its own portal.
std::vector<IscsiFunction::SendTarget> send_targets();

// The data-in answer of a command (the 306-byte head, the CDB at 18 and the
// LUN at 4) on a session to a portal's target: REPORT LUNS, INQUIRY
// (standard data; 0x7F for a LUN the target lacks), READ CAPACITY (10) and
// (16); false when the entry names no portal's target or the command is
// another.
bool scsi(const std::uint8_t* entry, std::size_t length, const std::uint8_t* head, std::vector<std::uint8_t>* data);

}  // namespace zvsim::portal
