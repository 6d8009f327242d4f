#include "graph/graph_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "graph/graph_window_test_support.h"
#include "mail/error_log.h"
#include "platform/vcl/caption_fit.h"
#include "platform/vcl/dispatcher.h"
#include "platform/win/paths.h"
#include "platform/win/file.h"
#include "platform/win/registry.h"
#include "platform/win/screen.h"
#include "services/ini_file.h"
#include "services/log_paths.h"
#include "services/reg_func.h"
#include "training/new_mail_decision.h"
#include "training/training_status.h"

namespace {

using graph_test::kProfileKey;
using graph_test::kStore;
using graph_test::Rec;
using graph_test::GraphWindowTest;

TEST_F(GraphWindowTest, NodesGoIntoTheirSeriesAndCounts) {
  drive_.Write(graph_test::Bytes({
      Rec{.code = "TS", .x = 0.8, .y = 0.2, .received = 1},
      Rec{.code = "TS", .x = 0.3, .y = 0.6, .received = 2},  // training spam on the non-spam side
      Rec{.code = "TS", .x = 0.5, .y = 0.5, .received = 3},
      Rec{.code = "TN", .x = 0.5, .y = 0.5, .received = 4},
      Rec{.code = "TN", .x = 0.7, .y = 0.1, .received = 5},
      Rec{.code = "NS", .x = 0.6, .y = 0.2, .received = 6},
      Rec{.code = "NN", .x = 0.2, .y = 0.6, .received = 7},
      Rec{.code = "RN", .x = 0.6, .y = 0.4, .received = 8},
      Rec{.code = "RS", .x = 0.1, .y = 0.9, .received = 9},
      Rec{.code = "WL", .x = 0.2, .y = 0.3, .received = 10},
      Rec{.code = "TF", .received = 11},
      Rec{.code = "NC", .received = 12},
      Rec{.code = "TS", .received = 13},
      Rec{.code = "RL", .received = 13, .folder = record_log::kDeletedFolderPath},
  }));
  TfrmGraph& w = Window();
  w.GenerateGraphNodeList(true);
  EXPECT_EQ(w.Series1->Count(), 2);
  EXPECT_EQ(w.Series9->Count(), 1);
  EXPECT_EQ(w.Series2->Count(), 1);
  EXPECT_EQ(w.Series10->Count(), 1);
  for (chart::TChartSeries* s : {w.Series3, w.Series4, w.Series5, w.Series6, w.Series12}) EXPECT_EQ(s->Count(), 1);
  EXPECT_EQ(w.Series8->Count() + w.Series13->Count(), 0);
  EXPECT_EQ(w.lblSpam->Caption.Utf8(), "3");
  EXPECT_EQ(w.lblNonSpam->Caption.Utf8(), "2");
  for (vcl::TLabel* l : {w.lblNewSpam, w.lblNewNonSpam, w.lblFalsePositive, w.lblFalseNegative, w.lblWhitelist}) {
    EXPECT_EQ(l->Caption.Utf8(), "1");
  }
  // Point i of a series is node i of its list, and every node of the list
  // has the series' code.
  for (int l = 0; l < TfrmGraph::kListCount; ++l) {
    const auto list = static_cast<TfrmGraph::MailList>(l);
    const chart::TChartSeries* series = w.*TfrmGraph::kMailSeries[l].series;
    ASSERT_EQ(static_cast<int>(w.CategoryList(list).size()), series->Count());
    for (int i = 0; i < series->Count(); ++i) {
      EXPECT_FLOAT_EQ(static_cast<float>(series->XValue(i)), w.CategoryList(list)[i]->x);
      EXPECT_FLOAT_EQ(static_cast<float>(series->YValue(i)), w.CategoryList(list)[i]->y);
      EXPECT_STREQ(w.CategoryList(list)[i]->code, TfrmGraph::kMailSeries[l].code);
    }
  }
  // x = y is spam for training spam, and non-spam for training non-spam.
  EXPECT_FLOAT_EQ(w.CategoryList(TfrmGraph::kSpamList)[1]->x, 0.5f);
  EXPECT_FLOAT_EQ(w.CategoryList(TfrmGraph::kNonSpamList)[0]->x, 0.5f);
  // TF and NC stay behind in the parse list; the deleted mail is gone.
  int left = 0;
  for (const auto& n : w.ParseList()) left += n != nullptr;
  EXPECT_EQ(left, 2);
  EXPECT_EQ(g_TrainingStatus->graphOpen.load(), 1);
  EXPECT_FALSE(w.TBtnSpam->Enabled || w.TBtnNonSpam->Enabled || w.TBtnDelete->Enabled);
}

TEST_F(GraphWindowTest, ThreadedLoadPlotsOnTheTimerAndDrawsStoredLine) {
  drive_.Write(graph_test::Bytes({Rec{.code = "NS", .x = 0.7, .y = 0.1, .received = 1},
                                  Rec{.code = "NN", .x = 0.1, .y = 0.7, .received = 2}}));
  ASSERT_TRUE(TRegFunc::WriteRegString(kProfileKey, "Point A", "0.5"));
  ASSERT_TRUE(TRegFunc::WriteRegString(kProfileKey, "Point B", "0.1"));
  TfrmGraph& w = Window();
  LoadThreaded();
  EXPECT_EQ(w.Series3->Count(), 1);
  EXPECT_EQ(w.Series4->Count(), 1);
  EXPECT_FALSE(w.lblLoading->Visible);
  EXPECT_FALSE(w.ProgressBar1->Visible);
  ASSERT_EQ(w.Series7->Count(), 2);
  EXPECT_DOUBLE_EQ(w.Series7->YValue(0), 0.1);
  EXPECT_DOUBLE_EQ(w.Series7->YValue(1), 0.6);
  EXPECT_DOUBLE_EQ(w.Series11->XValue(0), 0.99);
  EXPECT_DOUBLE_EQ(w.Series11->YValue(0), 0.99 * 0.5 + 0.1);
  // The Performance button pressed again shows every mail once.
  w.GenerateGraphNodeList(false);
  ASSERT_TRUE(vcl::PumpUntil([&w] { return !w.Loading(); }));
  EXPECT_EQ(w.Series3->Count(), 1);
  EXPECT_EQ(w.Series4->Count(), 1);
}

TEST_F(GraphWindowTest, EmptyLogStillDrawsLineMissingLogDrawsNothing) {
  {
    drive_.Write(std::string(100, 'x'));
    TfrmGraph& w = Window();
    LoadThreaded();
    EXPECT_EQ(w.Series7->Count(), 2);
    EXPECT_EQ(g_TrainingStatus->graphOpen.load(), 1);
    w.Close();
    EXPECT_EQ(g_TrainingStatus->graphOpen.load(), 0);
  }
  std::filesystem::remove(win::HostPath(graph_test::kLogPath));
  const std::string storedB = Stored("Point B");
  TfrmGraph& w = Window();
  w.Show();
  w.GenerateGraphNodeList(false);
  EXPECT_FALSE(w.Loading());
  EXPECT_EQ(w.Series7->Count(), 0);
  EXPECT_EQ(g_TrainingStatus->graphOpen.load(), 0);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), std::string(graph_test::kLogPath) + " not found !!!");
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
  // Closing after a load that found no log stores nothing.
  w.Close();
  EXPECT_EQ(Stored("Point B"), storedB);
}

