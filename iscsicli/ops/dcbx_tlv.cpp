// What DCBX negotiated on a port, as the adapter reports it: the current,
// local and peer TLVs decoded, and the same as raw bytes, with the DCBX
// control parameters. Counts and lengths in the answer come from the
// adapter, so each is held to the block it describes.
#include <cstdio>
#include <cstring>
#include <memory>

#include "dcbx_ports.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "zv/export.h"

// Fetches one port's DCBX answer from the adapter and prints it either decoded or as hex rows.
// Both port displays take the same path: read_answer checks the adapter family and fills a
// TlvAnswer with SDGetiDCBXData, then show_detailed_tlvs or show_raw_tlvs prints it through the
// exported per-block functions. Nothing is kept between calls, so each display asks the adapter
// afresh. The port is whichever instance is current, so that has to be set first; the all-ports
// variants leave this to zvdcbx::all_ports.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)
#define NOTE(...) TCIX_LOG(TCIX_LVL_TRACE, __VA_ARGS__)

namespace {

// The limits are derived from the structures themselves, so the clamps below follow when an array
// in them changes size.
constexpr std::uint32_t kAppEntries = sizeof(ISCSI_DCBX_TLV_SET::App) / sizeof(ISCSI_DCBX_APP_ENTRY);
constexpr std::uint32_t kBlockRawMax = sizeof(ISCSI_DCBX_RAW_TLVS::AllTLVData);
constexpr std::uint32_t kAllRawSize = sizeof(ISCSI_DCBX_TLV_DATA::AllRawTLVs);
// Has to match the eight %.2x conversions and the b[0] to b[7] reads in byte_rows.
constexpr std::uint32_t kRowBytes = 8;

// Narrower than classic_family in dcbx.cpp: a K7X adapter has the classic settings display but is
// refused here.
bool tlv_family(int instance) { return hba_isBirchAdapter(instance) != 0 || hba_isCedarAdapter(instance) != 0; }

const char* yes_no(unsigned v) { return dsp_get_boolean_yes_no_description(v != 0 ? 1 : 0); }

// The length a block claims for its raw bytes, cut to what AllTLVData can hold. A larger claim
// comes back as kBlockRawMax, which keeps the sum in show_raw_tlvs bounded.
std::uint32_t raw_size(const ISCSI_DCBX_TLV_SET& s) {
  return s.RawTLVs.AllTLVLength < kBlockRawMax ? s.RawTLVs.AllTLVLength : kBlockRawMax;
}

// With valid_known false the validity line reads N/A and tlv is not touched; only
// displayDCBXDetailTLVOtherParams asks for that.
void block_header(const char* label, const ISCSI_DCBX_TLV_SET* tlv, bool valid_known) {
  OUT("\nDCBX Parameter Information\n");
  OUT("   Parameter Type: %s\n", label);
  OUT("   Pad Byte Present: %s\n", "N/A");
  if (valid_known)
    OUT("   DCBX Parameter Valid: %s\n", yes_no(tlv->AreTLVsValid));
  else
    OUT("   DCBX Parameter Valid: %s\n", "N/A");
}

// Eight bytes a row; `lead` is the row's leading blanks.
void byte_rows(const std::uint8_t* bytes, std::uint32_t rows, const char* lead) {
  // No bounds are checked here: the caller must pass a row count for which rows * 8 bytes can be
  // read. Zero rows print nothing.
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* b = bytes + r * kRowBytes;
    OUT("%s%.2x %.2x %.2x %.2x %.2x %.2x %.2x %.2x \n", lead, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  }
}

// Length comes before type, in the arguments as in the output. Both are plain 32-bit numbers, so a
// swapped call would compile unnoticed.
void type_and_length(std::uint32_t length, std::uint32_t type) {
  OUT("DCBX Parameter Length: %u\n", length);
  OUT("DCBX Parameter Type: %u\n", type);
}

// Both parts start zeroed, so a field that the adapter call leaves unwritten prints as zero. The
// displays allocate it on the heap and it goes away when they return.
struct TlvAnswer {
  ISCSI_DCBX_CNTRL_PARAM ctrl{};
  ISCSI_DCBX_TLV_DATA tlv{};
};

// The current port of an accepted family with its answer; null when there
// is nothing to show, *rc then holds the result.
hbaEntry_t* read_answer(const char* refused, const char* accepted, const char* failed, TlvAnswer* a, int* rc) {
  *rc = TCIX_OK;
  const int instance = HBA_getCurrentInstance();
  // A refused family and an empty slot both give null with *rc still TCIX_OK. They count as
  // nothing to show rather than as a failure, so all_ports goes on to the next port.
  if (!tlv_family(instance)) {
    NOTE("%s", refused);
    return nullptr;
  }
  NOTE("%s", accepted);
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return nullptr;
  const SDMGT_STATUS status = SDGetiDCBXData(hba->device, &a->ctrl, &a->tlv);
  if (status != SDMGT_NONE) {
    // failed is itself the format string and gets one int, so it must hold exactly one %d. The
    // other two texts go through %s and are printed as they are.
    NOTE(failed, static_cast<int>(status));
    *rc = static_cast<int>(status);
    return nullptr;
  }
  return hba;
}

}  // namespace

