#pragma once
// The simulated iSCSI firmware's targets and blocks behind a port (named by
// its function id, e.g. "ZVGEN2/0"): RAM device-database entries and their
// sessions, the logout and forced-logout mailbox commands, SCSI commands to
// the LUNs behind the port, the address control block, the RAM init-firmware
// block and the firmware defaults. The driver's nodes and the low-level
// library answer from the same state, kept in the state directory so
// another process sees it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zvsim/model_iscsi.h"

namespace zvsim {

struct ScsiRequestSeen {
  std::vector<std::uint8_t> head;  // the 306-byte head as it arrived
  std::uint32_t length = 0;        // the whole record's length
};

class IscsiSessions {
 public:
  // RAM entry `index` (its first 512 bytes) and its session state (0: none).
  static void set_entry(const std::string& function, std::uint32_t index, const std::vector<std::uint8_t>& entry,
                        std::uint32_t state);
  static std::uint32_t state(const std::string& function, std::uint32_t index);
  // A logged-out session stays for this many entry reads before it ends;
  // kForever keeps it.
  static constexpr std::uint32_t kForever = 0xFFFFFFFF;
  static void set_logout_lag(const std::string& function, std::uint32_t reads);
  // The status the forced-logout commands 0x56 and 0x31 answer (0x4000 by
  // default).
  static void set_mailbox_answer(const std::string& function, std::uint32_t command, std::uint32_t status);
  // Words 0 to 3 of every 0x56, 0x31 and 0x64 command, in order.
  static std::vector<std::array<std::uint32_t, 4>> mailbox_log(const std::string& function);
  // The 12-byte logout requests (request 0x16 and the library's logout).
  static std::vector<std::vector<std::uint8_t>> logouts(const std::string& function);

  // Whether a session an entry write asks for logs in (state 2) or stays
  // pending (state 1); it stays pending unless set.
  static void set_login(const std::string& function, bool succeeds);
  // RAM entry `index` as last written (512 bytes; empty when none).
  static std::vector<std::uint8_t> entry(const std::string& function, std::uint32_t index);
  // The template entries the default-entry requests answer, per family.
  static void set_default_ddb(const std::string& function, bool ipv6, const std::vector<std::uint8_t>& entry);
  // The 24-byte delete requests of the low-level library, in order.
  static std::vector<std::vector<std::uint8_t>> deletes(const std::string& function);

  static void set_acb(const std::string& function, const std::vector<std::uint8_t>& block);
  // The ACB as last written (Set Data 6 or the library's set call).
  static std::vector<std::uint8_t> acb(const std::string& function);
  // Whether the ACB stands disabled: the driver was asked to disable it
  // (request 0x07 or the library) and no block was written since (Set Data 6
  // or the library's set call).
  static bool acb_disabled(const std::string& function);
  // The 32-byte restore-defaults requests (request 0x19 or the library), in order.
  static std::vector<std::vector<std::uint8_t>> restores(const std::string& function);
  static void set_ram_initfw(const std::string& function, const std::vector<std::uint8_t>& block);
  static void set_fw_defaults(const std::string& function, const std::vector<std::uint8_t>& record);

  // The capacity READ CAPACITY(16) reports for every LUN behind the port.
  static void set_capacity(const std::string& function, std::uint64_t last_lba, std::uint32_t block_length);
  // A target behind the port (by number) with its LUNs: REPORT LUNS
  // answers the list, or with refuse_key a check condition of that sense
  // key; INQUIRY answers peripheral 0x00 for a listed LUN and 0x7F for
  // others, unless set_inquiry gives the first two bytes.
  static void set_target_luns(const std::string& function, std::uint16_t target,
                              const std::vector<std::uint16_t>& luns, std::uint8_t refuse_key = 0);
  static void set_inquiry(const std::string& function, std::uint16_t target, std::uint16_t lun,
                          std::uint8_t peripheral, std::uint8_t byte1);
  // The vendor, product and revision texts INQUIRY answers for every LUN
  // of a described target.
  static void set_inquiry_text(const std::string& function, std::uint16_t target, const std::string& vendor,
                               const std::string& product, const std::string& revision);
  // The designator of the target's device-identification page (INQUIRY
  // EVPD 0x83); without one the page is refused (sense key 5, ASC 0x24).
  static void set_vpd83(const std::string& function, std::uint16_t target, const std::vector<std::uint8_t>& designator);
  // What READ CAPACITY(10) reports for the LUNs of described targets.
  static void set_capacity10(const std::string& function, std::uint32_t last_lba, std::uint32_t block_length);
  // Sense data a check condition carries: the driver writes it at byte 50
  // of the record (its DetailStatus comes from a fault of request 0x05 with
  // detail 2); the library answers 0x20000040 with it.
  static void set_sense(const std::string& function, const std::vector<std::uint8_t>& sense);
  static std::vector<ScsiRequestSeen> scsi_requests(const std::string& function);

