#include "platform/vcl/comctrls.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBitmap>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/qt_support.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/rtf.h"

namespace vcl {

// --- TProgressBar

TProgressBar::TProgressBar(TWinControl* parent) : TWinControl(parent, new QProgressBar) {
  static_cast<QProgressBar*>(Widget())->setTextVisible(false);
  Min.Bind([this] { return min_; }, [this](const int& v) { min_ = v; max_ = std::max(max_, v); Apply(); });
  Max.Bind([this] { return max_; }, [this](const int& v) { max_ = v; min_ = std::min(min_, v); Apply(); });
  Position.Bind([this] { return position_; }, [this](const int& v) { position_ = v; Apply(); });
  Smooth.Bind([this] { return smooth_; }, [this](const bool& v) { smooth_ = v; });
  Step.Bind([this] { return step_; }, [this](const int& v) { step_ = v; });
  Apply();
  SetBounds(0, 0, 150, 17);
}

void TProgressBar::Apply() {
  position_ = std::clamp(position_, min_, max_);
  auto* w = static_cast<QProgressBar*>(Widget());
  w->setRange(min_, max_);
  w->setValue(position_);
}

void TProgressBar::StepIt() {
  int next = position_ + step_;
  position_ = next > max_ ? min_ + (next - max_) % std::max(1, max_ - min_) : next;
  Apply();
}

// --- TToolBar

TToolBar::TToolBar(TWinControl* parent) : TWinControl(parent, new QWidget) {
  ShowCaptions.Bind([this] { return showCaptions_; }, [this](const bool& v) { showCaptions_ = v; Relayout(); });
  List.Bind([this] { return list_; }, [this](const bool& v) { list_ = v; Relayout(); });
  ButtonWidth.Bind([this] { return buttonWidth_; }, [this](const int& v) { buttonWidth_ = v; Relayout(); });
  ButtonHeight.Bind([this] { return buttonHeight_; }, [this](const int& v) { buttonHeight_ = v; Relayout(); });
  Images.Bind([this] { return images_; }, [this](TImageList* const& v) { images_ = v; Relayout(); });
  SetBounds(0, 0, 150, 29);
}

TToolBar::~TToolBar() {
  // The buttons outlive this part of the bar (its base destroys them).
  for (TToolButton* b : buttons_) b->bar_ = nullptr;
}

void TToolBar::Relayout() {
  int x = 0;
  for (TToolButton* b : buttons_) {
    if (!b->Visible) continue;
    int w = b->style_ == tbsSeparator ? 8 : buttonWidth_;
    b->SetBounds(x, 2, w, buttonHeight_);
    b->ApplyFace();
    x += w;
  }
}

// --- TToolButton

namespace {

QIcon IconFrom(const TImageList* list, int index) {
  TBitmap bmp;
  if (!list || !list->GetBitmap(index, &bmp)) return QIcon();
  QPixmap pm = QPixmap::fromImage(bmp.Image());
  if (const TBitmap* mask = list->Mask(index)) {
    // Black in the mask is opaque.
    QImage m = mask->Image().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    m.invertPixels();
    pm.setMask(QBitmap::fromImage(m));
  }
  return QIcon(pm);
}

}  // namespace

TToolButton::TToolButton(TWinControl* parent)
    : TControl(parent, new QToolButton), bar_(dynamic_cast<TToolBar*>(parent)) {
  auto* w = static_cast<QToolButton*>(Widget());
  w->setAutoRaise(true);
  QObject::connect(w, &QToolButton::clicked, [this] { Click(); });
  ImageIndex.Bind([this] { return imageIndex_; }, [this](const int& v) { imageIndex_ = v; ApplyFace(); });
  Style.Bind([this] { return style_; },
             [this](const TToolButtonStyle& v) {
               style_ = v;
               if (bar_) bar_->Relayout();
             });
  Visible.Bind([this] { return visible_; },
               [this](const bool& v) {
                 visible_ = v;
                 ApplyVisible();
                 if (bar_) bar_->Relayout();
               });
  if (bar_) {
    bar_->buttons_.push_back(this);
    bar_->Relayout();
  }
}

TToolButton::~TToolButton() {
  if (bar_) {
    auto& list = bar_->buttons_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TToolButton::TextChanged() { ApplyFace(); }

void TToolButton::ApplyFace() {
  auto* w = static_cast<QToolButton*>(Widget());
  bool captions = bar_ ? bar_->showCaptions_ : true;
  bool list = bar_ ? bar_->list_ : false;
  w->setText(captions ? qt::ToQ(caption_) : QString());
  QIcon icon = IconFrom(bar_ ? bar_->images_ : nullptr, imageIndex_);
  w->setIcon(icon);
  if (bar_ && bar_->images_) w->setIconSize(QSize(bar_->images_->Width, bar_->images_->Height));
  if (icon.isNull()) {
    w->setToolButtonStyle(Qt::ToolButtonTextOnly);
  } else if (!captions) {
    w->setToolButtonStyle(Qt::ToolButtonIconOnly);
  } else {
    w->setToolButtonStyle(list ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
  }
}

// --- TRichEdit

TRichEdit::TRichEdit(TWinControl* parent) : TWinControl(parent, new QTextBrowser) {
  auto* w = static_cast<QTextBrowser*>(Widget());
  w->setOpenLinks(false);
  w->setReadOnly(false);
  ReadOnly.Bind([this] { return readOnly_; },
                [this](const bool& v) {
                  readOnly_ = v;
                  static_cast<QTextBrowser*>(Widget())->setReadOnly(v);
                });
  ScrollBars.Bind([this] { return scrollBars_; },
                  [this](const TScrollStyle& v) {
                    scrollBars_ = v;
                    auto* tb = static_cast<QTextBrowser*>(Widget());
                    tb->setVerticalScrollBarPolicy((v & ssVertical) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
                    tb->setHorizontalScrollBarPolicy((v & ssHorizontal) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
                  });
  WordWrap.Bind([this] { return wordWrap_; },
                [this](const bool& v) {
                  wordWrap_ = v;
                  static_cast<QTextBrowser*>(Widget())->setLineWrapMode(v ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
                });
  Text.Bind([this] { return PlainText(); }, [this](const std::u16string& v) { SetTextBuf(win::Utf16ToUtf8(v)); });
  color_ = clWindow;
  SetBounds(0, 0, 185, 89);
}

void TRichEdit::SetTextBuf(std::string_view bytes) {
  auto* w = static_cast<QTextBrowser*>(Widget());
  if (rtf::LooksLikeRtf(bytes)) {
    w->setHtml(QString::fromStdString(rtf::ToHtml(rtf::Parse(bytes))));
  } else {
    // Plain 8-bit text is in the system code page, UTF-8 here.
    w->setPlainText(qt::ToQ(win::Utf8ToUtf16(bytes)));
  }
}

void TRichEdit::Clear() { static_cast<QTextBrowser*>(Widget())->clear(); }

std::u16string TRichEdit::PlainText() const {
  return qt::FromQ(static_cast<QTextBrowser*>(Widget())->toPlainText());
}

// --- keys and dragging shared by the tree and the list

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers m) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  return s;
}

// The virtual-key code of a Qt key; 0 for keys the controls do not report.
int VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_F1: return VK_F1;
    case Qt::Key_F5: return VK_F5;
    default: return 0;
  }
}

// Hands the widget's key presses to a control's OnKeyDown first.
class KeyForwarder : public QObject {
 public:
  KeyForwarder(QWidget* widget, TObject* sender, TKeyEvent* handler)
      : QObject(widget), sender_(sender), handler_(handler) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !*handler_) return false;
    auto* e = static_cast<QKeyEvent*>(event);
    int key = VirtualKeyOf(e->key());
    if (key == 0) return false;
    (*handler_)(sender_, key, ShiftOf(e->modifiers()));
    return key == 0;
  }

 private:
  TObject* sender_;
  TKeyEvent* handler_;
};

}  // namespace

