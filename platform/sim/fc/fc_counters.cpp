// The simulated driver's counters: port and remote-port statistics (less
// what they were at the port's last reset), the private statistics blocks
// and the buffer-to-buffer credit recovery state.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "diag_records.h"
#include "store.h"
#include "fc_diag.h"
#include "zv/bytes.h"

namespace zvsim::fc {
namespace {

using nlohmann::json;

// Two lowercase digits a byte, upper half first. The result is the key for remote ports in the
// store, so a changed format would no longer find the baselines and query counts kept before.
std::string wwn_key(const Wwn& w) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : w) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 0xF]);
  }
  return s;
}

// The counters less the baseline a reset left, never below zero.
Counters since_reset(const Counters& now, const json* baseline) {
  Counters out = now;
  // A missing baseline, or one of another length than the counters, counts as no reset at all.
  if (baseline == nullptr || !baseline->is_array() || baseline->size() != kCounterCount) return out;
  for (std::size_t i = 0; i < kCounterCount; ++i) {
    const json& b = (*baseline)[i];
    // An element that is not an unsigned number takes nothing off its counter.
    const std::uint64_t base = b.is_number_unsigned() ? b.get<std::uint64_t>() : 0;
    // The values are unsigned, so a plain subtraction would wrap. With a baseline of 100, a
    // counter of 120 answers 20 and one of 90 answers 0.
    out[i] = now[i] > base ? now[i] - base : 0;
  }
  return out;
}

// The pointer leads into j and holds only as long as that element does. Anything but an object
// answers nullptr, which covers an entry nothing was kept in.
const json* find(const json& j, const std::string& key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

void put_counters(std::span<std::uint8_t> record, const Counters& c) {
  for (std::size_t i = 0; i < kCounterCount; ++i) {
    const rec::CounterField& f = rec::kCounterFields[i];
    const std::size_t off = offsetof(rec::GetStats, port_stats) + f.offset;
    // A narrow field gets the low 32 bits of the counter: 0x100000005 is answered as 5.
    if (f.width == 8)
      zv::write_le<std::uint64_t>(record, off, c[i]);
    else
      zv::write_le<std::uint32_t>(record, off, static_cast<std::uint32_t>(c[i]));
  }
}

// The port's own counters with the growth of the reads before; advance
// counts this read.
Counters port_now(const StatsData& stats, json& kept, bool advance) {
  Counters now = stats.port;
  // Without growth the store stays untouched, so no port_reads appears and answer_stats has
  // nothing to save on its account.
  if (std::none_of(stats.port_grow.begin(), stats.port_grow.end(), [](std::uint64_t g) { return g != 0; }))
    return now;
  json& reads = kept["port_reads"];
  const std::uint64_t n = reads.is_number_unsigned() ? reads.get<std::uint64_t>() : 0;
  // n is the number of reads before this one. A counter of 100 that grows by 10 answers 100, then
  // 110, then 120.
  for (std::size_t i = 0; i < kCounterCount; ++i) now[i] += stats.port_grow[i] * n;
  if (advance) reads = n + 1;
  return now;
}

// Puts 128 words one after another, 512 bytes from off on.
void put_words(std::span<std::uint8_t> record, std::size_t off, const std::array<std::uint32_t, 128>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) zv::write_le<std::uint32_t>(record, off + 4 * i, words[i]);
}

}  // namespace

// The records looked up here begin with the 8-byte host number. A record too short to hold one is
// treated like a number no port has.
const FcPort* port_of_record(const Host& host, std::span<const std::uint8_t> record) {
  std::uint64_t host_no = 0;
  if (!zv::read_u64_le(record, 0, host_no)) return nullptr;
  return host.fc_port_by_host_no(host_no);
}

