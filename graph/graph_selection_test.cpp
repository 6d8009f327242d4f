// Selection and the mail actions of the graph window on a small store.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "engine/kz_api.h"
#include "graph/graph_window.h"
#include "mail/client_test_support.h"
#include "mail/connection_state.h"
#include "mail/ol_ext_func.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"
#include "platform/outlook/driver.h"
#include "platform/vcl/forms.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "services/common.h"
#include "services/log_paths.h"
#include "services/log_test_support.h"
#include "services/record_log_format.h"
#include "services/reg_func.h"
#include "training/training_status.h"

namespace {

using com::ComPtr;

const char* const kSpamWords[8] = {"FREE", "viagra", "cheap", "offer", "winner", "$$$", "click", "casino"};

std::string Words(bool spam, unsigned seed) {
  return mail_test::Words(spam ? kSpamWords : mail_test::kHamWords, seed, 60);
}

class GraphSelectionTest : public mail_test::MailClientTest {
 protected:
  void SetUp() override {
    MailClientTest::SetUp();
    vcl::TApplication::Ensure();
    win::SetRegistryFile(dir_.path() + "/registry.reg");
    ASSERT_NO_FATAL_FAILURE(StartEngine(Logs::kLogFolder));
    // Records reach the log at once, as the writer thread would put them there.
    mail::SetRecordObserver([this](const std::string& line) {
      records.push_back(line);
      Append("26/12/26 10:00:00.000\t" + line);
    });

    ASSERT_NO_FATAL_FAILURE(OpenInbox());
    ASSERT_NO_FATAL_FAILURE(OpenStoreRoot());
    ASSERT_NO_FATAL_FAILURE(AddSpamFolder());
    g_SBaseFunc = new TSBaseFunc;
    g_OLExtFunc = new TOLExtFunc;
    g_RegFunc = new TRegFunc("Test Profile");
    g_TrainingStatus = new _TrainingStatusStruct;
    Train();
  }
  void TearDown() override {
    form.reset();
    delete g_TrainingStatus;
    g_TrainingStatus = nullptr;
    delete g_RegFunc;
    g_RegFunc = nullptr;
    delete g_OLExtFunc;
    g_OLExtFunc = nullptr;
    delete g_SBaseFunc;
    g_SBaseFunc = nullptr;
    Disconnect();
    win::RunPendingUiTasks();
    mail::SetRecordObserver(nullptr);
    SetLogPaths("");
    MailClientTest::TearDown();
  }

  void Train() { ASSERT_NO_FATAL_FAILURE(mail_test::TrainOnWords(*g_SBaseFunc, Words, 1)); }
  void Append(const std::string& text) {
    char record[record_log::kRecordSize];
    record_log::LayRecord(text, record);
    HANDLE file = CreateFileA(g_LogPath.Get().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, record, sizeof record, &written, nullptr);
    CloseHandle(file);
  }
  // A new mail in the Inbox with its filter record.
  std::string NewMail(const std::string& sender, const std::string& subject, const char* code, float x, float y,
                      std::int64_t micros) {
    std::string id = DeliverBytes("From: " + sender + " <x@example.org>\r\nSubject: " + subject +
                                      "\r\nContent-Type: text/plain\r\n\r\n" + Words(false, 3) + "\r\n",
                                  store::StandardFolder::kInbox, micros);
    RecordLine line;
    line.code = code;
    line.entryId = id;
    line.spamScore = x;
    line.nonSpamScore = y;
    line.senderName = g_SBaseFunc->GetSenderName(id, storeId);
    line.subject = g_SBaseFunc->GetSubject(id, storeId);
    line.folderPath = g_InboxPath.empty() ? "Personal Folders\\Inbox" : g_InboxPath;
    line.receivedTime = Received(id);
    line.storeId = storeId;
    line.creationTime = line.receivedTime;
    Append("26/12/26 10:00:00.000\t" + FormatRecordLine(line));
    return id;
  }
  TfrmGraph& Window() {
    form = std::make_unique<TfrmGraph>(nullptr);
    form->Show();
    form->GenerateGraphNodeList(true);
    return *form;
  }
  void Click(chart::TChartSeries* series, int index) {
    TfrmGraph& w = *form;
    int x = series->CalcXPos(index), y = series->CalcYPos(index);
    // As the chart reports a click on a point: the series, the chart's series event, then the plain click.
    series->OnClick(series, index, vcl::mbLeft, 0, x, y);
    w.OnClickSeries_Chart(w.Chart1, series, index, vcl::mbLeft, 0, x, y);
    w.OnClick_Chart(w.Chart1);
  }
  int Buttons() const {
    return (form->TBtnSpam->Enabled ? 4 : 0) | (form->TBtnNonSpam->Enabled ? 2 : 0) |
           (form->TBtnDelete->Enabled ? 1 : 0);
  }

