// Link checks of the port lists: a list whose links are bad is reported
// through Panic and, where the platform lets Panic return, left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vmkmgmt_test_hooks.h"
#include "ports/zv_api_list.h"
#include "ports/zv_api_records.h"

namespace {

// The hook is a lambda without captures, so what it receives has to go to a global. It is cleared
// before every test and again for every row of the link cases, so counts start from 0.
std::vector<std::string> g_panics;

class ListChecks : public testing::Test {
 protected:
  void SetUp() override {
    g_panics.clear();
    old_ = vmkmgmt::set_panic_hook([](const char* m) { g_panics.push_back(m); });
    testing::internal::CaptureStderr();  // Panic also writes there
  }
  void TearDown() override {
    // Google Test allows one stderr capture at a time, so the capture begun in SetUp has to be
    // ended even though its text is dropped.
    testing::internal::GetCapturedStderr();
    vmkmgmt::set_panic_hook(old_);
  }

  vmkmgmt::PanicHook old_ = nullptr;
};

// A list of head and three items, linked properly.
struct Chain {
  // The list is circular: head.next is items[0] and items[2].next is head again. The links point
  // into this very object, so a copy does not form a list of its own.
  Chain() {
    zv::fcdrv::list_init(&head);
    for (vmk_ListLinks& i : items) zv::fcdrv::list_insert_tail(&head, &i);
  }
  vmk_ListLinks head{};
  vmk_ListLinks items[3]{};
};

TEST_F(ListChecks, BadLinksAreReportedAndTheOperationIsAbandoned) {
  struct Case {
    const char* what;
    void (*corrupt)(Chain&);
    bool (*op)(Chain&);
    const char* condition;
  } cases[] = {
      {"inserting under a head that was never set up", [](Chain& c) { c.head.prev = nullptr; },
       [](Chain& c) {
         static vmk_ListLinks item{};
         return zv::fcdrv::list_insert_tail(&c.head, &item);
       },
       "head->prev != nullptr && head->next != nullptr"},
      {"inserting after a tail that does not point back", [](Chain& c) { c.items[2].next = &c.items[0]; },
       [](Chain& c) {
         static vmk_ListLinks item{};
         return zv::fcdrv::list_insert_tail(&c.head, &item);
       },
       "head->prev->next == head"},
      {"inserting the head into its own list", [](Chain&) {},
       [](Chain& c) { return zv::fcdrv::list_insert_tail(&c.head, &c.head); }, "item != head"},
      {"removing an item whose neighbour does not point back", [](Chain& c) { c.items[2].prev = &c.items[0]; },
       [](Chain& c) { return zv::fcdrv::list_remove(&c.items[1]); },
       "item->prev->next == item && item->next->prev == item"},
      {"removing an item that links only to itself", [](Chain& c) { zv::fcdrv::list_init(&c.items[1]); },
       [](Chain& c) { return zv::fcdrv::list_remove(&c.items[1]); }, "item->next != item"},
      {"removing an item that is not linked", [](Chain& c) { c.items[1] = {}; },
       [](Chain& c) { return zv::fcdrv::list_remove(&c.items[1]); },
       "item->prev != nullptr && item->next != nullptr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_panics.clear();
    Chain chain;
    c.corrupt(chain);
    // The copy's pointers still refer to chain, which is what makes a byte comparison after the
    // operation meaningful. It is taken after the damage, so the damage itself is not counted as a
    // write.
    const Chain before = chain;
    EXPECT_FALSE(c.op(chain));
    ASSERT_EQ(g_panics.size(), 1u);
    const std::string tail = std::string(" -- VMK_ASSERT(") + c.condition + ")";
    // rfind at position 0 tests for a prefix. The message is matched by its start and its end, and
    // what stands between them is left open.
    EXPECT_EQ(g_panics[0].rfind("Failed at zv_api_list.h:", 0), 0u) << g_panics[0];
    EXPECT_TRUE(g_panics[0].size() > tail.size() && g_panics[0].ends_with(tail)) << g_panics[0];
    EXPECT_EQ(std::memcmp(&before, &chain, sizeof chain), 0) << "no link was written";
  }
}

TEST_F(ListChecks, RecordsWithBadLinksStayListedAndTheirReleaseReportsFailure) {
  zv_priv_db* a = zvfcapi_alloc_pdb();
  zv_priv_db* b = zvfcapi_alloc_pdb();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  vmk_ListLinks stray{};
  vmk_ListLinks* const saved = b->list.next;
  b->list.next = &stray;  // b's successor does not point back at it

  EXPECT_EQ(zvfcapi_free_pdb(b), 1u);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_instance(1), b) << "still listed";
  EXPECT_EQ(g_panics.size(), 1u);

  a->list.prev = &stray;  // now the first record is bad too
  // One more panic and not two: the walk stops at a and does not go on to b, whose link is still
  // bad.
  EXPECT_EQ(zvfcapi_free_all_pdb(), 1u);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_instance(0), a) << "abandoned at the first bad record";
  EXPECT_EQ(g_panics.size(), 2u);

  // A head whose tail does not point back takes no new record.
  vmk_ListLinks* const head_prev = zvfcapi_pdb.prev;
  zvfcapi_pdb.prev = &stray;
  EXPECT_EQ(zvfcapi_alloc_pdb(), nullptr);
  EXPECT_EQ(g_panics.size(), 3u);
  zvfcapi_pdb.prev = head_prev;

  // Both links go back to what they were, a being first after the head, so that the list can be
  // emptied here and carries no bad links into another test.
  a->list.prev = &zvfcapi_pdb;
  b->list.next = saved;
  EXPECT_EQ(zvfcapi_free_all_pdb(), 0u);
  EXPECT_EQ(zvfcapi_get_pdb_from_user_instance(0), nullptr);
  EXPECT_EQ(g_panics.size(), 3u);
}

}  // namespace
