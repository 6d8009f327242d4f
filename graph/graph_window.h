// TfrmGraph: the performance graph window. It plots every mail of the
// default store at its two scores (spam score across, non-spam score up),
// coloured by the class of its record, with the threshold line y = A·x + B of
// the new-mail filter and a handle by which the user drags the line. A legend
// counts the mails of each class; a tool bar reclassifies or deletes the
// selected mail, whose details show below the chart.
//
// One instance lives for the whole connection on the user-interface thread;
// closing only hides it, and stores the threshold and the window's bounds.
// Loads run on the graph thread (see graph_thread.h) or, for the reload after
// a reclassification, synchronously. The window touches the parse list only
// when no graph thread runs; closing or destroying it stops a running load.
#pragma once

#include <memory>
#include <string>

#include "graph/graph_data.h"
#include "graph/graph_thread.h"
#include "mail/record_lookup.h"
#include "platform/chart/chart.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"
#include "services/reg_func.h"

// The window's language file in the Lang folder.
inline constexpr char kGraphLanguageFile[] = "Graph_Frames.cfg";
inline constexpr char kGraphCaption[] = "Quorvane Performance Graph";

class TfrmGraph : public vcl::TForm {
 public:
  // Reads the default store's StoreID from g_StoreRoot; throws (and keeps
  // nothing) when it cannot be had.
  explicit TfrmGraph(vcl::TComponent* owner);
  // A window for a store given by its StoreID, without the object model.
  TfrmGraph(vcl::TComponent* owner, const std::string& defaultStoreId);
  // Stops a running load, then frees every node.
  ~TfrmGraph() override;
  TfrmGraph(const TfrmGraph&) = delete;
  TfrmGraph& operator=(const TfrmGraph&) = delete;

  // Loading and the record log.
  void GenerateGraphNodeList(bool sync);
  bool OpenLogFile();
  static void FreeNodes(GraphNodeList& list);
  // Reads count bytes of the open record log at offset; false (box shown) on a file error.
  bool ReadRecord(std::size_t count, std::int64_t offset, char* buffer);

  // Plotting and the threshold line.
  void PlotNodes();
  void ClearGraph();
  void DrawThreshold();
  void RestoreBounds();
  void FitLegendPanel();
  void AlignInfoLabels();

  // Selection and the mail actions.
  void SetSelection(chart::TChartSeries* series, GraphNodeList* list, int index, vcl::TLabel* countLabel,
                    int count);
  void ClearSelection();
  void HighlightPoint(float x, float y, vcl::TColor colour);
  // True when the record still belongs to the node and its details are shown.
  bool DisplayMailItem(const _GraphNodeStruct* node, BYTE open);
  void ShowMailInfo(const std::string& folderPath, const std::string& sender, const std::string& subject,
                    const std::string& received);
  void ClearMailInfo();
  void SetToolButtons(int mode);
  void Reload();

