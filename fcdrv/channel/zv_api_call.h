#pragma once
// The one way a wrapper talks to the driver: DriverCall traces the entry,
// allocates the callback record of its table size, zeroes it, stores the
// port's host number, lets the wrapper fill the request, invokes the
// callback on the record's channel, judges the result, lets the wrapper copy
// the answer out only for the driver statuses it accepts (0 unless it says
// otherwise), frees the record and traces the exit. Records are per call, so wrappers may run concurrently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"
#include "debug/zv_err.h"

namespace zv::fcdrv {

// What an allocation is for, so a test can refuse one kind only.
enum class RecordKind : std::uint8_t { callback, pdb, hw_info };

// Returns false to make the allocation fail.
using RecordAllocHook = bool (*)(RecordKind kind, std::size_t size);
// Installs the hook (nullptr: none) and returns the previous one.
RecordAllocHook set_record_alloc_hook(RecordAllocHook hook);
// Every callback record and list record comes from here, zeroed; std::free releases
// it. nullptr when memory is short or the hook refuses.
void* alloc_record(RecordKind kind, std::size_t size);
// Whether an allocation of kind and size would be let through: a record
// kept and reused asks, so the hook still refuses it.
bool record_allowed(RecordKind kind, std::size_t size);

// A callback record's memory, zeroed; null when alloc_record would fail. A
// large record (the summaries and lists, up to a few hundred KiB) is the
// thread's kept one, cleared: made and dropped for each call, its fresh pages
// cost more than the call. A call made inside another's request or answer
// gets memory of its own.
class RecordMemory {
 public:
  explicit RecordMemory(std::size_t size);
  ~RecordMemory();
  RecordMemory(const RecordMemory&) = delete;
  RecordMemory& operator=(const RecordMemory&) = delete;
  void* get() const { return mem_; }

 private:
  void* mem_ = nullptr;
  bool kept_ = false;
};

// The wrapper's own debug texts.
struct WrapperTexts {
  const char* alloc_failed;  // names the record, ends in "alloc failed."
  const char* failed;        // the driver answered a status other than 0
  std::uint8_t failed_radix; // ZV_DEC_NUM or ZV_HEX_NUM
  const char* exiting;       // "): exiting, status=" or "): exiting. status="
  // Set where the driver reports a detail status with a failure: the
  // failure line goes on with this text and the value the wrapper's failure
  // hook returns.
  const char* detail = nullptr;
};

// Which driver statuses carry an answer the wrapper copies out.
enum class AnswerOn : std::uint8_t {
  ok,             // 0 only
  ok_or_residue,  // 0, 7 (data overrun) and 8 (data underrun), for entry points that count them as success
  any_status,     // every status the driver sets; the answer reads the status itself
};

namespace detail {

// Records of callbacks 16 and 17 ask about no port; every other starts with
// the port's host number.
template <typename Record>
constexpr bool starts_with_host_no() {
  if constexpr (requires(Record r) { r.host_no; }) {
    return offsetof(Record, host_no) == 0;
  } else {
    return false;
  }
}

}  // namespace detail

class DriverCall {
 public:
  // A wrapper that asks about no port: its lines read "name: ...".
  explicit DriverCall(const char* func_name);
  // A wrapper for one port: its lines read "name(handle): ...".
  DriverCall(const char* func_name, const zv_priv_db* pdb);
  DriverCall(const DriverCall&) = delete;
  DriverCall& operator=(const DriverCall&) = delete;

