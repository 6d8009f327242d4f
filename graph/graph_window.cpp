#include "graph/graph_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "platform/com/bstr.h"
#include "platform/win/debug.h"
#include "platform/win/file.h"
#include "platform/win/help.h"
#include "platform/win/message_box.h"
#include "services/ini_file.h"
#include "services/log_paths.h"
#include "services/reg_func.h"
#include "training/training_status.h"

TfrmGraph* g_frmGraph = nullptr;

namespace {

constexpr int kMinHeight = 487;
constexpr int kMinWidth = 586;
constexpr double kHandleX = 0.99;
constexpr int kHelpContext = 9;

std::string DefaultStoreIdOfStoreRoot() {
  if (g_StoreRoot == nullptr) throw std::runtime_error("TfrmGraph - no store root");
  com::Bstr id;
  HRESULT hr = HRCHECK(g_StoreRoot->get_StoreID(id.Put()));
  if (FAILED(hr)) throw std::runtime_error("TfrmGraph - no StoreID");
  return id.Utf8();
}

std::string CountText(int count) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", count);
  return text;
}

void SetOrder(chart::TChartSeries* series) {
  series->XValues->Order = chart::loNone;
  series->YValues->Order = chart::loNone;
}

}  // namespace

TfrmGraph::TfrmGraph(vcl::TComponent* owner) : TfrmGraph(owner, DefaultStoreIdOfStoreRoot()) {}

TfrmGraph::TfrmGraph(vcl::TComponent* owner, const std::string& defaultStoreId)
    : vcl::TForm(owner), storeId_(defaultStoreId) {
  Build();
  legendLeft_ = lblTitle_Spam->Left;
  // Point i of a series is node i of its category list.
  for (int i = 0; i < Chart1->SeriesCount(); ++i) SetOrder(Chart1->Series(i));
  Series9->SeriesColor = Series1->SeriesColor;
  Series10->SeriesColor = Series2->SeriesColor;
  if (g_RegFunc) {
    char path[MAX_PATH] = {};
    g_RegFunc->GetProgramPath(path, sizeof path);
    HelpFile = path[0] ? std::string(path) + "\\Quorvane.hlp" : std::string();
    if (path[0]) languagePath_ = win::Utf16ToUtf8(LanguageFilePath(path, kGraphLanguageFile));
  }
  LoadTexts();
  FitLegendPanel();
  AlignInfoLabels();
}

TfrmGraph::~TfrmGraph() {
  // The thread owns the stream and the parse list until it has ended.
  thread_.Stop();
  Timer1.reset();
  ClearGraph();
}

void TfrmGraph::Build() {
  using namespace vcl;
  Name = "frmGraph";
  Caption = kGraphCaption;
  BorderIcons = biSystemMenu | biMinimize | biMaximize | biHelp;
  Position = poScreenCenter;
  Width = 933;
  Height = 784;
  const int legendWidth = 170;
  const int chartWidth = ClientWidth - legendWidth - 8;
  const int chartHeight = ClientHeight - 200;
  BuildChart(chartWidth, chartHeight);
  BuildSeries();
  WireSeriesEvents();
  BuildLegend(chartWidth + 4, legendWidth, chartHeight);
  BuildToolBar(chartHeight + 4);
  BuildDetails(chartHeight + 64, chartWidth);
  BuildButtons();

  OnClose = [this](TObject* s, TCloseAction& a) { OnClose_Form(s, a); };
  OnResize = [this](TObject* s) { OnResize_Form(s); };
  Timer1 = std::make_unique<TTimer>(this);
  Timer1->Interval = 1;
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer1->Enabled = true;
}

