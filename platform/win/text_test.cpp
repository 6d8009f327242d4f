#include "platform/win/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/debug.h"
#include "platform/win/format_message.h"
#include "platform/win/screen.h"

namespace {

TEST(TextTest, SystemCodePageIsUtf8) {
  EXPECT_EQ(GetACP(), CP_UTF8);
  const char* text =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  EXPECT_EQ(need, 6);  // five characters and the terminator
  WCHAR wide[6];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 6), 6);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00fc\u00dfe");
  WCHAR tooSmall[3];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, tooSmall, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  char back[16];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 8);
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, sizeof back, nullptr, nullptr), 8);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 2, back, sizeof back, nullptr, nullptr), 2);

  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xFF", 1, wide, 6), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xFF", 1, wide, 6), 1);
  EXPECT_EQ(wide[0], u'\uFFFD');

  BOOL usedDefault = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_LATIN1, 0, u"\u00fc\u20ac", 2, back, 16, nullptr, &usedDefault),
            2);
  EXPECT_EQ(back[0], '\xFC');
  EXPECT_EQ(back[1], '?');
  EXPECT_TRUE(usedDefault);
}

TEST(TextTest, LstrHelpers) {
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  WCHAR buf[4];
  lstrcpynW(buf, u"abcdef", 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
  char nb[3];
  lstrcpynA(nb, "xyz", 3);
  EXPECT_STREQ(nb, "xy");
  EXPECT_EQ(lstrcmpiW(u"Spam", u"SPAM"), 0);
  EXPECT_LT(lstrcmpW(u"A", u"a"), 0);
  EXPECT_EQ(lstrcmpiA("Inbox", "inbox"), 0);
  EXPECT_NE(lstrcmpA("Inbox", "inbox"), 0);
}

TEST(FormatMessageTest, TextsForResults) {
  char buf[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           0x80004005u, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf,
                           nullptr);
  EXPECT_EQ(std::string(buf, n), "Unspecified error\r\n");
  LPSTR allocated = nullptr;
  n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                     0x80070002u, 0, reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::string(allocated, n), "The system cannot find the file specified.\r\n");
  LocalFree(allocated);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEADBEEFu, 0, buf, 256, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004002u, 0, buf, 5, nullptr),
            0u);
  EXPECT_EQ(win::SystemMessageText(5), "Access is denied.");
}

TEST(DebugOutputTest, TracesAreReadBack) {
  win::ClearDebugOutput();
  std::string seen;
  win::SetDebugOutputSink([&](std::string_view t) { seen += t; });
  OutputDebugStringA("OpenFile\n");
  OutputDebugStringW(u"Log File: C:\\x\n");
  win::SetDebugOutputSink(nullptr);
  EXPECT_EQ(win::DebugOutputText(), "OpenFile\nLog File: C:\\x\n");
  EXPECT_EQ(seen, win::DebugOutputText());
}

TEST(ScreenTest, SizeCanBeSet) {
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  win::SetScreenSize(1024, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  win::SetScreenSize(0, 5);  // ignored
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

}  // namespace