// Follows a press on the list's rows: a move past the drag distance with the
// left button held starts a drag, and the release drops the rows on the tree
// view under the pointer. The pointer stays grabbed by the list meanwhile.
class ListDragTracker : public QObject {
 public:
  ListDragTracker(TListView* list, QWidget* viewport) : QObject(viewport), list_(list), viewport_(viewport) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        pressed_ = e->button() == Qt::LeftButton && list_->dragMode_ == dmAutomatic &&
                   list_->GetItemAt(e->position().toPoint().x(), e->position().toPoint().y()) >= 0;
        start_ = e->position().toPoint();
        return false;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return false;
        if (!dragging_ && (e->position().toPoint() - start_).manhattanLength() >= QApplication::startDragDistance()) {
          dragging_ = true;
          QApplication::setOverrideCursor(Qt::DragMoveCursor);
        }
        if (dragging_) {
          int x = 0, y = 0;
          TTreeView* target = TargetAt(e->globalPosition().toPoint(), &x, &y);
          bool accept = target && target->OnDragDrop;
          if (accept && target->OnDragOver) target->OnDragOver(target, list_, x, y, accept);
          QApplication::changeOverrideCursor(accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        }
        // The rows' own handling would stretch the selection over the way.
        return dragging_;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        const bool dropped = dragging_;
        pressed_ = dragging_ = false;
        if (!dropped) return false;
        QApplication::restoreOverrideCursor();
        int x = 0, y = 0;
        if (TTreeView* target = TargetAt(e->globalPosition().toPoint(), &x, &y)) {
          bool accept = static_cast<bool>(target->OnDragDrop);
          if (accept && target->OnDragOver) target->OnDragOver(target, list_, x, y, accept);
          if (accept) target->OnDragDrop(target, list_, x, y);
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // The tree view whose rows lie under this screen point, with the point in its client area.
  TTreeView* TargetAt(QPoint global, int* x, int* y) const {
    // The list's own window first: its place on the screen may lie partly off it.
    QWidget* top = viewport_->window();
    QWidget* under = top->childAt(top->mapFromGlobal(global));
    if (!under) under = QApplication::widgetAt(global);
    auto* tree = dynamic_cast<TTreeView*>(under ? qt::ControlOf(under) : nullptr);
    if (!tree) return nullptr;
    QPoint local = static_cast<QTreeWidget*>(tree->Widget())->viewport()->mapFromGlobal(global);
    *x = local.x();
    *y = local.y();
    return tree;
  }

  TListView* list_;
  QWidget* viewport_;
  QPoint start_;
  bool pressed_ = false;
  bool dragging_ = false;
};

// --- TTreeView

namespace {

QTreeWidget* TreeOf(const TTreeView* view) { return static_cast<QTreeWidget*>(view->Widget()); }
QTreeWidgetItem* ItemOf(void* item) { return static_cast<QTreeWidgetItem*>(item); }

}  // namespace

TTreeNode::~TTreeNode() {
  children_.clear();
  delete ItemOf(item_);
}

std::u16string TTreeNode::Text() const { return qt::FromQ(ItemOf(item_)->text(0)); }
void TTreeNode::SetText(std::u16string_view text) { ItemOf(item_)->setText(0, qt::ToQ(text)); }
bool TTreeNode::Bold() const { return ItemOf(item_)->font(0).bold(); }
void TTreeNode::SetBold(bool bold) {
  QFont f = ItemOf(item_)->font(0);
  f.setBold(bold);
  ItemOf(item_)->setFont(0, f);
}
bool TTreeNode::Expanded() const { return ItemOf(item_)->isExpanded(); }
void TTreeNode::Expand() { ItemOf(item_)->setExpanded(true); }

TTreeView::TTreeView(TWinControl* parent) : TWinControl(parent, new QTreeWidget) {
  QTreeWidget* w = TreeOf(this);
  w->setHeaderHidden(true);
  w->setColumnCount(1);
  w->setSelectionMode(QAbstractItemView::SingleSelection);
  w->setUniformRowHeights(true);
  w->setExpandsOnDoubleClick(true);
  // Long names scroll sideways rather than lose their ends.
  w->header()->setStretchLastSection(false);
  w->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  w->viewport()->setAttribute(Qt::WA_NoMousePropagation);
  QObject::connect(w, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
    if (updating_ == 0 && OnChange) OnChange(this);
  });
  w->installEventFilter(new KeyForwarder(w, this, &OnKeyDown));
  color_ = clWindow;
  SetBounds(0, 0, 121, 97);
}

TTreeView::~TTreeView() {
  ++updating_;
  top_.clear();
}

TTreeNode* TTreeView::Add(TTreeNode* parent, std::u16string_view text) {
  auto* item = new QTreeWidgetItem(QStringList{qt::ToQ(text)});
  std::unique_ptr<TTreeNode> node(new TTreeNode(this, parent, item));
  TTreeNode* raw = node.get();
  ++updating_;
  if (parent) {
    ItemOf(parent->item_)->addChild(item);
    parent->children_.push_back(std::move(node));
  } else {
    TreeOf(this)->addTopLevelItem(item);
    top_.push_back(std::move(node));
  }
  --updating_;
  return raw;
}

void TTreeView::Delete(TTreeNode* node) {
  if (!node) return;
  auto& list = node->parent_ ? node->parent_->children_ : top_;
  auto it = std::find_if(list.begin(), list.end(), [node](const std::unique_ptr<TTreeNode>& n) { return n.get() == node; });
  if (it == list.end()) return;
  bool wasSelected = false;
  for (TTreeNode* n = Selected(); n; n = n->parent_) wasSelected = wasSelected || n == node;
  std::unique_ptr<TTreeNode> gone = std::move(*it);
  list.erase(it);
  ++updating_;
  gone.reset();
  --updating_;
  if (wasSelected && updating_ == 0 && OnChange) OnChange(this);
}

void TTreeView::Clear() {
  ++updating_;
  top_.clear();
  TreeOf(this)->clear();
  --updating_;
}

TTreeNode* TTreeView::NodeOf(const void* item) const {
  if (!item) return nullptr;
  std::vector<TTreeNode*> stack;
  for (const auto& n : top_) stack.push_back(n.get());
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    if (n->item_ == item) return n;
    for (const auto& c : n->children_) stack.push_back(c.get());
  }
  return nullptr;
}