// The score plane: both axes from 0 to 1.
void TfrmGraph::BuildChart(int width, int height) {
  using namespace vcl;
  Chart1 = Add<chart::TChart>();
  Chart1->SetBounds(0, 0, width, height);
  Chart1->Anchors = akLeft | akTop | akRight | akBottom;
  Chart1->View3D = false;
  Chart1->Title.Visible = false;
  Chart1->Legend.Visible = false;
  Chart1->BackWall.Transparent = true;
  for (chart::TChartAxis* axis : {Chart1->BottomAxis, Chart1->LeftAxis}) {
    axis->Automatic = false;
    axis->SetMinMax(0, 1);
    axis->Increment = 0.1;
    axis->AxisValuesFormat = "0.0#";
    axis->Grid.Style = chart::psSolid;
    axis->MinorGrid.Visible = true;
    axis->MinorGrid.Style = chart::psDot;
    axis->MinorGrid.Color = clGray;
    axis->MinorTickCount = 4;
    axis->Axis.Visible = false;
    axis->Title.Font.Name = u"Verdana";
    axis->Title.Font.Style = fsBold;
  }
  Chart1->BottomAxis->Title.Caption = u"Spam";
  Chart1->LeftAxis->Title.Caption = u"Non Spam";
  Chart1->TopAxis->Visible = false;
  Chart1->RightAxis->Visible = false;
}

// The mail series in their colours, the threshold line, its handle and the highlight.
void TfrmGraph::BuildSeries() {
  using namespace vcl;
  auto point = [this](const char16_t* title, TColor colour, bool legend) {
    auto* s = Chart1->AddSeries<chart::TPointSeries>();
    s->Title = title;
    s->SeriesColor = colour;
    s->ShowInLegend = legend;
    s->Pointer->Style = chart::psRectangle;
    return s;
  };
  Series1 = point(u"Spam", RGB(128, 0, 64), true);
  Series2 = point(u"Non Spam", clGreen, true);
  Series3 = point(u"New Spam", clRed, true);
  Series4 = point(u"New Non Spam                ", clLime, true);
  Series5 = point(u"False Positive", RGB(128, 128, 255), true);
  Series6 = point(u"False Negative", clYellow, true);
  Series8 = point(u"Not Classify", RGB(0, 128, 64), false);
  Series8->Pointer->Visible = false;
  Series12 = point(u"Whitelist", clWhite, true);
  Series13 = point(u"False Whitelist", clSilver, false);
  Series9 = point(u"XSpam", clRed, false);
  Series10 = point(u"XNon Spam", clGreen, false);
  Series7 = Chart1->AddSeries<chart::TLineSeries>();
  Series7->Title = u"Threshold";
  Series7->SeriesColor = clFuchsia;
  Series7->LinePen.Color = clFuchsia;
  Series7->Pointer->Visible = false;
  Series11 = point(u"ThresholdDrag", clFuchsia, false);
  Series11->Pointer->Style = chart::psCircle;
  Series11->Pointer->HorizSize = 3;
  Series11->Pointer->VertSize = 3;
  Series14 = point(u"HighLight", clBlack, false);
  Series14->Pointer->HorizSize = 3;
  Series14->Pointer->VertSize = 3;
  Series14->Pointer->Pen.Width = 2;
}

// Clicks on points, the highlight and the chart; the threshold drag.
void TfrmGraph::WireSeriesEvents() {
  using namespace vcl;
  for (const MailSeries& row : kMailSeries) {
    if (!row.onClick) continue;
    (this->*row.series)->OnClick = [this, click = row.onClick](auto* s, int i, auto b, auto sh,
                                                               int x, int y) {
      (this->*click)(s, i, b, sh, x, y);
    };
  }
  Series14->OnDblClick = [this](auto* s, int i, auto b, auto sh, int x, int y) {
    OnDblClick_Series14(s, i, b, sh, x, y);
  };
  Chart1->OnClickSeries = [this](auto* c, auto* s, int i, auto b, auto sh, int x, int y) {
    OnClickSeries_Chart(c, s, i, b, sh, x, y);
  };
  Chart1->OnClick = [this](TObject* s) { OnClick_Chart(s); };
  Chart1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    OnMouseDown_Chart1(s, b, sh, x, y);
  };
  Chart1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { OnMouseMove_Chart1(s, sh, x, y); };
  Chart1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    OnMouseUp_Chart1(s, b, sh, x, y);
  };
  OnMouseDown = Chart1->OnMouseDown;
}