  std::unique_ptr<TfrmGraph> form;
};

TEST_F(GraphSelectionTest, ClickShowsDetailsAndOffersTheOtherClass) {
  NewMail("Ann", "Lunch plans", "NN", 0.2f, 0.7f, 1772525667000000);
  NewMail("Ben", "Cheap offer", "NS", 0.8f, 0.1f, 1772525767000000);
  TfrmGraph& w = Window();
  EXPECT_EQ(w.DefaultStoreId(), storeId);
  ASSERT_EQ(w.Series4->Count(), 1);
  ASSERT_EQ(w.Series3->Count(), 1);

  Click(w.Series4, 0);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "Ann");
  EXPECT_EQ(w.lblSubject->Caption.Utf8(), "Lunch plans");
  EXPECT_EQ(w.lblFolderPath->Caption.Utf8(), "Personal Folders\\Inbox");  // where it lies now
  EXPECT_EQ(Buttons(), 4 | 1);                                            // Spam and Delete
  ASSERT_EQ(w.Series14->Count(), 1);
  EXPECT_EQ(w.Series14->SeriesColor, w.Series4->SeriesColor);
  EXPECT_DOUBLE_EQ(w.Series14->XValue(0), w.Series4->XValue(0));

  Click(w.Series3, 0);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "Ben");
  EXPECT_EQ(Buttons(), 2 | 1);  // Non Spam and Delete

  // Empty chart area: details, highlight and buttons cleared.
  w.OnClick_Chart(w.Chart1);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "");
  EXPECT_EQ(w.Series14->Count(), 0);
  EXPECT_EQ(Buttons(), 0);
}

TEST_F(GraphSelectionTest, ReclassifyReloadsAndGuardsRepeats) {
  NewMail("Ann", "Lunch plans", "NN", 0.2f, 0.7f, 1772525667000000);
  TfrmGraph& w = Window();
  Click(w.Series4, 0);
  w.OnClick_TBtnSpam(w.TBtnSpam);
  // Reloaded: the mail is now a false negative at the filter's scores.
  EXPECT_EQ(w.Series4->Count(), 0);
  ASSERT_EQ(w.Series6->Count(), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(w.Series6->XValue(0)), 0.2f);
  EXPECT_EQ(w.SelectedNode(), nullptr);
  EXPECT_EQ(Buttons(), 0);
  const std::size_t after = records.size();
  ASSERT_GE(after, 1u);
  EXPECT_EQ(records.back().substr(0, 3), "RS\t");

  // Not selected now: Spam does nothing.
  w.OnClick_TBtnSpam(w.TBtnSpam);
  EXPECT_EQ(records.size(), after);
  // Selected again, Spam a second time on the same mail does nothing.
  Click(w.Series6, 0);
  std::string id = w.SelEntryId();
  w.OnClick_TBtnSpam(w.TBtnSpam);
  EXPECT_EQ(records.size(), after);
  // Non Spam, then Spam again, each reclassify it.
  w.OnClick_TBtnNonSpam(w.TBtnNonSpam);
  EXPECT_EQ(records.size(), after + 1);
  ASSERT_EQ(w.Series4->Count() + w.Series5->Count(), 1);
  Click(w.Series4->Count() ? static_cast<chart::TChartSeries*>(w.Series4) : w.Series5, 0);
  w.OnClick_TBtnSpam(w.TBtnSpam);
  EXPECT_EQ(records.size(), after + 2);
}

