#include "dialogs/frm_readme.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmReadmeTest : public DialogTest {
 protected:
  static void PlaceReadme(const std::string& windowsFolder, const std::string& source) {
    win::CreateDirectoryTree(windowsFolder);
    std::filesystem::copy_file(source, Host(windowsFolder + "\\Readme.rtf"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  static int BoxesWith(const std::string& text) {
    int n = 0;
    for (const auto& b : win::RecordedMessageBoxes()) n += b.text == text;
    return n;
  }
};

TEST_F(FrmReadmeTest, ShowsTheDataDirectorysReadmeFormattedAndReadOnly) {
  PlaceReadme("C:\\Data", std::string(QV_TESTDATA_DIR) + "/dialogs/small.rtf");
  TfrmReadme f(nullptr);
  EXPECT_EQ(f.Caption, "Readme.txt");
  EXPECT_EQ(f.ReadmePath(), "C:\\Data\\Readme.rtf");
  f.Show();
  EXPECT_TRUE(f.StreamOpen());
  EXPECT_TRUE(f.RichEdit1->ReadOnly);
  std::u16string text = f.RichEdit1->PlainText();
  EXPECT_NE(text.find(u"Quorvane test readme"), std::u16string::npos);
  EXPECT_EQ(text.find(u"\\rtf"), std::u16string::npos);  // formatted, not raw
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
  // While it is shown, others may still read and write the file.
  HANDLE other = CreateFileA("C:\\Data\\Readme.rtf", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
  f.Close();
  EXPECT_FALSE(f.StreamOpen());
}

TEST_F(FrmReadmeTest, TheShippedReadmeIsAnRtfDocumentAboutTheFilter) {
  PlaceReadme("C:\\Data", std::string(QV_SOURCE_DIR) + "/lang/Readme.rtf");
  TfrmReadme f(nullptr);
  f.Show();
  std::string text = win::Utf16ToUtf8(f.RichEdit1->PlainText());
  for (const char* word : {"Quorvane", "train", "Spam", "Non Spam"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
  f.Close();
}

TEST_F(FrmReadmeTest, AMissingReadmeIsReportedAtEveryShowingAndLoggedWithItsPath) {
  // Only in the program folder: not found.
  PlaceReadme(kTestProgramPath, std::string(QV_TESTDATA_DIR) + "/dialogs/small.rtf");
  StartLogService();
  TfrmReadme f(nullptr);
  for (int i = 0; i < 2; ++i) {
    f.Show();
    EXPECT_TRUE(f.Visible);  // shown all the same
    f.Close();
  }
  std::string errors = StopLogServiceAndReadErrors();
  EXPECT_EQ(BoxesWith("File Not Found !!!"), 2);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "");
  std::size_t first = errors.find("C:\\Data\\Readme.rtf not found !!!");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(errors.find("C:\\Data\\Readme.rtf not found !!!", first + 1), std::string::npos);
}

TEST_F(FrmReadmeTest, AReadmeThatCannotBeOpenedIsLoggedAndShown) {
  PlaceReadme("C:\\Data", std::string(QV_TESTDATA_DIR) + "/dialogs/small.rtf");
  StartLogService();
  win::SetFileFault([](std::string_view op, std::string_view path) -> DWORD {
    return op == "CreateFile" && path.find("Readme.rtf") != std::string_view::npos ? 5 : 0;
  });
  TfrmReadme f(nullptr);
  f.Show();
  win::SetFileFault(nullptr);
  f.Close();
  std::string errors = StopLogServiceAndReadErrors();
  EXPECT_EQ(BoxesWith("C:\\Data\\Readme.rtf failed to open !!!"), 1);
  EXPECT_NE(errors.find("C:\\Data\\Readme.rtf failed to open !!!"), std::string::npos);
}

TEST_F(FrmReadmeTest, AReadErrorShowsTheFileErrorBox) {
  PlaceReadme("C:\\Data", std::string(QV_TESTDATA_DIR) + "/dialogs/small.rtf");
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD { return op == "ReadFile" ? 23 : 0; });
  TfrmReadme f(nullptr);
  f.Show();
  win::SetFileFault(nullptr);
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "File Error");
  f.Close();
}

TEST_F(FrmReadmeTest, TheViewKeepsFillingTheWindowWhenResized) {
  TfrmReadme f(nullptr);
  f.SetBounds(f.Left, f.Top, 500, 400);
  EXPECT_EQ(f.RichEdit1->Width, f.ClientWidth);
  EXPECT_EQ(f.RichEdit1->Height, f.ClientHeight);
}

}  // namespace