// The legend column: a colour box, a title and a count per class.
void TfrmGraph::BuildLegend(int left, int width, int height) {
  using namespace vcl;
  GroupBox1 = Add<TGroupBox>();
  GroupBox1->SetBounds(left, 0, width, height);
  GroupBox1->Anchors = akTop | akRight | akBottom;
  Panel8 = GroupBox1->Add<TPanel>();
  Panel8->SetBounds(8, 18, width - 16, 190);
  Panel8->Color = clWhite;
  Panel8->BevelOuter = bvLowered;
  const TColor boxColours[7] = {clMaroon, clGreen, clRed, clLime, clInactiveCaption, clYellow, clWhite};
  TPanel** boxes[7] = {&Panel1, &Panel2, &Panel3, &Panel4, &Panel5, &Panel6, &Panel7};
  TLabel** titles[7] = {&lblTitle_Spam,      &lblTitle_NonSpam,   &lblTitle_NewSpam, &lblTitle_NewNonSpam,
                        &lblTitle_FPositive, &lblTitle_FNegative, &lblTitle_Whitelist};
  TLabel** counts[7] = {&lblSpam,          &lblNonSpam,       &lblNewSpam,  &lblNewNonSpam,
                        &lblFalsePositive, &lblFalseNegative, &lblWhitelist};
  for (int i = 0; i < 7; ++i) {
    const int top = 10 + i * 22;
    *boxes[i] = Panel8->Add<TPanel>();
    (*boxes[i])->SetBounds(6, top + 3, 10, 9);
    (*boxes[i])->Color = boxColours[i];
    (*boxes[i])->BevelOuter = bvNone;
    *titles[i] = Panel8->Add<TLabel>();
    (*titles[i])->SetBounds(22, top, 80, 14);
    (*titles[i])->ShowHint = true;
    *counts[i] = Panel8->Add<TLabel>();
    (*counts[i])->AutoSize = false;
    (*counts[i])->Alignment = taRightJustify;
    (*counts[i])->SetBounds(104, top, 42, 14);
    (*counts[i])->Anchors = akTop | akRight;
    (*counts[i])->Caption = "0";
  }
  Label1 = Panel8->Add<TLabel>();
  Label1->SetBounds(6, 10 + 7 * 22 - 8, 14, 20);
  Label1->Font->Height = -16;
  Label1->Font->Color = clFuchsia;
  Label1->Caption = "___";
  Label2 = Panel8->Add<TLabel>();
  Label2->SetBounds(40, 10 + 7 * 22, 80, 14);
  lblLoading = GroupBox1->Add<TLabel>();
  lblLoading->SetBounds(8, 220, 100, 14);
  lblLoading->Visible = false;
  ProgressBar1 = GroupBox1->Add<TProgressBar>();
  ProgressBar1->SetBounds(8, 240, width - 16, 16);
  ProgressBar1->Min = 0;
  ProgressBar1->Max = 100;
  ProgressBar1->Visible = false;
}