// Through the real log service, with the writer slow to write the correction:
// the reload shows the mail in its new class all the same.
TEST_F(GraphSelectionTest, ReloadWaitsForTheCorrectionsRecord) {
  NewMail("Ann", "Lunch plans", "NN", 0.2f, 0.7f, 1772525667000000);
  TfrmGraph& w = Window();
  Click(w.Series4, 0);
  mail::SetRecordObserver([this](const std::string& line) { records.push_back(line); });
  int stale = -1, corrected = -1;
  {
    RecordWriterHold hold(std::chrono::milliseconds(300));
    InitLogLocks();
    g_Common = new TCommon;
    w.OnClick_TBtnSpam(w.TBtnSpam);
    stale = w.Series4->Count();
    corrected = w.Series6->Count();
    delete g_Common;
    g_Common = nullptr;
    FreeLogLocks();
  }
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().substr(0, 3), "RS\t");
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(corrected, 1);
}

TEST_F(GraphSelectionTest, DeleteRemovesThePointAndTheNextLoadLeavesItOut) {
  NewMail("Ann", "Lunch plans", "NN", 0.2f, 0.7f, 1772525667000000);
  NewMail("Ben", "Team meeting", "NN", 0.3f, 0.6f, 1772525767000000);
  TfrmGraph& w = Window();
  ASSERT_EQ(w.Series4->Count(), 2);
  Click(w.Series4, 0);
  w.OnClick_TBtnDelete(w.TBtnDelete);
  EXPECT_EQ(w.Series4->Count(), 1);
  EXPECT_EQ(w.CategoryList(TfrmGraph::kNewNonSpamList).size(), 1u);
  EXPECT_EQ(w.lblNewNonSpam->Caption.Utf8(), "1");
  EXPECT_EQ(w.SelectedSeries(), nullptr);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "");
  EXPECT_EQ(Buttons(), 0);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().substr(0, 3), "RL\t");
  // Delete without a selection does nothing.
  const std::size_t count = records.size();
  w.OnClick_TBtnDelete(w.TBtnDelete);
  EXPECT_EQ(records.size(), count);

  w.GenerateGraphNodeList(true);
  ASSERT_EQ(w.Series4->Count(), 1);
  Click(w.Series4, 0);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "Ben");
}

TEST_F(GraphSelectionTest, FailedMoveWritesNoRecordAndKeepsThePoint) {
  NewMail("Ann", "Lunch plans", "NN", 0.2f, 0.7f, 1772525667000000);
  TfrmGraph& w = Window();
  Click(w.Series4, 0);
  const std::size_t count = records.size();
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Move" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  w.OnClick_TBtnDelete(w.TBtnDelete);
  store::SetFaultHook(nullptr);
  EXPECT_EQ(records.size(), count);
  EXPECT_EQ(w.Series4->Count(), 1);
  EXPECT_EQ(w.lblNewNonSpam->Caption.Utf8(), "1");
  EXPECT_TRUE(Logged("MoveItemToDelFolder - Move failed !!!"));
}

TEST_F(GraphSelectionTest, StaleRecordClearsSelectionAndOpenMissingMailBoxes) {
  std::string id = NewMail("Ann", "Lunch plans", "NN", 0.2f, 0.7f, 1772525667000000);
  TfrmGraph& w = Window();
  Click(w.Series4, 0);
  // The mail is moved away behind the graph's back: opening it finds nothing.
  {
    std::u16string wide(id.begin(), id.end());
    BSTR bid = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    ComPtr<IDispatch> item;
    g_NameSpace->GetItemFromID(bid, com::VariantMissing(), item.Put());
    SysFreeString(bid);
    ComPtr<IDispatch> moved;
    ASSERT_EQ(item.As<_MailItem>()->Move(g_SpamFolder, moved.Put()), S_OK);
  }
  win::ClearRecordedMessageBoxes();
  w.OnDblClick_Series14(w.Series14, 0, vcl::mbLeft, 0, 0, 0);
  auto boxes = win::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Quorvane");

  // The log is started afresh under the open graph: the node's record now tells another mail.
  HANDLE file = CreateFileA(g_LogPath.Get().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  NewMail("Zed", "Other", "NN", 0.5f, 0.5f, 1772525967000000);
  Click(w.Series4, 0);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "");
  EXPECT_EQ(w.SelectedNode(), nullptr);
  EXPECT_EQ(Buttons(), 0);
}

}  // namespace