extern "C" {

// Prints the group of each priority, then the share of each group. Priorities index
// tlv->Priorities and groups index tlv->Groups, two separate tables of the same block.
ZV_API void displayDCBXDetailTLV_PriorityGroupsParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv) {
  if (label == nullptr || tlv == nullptr) {
    NOTE("displayDCBXDetailTLV_PriorityGroupsParams: ID is NULL or tlv is NULL\n");
    return;
  }
  block_header(label, tlv, true);
  OUT("\nDCBX Parameter Data\n");
  // Priorities in pairs, the odd one first, a blank line after each pair.
  for (int pair = 0; pair < 4; ++pair) {
    // Pair 0 prints priority 1 and then 0, and pair 3 prints 7 and then 6, so the whole order is
    // 1, 0, 3, 2, 5, 4, 7, 6.
    const int odd = pair * 2 + 1, even = pair * 2;
    OUT("   Priority Group ID of Priority %d:%d\n", odd, tlv->Priorities[odd].GroupID);
    // The last pair leaves out its blank line because the percentage list below begins with a
    // newline of its own.
    if (pair < 3)
      OUT("   Priority Group ID of Priority %d:%d\n\n", even, tlv->Priorities[even].GroupID);
    else
      OUT("   Priority Group ID of Priority %d:%d\n", even, tlv->Priorities[even].GroupID);
  }
  OUT("\n   Priority Group 0 Percentage:%d\n", tlv->Groups[0].Bandwidth);
  for (int g = 1; g < 8; ++g) OUT("   Priority Group %d Percentage:%d\n", g, tlv->Groups[g].Bandwidth);
  OUT("\n   Number of Traffic Classes Supported: %u\n", tlv->NumPG_TCs);
}

ZV_API void displayDCBXDetailTLV_PFCEnabledParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv) {
  if (label == nullptr || tlv == nullptr) {
    NOTE("displayDCBXDetailTLV_PFCEnabledParams: ID is NULL or tlv is NULL\n");
    return;
  }
  block_header(label, tlv, true);
  OUT("\nDCBX Parameter Data\n");
  for (int p = 0; p < 8; ++p) OUT("   PFC Enabled on Priority %d:%s\n", p, yes_no(tlv->Priorities[p].EnablePFC));
  OUT("\n   Number of Traffic Classes Supported: %u\n", tlv->NumPFC_TCs);
}

ZV_API void displayDCBXDetailApplicationTLVParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv) {
  if (label == nullptr || tlv == nullptr) {
    NOTE("displayDCBXDetailApplicationTLVParams: ID is NULL or tlv is NULL\n");
    return;
  }
  block_header(label, tlv, true);
  // The block holds eight entries whatever count the adapter claims.
  const std::uint32_t count = tlv->AppProtoCount < kAppEntries ? tlv->AppProtoCount : kAppEntries;
  // A count of zero prints the header alone, without any protocol entry.
  for (std::uint32_t i = 0; i < count; ++i) {
    const ISCSI_DCBX_APP_ENTRY& e = tlv->App[i];
    OUT("\n   Application Protocol ID : 0x%x\n", static_cast<unsigned>(e.AppProtocolID));
    OUT("\nDCBX Parameter Data\n");
    // UserPriority8021Q is read as a bit map with one bit per priority: a value of 0x08 gives Yes
    // for priority 3 only.
    for (int bit = 0; bit < 8; ++bit)
      OUT("   Bit %d Protocol traffic enabled on Priority %d: %s\n", bit, bit, yes_no((e.UserPriority8021Q >> bit) & 1u));
  }
}

