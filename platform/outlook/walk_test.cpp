// Worker threads walk folders and items with objects the user-interface
// thread obtained, as training and counting do, while mail moves.
#include <atomic>
#include <thread>

#include "platform/outlook/test_support.h"

namespace outlook {
namespace {

LONG CountTree(MAPIFolder* folder) {
  LONG total = 0;
  ComPtr<_Items> items;
  if (SUCCEEDED(folder->get_Items(items.Put()))) {
    LONG n = 0;
    if (SUCCEEDED(items->get_Count(&n))) total += n;
  }
  ComPtr<_Folders> subs;
  if (SUCCEEDED(folder->get_Folders(subs.Put()))) {
    ComPtr<MAPIFolder> f;
    for (subs->GetFirst(f.Put()); f; subs->GetNext(f.Put())) total += CountTree(f.Get());
  }
  return total;
}

TEST_F(ObjectModelTest, WorkerThreadsWalkWhileMailMoves) {
  for (int i = 0; i < 30; ++i) Put("Subject: m" + std::to_string(i) + "\n\nbody\n");
  ComPtr<MAPIFolder> inbox = Default(olFolderInbox);
  ComPtr<MAPIFolder> deleted = Default(olFolderDeletedItems);
  ComPtr<IDispatch> parent;
  ASSERT_EQ(inbox->get_Parent(parent.Put()), S_OK);
  ComPtr<MAPIFolder> root = parent.As<MAPIFolder>();

  std::atomic<bool> stop{false};
  std::atomic<long> mailsSeen{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) {
    workers.emplace_back([&] {
      while (!stop.load()) {
        // A walk is no snapshot: a mail moving meanwhile may be seen twice or not at all.
        EXPECT_LE(CountTree(root.Get()), 60);
        ComPtr<_Items> items;
        if (FAILED(inbox->get_Items(items.Put()))) continue;
        ComPtr<IDispatch> it;
        for (items->GetFirst(it.Put()); it; items->GetNext(it.Put())) {
          ComPtr<_MailItem> mail = it.As<_MailItem>();
          DATE received = 0;
          if (mail && SUCCEEDED(mail->get_ReceivedTime(&received))) ++mailsSeen;
        }
      }
    });
  }
  ComPtr<_Items> items;
  ASSERT_EQ(inbox->get_Items(items.Put()), S_OK);
  ComPtr<IDispatch> it;
  for (items->GetFirst(it.Put()); it; items->GetNext(it.Put())) {
    ComPtr<IDispatch> moved;
    ASSERT_EQ(it.As<_MailItem>()->Move(deleted.Get(), moved.Put()), S_OK);
    win::RunPendingUiTasks();
  }
  stop = true;
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(CountTree(deleted.Get()), 30);
  EXPECT_EQ(CountTree(inbox.Get()), 0);
}

}  // namespace
}  // namespace outlook