struct DragCase {
  const char* name;
  int dy;          // pixels the mouse moves down
  double a;        // expected slope, or -1 to compute it from the pixels
};

class GraphDragTest : public GraphWindowTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(GraphDragTest, HandleMovesTheLineThroughTheOrigin) {
  drive_.Write(graph_test::Bytes({Rec{.code = "NS", .received = 1}}));
  TfrmGraph& w = Window();
  LoadThreaded();
  const double start = w.Series11->YValue(0);  // 0.99 · 0.9 - 0.02
  Drag(GetParam().dy);
  const chart::TChartAxis* axis = w.Chart1->LeftAxis;
  int p = static_cast<int>(std::abs(axis->IAxisSize()) / (axis->RangeMax() - axis->RangeMin()));
  double a = GetParam().a >= 0 ? GetParam().a : (start - static_cast<double>(GetParam().dy) / p) / 0.99;
  EXPECT_NEAR(w.PointA(), a, 1e-12);
  EXPECT_EQ(w.PointB(), 0);
  EXPECT_DOUBLE_EQ(w.Series11->XValue(0), 0.99);  // the handle never moves sideways
  EXPECT_NEAR(w.Series11->YValue(0), 0.99 * a, 1e-12);
  EXPECT_EQ(w.Series7->YValue(0), 0);
  EXPECT_NEAR(w.Series7->YValue(1), a, 1e-12);