  // Ends the call without asking the driver (bad arguments): traces text at
  // mask bit 0x04, then the exit, and returns status.
  std::uint32_t refuse(std::uint32_t status, const char* text) const;
  // Ends a call that made several requests: traces the exit, returns status.
  std::uint32_t done(std::uint32_t status) const { return exit(status, port_ ? "): exiting, status=" : ": exiting, status="); }
  // A line of the wrapper's own at mask bit 0x04, under its name and port.
  void trace_error(const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const {
    error(text, number, radix);
  }

  // One driver call with Record. request(Record&) fills the request fields
  // after the host number; answer(const Record&) copies the answer out and
  // runs only when the driver's status is one that `on` names. Returns the
  // driver status: 17 when the record cannot be allocated, 1 when the
  // management call fails, 27 on the converged channel while it is not open.
  template <typename Record, typename Request, typename Answer>
  std::uint32_t run(const WrapperTexts& texts, Request&& request, Answer&& answer, AnswerOn on = AnswerOn::ok) const {
    return run<Record>(
        texts, std::forward<Request>(request), std::forward<Answer>(answer),
        [](const Record&) { return std::uint32_t{0}; }, on);
  }

  // As above, for drivers that say more than a status: an answer that
  // returns a status makes it the call's (an answer the caller cannot take),
  // and failed(const Record&) reads the record when the driver answered a
  // status `on` does not accept, returning the detail status the failure
  // line shows after texts.detail.
  template <typename Record, typename Request, typename Answer, typename Failed>
    requires std::is_invocable_r_v<std::uint32_t, Failed&, const Record&>
  std::uint32_t run(const WrapperTexts& texts, Request&& request, Answer&& answer, Failed&& failed,
                    AnswerOn on = AnswerOn::ok) const {
    if (const std::uint32_t refused = refusal<Record>(); refused != EXT_STATUS_OK) return refused;
    const RecordMemory mem(sizeof(Record));
    if (mem.get() == nullptr) return out_of_memory(texts);
    const std::uint32_t status = exchange<Record>(mem.get(), texts, request, answer, failed, on);
    return exit(status, texts.exiting);
  }

  // As run, in memory the caller allocated for a record of at least
  // sizeof(Record) bytes: a transfer of many chunks allocates one record and
  // reuses it for every request. The record is not zeroed here: request
  // fills every field the driver reads (a flash record is 2 MiB of which a
  // chunk may use a few bytes, and clearing all of it per chunk dominated
  // every small read).
  template <typename Record, typename Request, typename Answer>
  std::uint32_t run_in(void* mem, const WrapperTexts& texts, Request&& request, Answer&& answer) const {
    if (const std::uint32_t refused = refusal<Record>(); refused != EXT_STATUS_OK) return refused;
    const std::uint32_t status = exchange<Record>(
        mem, texts, request, answer, [](const Record&) { return std::uint32_t{0}; }, AnswerOn::ok);
    return exit(status, texts.exiting);
  }

  // The failure of the record's allocation: traced, then the exit; 17.
  std::uint32_t out_of_memory(const WrapperTexts& texts) const {
    error(texts.alloc_failed, 0, 0);
    return exit(EXT_STATUS_NO_MEMORY, texts.exiting);
  }

 private:
  // 0, or the status of a call that cannot be made at all.
  template <typename Record>
  std::uint32_t refusal() const {
    static_assert(std::is_standard_layout_v<Record> && std::is_trivially_copyable_v<Record>);
    static_assert(sizeof(Record) == zv_callback_size(Record::callback), "a callback record has its table's size");
    if (detail::starts_with_host_no<Record>() && pdb_ == nullptr) return refuse(EXT_STATUS_INVALID_PARAM, text(kNoPort));
    if (!channel_open(Record::callback.channel)) return refuse(EXT_STATUS_NOT_SUPPORTED, text(kNoCnaChannel));
    return EXT_STATUS_OK;
  }

  // Fills, invokes and judges the record in mem, which already holds what
  // the record starts as (zeroes from alloc_record, or the fields the
  // caller's request sets); the driver status.
  template <typename Record, typename Request, typename Answer, typename Failed>
  std::uint32_t exchange(void* mem, const WrapperTexts& texts, Request&& request, Answer&& answer, Failed&& failed,
                         AnswerOn on) const {
    Record* rec = ::new (mem) Record;
    if constexpr (detail::starts_with_host_no<Record>()) rec->host_no = pdb_->host_no;
    rec->status = EXT_STATUS_OK;
    request(*rec);
    std::uint32_t status = invoke(Record::callback, rec);
    if (status == EXT_STATUS_OK) {
      status = rec->status;
      const bool success = status == EXT_STATUS_OK || (is_residue(status) && on != AnswerOn::ok);
      if (!success) error(texts.failed, status, texts.failed_radix, texts.detail, failed(std::as_const(*rec)));
      if (success || on == AnswerOn::any_status) {
        if constexpr (std::is_void_v<std::invoke_result_t<Answer&, const Record&>>) {
          answer(std::as_const(*rec));
        } else {
          const std::uint32_t taken = answer(std::as_const(*rec));
          if (success) status = taken;
        }
      }
    }
    return status;
  }

  DriverCall(const char* func_name, const zv_priv_db* pdb, bool port);
  enum Text { kEntered, kNoPort, kNoCnaChannel, kMapping, kCallFailed };
  const char* text(Text t) const;
  static bool channel_open(zv_channel ch);
  void head() const;
  // detail, when given, goes on the same line with detail_value in decimal.
  void error(const char* text, std::uint64_t number, std::uint8_t radix, const char* detail = nullptr,
             std::uint32_t detail_value = 0) const;
  std::uint32_t exit(std::uint32_t status, const char* text) const;
  // 0 when the call went through, else the status the wrapper answers.
  std::uint32_t invoke(zv_callback_key cb, void* record) const;

  const char* func_name_;
  const zv_priv_db* pdb_;
  bool port_;
};

// A request or answer with nothing to do.
inline constexpr auto no_request = [](auto&) {};
inline constexpr auto no_answer = [](const auto&) {};

}  // namespace zv::fcdrv