void answer_stats(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::GetStats;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  std::uint32_t sub_code = 0;
  zv::read_u32_le(record, offsetof(R, sub_code), sub_code);
  // Sub-code 0 asks for the port's own counters, 1 for those of the remote port whose name the
  // record carries.
  if (sub_code > 1) return put_status<R>(record, kStatusInvalidParam);
  const StatsData& stats = host.fc_of(*p).stats;
  detail::Store memory;
  if (sub_code == 0) {
    json& kept = memory.of(p->id);
    // The growth is added before the baseline is taken off, so the caller sees what has grown
    // since the reset.
    const Counters now = port_now(stats, kept, true);
    if (kept.contains("port_reads")) memory.save();
    put_counters(record, since_reset(now, find(kept, "baseline")));
    return put_status<R>(record, kStatusOk);
  }
  Wwn asked{};
  std::memcpy(asked.data(), record.data() + offsetof(R, wwpn), asked.size());
  auto remote = std::find_if(stats.remote.begin(), stats.remote.end(),
                             [&](const RemoteCounters& r) { return r.wwpn == asked; });
  // Returns before anything is counted, so a query for an unknown name leaves no trace in the
  // store.
  if (remote == stats.remote.end()) return put_status<R>(record, kStatusNotFound);
  Counters now = remote->counters;
  if (std::any_of(remote->grow.begin(), remote->grow.end(), [](std::uint64_t g) { return g != 0; })) {
    // The queries before this one each added the growth once.
    json& queries = memory.of(p->id)["remote_queries"][wwn_key(asked)];
    const std::uint64_t n = queries.is_number_unsigned() ? queries.get<std::uint64_t>() : 0;
    // As with the port's own reads, the first query shows the described value and each later one
    // adds the growth once more.
    for (std::size_t i = 0; i < kCounterCount; ++i) now[i] += remote->grow[i] * n;
    queries = n + 1;
    memory.save();
  }
  // Without a reset there are no baselines, and a remote port may have none of its own; in both
  // cases since_reset gets nullptr and the counters go out whole.
  const json* baselines = find(memory.of(p->id), "remote_baselines");
  put_counters(record, since_reset(now, baselines ? find(*baselines, wwn_key(asked)) : nullptr));
  put_status<R>(record, kStatusOk);
}

void answer_reset_stats(const Host& host, std::span<std::uint8_t> record) {
  const FcPort* p = port_or_error<rec::ResetStats>(host, record);
  if (p == nullptr) return;
  const StatsData& stats = host.fc_of(*p).stats;
  detail::Store memory;
  json& kept = memory.of(p->id);
  // The reset does not count as a read, so the baseline is just what the next read would have
  // shown. After two reads of a counter of 100 growing by 10, the baseline is 120 and the next
  // read answers 120 - 120 = 0.
  kept["baseline"] = port_now(stats, kept, false);
  json remote = json::object();
  for (const RemoteCounters& r : stats.remote) remote[wwn_key(r.wwpn)] = r.counters;
  // Replaces the earlier baselines as a whole, so none stays behind for a remote port the
  // description no longer has.
  kept["remote_baselines"] = remote;
  memory.save();
  put_status<rec::ResetStats>(record, kStatusOk);
}

void answer_priv_stats(const Host& host, std::span<std::uint8_t> record) {
  const FcPort* p = port_or_error<rec::PrivStats>(host, record);
  if (p == nullptr) return;
  put_words(record, offsetof(rec::PrivStats, stats), host.fc_of(*p).stats.private_words);
  put_status<rec::PrivStats>(record, kStatusOk);
}

void answer_priv_stats_ex(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::PrivStatsEx;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  // A copy, because the first word is replaced for this answer only and the description must stay
  // as it is.
  std::array<std::uint32_t, 128> words = host.fc_of(*p).stats.private_words;
  // The option comes back as the first word, so a caller sees it arrived.
  zv::read_u32_le(record, offsetof(R, option), words[0]);
  put_words(record, offsetof(R, stats), words);
  put_status<R>(record, kStatusOk);
}

void answer_bbcr(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::Bbcr;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const BbcrData& b = host.fc_of(*p).stats.bbcr;
  // Each write takes its width from the BbcrData member, which must match the record's field.
  zv::write_le(record, offsetof(R, bbcr_status), b.status);
  zv::write_le(record, offsetof(R, bbcr_state), b.state);
  zv::write_le(record, offsetof(R, configured_bbscn), b.configured_bbscn);
  zv::write_le(record, offsetof(R, negotiated_bbscn), b.negotiated_bbscn);
  zv::write_le(record, offsetof(R, offline_reason_code), b.offline_reason_code);
  zv::write_le(record, offsetof(R, mbx1), b.mbx1);
  put_status<R>(record, kStatusOk);
}

}  // namespace zvsim::fc
