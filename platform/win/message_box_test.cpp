#include "platform/win/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxTest, DefaultButtonsTable) {
  struct Case {
    UINT type;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},  // no third button: the first
  };
  for (const Case& c : cases) EXPECT_EQ(win::DefaultMessageBoxAnswer(c.type), c.answer) << c.type;
}

TEST(MessageBoxTest, RecordsEveryBoxAndAsksTheHandler) {
  win::ClearRecordedMessageBoxes();
  EXPECT_EQ(MessageBoxA(nullptr, "Unable to create thread...!!!!", "LogMsgThread", MB_OK), IDOK);
  win::SetMessageBoxHandler([](const win::MessageBoxRequest& r) {
    return r.caption == "Ask" ? IDNO : IDOK;
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"Gr\u00fc\u00dfe", u"Ask", MB_YESNO), IDNO);
  win::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_YESNO | MB_DEFBUTTON2), IDNO);
  auto boxes = win::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Unable to create thread...!!!!");
  EXPECT_EQ(boxes[0].caption, "LogMsgThread");
  EXPECT_EQ(boxes[1].text, "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes[2].caption, "Error");
  win::ClearRecordedMessageBoxes();
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
}

}  // namespace
