// The graph window's selection of a mail and its mail actions.
#include <cstdio>

#include "graph/graph_window.h"
#include "mail/error_log.h"
#include "mail/ol_ext_func.h"
#include "mail/ole_time.h"
#include "mail/record_format.h"
#include "mail/sbase_func.h"
#include "platform/win/debug.h"
#include "platform/win/message_box.h"
#include "services/common.h"

namespace {

// Keeps the hourglass for one action.
class HourGlass {
 public:
  HourGlass() { vcl::Screen->Cursor = vcl::crHourGlass; }
  ~HourGlass() { vcl::Screen->Cursor = vcl::crDefault; }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;
};

}  // namespace

void TfrmGraph::SetSelection(chart::TChartSeries* series, GraphNodeList* list, int index, vcl::TLabel* countLabel,
                             int count) {
  selSeries_ = series;
  selList_ = list;
  selIndex_ = index;
  selCountLabel_ = countLabel;
  selCount_ = count;
}

void TfrmGraph::ClearSelection() {
  selectedNode_ = nullptr;
  SetSelection(nullptr, nullptr, -1, nullptr, 0);
}

void TfrmGraph::HighlightPoint(float x, float y, vcl::TColor colour) {
  Series14->SeriesColor = colour;
  Series14->Clear();
  Series14->AddXY(x, y);
}

void TfrmGraph::OnClick_Series(chart::TChartSeries* series, int ValueIndex) {
  const int k = ListOf(series);
  if (k == kListCount) return;
  const MailSeries& row = kMailSeries[k];
  GraphNodeList* list = &lists_[k];
  if (ValueIndex < 0 || ValueIndex >= static_cast<int>(list->size())) return;
  int sizes[kListCount];
  for (int i = 0; i < kListCount; ++i) sizes[i] = static_cast<int>(lists_[i].size());
  SetSelection(series, list, ValueIndex, this->*row.countLabel, LabelCount(row.countLabel, sizes));
  selectedNode_ = (*list)[static_cast<std::size_t>(ValueIndex)].get();
  HighlightPoint(selectedNode_->x, selectedNode_->y, series->SeriesColor);
  if (DisplayMailItem(selectedNode_, 0)) {
    SetToolButtons(row.mode);
  } else {
    // The record no longer tells this mail's details: nothing to act on.
    ClearMailInfo();
    Series14->Clear();
    ClearSelection();
    SetToolButtons(0);
  }
}

// Each handler selects in its own series, whichever series the chart names.
void TfrmGraph::OnClick_Series1(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series1, i);
}
void TfrmGraph::OnClick_Series2(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series2, i);
}
void TfrmGraph::OnClick_Series3(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series3, i);
}
void TfrmGraph::OnClick_Series4(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series4, i);
}
void TfrmGraph::OnClick_Series5(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series5, i);
}
void TfrmGraph::OnClick_Series6(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series6, i);
}
void TfrmGraph::OnClick_Series9(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series9, i);
}
void TfrmGraph::OnClick_Series10(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series10, i);
}
void TfrmGraph::OnClick_Series12(chart::TChartSeries*, int i, vcl::TMouseButton, vcl::TShiftState, int, int) {
  OnClick_Series(Series12, i);
}

bool TfrmGraph::DisplayMailItem(const _GraphNodeStruct* node, BYTE open) {
  try {
    if (!node) return false;
    char record[kRecordSize];
    if (!ReadRecord(kRecordTextMax, node->recordOffset, record)) return false;
    record[kRecordTextMax] = '\0';
    std::vector<std::string_view> fields = SplitRecordFields(std::string_view(record));
    if (fields.size() <= record_log::kSubjectField) throw std::runtime_error("record too short");
    const std::string code(fields[record_log::kCodeField]);
    selEntryId_.assign(fields[record_log::kEntryIdField]);
    selSender_.assign(fields[record_log::kSenderField]);
    selFolderPath_.assign(fields[record_log::kFolderPathField]);
    const std::string receivedText(fields[record_log::kReceivedTextField]);
    selStoreId_.assign(fields[record_log::kStoreIdField]);
    selReceived_.assign(fields[record_log::kReceivedField]);
    std::string_view subject = fields[record_log::kSubjectField];
    selSubject_.assign(subject.size() >= 2 ? subject.substr(0, subject.size() - 2) : std::string_view());

    if ((code == "NN" || code == "NS" || code == "WL") && g_SBaseFunc) {
      std::string folderId;
      g_SBaseFunc->GetFolderEntryID(folderId, selEntryId_, selStoreId_);
      if (!folderId.empty()) g_SBaseFunc->GetFolderPath(selFolderPath_, folderId, selStoreId_);
    }
    if (selSender_ != node->sender ||
        CompareDateTime(OleDateFromText(selReceived_), OleDateFromText(node->received)) != 0) {
      return false;
    }
    ShowMailInfo(selFolderPath_, selSender_, selSubject_, receivedText);
    if (open) {
      if (g_OLExtFunc &&
          g_OLExtFunc->GetMessageID(selEntryId_, selStoreId_, selFolderPath_, selReceived_, selSender_, selSubject_)) {
        HourGlass wait;
        if (g_SBaseFunc) g_SBaseFunc->DisplayMailMessage(selStoreId_, selEntryId_);
      } else {
        MessageBoxW(nullptr, notFoundText_.c_str(), u"Quorvane", MB_OK);
      }
    }
    return true;
  } catch (...) {
    mail::LogError("DisplayMailItem - Exception Error Raised ...");
    return false;
  }
}