ZV_API void displayDCBXDetailTLVOtherParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv) {
  if (label == nullptr || tlv == nullptr) {
    NOTE("displayDCBXDetailTLVOtherParams: ID is NULL or tlv is NULL\n");
    return;
  }
  block_header(label, tlv, false);
  for (int g = 0; g < 8; ++g) {
    const ISCSI_DCBX_GROUP_ENTRY& e = tlv->Groups[g];
    char list[80] = {};
    std::size_t used = 0;
    // Builds the list of set bits: PriorityBits of 0x0B has bits 0, 1 and 3 set and gives "0, 1,
    // 3", while 0 leaves the list empty. The longest list, with all eight bits set, takes 22
    // characters and so fits the buffer.
    for (int bit = 0; bit < 8 && used < 60; ++bit) {
      if (((e.PriorityBits >> bit) & 1u) == 0) continue;
      // used is both the write position and the sign that an entry is already there, which is why
      // only the later entries get a comma.
      const int n = std::snprintf(list + used, sizeof list - used, used == 0 ? "%d" : ", %d", bit);
      if (n > 0) used += static_cast<std::size_t>(n);
    }
    OUT("   Group ID: %u, Group SelectionAlg: %u, Group PriorityBits: %u, Priority Strict: %s, Group Priorities: %s\n",
        static_cast<unsigned>(e.GroupID), static_cast<unsigned>(e.SelectionAlg), static_cast<unsigned>(e.PriorityBits),
        dsp_get_boolean_true_false_description(tlv->Priorities[g].StrictPriority != 0 ? 1 : 0), list);
  }
}

ZV_API void displayDCBXRawTLVParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv) {
  if (label == nullptr || tlv == nullptr) {
    NOTE("displayDCBXRawTLVParams: ID is NULL or tlv is NULL\n");
    return;
  }
  // This row count also serves the two dumps below, so PFCRawTLV and PGRawTLV must be no shorter
  // than AppRawTLV.
  const std::uint32_t rows = sizeof tlv->RawTLVs.AppRawTLV / kRowBytes;
  OUT("\n%s - App Raw TLVs:\n", label);
  byte_rows(tlv->RawTLVs.AppRawTLV, rows, "  ");
  OUT("\n%s- Pri Flow Control Raw TLVs:\n", label);
  byte_rows(tlv->RawTLVs.PFCRawTLV, rows, "   ");
  OUT("\n%s - Priority Group Raw TLVs:\n", label);
  byte_rows(tlv->RawTLVs.PGRawTLV, rows, "   ");
}

ZV_API int hbaDisplayDetailedTLVPortSettings(void) {
  auto a = std::make_unique<TlvAnswer>();
  int rc = TCIX_OK;
  hbaEntry_t* hba = read_answer("-tlvdetails command not supported for this adapter.\n",
                                "hbaDisplayDetailedTLVPortSettings command supported for this adapter.\n",
                                " SDGetiDCBXData call failed with rc = %d\n", a.get(), &rc);
  // Null covers refused, absent and failed alike; rc tells them apart for the caller.
  if (hba == nullptr) return rc;
  OUT("---------------------------------------------------------------------\n");
  // The precision stops the model name after 63 characters even if no terminator comes before
  // that.
  OUT("DCBX Parameters Details for CNA instance %d - %.63s\n", HBA_getCurrentInstance(), hba->modelName);
  OUT("---------------------------------------------------------------------\n");
  tcix::show_detailed_tlvs(a->tlv, a->ctrl);
  NOTE(" SDGetiDCBXData call succeeded with rc = %d\n", 0);
  return TCIX_OK;
}

ZV_API int hbaDisplayRAWTLVPortSettings(void) {
  auto a = std::make_unique<TlvAnswer>();
  int rc = TCIX_OK;
  hbaEntry_t* hba = read_answer("-tlvraw command not supported for this adapter.\n",
                                "hbaDisplayRAWTLVPortSettings command supported for this adapter.\n",
                                " SDGetiDCBXData call failed with rc =%d\n", a.get(), &rc);
  if (hba == nullptr) return rc;
  OUT("-----------------------------------------------------------------\n");
  OUT("DCBX Parameters Raw for CNA instance %d - %.63s\n", HBA_getCurrentInstance(), hba->modelName);
  OUT("-----------------------------------------------------------------\n");
  tcix::show_raw_tlvs(a->tlv);
  NOTE(" SDGetiDCBXData call succeeded with rc =%d\n", 0);
  return TCIX_OK;
}

ZV_API int hbaDisplayDetailedTLVSettingsForAllPorts(void) {
  NOTE("hbaDisplayDetailedTLVSettingsForAllPorts\n");
  // all_ports uses the heading as a format for the instance number, so it needs its %d. It also
  // makes each port current before calling the display and does not restore the earlier choice
  // afterwards.
  return zvdcbx::all_ports("inst %d *** Detailed TLV***\n", hbaDisplayDetailedTLVPortSettings);
}

