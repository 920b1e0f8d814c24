#pragma once
// How often a call sends a utility request that the switch never answers
// before it gives up. The call runs on a
// thread of its own under a held clock; the test moves the clock one answer
// wait past the request's deadline at a time and runs the session's timer,
// so no wait passes in real time and each step is one attempt's end.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "held_clock.h"
#include "zsw_api.h"
#include "zsw_comagent.h"
#include "zsw_connection.h"
#include "zsw_session.h"
#include "zsw_threads.h"
#include "zvsim/switch_peer.h"

namespace zvswtest {

struct Unanswered {
  int sends = 0;                  // times "utility <request>" reached the switch
  ZSW_RESULT_T rc = ZSW_SUCCESS;  // what the call returned
};

// request is the command and sub-command as the switch logs them ("48/91");
// timeoutMs the wait for one answer that the call asks for.
inline Unanswered unanswered(zvsim::SwitchPeer& peer, ZSW_SWITCH_HANDLE_T h, const std::string& request,
                             std::uint32_t timeoutMs, const std::function<ZSW_RESULT_T()>& call) {
  const std::string line = "utility " + request;
  peer.update_knobs([&](zvsim::SwitchKnobs& k) {
    k.unanswered_utility = request;
    k.unanswered_utility_count = 100;
  });
  auto sends = [&] {
    int n = 0;
    for (const auto& e : peer.log())
      if (e == line) ++n;
    return n;
  };
  const int before = sends();
  Unanswered out;
  std::atomic<bool> done{false};
  std::atomic<int> rc{-1};
  // Bounded in real time: a call that never ends fails the test, not CI.
  auto until = [&](const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  {
    HeldClock clock;
    std::thread caller([&] {
      rc = call();
      done = true;
    });
    int seen = 0;
    for (int step = 0; step < 10; ++step) {
      until([&] { return done.load() || sends() - before > seen; });
      seen = sends() - before;
      if (done) break;
      clock.advance_ms(zsw_answerMs(timeoutMs) + 1);
      // As the agent's thread runs it: under the agent's lock first, so the
      // two threads take the agent's and the session's locks in one order.
      ZSW_DATALOCK_T* agent = h->session->agent->dataLock;
      zsw_mtCloseLock(agent);
      zsw_sessionHandleTimer(h->session);
      zsw_mtOpenLock(agent);
    }
    until([&] { return done.load(); });
    if (!done) clock.advance_ms(zsw_connExchangeBoundMs(timeoutMs, 10));  // lets the call end
    caller.join();
  }
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.unanswered_utility_count = 0; });
  out.sends = sends() - before;
  out.rc = static_cast<ZSW_RESULT_T>(rc.load());
  return out;
}

}  // namespace zvswtest