// The Delete, Spam and Non Spam buttons of the selected mail.
void TfrmGraph::BuildToolBar(int top) {
  using namespace vcl;
  ImageList1 = std::make_unique<TImageList>(this);
  for (TColor c : {clRed, clGreen, clGray}) {
    TBitmap face(16, 16);
    face.Canvas->Brush->Color = c;
    face.Canvas->FillRect(Rect(2, 2, 14, 14));
    ImageList1->Add(&face);
  }
  TntGroupBox1 = Add<TGroupBox>();
  TntGroupBox1->SetBounds(0, top, 300, 56);
  TntGroupBox1->Anchors = akLeft | akBottom;
  TntToolBar1 = TntGroupBox1->Add<TToolBar>();
  TntToolBar1->SetBounds(6, 18, 288, 30);
  TntToolBar1->ShowCaptions = true;
  TntToolBar1->List = true;
  TntToolBar1->ButtonWidth = 91;
  TntToolBar1->Images = ImageList1.get();
  TBtnDelete = TntToolBar1->Add<TToolButton>();
  TBtnDelete->ImageIndex = 2;
  TBtnSpam = TntToolBar1->Add<TToolButton>();
  TBtnSpam->ImageIndex = 0;
  TBtnNonSpam = TntToolBar1->Add<TToolButton>();
  TBtnNonSpam->ImageIndex = 1;
  for (TToolButton* b : {TBtnDelete, TBtnSpam, TBtnNonSpam}) b->ShowHint = true;
  TBtnDelete->OnClick = [this](TObject* s) { OnClick_TBtnDelete(s); };
  TBtnSpam->OnClick = [this](TObject* s) { OnClick_TBtnSpam(s); };
  TBtnNonSpam->OnClick = [this](TObject* s) { OnClick_TBtnNonSpam(s); };
}

// Details of the selected mail.
void TfrmGraph::BuildDetails(int top, int width) {
  using namespace vcl;
  GroupBox2 = Add<TGroupBox>();
  GroupBox2->SetBounds(0, top, width, 128);
  GroupBox2->Anchors = akLeft | akRight | akBottom;
  TLabel** infoTitles[4] = {&lblTitle_FPath, &lblTitle_From, &lblTitle_Subject, &lblTitle_Recv};
  TLabel** infoValues[4] = {&lblFolderPath, &lblFrom, &lblSubject, &lblReceived};
  for (int i = 0; i < 4; ++i) {
    *infoTitles[i] = GroupBox2->Add<TLabel>();
    (*infoTitles[i])->SetBounds(10, 22 + i * 24, 110, 14);
    (*infoTitles[i])->ShowHint = true;
    // A long subject or folder path ends with "…" at the group's edge.
    *infoValues[i] = GroupBox2->Add<TLabel>();
    (*infoValues[i])->AutoSize = false;
    (*infoValues[i])->EllipsisPosition = epEndEllipsis;
    (*infoValues[i])->SetBounds(130, 22 + i * 24, GroupBox2->ClientWidth - 140, 16);
    (*infoValues[i])->Anchors = akLeft | akTop | akRight;
  }
}

// Help, Cancel and Close at the bottom right.
void TfrmGraph::BuildButtons() {
  using namespace vcl;
  btnHelp = Add<TButton>();
  btnCancel = Add<TButton>();
  btnClose = Add<TButton>();
  int buttonTop = ClientHeight - 3 * 32;
  for (TButton* b : {btnHelp, btnCancel, btnClose}) {
    b->SetBounds(ClientWidth - 90, buttonTop, 80, 25);
    b->Anchors = akRight | akBottom;
    b->ShowHint = true;
    buttonTop += 32;
  }
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
  btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };
}