  // Event handlers.
  void OnClose_Form(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void OnResize_Form(vcl::TObject* Sender);
  void Timer1Timer(vcl::TObject* Sender);
  void OnMouseDown_Chart1(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void OnMouseMove_Chart1(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void OnMouseUp_Chart1(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void btnCancelClick(vcl::TObject* Sender);
  void btnCloseClick(vcl::TObject* Sender);
  void btnHelpClick(vcl::TObject* Sender);
  // The nine mail series' handlers share one shape: each selects point
  // ValueIndex of its own series (see kMailSeries).
  void OnClick_Series(chart::TChartSeries* series, int ValueIndex);
  void OnClick_Series1(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series2(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series3(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series4(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series5(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series6(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series9(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series10(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClick_Series12(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnDblClick_Series14(chart::TChartSeries* Sender, int ValueIndex, vcl::TMouseButton, vcl::TShiftState, int, int);
  void OnClickSeries_Chart(chart::TChart* Sender, chart::TChartSeries* Series, int ValueIndex, vcl::TMouseButton,
                           vcl::TShiftState, int, int);
  void OnClick_Chart(vcl::TObject* Sender);
  void OnClick_TBtnSpam(vcl::TObject* Sender);
  void OnClick_TBtnNonSpam(vcl::TObject* Sender);
  void OnClick_TBtnDelete(vcl::TObject* Sender);

  // Components.
  chart::TChart* Chart1 = nullptr;
  chart::TPointSeries* Series1 = nullptr;   // "Spam": TS with x >= y
  chart::TPointSeries* Series2 = nullptr;   // "Non Spam": TN with x <= y
  chart::TPointSeries* Series3 = nullptr;   // "New Spam": NS
  chart::TPointSeries* Series4 = nullptr;   // "New Non Spam": NN
  chart::TPointSeries* Series5 = nullptr;   // "False Positive": RN
  chart::TPointSeries* Series6 = nullptr;   // "False Negative": RS
  chart::TLineSeries* Series7 = nullptr;    // "Threshold"
  chart::TPointSeries* Series8 = nullptr;   // "Not Classify": never filled
  chart::TPointSeries* Series9 = nullptr;   // "XSpam": TS with x < y
  chart::TPointSeries* Series10 = nullptr;  // "XNon Spam": TN with x > y
  chart::TPointSeries* Series11 = nullptr;  // "ThresholdDrag": the handle
  chart::TPointSeries* Series12 = nullptr;  // "Whitelist": WL
  chart::TPointSeries* Series13 = nullptr;  // "False Whitelist": never filled
  chart::TPointSeries* Series14 = nullptr;  // "HighLight": the selected point

  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TPanel* Panel8 = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  vcl::TPanel* Panel2 = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  vcl::TPanel* Panel4 = nullptr;
  vcl::TPanel* Panel5 = nullptr;
  vcl::TPanel* Panel6 = nullptr;
  vcl::TPanel* Panel7 = nullptr;
  vcl::TLabel* lblTitle_Spam = nullptr;
  vcl::TLabel* lblTitle_NonSpam = nullptr;
  vcl::TLabel* lblTitle_NewSpam = nullptr;
  vcl::TLabel* lblTitle_NewNonSpam = nullptr;
  vcl::TLabel* lblTitle_FPositive = nullptr;
  vcl::TLabel* lblTitle_FNegative = nullptr;
  vcl::TLabel* lblTitle_Whitelist = nullptr;
  vcl::TLabel* lblSpam = nullptr;
  vcl::TLabel* lblNonSpam = nullptr;
  vcl::TLabel* lblNewSpam = nullptr;
  vcl::TLabel* lblNewNonSpam = nullptr;
  vcl::TLabel* lblFalsePositive = nullptr;
  vcl::TLabel* lblFalseNegative = nullptr;
  vcl::TLabel* lblWhitelist = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TLabel* lblLoading = nullptr;
  vcl::TProgressBar* ProgressBar1 = nullptr;

  vcl::TGroupBox* TntGroupBox1 = nullptr;
  vcl::TToolBar* TntToolBar1 = nullptr;
  vcl::TToolButton* TBtnDelete = nullptr;
  vcl::TToolButton* TBtnSpam = nullptr;
  vcl::TToolButton* TBtnNonSpam = nullptr;
  std::unique_ptr<vcl::TImageList> ImageList1;

  vcl::TGroupBox* GroupBox2 = nullptr;
  vcl::TLabel* lblTitle_FPath = nullptr;
  vcl::TLabel* lblTitle_From = nullptr;
  vcl::TLabel* lblTitle_Subject = nullptr;
  vcl::TLabel* lblTitle_Recv = nullptr;
  vcl::TLabel* lblFolderPath = nullptr;
  vcl::TLabel* lblFrom = nullptr;
  vcl::TLabel* lblSubject = nullptr;
  vcl::TLabel* lblReceived = nullptr;

  vcl::TButton* btnHelp = nullptr;
  vcl::TButton* btnCancel = nullptr;
  vcl::TButton* btnClose = nullptr;
  std::unique_ptr<vcl::TTimer> Timer1;

  // The category lists, one per mail series, in the order of kMailSeries.
  enum MailList {
    kSpamList,
    kNonSpamList,
    kNewSpamList,
    kNewNonSpamList,
    kFalsePositiveList,
    kFalseNegativeList,
    kNotClassifyList,
    kXSpamList,
    kXNonSpamList,
    kWhitelistList,
    kFalseWhitelistList,
    kListCount
  };
  using SeriesClick = void (TfrmGraph::*)(chart::TChartSeries*, int, vcl::TMouseButton,
                                          vcl::TShiftState, int, int);
  // One mail series: the record code that fills it (none for the two never
  // filled) and on which side of x = y, the label that counts every mail of
  // the code, its click handler and the tool-button mode a click sets.
  // Plotting, clicking and the tests all read this one table.
  struct MailSeries {
    chart::TPointSeries* TfrmGraph::*series;
    const char* code;                     // nullptr: never filled, not clickable
    bool (*takes)(float x, float y);      // whether a node of the code at (x, y) goes here
    vcl::TLabel* TfrmGraph::*countLabel;  // nullptr without a code
    SeriesClick onClick;
    int mode;
  };
  static const MailSeries kMailSeries[kListCount];

  // State, readable by tests.
  double PointA() const { return pointA_; }
  double PointB() const { return pointB_; }
  bool Loading() const { return loading_ != 0; }
  const GraphNodeList& ParseList() const { return parseList_; }
  const GraphNodeList& CategoryList(MailList index) const { return lists_[index]; }
  const _GraphNodeStruct* SelectedNode() const { return selectedNode_; }
  chart::TChartSeries* SelectedSeries() const { return selSeries_; }
  const std::string& DefaultStoreId() const { return storeId_; }
  const std::string& SelEntryId() const { return selEntryId_; }
  const std::string& SelFolderPath() const { return selFolderPath_; }
  const std::string& SelSubject() const { return selSubject_; }
  int DragIndex() const { return dragIndex_; }

 private:
  void Build();
  void BuildChart(int width, int height);
  void BuildSeries();
  void WireSeriesEvents();
  void BuildLegend(int left, int width, int height);
  void BuildToolBar(int top);
  void BuildDetails(int top, int width);
  void BuildButtons();
  void LoadTexts();
  void Reclassify(bool toSpam);
  // The list of a clickable mail series (kListCount for any other series),
  // and the count a label shows: every list it counts, at these sizes.
  int ListOf(const chart::TChartSeries* series) const;
  int LabelCount(vcl::TLabel* TfrmGraph::*label, const int (&sizes)[kListCount]) const;

  // The record log and the graph thread.
  std::unique_ptr<RecordLogFile> stream_;
  BYTE loading_ = 0;
  TGraphThread thread_;
  GraphNodeList lists_[kListCount];
  GraphNodeList parseList_;

  // Selection.
  const _GraphNodeStruct* selectedNode_ = nullptr;
  chart::TChartSeries* selSeries_ = nullptr;
  GraphNodeList* selList_ = nullptr;
  vcl::TLabel* selCountLabel_ = nullptr;
  int selCount_ = 0;
  int selIndex_ = -1;
  std::string selStoreId_;
  std::string selFolderPath_;
  std::string selReceived_;
  std::string selSender_;
  std::string selEntryId_;
  std::string selSubject_;
  std::string spamGuard_;
  std::string nonSpamGuard_;
  BYTE seriesClicked_ = 0;

  std::string storeId_;

  // Dragging the threshold handle.
  int dragIndex_ = -1;
  int dragStartY_ = 0;
  double dragStartValue_ = 0;
  double pointA_ = kDefaultPointA;
  double pointB_ = kDefaultPointB;

  int progress_ = 0;
  int legendLeft_ = 0;
  std::string languagePath_;
  std::u16string notFoundText_;
};

extern TfrmGraph* g_frmGraph;
