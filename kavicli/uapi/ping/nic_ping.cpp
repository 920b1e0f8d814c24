// The NIC ping test around the ICMP echo engine: options, per-cycle timing
// through the sleep seam, the per-reply texts and the statistics.
#include "uapi/ping/nic_ping.h"

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "zv/clock.h"

#define PING_DEBUG(...) LogDebug("NICPing", __LINE__, __VA_ARGS__)
#define PING_ERROR(...) LogError("NICPing", __LINE__, __VA_ARGS__)

namespace nic {
namespace {

struct Tally {
  char host[1025];
  char address[1025];
  std::int32_t sent;
  std::int32_t received;
  double min;
  double max;
  double total;
  double squares;
};

Tally* context_create() {
  auto* t = static_cast<Tally*>(CoreZMalloc(sizeof(Tally)));
  if (t != nullptr) {
    t->min = -1.0;
    t->max = -1.0;
  }
  return t;
}

void context_destroy(Tally* t) {
  if (t != nullptr) CoreFree(t);
}

std::size_t payload_length(icmp::PingHost* h) {
  std::size_t len = 0;
  icmp::ping_iterator_get_info(h, icmp::PING_INFO_DATA, nullptr, &len);
  return len;
}

}  // namespace

void time_normalize(PingTime* t) {
  while (t->nsec < 0) {
    if (t->sec == 0) {
      t->nsec = 0;
      return;
    }
    --t->sec;
    t->nsec += 1000000000;
  }
  while (t->nsec > 999999999) {
    ++t->sec;
    t->nsec -= 1000000000;
  }
}

void time_calc(PingTime* delay, const PingTime& interval, const struct timeval& start, const struct timeval& now) {
  // Counted in 64-bit nanoseconds: the next cycle's start may lie past the
  // signed 32-bit seconds of the clock, while the pause itself never does.
  constexpr std::int64_t kNs = 1000000000;
  const std::int64_t next = (static_cast<std::int64_t>(start.tv_sec) + interval.sec) * kNs +
                            static_cast<std::int64_t>(start.tv_usec) * 1000 + interval.nsec;
  const std::int64_t at = static_cast<std::int64_t>(now.tv_sec) * kNs + static_cast<std::int64_t>(now.tv_usec) * 1000;
  if (next < at) {
    *delay = PingTime{0, 0};
    return;
  }
  // A clock set far back since the start is held to the longest pause the
  // record can say.
  const std::int64_t wait = std::min<std::int64_t>(next - at, std::int64_t{0x7FFFFFFF} * kNs);
  delay->sec = static_cast<std::int32_t>(wait / kNs);
  delay->nsec = static_cast<std::int32_t>(wait % kNs);
}

ZUAPI_NicPingResult* print_host(icmp::PingHost* host) {
  double latency = -1.0;
  std::uint32_t sequence = 0;
  int ttl = -1;
  std::size_t len = sizeof latency;
  icmp::ping_iterator_get_info(host, icmp::PING_INFO_LATENCY, &latency, &len);
  len = sizeof sequence;
  icmp::ping_iterator_get_info(host, icmp::PING_INFO_SEQUENCE, &sequence, &len);
  len = sizeof ttl;
  icmp::ping_iterator_get_info(host, icmp::PING_INFO_RECV_TTL, &ttl, &len);
  const std::size_t data = payload_length(host);
  auto* tally = static_cast<Tally*>(icmp::ping_iterator_get_context(host));
  auto* entry = static_cast<ZUAPI_NicPingResult*>(CoreZMalloc(sizeof(ZUAPI_NicPingResult)));
  if (tally == nullptr || entry == nullptr) {
    if (entry != nullptr) CoreFree(entry);
    return nullptr;
  }
  ++tally->sent;
  // Room for both names whole, so the log's reply line is never cut.
  char text[sizeof tally->host + sizeof tally->address + 96];
  // The entry's line holds the measurement whole: a host name (a resolver's
  // canonical name may run to hundreds of characters) that leaves it no room
  // is left out, as for a host known only by its address.
  auto line = [&](bool named) {
    const char* host = named ? tally->host : tally->address;
    const char* open = named ? " (" : "";
    const char* address = named ? tally->address : "";
    const char* close = named ? ")" : "";
    if (latency > 0.0)
      return std::snprintf(text, sizeof text, "%zu bytes from %s%s%s%s: icmp_seq=%u ttl=%i time=%.2f ms\n", data, host,
                           open, address, close, sequence, ttl, latency);
    return std::snprintf(text, sizeof text, "echo reply from %s%s%s%s: icmp_seq=%u timeout\n", host, open, address,
                         close, sequence);
  };
  if (latency > 0.0) {
    ++tally->received;
    tally->total += latency;
    tally->squares += latency * latency;
    if (tally->max < 0.0 || tally->max < latency) tally->max = latency;
    if (tally->min < 0.0 || tally->min > latency) tally->min = latency;
    entry->BytesReceived = static_cast<std::uint32_t>(data);
    entry->DataSize = static_cast<std::uint32_t>(data);
    entry->ReplyTTL = ttl;
    entry->LatencyMs = static_cast<float>(latency);
  } else {
    entry->DataSize = static_cast<std::uint32_t>(data);
  }
  line(true);
  PING_DEBUG("%s", text);
  if (std::strlen(text) >= sizeof entry->Text) line(false);
  // Whatever is left is cut inside the field and ends there.
  const std::size_t n = strnlen(text, sizeof entry->Text - 1);
  std::memcpy(entry->Text, text, n);
  entry->Text[n] = '\0';
  return entry;
}

void Nic_FreeNicPingTestResultList(ZUAPI_NicPingResult* list) {
  while (list != nullptr) {
    ZUAPI_NicPingResult* next = list->Next;
    CoreFree(list);
    list = next;
  }
}

ZUAPI_NicPingResult* Nic_PingTest(ZUAPI_NicPingTestParams params) {
  // A negative count would never end; without a record there is no summary.
  // The engine counts the interval in signed seconds: a larger one would
  // wrap below zero and the cycles would follow without a pause.
  if (params.Count < 0 || params.Statistics == nullptr || params.Interval > 0x7FFFFFFFu) return nullptr;
  icmp::PingObject* obj = icmp::ping_construct();
  if (obj == nullptr) {
    PING_ERROR("ping_construct failed\n");
    return nullptr;
  }
  int ttl = static_cast<int>(params.TTL);
  if (icmp::ping_setopt(obj, icmp::PING_OPT_TTL, &ttl) != 0)
    PING_ERROR("Setting TTL to %u failed: %s\n", params.TTL, icmp::ping_get_error(obj));
  int family = params.AddressFamily == 4 ? AF_INET : AF_INET6;
  icmp::ping_setopt(obj, icmp::PING_OPT_AF, &family);
  if (params.Device != nullptr && icmp::ping_setopt(obj, icmp::PING_OPT_DEVICE, params.Device) != 0)
    PING_ERROR("Setting device failed: %s\n", icmp::ping_get_error(obj));
  char host[sizeof params.Host + 1] = {};
  std::memcpy(host, params.Host, strnlen(params.Host, sizeof params.Host));
  if (icmp::ping_host_add(obj, host) != 0) PING_ERROR("Adding host `%s' failed: %s\n", host, icmp::ping_get_error(obj));

  // Tallies go with their hosts; every way out releases them and the engine.
  auto finish = [&](ZUAPI_NicPingResult* list, bool ok) {
    for (icmp::PingHost* h = icmp::ping_iterator_get(obj); h != nullptr; h = icmp::ping_iterator_next(h)) {
      auto* t = static_cast<Tally*>(icmp::ping_iterator_get_context(h));
      if (t == nullptr) continue;
      if (ok) {
        ZUAPI_NicPingStatistics& s = *params.Statistics;
        const double loss = t->sent != 0 ? static_cast<double>(t->sent - t->received) * 100.0 / t->sent : 0.0;
        PING_DEBUG("\n--- %s ping statistics ---\n%i packets transmitted, %i received, %.2f%% packet loss, time %.1fms\n",
                   t->host, t->sent, t->received, loss, t->total);
        s.Sent = t->sent;
        s.Received = t->received;
        s.LossPercent = static_cast<float>(loss);
        s.TotalTimeMs = static_cast<float>(t->total);
        if (t->received != 0) {
          const double n = t->received;
          const double avg = t->total / n;
          const double sdev =
              t->received > 1 ? std::sqrt(std::fmax(0.0, (n * t->squares - t->total * t->total) / (n * (n - 1)))) : 0.0;
          PING_DEBUG("rtt min/avg/max/sdev = %.3f/%.3f/%.3f/%.3f ms\n", t->min, avg, t->max, sdev);
          s.MinMs = static_cast<float>(t->min);
          s.AvgMs = static_cast<float>(avg);
          s.MaxMs = static_cast<float>(t->max);
          s.SdevMs = static_cast<float>(sdev);
        }
      }
      icmp::ping_iterator_set_context(h, nullptr);
      context_destroy(t);
    }
    icmp::ping_destroy(obj);
    if (!ok) {
      Nic_FreeNicPingTestResultList(list);
      return static_cast<ZUAPI_NicPingResult*>(nullptr);
    }
    return list;
  };

  int hosts = 0;
  for (icmp::PingHost* h = icmp::ping_iterator_get(obj); h != nullptr; h = icmp::ping_iterator_next(h)) {
    Tally* t = context_create();
    if (t == nullptr) return finish(nullptr, false);
    std::size_t len = sizeof t->host;
    icmp::ping_iterator_get_info(h, icmp::PING_INFO_HOSTNAME, t->host, &len);
    len = sizeof t->address;
    icmp::ping_iterator_get_info(h, icmp::PING_INFO_ADDRESS, t->address, &len);
    t->host[sizeof t->host - 1] = '\0';
    t->address[sizeof t->address - 1] = '\0';
    PING_DEBUG("PING %s (%s) %zu bytes of data.\n", t->host, t->address, payload_length(h));
    icmp::ping_iterator_set_context(h, t);
    ++hosts;
  }
  if (hosts == 0) return finish(nullptr, false);

  ZUAPI_NicPingResult* head = nullptr;
  ZUAPI_NicPingResult** tail = &head;
  const PingTime interval{static_cast<std::int32_t>(params.Interval), 0};
  for (std::int32_t remaining = params.Count; remaining != 0; --remaining) {
    struct timeval start{};
    if (gettimeofday(&start, nullptr) != 0) {
      PING_ERROR("gettimeofday");
      return finish(head, false);
    }
    if (icmp::ping_send(obj) < 0) {
      PING_ERROR("ping_send failed: %s\n", icmp::ping_get_error(obj));
      return finish(head, false);
    }
    for (icmp::PingHost* h = icmp::ping_iterator_get(obj); h != nullptr; h = icmp::ping_iterator_next(h)) {
      ZUAPI_NicPingResult* entry = print_host(h);
      if (entry == nullptr) continue;
      *tail = entry;
      tail = &entry->Next;
    }
    if (remaining == 1) break;
    struct timeval now{};
    if (gettimeofday(&now, nullptr) != 0) {
      PING_ERROR("gettimeofday");
      return finish(head, false);
    }
    PingTime delay{};
    time_calc(&delay, interval, start, now);
    // The interval goes through the sleep seam, so tests need not wait.
    zv::sleep_ms(static_cast<std::uint64_t>(delay.sec) * 1000 + static_cast<std::uint64_t>(delay.nsec) / 1000000);
  }
  return finish(head, true);
}

}  // namespace nic