void TfrmGraph::LoadTexts() {
  TIniFileW ini(win::Utf8ToUtf16(languagePath_));
  auto text = [&ini](const char* section, const char* key, const char* def) {
    return ini.ReadString(section, key, def);
  };
  TBtnSpam->Hint = text("Spam_Button", "Tool", "Reclassify e-mail as spam");
  TBtnNonSpam->Hint = text("Non_Spam", "Tool", "Reclassify e-mail as non spam");
  TBtnDelete->Hint = text("Delete", "Tool", "Delete the e-mail item selected");
  lblTitle_FPath->Hint = text("Mail_path", "Tool", "Folder where e-mail selected is located");
  lblTitle_From->Hint = text("From", "Tool", "Sender's name of the e-mail selected");
  lblTitle_Subject->Hint = text("Subject", "Tool", "Subject of the e-mail selected");
  lblTitle_Recv->Hint = text("Received", "Tool", "Date and time when the selected e-mail is received into Outlook");
  lblTitle_Spam->Hint = text("Legends", "Tool_Spam", "A spam document used in training");
  lblTitle_NonSpam->Hint = text("Legends", "Tool_NonSpam", "A non-spam document used in training");
  lblTitle_NewSpam->Hint = text("Legends", "Tool_NewSpam",
                                "A new e-mail that was classified as spam\r\nand has not been reclassified by the user");
  lblTitle_NewNonSpam->Hint =
      text("Legends", "Tool_NewNonSpam",
           "A new e-mail that was classified as non-spam\r\nand has not been reclassified by the user");
  lblTitle_FPositive->Hint =
      text("Legends", "Tool_FPositive",
           "An e-mail that was classified as spam and\r\nthen reclassified by the user as non-spam");
  lblTitle_FNegative->Hint =
      text("Legends", "Tool_FNegative",
           "An e-mail that was classified as non-spam and\r\nthen reclassified by the user as spam");
  lblTitle_Whitelist->Hint = text("Legends", "Tool_WhiteList",
                                  "An e-mail received from e-mail addresses in your\r\nOutlook address book which "
                                  "will be treated as\r\nnon-spam and received into the Inbox");
  lblTitle_FPath->Caption = text("Mail_path", "Text", "Mail's folder path:");
  lblTitle_From->Caption = text("From", "Text", "From:");
  lblTitle_Subject->Caption = text("Subject", "Text", "Subject:");
  lblTitle_Recv->Caption = text("Received", "Text", "Received:");
  TBtnSpam->Caption = text("Spam_Button", "Text", "Spam");
  TBtnNonSpam->Caption = text("Non_Spam", "Text", "Non Spam");
  TBtnDelete->Caption = text("Delete", "Text", "Delete");
  btnHelp->Caption = text("Help", "Text", "Help");
  btnCancel->Caption = text("Cancel", "Text", "Cancel");
  btnClose->Caption = text("Close", "Text", "Close");
  lblTitle_Spam->Caption = text("Legends", "Text_spam", "Spam:");
  lblTitle_NonSpam->Caption = text("Legends", "Text_non_spam", "Non Spam:");
  lblTitle_NewSpam->Caption = text("Legends", "Text_new_spam", "New Spam:");
  lblTitle_NewNonSpam->Caption = text("Legends", "Text_new_non_spam", "New Non Spam:");
  lblTitle_FPositive->Caption = text("Legends", "Text_false_positive", "False Positive:");
  lblTitle_FNegative->Caption = text("Legends", "Text_false_negative", "False Negative:");
  lblTitle_Whitelist->Caption = text("Legends", "Text_whitelist", "Whitelist:");
  Label2->Caption = text("Legends", "Text_Threshold", "Threshold:");
  lblLoading->Caption = text("Misc", "Text_Loading", "Loading...");
  btnCancel->Hint = text("Cancel", "Tool", "Cancel the newly threshold adjustment");
  btnClose->Hint = text("Close", "Tool", "Close this Static screen");
  notFoundText_ = text("Misc", "Text_NotFound", "");
}

void TfrmGraph::FitLegendPanel() {
  int right = 0;
  for (vcl::TLabel* title : {lblTitle_Spam, lblTitle_NonSpam, lblTitle_NewSpam, lblTitle_NewNonSpam,
                             lblTitle_FPositive, lblTitle_FNegative, lblTitle_Whitelist}) {
    right = std::max(right, legendLeft_ + title->Width);
  }
  const int countsLeft = lblSpam->Left;
  int extra = 0;
  if (right > countsLeft) {
    extra = right - countsLeft + 5;
  } else if (right == countsLeft) {
    extra = 20;
  }
  if (extra == 0) return;
  // The legend grows to the left over the chart's edge, so the chart keeps its width.
  const int chartWidth = Chart1->Width;
  Width = Width + extra;
  Chart1->Width = chartWidth;
  GroupBox1->SetBounds(GroupBox1->Left - extra, GroupBox1->Top, GroupBox1->Width + extra, GroupBox1->Height);
  Panel8->Width = Panel8->Width + extra;
}