  // Diagnostic requests (loopback and beacon): the completion status
  // (word 8, 0x4000 by default) and failure detail (word 9) they answer.
  static void set_diag(const std::string& function, std::uint32_t completion, std::uint32_t detail);
  // The beacon as last set: 1 on, 0 off, -1 never set.
  static int beacon(const std::string& function);
  // Requests as they arrived, by kind: "diag" (128 bytes), "ping" (24),
  // "reset" (8), "solicit" (32), "reset_stats" (the Set Data sub-code
  // byte, then the length as four bytes).
  static std::vector<std::vector<std::uint8_t>> diag_requests(const std::string& function, const std::string& kind);
  // Words 1 and 7 of each loopback mailbox command 0x75.
  static std::vector<std::array<std::uint32_t, 2>> loopback_log(const std::string& function);
  // The seven general counters Get Data sub-code 1 answers for a port.
  static std::array<std::uint64_t, 7> general_counters(const std::string& function);
  // From now on every read of them answers them grown by `step` per read.
  static void set_gen_stats_step(const std::string& function, std::uint64_t step);

  // WRITE BUFFER and READ BUFFER (0x3B/0x3C, data mode) on both roads keep a
  // 64-byte echo buffer per target (the CDB's byte 8 is the length). Writes
  // and reads are counted per target from 1: the reads named here come back
  // with one bit flipped, the writes named here fail with a transport
  // status. A sense set with set_sense makes every target refuse them.
  static void set_rw_faults(const std::string& function, std::uint16_t target,
                            const std::vector<std::uint32_t>& corrupt_reads,
                            const std::vector<std::uint32_t>& fail_writes);
  // The target's echo buffer as last written (empty when never).
  static std::vector<std::uint8_t> echo_buffer(const std::string& function, std::uint16_t target);

  // The port's iSNS record (288 bytes; Get Data 7, Set Data 5 and the
  // library's twins): as a read answers it, and the response flags both
  // directions carry at byte 27. The writes are logged as "isns_set" in
  // diag_requests.
  static void set_isns(const std::string& function, const std::vector<std::uint8_t>& record);
  static void set_isns_response_flags(const std::string& function, std::uint8_t flags);
  // The 392-byte target records the iSNS list (Get Data 8 and the
  // library's V1 list) answers, 32 at a time; count_claim replaces the count
  // each answer states.
  static void set_isns_targets(const std::string& function, const std::vector<std::vector<std::uint8_t>>& records,
                               std::optional<std::uint32_t> count_claim = std::nullopt);

  // iSNS answers in the server's form (Get Data 15 and the library's
  // target buffer): each read answers the next PDU at byte 288 of 16672,
  // then one empty answer, and the next read starts over; with `passes`
  // above 1 the PDUs come that many times over before the empty answer, a
  // list as good as endless.
  // isns_query_answer composes a target's query answer.
  struct IsnsTextTarget {
    std::string name;
    std::string alias;
    std::uint32_t node_type = 1;  // 1: a target
    std::vector<std::pair<std::array<std::uint8_t, 4>, std::uint16_t>> portals;
  };
  static std::vector<std::uint8_t> isns_query_answer(const IsnsTextTarget& target);
  static void set_isns_texts(const std::string& function, const std::vector<std::vector<std::uint8_t>>& pdus,
                             std::uint32_t passes = 1);