ZV_API int hbaDisplayRAWTLVSettingsForAllPorts(void) {
  NOTE(" hbaDisplayRAWTLVSettingsForAllPorts\n");
  return zvdcbx::all_ports("inst %d *** RAW TLVs ***\n", hbaDisplayRAWTLVPortSettings);
}

}  // extern "C"

namespace tcix {

void show_detailed_tlvs(const ISCSI_DCBX_TLV_DATA& t, const ISCSI_DCBX_CNTRL_PARAM& c) {
  OUT("\nDCBX TLV (Type-Length-Value) Data\n");
  OUT("===================================\n");
  OUT("DCBX Parameter Type and Length\n");
  // The type and length lines of each section come from the current block alone; the local and
  // remote blocks show only their contents.
  type_and_length(t.CurrentTLVs.PGTlvLength, t.CurrentTLVs.PGTlvType);
  displayDCBXDetailTLV_PriorityGroupsParams("Current", &t.CurrentTLVs);
  displayDCBXDetailTLV_PriorityGroupsParams("Local", &t.LocalTLVs);
  displayDCBXDetailTLV_PriorityGroupsParams("Remote", &t.RemoteTLVs);
  OUT("\nDCBX Parameter Type and Length\n");
  type_and_length(t.CurrentTLVs.PFCTlvLength, t.CurrentTLVs.PFCTlvType);
  displayDCBXDetailTLV_PFCEnabledParams("Current", &t.CurrentTLVs);
  displayDCBXDetailTLV_PFCEnabledParams("Local", &t.LocalTLVs);
  displayDCBXDetailTLV_PFCEnabledParams("Remote", &t.RemoteTLVs);
  OUT("\nDCBX Parameter Type and Length\n");
  type_and_length(t.CurrentTLVs.AppTlvLength, t.CurrentTLVs.AppTlvType);
  displayDCBXDetailApplicationTLVParams("Current", &t.CurrentTLVs);
  displayDCBXDetailApplicationTLVParams("Local", &t.LocalTLVs);
  displayDCBXDetailApplicationTLVParams("Remote", &t.RemoteTLVs);
  OUT("\nDCBX Control Parameters\n");
  OUT("=========================\n");
  // The control values are printed as the plain numbers the adapter gave, without names for them.
  OUT("DCBX Operation Mode: %u\n", c.DCBXOperationMode);
  OUT("FCoE FIP MisMatch: %u\n", c.FCoEFIPMisMatch);
  OUT("FCoE Has Bandwidth: %u\n", c.FCoEHasBandwidth);
  OUT("DCBX Peer RLV Data Valid: %u\n", c.DCBXPeerRLVDataValid);
  OUT("DCBX EnabledInFW: %u\n", c.DCBXEnabledInFW);
  OUT("DCBX OperModeOfFIPApp: %u\n", c.OperModeOfFIPApp);
  OUT("DCBX OperModeOfFCoEApp: %u\n", c.OperModeOfFCoEApp);
  OUT("DCBX OperModeOfPFCFeature: %u\n", c.OperModeOfPFCFeature);
  OUT("DCBX OperModeOfPGFeature: %u\n", c.OperModeOfPGFeature);
}

void show_raw_tlvs(const ISCSI_DCBX_TLV_DATA& t) {
  OUT("\nDCBX TLV (Type-Length-Value) Data\n");
  OUT("===================================\n");
  // These lengths only decide how much of the shared AllRawTLVs area is dumped. The three
  // per-block dumps at the end have a fixed size and ignore them.
  const std::uint32_t local = raw_size(t.LocalTLVs), remote = raw_size(t.RemoteTLVs), current = raw_size(t.CurrentTLVs);
  NOTE("\npRequestedAllRawTLVData (local#=%d, remote#=%d, current#=%d) :\n", static_cast<int>(local),
       static_cast<int>(remote), static_cast<int>(current));
  // One row more than the whole rows of the total, never past the area.
  std::uint32_t rows = (local + remote + current) / kRowBytes + 1;
  // Lengths of 20, 20 and 10 make 50 / 8 + 1 = 7 rows, so the two bytes left over are shown as
  // well. A total of 48 also gives 7, and a total of 0 still prints one row. The cap counts whole
  // rows only, so the last one ends inside the area.
  if (rows > kAllRawSize / kRowBytes) rows = kAllRawSize / kRowBytes;
  byte_rows(t.AllRawTLVs, rows, "   ");
  displayDCBXRawTLVParams("Current", &t.CurrentTLVs);
  displayDCBXRawTLVParams("Local", &t.LocalTLVs);
  displayDCBXRawTLVParams("Remote", &t.RemoteTLVs);
}

}  // namespace tcix