TTreeNode* TTreeView::Selected() const { return NodeOf(TreeOf(this)->currentItem()); }

void TTreeView::Select(TTreeNode* node) {
  TreeOf(this)->setCurrentItem(node ? ItemOf(node->item_) : nullptr);
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const { return NodeOf(TreeOf(this)->itemAt(x, y)); }

TRect TTreeView::NodeRect(TTreeNode* node) const {
  if (!node) return {};
  QRect r = TreeOf(this)->visualItemRect(ItemOf(node->item_));
  return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

void TTreeView::BeginUpdate() {
  ++updating_;
  TreeOf(this)->setUpdatesEnabled(false);
}

void TTreeView::EndUpdate() {
  if (--updating_ == 0) TreeOf(this)->setUpdatesEnabled(true);
}

// --- TListView

// The list's rows as Qt's view asks for them, from the owner's OnData. The
// view asks for several roles of each cell as it paints: the rows asked for
// last are kept, so that OnData runs once per row and painting.
class OwnerDataModel : public QAbstractTableModel {
 public:
  explicit OwnerDataModel(TListView* list) : list_(list) {}

  struct Column {
    QString caption;
    int width;
    TAlignment alignment;
  };

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_) return {};
    const std::size_t column = static_cast<std::size_t>(index.column());
    switch (role) {
      case Qt::DisplayRole: {
        const TListRow& row = Row(index.row());
        return column < row.Cells.size() ? qt::ToQ(row.Cells[column]) : QString();
      }
      case Qt::FontRole: {
        if (!Row(index.row()).Bold) return {};
        QFont f = list_->Widget()->font();
        f.setBold(true);
        return f;
      }
      case Qt::TextAlignmentRole: {
        const TAlignment a = column < columns_.size() ? columns_[column].alignment : taLeftJustify;
        return static_cast<int>((a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                                Qt::AlignVCenter);
      }
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
    if (role == Qt::DisplayRole) return columns_[static_cast<std::size_t>(section)].caption;
    return {};
  }

  void AddColumn(Column c) {
    beginInsertColumns({}, static_cast<int>(columns_.size()), static_cast<int>(columns_.size()));
    columns_.push_back(std::move(c));
    endInsertColumns();
  }
  void SetRows(int rows) {
    beginResetModel();
    rows_ = std::max(0, rows);
    cache_.clear();
    endResetModel();
  }
  void Forget() {
    cache_.clear();
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
  }
  int rows() const { return rows_; }
  const std::vector<Column>& columns() const { return columns_; }

 private:
  // Rows painted together are a screenful; a few screens are kept.
  static constexpr std::size_t kKeptRows = 512;

  const TListRow& Row(int index) const {
    auto it = cache_.find(index);
    if (it != cache_.end()) return it->second;
    if (cache_.size() >= kKeptRows) cache_.clear();
    TListRow row;
    if (list_->OnData) list_->OnData(list_, index, row);
    return cache_.emplace(index, std::move(row)).first->second;
  }

  TListView* list_;
  int rows_ = 0;
  std::vector<Column> columns_;
  mutable std::unordered_map<int, TListRow> cache_;
};

namespace {

QTreeView* ViewOf(const TListView* list) { return static_cast<QTreeView*>(list->Widget()); }

}  // namespace

TListView::TListView(TWinControl* parent) : TWinControl(parent, new QTreeView), model_(std::make_unique<OwnerDataModel>(this)) {
  QTreeView* w = ViewOf(this);
  w->setModel(model_.get());
  w->setRootIsDecorated(false);
  w->setItemsExpandable(false);
  w->setUniformRowHeights(true);  // rows are placed without measuring each one
  w->setAllColumnsShowFocus(true);
  w->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w->setSelectionBehavior(QAbstractItemView::SelectRows);
  w->setEditTriggers(QAbstractItemView::NoEditTriggers);
  w->setTextElideMode(Qt::ElideRight);
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  w->header()->setSectionsClickable(true);
  w->header()->setSortIndicatorShown(false);
  w->header()->setStretchLastSection(false);
  w->viewport()->setAttribute(Qt::WA_NoMousePropagation);
  w->viewport()->installEventFilter(new ListDragTracker(this, w->viewport()));
  w->installEventFilter(new KeyForwarder(w, this, &OnKeyDown));
  QObject::connect(w->header(), &QHeaderView::sectionClicked, [this](int section) {
    if (OnColumnClick) OnColumnClick(this, section);
  });
  QObject::connect(w, &QWidget::customContextMenuRequested, [this](const QPoint& pos) {
    if (OnContextPopup) {
      QPoint global = ViewOf(this)->viewport()->mapToGlobal(pos);
      OnContextPopup(this, global.x(), global.y());
    }
  });
  auto changed = [this] {
    if (!quiet_ && OnSelectItem) OnSelectItem(this);
  };
  QObject::connect(w->selectionModel(), &QItemSelectionModel::selectionChanged, changed);
  QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged, changed);
  ItemCount.Bind([this] { return model_->rows(); },
                 [this](const int& v) {
                   quiet_ = true;
                   model_->SetRows(v);
                   quiet_ = false;
                 });
  DragMode.Bind([this] { return dragMode_; }, [this](const TDragMode& v) { dragMode_ = v; });
  TopIndex.Bind(
      [this] {
        QModelIndex top = ViewOf(this)->indexAt(QPoint(1, 1));
        return top.isValid() ? top.row() : (model_->rows() > 0 ? 0 : -1);
      },
      [this](const int& v) {
        if (v < 0 || v >= model_->rows()) return;
        ViewOf(this)->scrollTo(model_->index(v, 0), QAbstractItemView::PositionAtTop);
      });
  color_ = clWindow;
  SetBounds(0, 0, 250, 150);
}

TListView::~TListView() {
  quiet_ = true;
  ViewOf(this)->setModel(nullptr);
}

void TListView::AddColumn(std::u16string_view caption, int width, TAlignment alignment) {
  model_->AddColumn({qt::ToQ(caption), width, alignment});
  ViewOf(this)->setColumnWidth(static_cast<int>(model_->columns().size()) - 1, width);
}

int TListView::ColumnCount() const { return static_cast<int>(model_->columns().size()); }
int TListView::ColumnWidth(int column) const { return ViewOf(this)->columnWidth(column); }

void TListView::SetSortMark(int column, bool ascending) {
  QHeaderView* h = ViewOf(this)->header();
  h->setSortIndicatorShown(column >= 0);
  if (column >= 0) h->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TListView::InvalidateRows() { model_->Forget(); }

int TListView::VisibleRowCount() const {
  QTreeView* w = ViewOf(this);
  int rowHeight = model_->rows() > 0 ? w->sizeHintForRow(0) : 0;
  if (rowHeight <= 0) rowHeight = w->fontMetrics().height() + 4;
  return std::max(1, w->viewport()->height() / rowHeight);
}

int TListView::GetItemAt(int x, int y) const {
  QModelIndex i = ViewOf(this)->indexAt(QPoint(x, y));
  return i.isValid() ? i.row() : -1;
}

TRect TListView::ItemRect(int row) const {
  if (row < 0 || row >= model_->rows()) return {};
  QTreeView* w = ViewOf(this);
  QRect r = w->visualRect(model_->index(row, 0));
  return Rect(0, r.top(), w->viewport()->width(), r.bottom() + 1);
}

TPoint TListView::ClientToScreen(TPoint point) const {
  QPoint p = ViewOf(this)->viewport()->mapToGlobal(QPoint(point.X, point.Y));
  return TPoint{p.x(), p.y()};
}

int TListView::ItemIndex() const {
  QModelIndex i = ViewOf(this)->selectionModel()->currentIndex();
  return i.isValid() ? i.row() : -1;
}

std::vector<int> TListView::Selection() const {
  std::vector<int> rows;
  // Ranges, not indexes: a selection of every row of a long list is one range.
  for (const QItemSelectionRange& range : ViewOf(this)->selectionModel()->selection()) {
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int TListView::SelCount() const {
  int n = 0;
  for (const QItemSelectionRange& range : ViewOf(this)->selectionModel()->selection()) n += range.height();
  return n;
}

void TListView::SetSelection(const std::vector<int>& rows, int current) {
  QItemSelectionModel* sm = ViewOf(this)->selectionModel();
  QItemSelection selection;
  const int last = static_cast<int>(model_->columns().size()) - 1;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    if (rows[i] >= 0 && rows[j] < model_->rows()) {
      selection.select(model_->index(rows[i], 0), model_->index(rows[j], std::max(0, last)));
    }
    i = j + 1;
  }
  quiet_ = true;
  if (current >= 0 && current < model_->rows()) {
    sm->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
  }
  sm->select(selection, QItemSelectionModel::ClearAndSelect);
  quiet_ = false;
}

void TListView::SelectAll() { ViewOf(this)->selectAll(); }

// --- TStatusBar

TStatusBar::TStatusBar(TWinControl* parent) : TWinControl(parent, new QStatusBar) {
  auto* bar = static_cast<QStatusBar*>(Widget());
  bar->setSizeGripEnabled(false);
  auto* label = new QLabel;
  bar->addWidget(label, 1);
  SimpleText.Bind([this] { return text_; },
                  [this, label](const std::u16string& v) {
                    text_ = v;
                    label->setText(qt::ToQ(v));
                  });
  SetBounds(0, 0, 200, 22);
}

}  // namespace vcl