  // A pending session an entry write asks for reads logged in (state 2)
  // after this many reads of the entry; kForever never.
  static void set_login_reads(const std::string& function, std::uint32_t reads);
  // After each port reset the firmware state answers "not ready" (state 1)
  // for this many reads before the port's own state again.
  static void set_not_ready_after_reset(const std::string& function, std::uint32_t polls);
  // SendTargets on pass-through 0x8d: the probe's status, the described
  // targets' answer split into `rounds` Text Responses (continue bit 0x40
  // on all but the last, or on all with never_final), each reported busy
  // (mailbox status 0x1000) for `busy_polls` status reads (kForever: never
  // done). With never_final, `round_bytes` above 0 gives every answer that
  // many bytes of text: a target whose answer never ends and keeps growing.
  struct SendTargetsExchange {
    std::uint32_t probe_status = 0;
    std::uint32_t rounds = 1;
    std::uint32_t busy_polls = 0;
    bool never_final = false;
    std::uint32_t round_bytes = 0;
  };
  static void set_send_targets_exchange(const std::string& function, const SendTargetsExchange& exchange);
  // The Text Request blocks as they arrived (the first 16), their number,
  // and the number of probes.
  static std::vector<std::vector<std::uint8_t>> send_targets_requests(const std::string& function);
  static std::uint32_t send_targets_request_count(const std::string& function);
  static std::uint32_t send_targets_probes(const std::string& function);

  // The 4096-byte crash record pass-through 0x08 answers; without one the
  // read fails.
  static void set_crash_record(const std::string& function, const std::vector<std::uint8_t>& record);
  // The dump INT Get Data sub-code 2 hands out: a 256-byte header (a request
  // of 256 bytes; its returned length is `returned`), then blocks, each by
  // its offset: zeros for the first `zero_blocks`, else bytes from the block
  // number; the last-block flag on block `last_block` (counted from 0), and
  // block `fail_at` refused.
  struct CoreDump {
    std::string cookie = "ZLVR";
    std::uint64_t timestamp = 0;
    std::uint32_t total_size = 0;
    std::uint32_t returned = 0;
    std::uint32_t zero_blocks = 0;
    std::uint32_t last_block = 0xFFFFFFFF;
    std::uint32_t fail_at = 0xFFFFFFFF;
  };
  static void set_core_dump(const std::string& function, const CoreDump& dump);
  // The block requests as they arrived: their offsets.
  static std::vector<std::uint32_t> core_dump_offsets(const std::string& function);
  // The bytes block `index` of a dump holds when it is not a zero block.
  static std::vector<std::uint8_t> core_dump_block(std::uint32_t index, std::uint32_t size);

