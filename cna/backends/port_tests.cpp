// Port tests: each runs on a thread of its own that steps the driver's test
// until it ends or is stopped, and reports the result as an event of the
// library's log. Test handles share the numbering of adapters and ports.
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "backend.h"
#include "zv/clock.h"
#include "zv/export.h"

namespace cna {
namespace {

// The pause also bounds how soon a stop is noticed, because run looks at the flag only between
// steps. A longer one makes cnaDestroyPortTest and drop_tests wait longer in their join.
constexpr std::uint64_t kStepMs = 100;

// Held jointly by g_tests and by the test's own thread. ifname and driver_test are set before the
// thread starts and read without a lock afterwards; status is shared with callers and needs mutex
// once the thread runs; stop is atomic and needs none.
struct Test {
  std::string ifname;
  std::uint32_t driver_test = 0;
  std::mutex mutex;
  CNA_PORT_TEST_STATUS status{};
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Guards the map only, not the tests in it. It is not held during a join, so a slow driver step
// does not block calls on other tests.
std::mutex g_tests_mutex;
std::map<CNA_HANDLE, std::shared_ptr<Test>> g_tests;

void run(const std::shared_ptr<Test>& t, CNA_HANDLE handle) {
  for (;;) {
    // Checked before each step, so a test stopped at once sends no step. A test that has already
    // ended has left the loop, and a later stop does not change its result.
    if (t->stop.load()) {
      std::uint32_t none = 0;
      std::vector<std::uint8_t> p(sizeof none);
      nic_request(t->ifname, nicreq::kTestStop, t->driver_test, p);
      std::lock_guard<std::mutex> lock(t->mutex);
      t->status.state = CNA_PORT_TEST_STATE_STOPPED;
      break;
    }
    std::vector<std::uint8_t> p(sizeof(nicreq::TestAnswer));
    nicreq::TestAnswer a{};
    CNA_STATUS s = nic_request(t->ifname, nicreq::kTestStep, t->driver_test, p);
    // An answer of another size cannot be read as a TestAnswer; turned into an error, it ends the
    // test as failed below.
    if (s == CNA_STATUS_OK && p.size() != sizeof a) s = CNA_STATUS_INVALID_PARAMETER;
    if (s == CNA_STATUS_OK) std::memcpy(&a, p.data(), sizeof a);
    {
      std::lock_guard<std::mutex> lock(t->mutex);
      if (s != CNA_STATUS_OK) {
        // A driver that cannot say how the test goes has failed it.
        t->status.state = CNA_PORT_TEST_STATE_FAILED;
        t->status.driver_status = s;
        break;
      }
      t->status.iterations_done = a.iterations_done;
      t->status.errors = a.errors;
      t->status.driver_status = a.code;
      // While the driver reports running, the state set at the start stands. Of the other states
      // only passed is kept; the rest count as failed.
      if (a.state != CNA_PORT_TEST_STATE_RUNNING) {
        t->status.state = a.state == CNA_PORT_TEST_STATE_PASSED ? CNA_PORT_TEST_STATE_PASSED : CNA_PORT_TEST_STATE_FAILED;
        break;
      }
    }
    zv::sleep_ms(kStepMs);
  }
  // Each break has released the lock taken inside the loop, so taking the mutex again here cannot
  // deadlock.
  std::lock_guard<std::mutex> lock(t->mutex);
  LogInfo(__FILE__, __LINE__, "port test %u on %s ended: state %u, %u iterations, %u errors", handle,
          t->ifname.c_str(), t->status.state, t->status.iterations_done, t->status.errors);
}

// The returned pointer keeps the Test alive for the caller even if another call destroys the
// handle meanwhile.
std::shared_ptr<Test> find_test(CNA_HANDLE h) {
  if (!find_handle(h, HandleKind::test)) return nullptr;
  std::lock_guard<std::mutex> lock(g_tests_mutex);
  auto it = g_tests.find(h);
  return it == g_tests.end() ? nullptr : it->second;
}

void stop_and_join(const std::shared_ptr<Test>& t) {
  t->stop = true;
  // A thread cannot join itself, hence the ID check. The join matters because destroying a
  // std::thread that is still joinable terminates the process.
  if (t->thread.joinable() && t->thread.get_id() != std::this_thread::get_id()) t->thread.join();
}

}  // namespace
}  // namespace cna

ZV_API CNA_STATUS cnaGetPortTestCapabilities(CNA_HANDLE port, CNA_PORT_TEST_CAPABILITIES* caps) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (caps == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::string ifname;
    CNA_STATUS s = cna::nic_port(port, &ifname);
    if (s != CNA_STATUS_OK) return s;
    return cna::get_record(ifname, cna::nicreq::kTestCaps, caps);
  });
}