  // Closing stores the dragged line; the next new mail is judged by it.
  w.Close();
  char text[64];
  std::snprintf(text, sizeof text, "%.13f", w.PointA());
  EXPECT_EQ(Stored("Point A"), text);
  EXPECT_EQ(Stored("Point B"), "0.0000000000000");
  TRegFunc settings("Outlook");
  auto load = [&settings](double* pa, double* pb) {
    settings.LoadThresholds();
    *pa = settings.m_PointA;
    *pb = settings.m_PointB;
  };
  // Just above and just below the new line at x = 0.5.
  EXPECT_STREQ(DecideNewMail(true, false, 0.5f, static_cast<float>(0.5 * a) + 0.002f, load).code, "NN");
  EXPECT_STREQ(DecideNewMail(true, false, 0.5f, static_cast<float>(0.5 * a) - 0.002f, load).code, "NS");
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphDragTest,
                         ::testing::Values(DragCase{"UpStopsAtSlopeOne", -2000, 1.0},
                                           DragCase{"DownStopsAtOneHundredth", 2000, 0.01},
                                           DragCase{"SmallMoveFollowsPixels", 40, -1},
                                           DragCase{"SmallMoveUp", -8, -1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GraphWindowTest, CancelRestoresAndStoresTheStoredLine) {
  drive_.Write(graph_test::Bytes({Rec{.code = "NS", .received = 1}}));
  ASSERT_TRUE(TRegFunc::WriteRegString(kProfileKey, "Point A", "0.8"));
  ASSERT_TRUE(TRegFunc::WriteRegString(kProfileKey, "Point B", "-0.05"));
  TfrmGraph& w = Window();
  LoadThreaded();
  Drag(-100);
  EXPECT_EQ(w.PointB(), 0);
  w.btnCancelClick(w.btnCancel);
  EXPECT_FALSE(w.Visible);
  EXPECT_DOUBLE_EQ(w.PointA(), 0.8);
  EXPECT_DOUBLE_EQ(w.PointB(), -0.05);
  EXPECT_EQ(Stored("Point A"), "0.8000000000000");
  EXPECT_EQ(Stored("Point B"), "-0.0500000000000");
}

TEST_F(GraphWindowTest, PerformanceAgainRedrawsStoredLineAfterUnsavedDrag) {
  drive_.Write(graph_test::Bytes({Rec{.code = "NS", .received = 1}}));
  TfrmGraph& w = Window();
  LoadThreaded();
  Drag(-100);
  LoadThreaded();
  EXPECT_DOUBLE_EQ(w.PointA(), 0.9);
  EXPECT_DOUBLE_EQ(w.PointB(), -0.02);
}

TEST_F(GraphWindowTest, ResizeKeepsMinimumAndBoundsFitWorkArea) {
  TfrmGraph& w = Window();
  w.Width = 300;
  w.Height = 200;
  EXPECT_EQ(w.Width, 586);
  EXPECT_EQ(w.Height, 487);
  ASSERT_TRUE(TRegFunc::WriteRegString(kProfileKey, "Height", "900"));
  ASSERT_TRUE(TRegFunc::WriteRegString(kProfileKey, "Width", "1200"));
  vcl::Screen->SetWorkAreaRect(vcl::Rect(0, 0, 1000, 700));
  w.RestoreBounds();
  EXPECT_EQ(w.Height, 700);
  EXPECT_EQ(w.Width, 1000);
}

// Freeing the window while its thread reads must not leave the thread
// writing into the freed lists.
TEST_F(GraphWindowTest, ClosingOrFreeingDuringLoadStopsTheThread) {
  std::vector<Rec> many;
  for (int i = 0; i < 4000; ++i) many.push_back(Rec{.code = "TS", .received = 40000.0 + i});
  drive_.Write(graph_test::Bytes(many));
  TfrmGraph& w = Window();
  w.Show();
  w.GenerateGraphNodeList(false);
  w.Close();
  EXPECT_FALSE(w.Loading());
  EXPECT_EQ(w.Series1->Count(), 0);
  w.Show();
  std::atomic<bool> freed{false};
  std::atomic<int> readsAfter{0};
  win::SetFileFault([&](std::string_view operation, std::string_view) -> DWORD {
    if (operation == "ReadFile" && freed.load()) ++readsAfter;
    return 0;
  });
  w.GenerateGraphNodeList(false);
  form.reset();
  freed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  win::SetFileFault(nullptr);
  EXPECT_EQ(readsAfter.load(), 0);  // the thread ended with the window
}

// Selection needs no store for the record's own details.
TEST_F(GraphWindowTest, SelectionShowsTheRecordedDetails) {
  const std::string longSubject(900, 's');
  drive_.Write(graph_test::Bytes({
      Rec{.code = "TN", .x = 0.7, .y = 0.2, .sender = "Ann", .received = 1, .folder = "Personal Folders\\Old"},
      Rec{.code = "TN", .x = 0.8, .y = 0.1, .sender = "Ben", .received = 2, .subject = longSubject},
  }));
  TfrmGraph& w = Window();
  w.GenerateGraphNodeList(true);
  ASSERT_EQ(w.Series2->Count(), 0);
  ASSERT_EQ(w.Series10->Count(), 2);
  // Point 1 of "XNon Spam" while "Non Spam" holds nothing.
  w.OnClick_Series10(w.Series10, 1, vcl::mbLeft, 0, 0, 0);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "Ben");
  const std::string shown = w.lblSubject->Caption.Utf8();
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_TRUE(w.TBtnSpam->Enabled);
  EXPECT_FALSE(w.TBtnNonSpam->Enabled);
  EXPECT_TRUE(w.TBtnDelete->Enabled);
  EXPECT_EQ(w.lblNonSpam->Caption.Utf8(), "2");
  // A training record shows the folder recorded at training.
  w.OnClick_Series10(w.Series10, 0, vcl::mbLeft, 0, 0, 0);
  EXPECT_EQ(w.lblFolderPath->Caption.Utf8(), "Personal Folders\\Old");
  // An index past the clicked series' own list selects nothing new.
  w.OnClick_Series10(w.Series10, 2, vcl::mbLeft, 0, 0, 0);
  EXPECT_EQ(w.lblFrom->Caption.Utf8(), "Ann");
}

TEST_F(GraphWindowTest, LongTranslatedLegendTitleWidensLegendAndWindow) {
  ASSERT_TRUE(TRegFunc::WriteRegString(kProductKey, "Program Path", "C:\\QV"));
  ASSERT_TRUE(win::CreateDirectoryTree("C:\\QV\\Lang"));
  std::u16string text = u"[Legends]\r\nText_spam=Unerw\u00fcnschte Werbung und Schrott:\r\n[Close]\r\nText=Schlie\u00dfen\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  drive_.Write(bytes, "C:\\QV\\Lang\\Graph_Frames.cfg");
  TfrmGraph& w = Window();
  EXPECT_EQ(w.btnClose->Caption.Utf8(), "Schlie\xC3\x9F" "en");
  EXPECT_EQ(w.lblTitle_NonSpam->Caption.Utf8(), "Non Spam:");  // not in the file: the default
  const int extra = 22 + w.lblTitle_Spam->Width - 104 + 5;
  ASSERT_GT(extra, 5);
  EXPECT_EQ(w.Width, 933 + extra);
  EXPECT_EQ(w.Panel8->Width, 154 + extra);
}

// The shipped language file is read by the language-file reader as it stands.
TEST(GraphLanguageFileTest, ShippedTextsAreReadable) {
  win::SetDriveRoot(QV_SOURCE_DIR);
  TIniFileW ini(u"C:\\lang\\Graph_Frames.cfg");
  EXPECT_EQ(ini.ReadString("Close", "Tool", "x"), u"Close this Static screen");
  EXPECT_EQ(ini.ReadString("Legends", "Text_Threshold", "x"), u"Threshold:");
  EXPECT_EQ(ini.ReadString("Mail_path", "Text", "x"), u"Mail's folder path:");
  EXPECT_NE(ini.ReadString("Misc", "Text_NotFound", ""), u"");
  // Hints with line breaks are left to the built-in texts.
  EXPECT_EQ(ini.ReadString("Legends", "Tool_NewSpam", "default"), u"default");
}

// The window as the user sees it: shown, plotted, a mail with a long subject
// and folder selected; with the built-in and the shipped texts.
TEST_F(GraphWindowTest, EveryCaptionFitsOnceShownPlottedAndAMailSelected) {
  const std::string longSubject = "Re: " + std::string(300, 'w') + " about the quarterly figures";
  drive_.Write(graph_test::Bytes({
      Rec{.code = "TN", .x = 0.8, .y = 0.1, .sender = "Ben Somebody-With-A-Long-Name", .received = 2,
          .folder = "Personal Folders\\Projects\\2026\\A folder with a rather long name",
          .subject = longSubject},
  }));
  for (bool shipped : {false, true}) {
    SCOPED_TRACE(shipped ? "shipped texts" : "built-in texts");
    if (shipped) {
      ASSERT_TRUE(TRegFunc::WriteRegString(kProductKey, "Program Path", "C:\\QV"));
      std::filesystem::create_directories(win::HostPath("C:\\QV\\Lang"));
      std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/lang/Graph_Frames.cfg",
                                 win::HostPath("C:\\QV\\Lang\\Graph_Frames.cfg"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    TfrmGraph& w = Window();
    w.Show();
    w.GenerateGraphNodeList(true);
    ASSERT_EQ(w.Series10->Count(), 1);
    w.OnClick_Series10(w.Series10, 0, vcl::mbLeft, 0, 0, 0);
    ASSERT_EQ(w.lblSubject->Caption.Utf8(), longSubject);
    vcl::ProcessMessages();
    EXPECT_EQ(vcl::CutTexts(w), std::vector<std::string>());
    if (!shipped) {
      EXPECT_TRUE(w.GrabToPng(graph_test::ArtifactPath("graph_window_selected.png")));
    }
    w.Close();
  }
}

}  // namespace