  static void reset();
  // The host started again with the function's adapter: the firmware of
  // each of its iSCSI ports loads its flash block, as after a chip reset.
  static void restart_adapter(const std::string& function);
};

struct Adapter;

namespace sessions {

// Where a Gen2 port's init-firmware block lies: its part of the described
// layout's init-firmware region (code 0x69), the second port 0x8000 in.
std::optional<std::uint32_t> init_block_base(const Adapter& adapter, std::uint16_t device_id,
                                             std::uint32_t port_number);

// Where a Gen2 port's part of a described table region starts (0x6A: the
// flash device database, 512 slots of 512 bytes per port; 0x63: the CHAP
// table, 512 entries of 364 bytes per port); nullopt on other chips.
std::optional<std::uint32_t> gen2_table_base(const Adapter& adapter, std::uint16_t device_id, std::uint8_t code,
                                             std::uint32_t port_number);

// A driver request the sessions answer (Get Data 5 and 9, Set Data 6, the
// RAM entry requests 0x1c, 0x1d and 0x1f, the operational init block 0x21,
// disable ACB 0x07, restore defaults 0x19, logout 0x16, SCSI pass-through
// 0x05); nullopt for the others.
std::optional<std::uint32_t> request(const std::string& function, std::uint32_t request, std::uint32_t sub_code,
                                     std::uint8_t* in, std::uint32_t in_length, std::uint8_t* out,
                                     std::uint32_t* out_length);
// Rewrites the answer of a mailbox read (`data`, `length` bytes, the
// command's words first) for the commands the sessions serve.
void mailbox(const std::string& function, std::uint8_t* data, std::uint32_t length);
// A mailbox command as it is sent (`length` bytes, its data after the first
// 64): the set-entry command 0x63 keeps its entry unless refused.
void mailbox_sent(const std::string& function, const std::uint8_t* data, std::uint32_t length);

// The NVRAM as written (mailbox 0x79 and the library's write), laid over
// the composed and described image; nvram_command takes a mailbox command
// as sent, with the status the firmware's description gives commands.
void nvram_overlay(const std::string& function, std::vector<std::uint8_t>& nvram);
// What a restore of factory defaults does to what the port's firmware keeps:
// its written ACB passed through `restored` (when one was written), its RAM
// entries and its NVRAM writes dropped.
void restore_acb(const std::string& function,
                 const std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>& restored);
void forget_entries(const std::string& function);
void forget_nvram_writes(const std::string& function);
// The image a write lies over (composed and described, without the writes),
// asked for only when a write is kept.
using NvramImage = std::function<std::vector<std::uint8_t>()>;
void nvram_write(const std::string& function, std::uint32_t at, const std::vector<std::uint8_t>& bytes,
                 const NvramImage& image);
void nvram_command(const std::string& function, const std::uint8_t* data, std::uint32_t length,
                   std::uint32_t firmware_status, const NvramImage& image);

// Pass-through 0x8d (SendTargets): a block sent, or the answer read.
std::uint32_t text_passthru(const std::string& function, const std::vector<IscsiFunction::SendTarget>& targets,
                            bool set, std::uint8_t* data, std::uint32_t length);
// Rewrites a mailbox status read while a Text Request is out.
void text_status(const std::string& function, std::uint8_t* block, std::uint32_t length);

// The operational init-firmware block as set, into `out` (768 bytes);
// false when none was set.
bool ram_initfw(const std::string& function, std::uint8_t* out, std::uint32_t length);

// The library's side.
std::uint32_t ild_ram_ddb(const std::string& function, std::uint32_t index, std::uint8_t* record);
std::uint32_t ild_logout(const std::string& function, const std::uint8_t* request);
std::uint32_t ild_block(const std::string& function, const char* which, std::uint8_t* out);
std::uint32_t ild_set_ram_ddb(const std::string& function, std::uint32_t index, const std::uint8_t* record);
std::uint32_t ild_default_ddb(const std::string& function, std::uint8_t* record);
std::uint32_t ild_delete_ddb(const std::string& function, const std::uint8_t* request);
std::uint32_t ild_set_acb(const std::string& function, const std::uint8_t* block);
std::uint32_t ild_disable_acb(const std::string& function);
std::uint32_t ild_restore(const std::string& function, const std::uint8_t* request);
// True while the port is still coming back from a reset; counts the read.
bool not_ready_poll(const std::string& function);
// ILDDiagTest, ILDDiagPing and ILDHBAReset ("diag", "ping", "reset").
std::uint32_t ild_diag(const std::string& function, const char* kind, std::uint8_t* request);
std::uint32_t ild_isns(const std::string& function, bool set, std::uint8_t* record);
std::uint32_t ild_isns_list(const std::string& function, std::uint32_t size, std::uint8_t* buffer,
                            std::uint32_t* returned);
// The crash record into a pass-through read; a status when there is none.
std::optional<std::uint32_t> crash_record(const std::string& function, std::uint8_t* out, std::uint32_t length);
// ILDGetMiniDumpConfig and ILDSetMiniDumpConfig: the 16-byte request.
std::uint32_t ild_minidump_config(const std::string& function, bool set, std::uint8_t* request);
std::uint32_t ild_isns_text(const std::string& function, std::uint32_t size, std::uint8_t* buffer,
                            std::uint32_t* returned);
std::uint32_t ild_scsi(const std::string& function, std::uint8_t* request, std::uint32_t size, std::uint8_t* data_in,
                       std::uint32_t data_in_length, std::uint32_t* returned);

}  // namespace sessions
}  // namespace zvsim