void TfrmGraph::AlignInfoLabels() {
  // The value labels keep their design positions; a longer translated title
  // runs under them rather than moving them off the group box.
  int right = 0;
  for (vcl::TLabel* title : {lblTitle_FPath, lblTitle_From, lblTitle_Subject, lblTitle_Recv}) {
    right = std::max(right, title->Left + title->Width);
  }
  (void)(right > lblFolderPath->Left - 5);
}

// ---- loading -------------------------------------------------------------

void TfrmGraph::GenerateGraphNodeList(bool sync) {
  // Never two loads at once: a thread still reading owns the parse list.
  if (!thread_.Wait()) {
    mail::LogError("GenerateGraphNodeList - Graph Thread still running, load not started !!!");
    return;
  }
  loading_ = 0;
  ClearGraph();
  if ((!stream_ || !stream_->IsOpen()) && !OpenLogFile()) return;

  if (sync) {
    ReadGraphNodes(*stream_, parseList_, storeId_);
    PlotNodes();
  } else {
    if (!thread_.Start(stream_.get(), &parseList_, storeId_)) {
      MessageBoxA(nullptr, "Unable to create thread...!!!!", "GenerateGraphNodeList", MB_OK);
      return;
    }
    loading_ = 1;
  }
  for (int i = 0; i < Chart1->SeriesCount(); ++i) SetOrder(Chart1->Series(i));
  if (g_TrainingStatus) g_TrainingStatus->graphOpen.store(1);
  Chart1->UndoZoom();
  SetToolButtons(0);
  if (!sync) {
    RestoreBounds();
    DrawThreshold();
  }
  Chart1->Refresh();
}

bool TfrmGraph::OpenLogFile() {
  const std::string path = g_LogPath.Get();
  if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    mail::LogError(path + " not found !!!");
    return false;
  }
  stream_.reset();
  auto stream = std::make_unique<RecordLogFile>();
  if (!stream->Open(path)) {
    const std::string text = path + " failed to open !!!";
    mail::LogError(text);
    MessageBoxA(nullptr, text.c_str(), kGraphCaption, MB_OK);
    return false;
  }
  stream_ = std::move(stream);
  return true;
}

void TfrmGraph::FreeNodes(GraphNodeList& list) { list.clear(); }

bool TfrmGraph::ReadRecord(std::size_t count, std::int64_t offset, char* buffer) {
  if (!stream_) return false;
  return ReadLogRecordAt(*stream_, count, offset, buffer);
}

// ---- plotting ------------------------------------------------------------

namespace {

bool Anywhere(float, float) { return true; }

}  // namespace

