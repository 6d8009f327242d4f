// The graph window under a real platform plugin: the graph thread's "File
// Error" box shows for real and a person answers it on the interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "graph/graph_window_test_support.h"
#include "platform/vcl/screen_user.h"
#include "platform/win/file.h"
#include "platform/win/message_box.h"

namespace {

using graph_test::GraphWindowTest;
using graph_test::Rec;

bool FileErrorAsked() {
  for (const win::MessageBoxRequest& box : win::RecordedMessageBoxes()) {
    if (box.caption == "File Error") return true;
  }
  return false;
}

// Closing waits for the graph thread, which waits for its box.
TEST_F(GraphWindowTest, ClosingWhileTheThreadShowsAFileErrorShowsTheBoxAndCloses) {
  std::vector<Rec> records;
  for (int i = 0; i < 20; ++i) records.push_back(Rec{.code = "TS", .received = 40000.0 + i});
  drive_.Write(graph_test::Bytes(records));
  TfrmGraph& w = Window();
  w.Show();
  std::atomic<int> reads{0};
  win::SetFileFault([&](std::string_view operation, std::string_view path) -> DWORD {
    if (operation != "ReadFile" || path.find("log.txt") == std::string_view::npos) return 0;
    return reads++ == 0 ? ERROR_READ_FAULT : 0;
  });
  vcl::ScreenUser person;
  person.AnswerBox("", IDOK);
  w.GenerateGraphNodeList(false);
  // The thread has asked; the interface thread has not looked at its queue yet.
  for (int i = 0; i < 5000 && !FileErrorAsked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(FileErrorAsked());
  {
    vcl::HangGuard guard("closing the graph window while its thread shows a box", 30);
    w.Close();
  }
  win::SetFileFault(nullptr);
  EXPECT_FALSE(w.Visible);
  EXPECT_FALSE(w.Loading());
  ASSERT_EQ(person.Answered().size(), 1u);
  EXPECT_EQ(person.Answered()[0].caption, "File Error");
}

}  // namespace