ZV_API CNA_STATUS cnaStartPortTest(CNA_HANDLE port, CNA_PORT_TEST_CFG config, CNA_HANDLE* test) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (test == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::optional<cna::HandleEntry> p = cna::find_handle(port, cna::HandleKind::port);
    if (!p) return CNA_STATUS_INVALID_HANDLE;
    std::string ifname;
    CNA_STATUS s = cna::nic_port(port, &ifname);
    if (s != CNA_STATUS_OK) return s;
    std::vector<std::uint8_t> payload(sizeof config);
    std::memcpy(payload.data(), &config, sizeof config);
    // One vector serves both ways: it carries the configuration to the driver and comes back
    // holding the driver's number for the test, which later step and stop requests must name.
    s = cna::nic_request(ifname, cna::nicreq::kTestStart, 0, payload);
    if (s != CNA_STATUS_OK) return s;
    auto t = std::make_shared<cna::Test>();
    if (payload.size() != sizeof t->driver_test) return CNA_STATUS_INVALID_PARAMETER;
    std::memcpy(&t->driver_test, payload.data(), sizeof t->driver_test);
    t->ifname = ifname;
    // Set before the thread exists, so no lock is needed and the first status query already finds
    // a running test.
    t->status.state = CNA_PORT_TEST_STATE_RUNNING;
    t->status.test_type = config.test_type;
    cna::HandleEntry e{cna::HandleKind::test, p->adapter, p->port, -1};
    const CNA_HANDLE h = cna::add_handle(std::move(e));
    {
      std::lock_guard<std::mutex> lock(cna::g_tests_mutex);
      cna::g_tests[h] = t;
    }
    t->thread = std::thread([t, h] {
      // run allocates and can throw, and an exception leaving a thread function would terminate
      // the process; here it becomes a failed test instead.
      try {
        cna::run(t, h);
      } catch (...) {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->status.state = CNA_PORT_TEST_STATE_FAILED;
      }
    });
    *test = h;
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaGetPortTestStatus(CNA_HANDLE test, CNA_PORT_TEST_STATUS* status) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (status == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::shared_ptr<cna::Test> t = cna::find_test(test);
    if (!t) return CNA_STATUS_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(t->mutex);
    *status = t->status;
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaStopPortTest(CNA_HANDLE test) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    std::shared_ptr<cna::Test> t = cna::find_test(test);
    if (!t) return CNA_STATUS_INVALID_HANDLE;
    // Only raises the flag and returns without waiting. The status may still read running until
    // the thread finishes its current step and pause.
    t->stop = true;
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaDestroyPortTest(CNA_HANDLE test) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    // Removing the handle first lets just one of several destroy calls go on; the others get an
    // invalid handle.
    if (!cna::remove_handle(test, cna::HandleKind::test)) return CNA_STATUS_INVALID_HANDLE;
    std::shared_ptr<cna::Test> t;
    {
      std::lock_guard<std::mutex> lock(cna::g_tests_mutex);
      auto it = cna::g_tests.find(test);
      if (it != cna::g_tests.end()) {
        t = it->second;
        cna::g_tests.erase(it);
      }
    }
    if (t) cna::stop_and_join(t);
    return CNA_STATUS_OK;
  });
}

namespace cna {

// At unload every test still running is stopped and its thread joined.
void drop_tests() {
  // The map is emptied by a swap under the lock, and the joins run after it is released.
  std::map<CNA_HANDLE, std::shared_ptr<Test>> gone;
  {
    std::lock_guard<std::mutex> lock(g_tests_mutex);
    gone.swap(g_tests);
  }
  for (auto& [h, t] : gone) stop_and_join(t);
}

}  // namespace cna