using W = TfrmGraph;
const W::MailSeries W::kMailSeries[kListCount] = {
    // kSpamList: training spam on the spam side (x = y included).
    {&W::Series1, "TS", [](float x, float y) { return x >= y; }, &W::lblSpam, &W::OnClick_Series1, 2},
    // kNonSpamList: training non-spam on the non-spam side (x = y included).
    {&W::Series2, "TN", [](float x, float y) { return x <= y; }, &W::lblNonSpam, &W::OnClick_Series2,
     1},
    {&W::Series3, "NS", Anywhere, &W::lblNewSpam, &W::OnClick_Series3, 2},
    {&W::Series4, "NN", Anywhere, &W::lblNewNonSpam, &W::OnClick_Series4, 1},
    {&W::Series5, "RN", Anywhere, &W::lblFalsePositive, &W::OnClick_Series5, 1},
    {&W::Series6, "RS", Anywhere, &W::lblFalseNegative, &W::OnClick_Series6, 2},
    {&W::Series8, nullptr, Anywhere, nullptr, nullptr, 0},  // kNotClassifyList
    // kXSpamList: training spam on the non-spam side.
    {&W::Series9, "TS", [](float x, float y) { return x < y; }, &W::lblSpam, &W::OnClick_Series9, 2},
    // kXNonSpamList: training non-spam on the spam side.
    {&W::Series10, "TN", [](float x, float y) { return x > y; }, &W::lblNonSpam, &W::OnClick_Series10,
     1},
    {&W::Series12, "WL", Anywhere, &W::lblWhitelist, &W::OnClick_Series12, 1},
    {&W::Series13, nullptr, Anywhere, nullptr, nullptr, 0},  // kFalseWhitelistList
};


int TfrmGraph::ListOf(const chart::TChartSeries* series) const {
  for (int k = 0; k < kListCount; ++k) {
    if (kMailSeries[k].code && this->*kMailSeries[k].series == series) return k;
  }
  return kListCount;
}

int TfrmGraph::LabelCount(vcl::TLabel* TfrmGraph::*label, const int (&sizes)[kListCount]) const {
  int count = 0;
  for (int k = 0; k < kListCount; ++k) {
    if (kMailSeries[k].countLabel == label) count += sizes[k];
  }
  return count;
}

void TfrmGraph::PlotNodes() {
  int plotted[kListCount] = {};
  std::string trace;
  for (auto& entry : parseList_) {
    if (!entry) continue;
    if (entry->deleted) {
      entry.reset();
      continue;
    }
    const _GraphNodeStruct& n = *entry;
    int list = 0;
    while (list < kListCount && !(kMailSeries[list].code && n.HasCode(kMailSeries[list].code) &&
                                  kMailSeries[list].takes(n.x, n.y))) {
      ++list;
    }
    if (list == kListCount) continue;
    (this->*kMailSeries[list].series)->AddXY(n.x, n.y);
    trace += n.code;
    trace += "\r\n";
    ++plotted[list];
    lists_[list].push_back(std::move(entry));
  }
  if (!trace.empty()) OutputDebugStringA(trace.c_str());
  for (const MailSeries& row : kMailSeries) {
    if (row.countLabel)
      (this->*row.countLabel)->Caption = CountText(LabelCount(row.countLabel, plotted));
  }
  SetToolButtons(0);
  Chart1->Invalidate();
}

void TfrmGraph::ClearGraph() {
  for (int i = 0; i < Chart1->SeriesCount(); ++i) {
    chart::TChartSeries* s = Chart1->Series(i);
    if (s != Series7 && s != Series11) s->Clear();
  }
  ClearSelection();
  FreeNodes(parseList_);
  for (GraphNodeList& list : lists_) FreeNodes(list);
}

void TfrmGraph::DrawThreshold() {
  if (g_RegFunc) {
    g_RegFunc->LoadThresholds();
    pointA_ = g_RegFunc->m_PointA;
    pointB_ = g_RegFunc->m_PointB;
  }
  Series11->Clear();
  Series7->Clear();
  Series11->AddXY(kHandleX, kHandleX * pointA_ + pointB_);
  Series7->AddXY(0, pointB_);
  Series7->AddXY(1, pointA_ + pointB_);
  Chart1->Invalidate();
}

void TfrmGraph::RestoreBounds() {
  if (!g_RegFunc) return;
  g_RegFunc->LoadWindowBounds();
  Height = std::min(g_RegFunc->m_Height, vcl::Screen->WorkAreaHeight());
  Width = std::min(g_RegFunc->m_Width, vcl::Screen->WorkAreaWidth());
  Left = g_RegFunc->m_Left;
  Top = g_RegFunc->m_Top;
}

// ---- window events -------------------------------------------------------