void TfrmGraph::ShowMailInfo(const std::string& folderPath, const std::string& sender, const std::string& subject,
                             const std::string& received) {
  OutputDebugStringA(("pcLogSubject: " + subject + "\n").c_str());
  lblFolderPath->Caption = folderPath;
  lblFrom->Caption = sender;
  lblSubject->Caption = subject;
  lblReceived->Caption = received;
}

void TfrmGraph::ClearMailInfo() {
  for (vcl::TLabel* l : {lblFolderPath, lblFrom, lblSubject, lblReceived}) l->Caption = "";
}

void TfrmGraph::OnDblClick_Series14(chart::TChartSeries*, int, vcl::TMouseButton, vcl::TShiftState, int, int) {
  if (selectedNode_) DisplayMailItem(selectedNode_, 1);
}

void TfrmGraph::OnClickSeries_Chart(chart::TChart*, chart::TChartSeries*, int, vcl::TMouseButton, vcl::TShiftState,
                                    int, int) {
  seriesClicked_ = 1;
}

void TfrmGraph::OnClick_Chart(vcl::TObject*) {
  if (seriesClicked_) {
    seriesClicked_ = 0;
    return;
  }
  ClearMailInfo();
  Series14->Clear();
  SetToolButtons(0);
}

void TfrmGraph::SetToolButtons(int mode) {
  switch (mode) {
    case 0:
      TBtnSpam->Enabled = false;
      TBtnNonSpam->Enabled = false;
      TBtnDelete->Enabled = false;
      break;
    case 1:
      TBtnSpam->Enabled = true;
      TBtnNonSpam->Enabled = false;
      TBtnDelete->Enabled = true;
      break;
    case 2:
      TBtnSpam->Enabled = false;
      TBtnNonSpam->Enabled = true;
      TBtnDelete->Enabled = true;
      break;
    default:
      break;
  }
}

void TfrmGraph::Reload() {
  ClearGraph();
  GenerateGraphNodeList(true);
}

void TfrmGraph::Reclassify(bool toSpam) {
  HourGlass wait;
  // Only a selected mail's texts belong to a mail on screen.
  if (!selSeries_ || !selectedNode_) return;
  std::string& guard = toSpam ? spamGuard_ : nonSpamGuard_;
  if (guard == selEntryId_) return;
  guard = selEntryId_;
  if (g_OLExtFunc &&
      g_OLExtFunc->GraphReClassifies(selStoreId_, selFolderPath_, selReceived_, selSender_, selSubject_, toSpam)) {
    FlushRecordLog();  // the reload reads the correction's record
    Reload();
  }
  (toSpam ? nonSpamGuard_ : spamGuard_).clear();
}

void TfrmGraph::OnClick_TBtnSpam(vcl::TObject*) { Reclassify(true); }

void TfrmGraph::OnClick_TBtnNonSpam(vcl::TObject*) { Reclassify(false); }

void TfrmGraph::OnClick_TBtnDelete(vcl::TObject*) {
  HourGlass wait;
  if (!selSeries_ || !selectedNode_ || !selList_) return;
  if (!g_OLExtFunc || !g_OLExtFunc->MoveItemToDelFolder(selStoreId_, selFolderPath_, selReceived_, selSender_, selSubject_)) return;
  ClearMailInfo();
  Series14->Clear();
  --selCount_;
  char text[16];
  std::snprintf(text, sizeof text, "%d", selCount_);
  if (selCountLabel_) selCountLabel_->Caption = text;
  selSeries_->Delete(selIndex_);
  selList_->erase(selList_->begin() + selIndex_);
  ClearSelection();
  SetToolButtons(0);
}