void TfrmGraph::OnClose_Form(vcl::TObject*, vcl::TCloseAction&) {
  // A load still reading would write into the lists cleared below.
  thread_.Stop();
  loading_ = 0;
  if (stream_) {
    stream_.reset();
    if (g_RegFunc) {
      g_RegFunc->m_PointA = pointA_;
      g_RegFunc->m_PointB = pointB_;
      g_RegFunc->SaveThresholds();
      g_RegFunc->m_Height = Height;
      g_RegFunc->m_Width = Width;
      g_RegFunc->m_Left = Left;
      g_RegFunc->m_Top = Top;
      g_RegFunc->SaveWindowBounds();
    }
  }
  ClearGraph();
  ClearSelection();
  if (g_TrainingStatus) g_TrainingStatus->graphOpen.store(0);
}

void TfrmGraph::OnResize_Form(vcl::TObject*) {
  if (Height < kMinHeight) Height = kMinHeight;
  if (Width < kMinWidth) Width = kMinWidth;
}

void TfrmGraph::Timer1Timer(vcl::TObject*) {
  if (loading_ && !thread_.Done()) {
    progress_ = progress_ >= 100 ? 0 : progress_ + 1;
    lblLoading->Visible = true;
    ProgressBar1->Visible = true;
    ProgressBar1->Position = progress_;
    return;
  }
  if (loading_) {
    PlotNodes();
    loading_ = 0;
  }
  if (lblLoading->Visible) lblLoading->Visible = false;
  if (ProgressBar1->Visible) ProgressBar1->Visible = false;
}

void TfrmGraph::OnMouseDown_Chart1(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int X, int Y) {
  dragIndex_ = Series11->Clicked(X, Y);
  if (dragIndex_ == -1) return;
  vcl::Screen->Cursor = vcl::crSizeNS;
  Chart1->Zoom.Allow = false;
  dragStartY_ = Y;
  dragStartValue_ = Series11->YValue(dragIndex_);
}

void TfrmGraph::OnMouseMove_Chart1(vcl::TObject*, vcl::TShiftState, int X, int Y) {
  if (Series11->Count() == 0) return;
  if (dragIndex_ != 0) {
    bool near = std::abs(X - Series11->CalcXPos(0)) < 6 && std::abs(Y - Series11->CalcYPos(0)) < 6;
    vcl::Screen->Cursor = near ? vcl::crSizeNS : vcl::crDefault;
    return;
  }
  vcl::Screen->Cursor = vcl::crSizeNS;
  const chart::TChartAxis* axis = Chart1->LeftAxis;
  const int pixelsPerUnit =
      static_cast<int>(std::abs(axis->IAxisSize()) / (axis->RangeMax() - axis->RangeMin()));
  if (pixelsPerUnit <= 0) return;
  const double x = Series11->XValue(0);
  double y = dragStartValue_ - static_cast<double>(Y - dragStartY_) / pixelsPerUnit;
  y = std::min(y, x);
  y = std::max(y, 0.01 * x);
  Series11->SetYValue(0, y);
  pointA_ = y / x;
  pointB_ = 0;
  Series7->Clear();
  Series7->AddXY(0, 0);
  Series7->AddXY(1, pointA_);
  Chart1->Invalidate();
}

void TfrmGraph::OnMouseUp_Chart1(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
  vcl::Screen->Cursor = vcl::crDefault;
  if (dragIndex_ != -1) {
    Chart1->Zoom.Allow = true;
    dragIndex_ = -1;
  }
}

void TfrmGraph::btnCancelClick(vcl::TObject*) {
  DrawThreshold();
  Close();
}

void TfrmGraph::btnCloseClick(vcl::TObject*) { Close(); }

void TfrmGraph::btnHelpClick(vcl::TObject*) { WinHelpA(nullptr, HelpFile.c_str(), HELP_CONTEXT, kHelpContext); }
