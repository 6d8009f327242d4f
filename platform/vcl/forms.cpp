#include "platform/vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/vcl/dispatcher.h"
#include "platform/vcl/qt_support.h"
#include "platform/win/message_box.h"
#include "platform/win/ui_thread.h"

namespace vcl {

// The top-level widget of a form: reports the close box and the user's resizing.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}
  void Detach() { form_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The form decides, through its own close handlers.
    e->ignore();
    if (form_) form_->CloseBoxClicked();
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (form_ && !form_->applying_) form_->WidgetResized(e->size().width(), e->size().height());
  }
  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
    // The user moved the window: its place is the form's Left and Top from now on.
    if (form_ && !form_->applying_ && isVisible()) form_->UserMoved(pos().x(), pos().y());
  }
  void keyPressEvent(QKeyEvent* e) override {
    int vk = 0;
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: vk = VK_RETURN; break;
      case Qt::Key_Escape: vk = VK_ESCAPE; break;
      case Qt::Key_F1: vk = VK_F1; break;
      default: break;
    }
    TControl* focused = qt::ControlOf(focusWidget());
    if (vk != 0 && form_ && form_->FormKey(vk, focused)) {
      e->accept();
    } else {
      QWidget::keyPressEvent(e);
    }
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (form_ && e->type() == QEvent::WindowStateChange && !form_->applying_) {
      Qt::WindowStates st = windowState();
      form_->windowState_ = (st & Qt::WindowMinimized) ? wsMinimized : (st & Qt::WindowMaximized) ? wsMaximized : wsNormal;
    }
  }

 private:
  TForm* form_;
};

namespace {
// Every live form, oldest first, for Screen->Forms.
std::vector<TForm*>& LiveForms() {
  static std::vector<TForm*> forms;
  return forms;
}
}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(nullptr, new FormWidget(this)) {
  LiveForms().push_back(this);
  Owner = owner;
  visible_ = false;
  Visible.Bind([this] { return visible_; }, [this](const bool& v) { v ? Show() : Hide(); });
  BorderStyle.Bind([this] { return borderStyle_; },
                   [this](const TFormBorderStyle& v) {
                     borderStyle_ = v;
                     ApplyFlags();
                     ApplyGeometry();
                   });
  BorderIcons.Bind([this] { return borderIcons_; },
                   [this](const TBorderIcons& v) {
                     borderIcons_ = v;
                     ApplyFlags();
                   });
  Position.Bind([this] { return position_; }, [this](const TPosition& v) { position_ = v; });
  WindowState.Bind([this] { return windowState_; },
                   [this](const TWindowState& v) {
                     windowState_ = v;
                     if (!visible_) return;
                     if (v == wsMinimized) {
                       Widget()->showMinimized();
                     } else if (v == wsMaximized) {
                       Widget()->showMaximized();
                     } else {
                       Widget()->showNormal();
                     }
                   });
  ModalResult.Bind([this] { return modalResult_; }, [this](const TModalResult& v) { modalResult_ = v; });
  ApplyFlags();
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  auto& forms = LiveForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  static_cast<FormWidget*>(Widget())->Detach();
  if (ActiveModalForm() == this) modalResult_ = mrCancel;
}

int TForm::FrameWidth() const { return borderStyle_ == bsNone ? 0 : kFormFrameWidth; }
int TForm::FrameHeight() const { return borderStyle_ == bsNone ? 0 : kFormFrameHeight; }

void TForm::ApplyGeometry() {
  applying_ = true;
  Widget()->move(Left, Top);
  Widget()->resize(std::max(0, Width - FrameWidth()), std::max(0, Height - FrameHeight()));
  applying_ = false;
}

void TForm::ApplyVisible() {}

void TForm::ApplyFlags() {
  Qt::WindowFlags f = Qt::Window;
  if (borderStyle_ == bsNone) {
    f |= Qt::FramelessWindowHint;
  } else {
    f |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (borderIcons_ & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (borderIcons_ & biMinimize) f |= Qt::WindowMinimizeButtonHint;
    if ((borderIcons_ & biMaximize) && borderStyle_ == bsSizeable) f |= Qt::WindowMaximizeButtonHint;
    if (borderIcons_ & biHelp) f |= Qt::WindowContextHelpButtonHint;
  }
  bool shown = Widget()->isVisible();
  Widget()->setWindowFlags(f);
  if (shown) Widget()->show();
}

void TForm::TextChanged() { Widget()->setWindowTitle(qt::ToQ(caption_)); }

void TForm::ChildFocused(TControl* control) { ActiveControl = control; }

void TForm::WidgetResized(int clientWidth, int clientHeight) {
  int w = clientWidth + FrameWidth(), h = clientHeight + FrameHeight();
  if (borderStyle_ != bsSizeable) {
    w = Width;
    h = Height;
  }
  SetBounds(Left, Top, w, h);
  QSize want(std::max(0, Width - FrameWidth()), std::max(0, Height - FrameHeight()));
  if (Widget()->size() != want) ApplyGeometry();
}

namespace {

TButton* FindButton(TWinControl* parent, bool cancel) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (auto* b = dynamic_cast<TButton*>(c)) {
      bool wanted = cancel ? b->Cancel : static_cast<bool>(b->Default);
      if (wanted && b->Showing() && b->Enabled) return b;
    }
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      if (TButton* found = FindButton(w, cancel)) return found;
    }
  }
  return nullptr;
}

}  // namespace

bool TForm::FormKey(int virtualKey, TControl* focused) {
  if (virtualKey == VK_RETURN || virtualKey == VK_ESCAPE) {
    TButton* b = FindButton(this, virtualKey == VK_ESCAPE);
    if (!b) return false;
    b->Click();
    return true;
  }
  if (virtualKey == VK_F1) {
    int context = 0;
    for (TControl* c = focused ? focused : ActiveControl; c && context == 0; c = c->Parent()) context = c->HelpContext;
    if (context == 0) context = HelpContext;
    if (!Application || !Application->OnHelp || context == 0) return false;
    Application->OnHelp(HelpFile.empty() ? Application->HelpFile : HelpFile, context);
    return true;
  }
  return false;
}

void TForm::UserMoved(int left, int top) {
  left_ = left;
  top_ = top;
}

void TForm::PlaceOnShow() {
  int l = Left, t = Top;
  TRect area = Screen->WorkAreaRect();
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
      l = area.Left + (area.Width() - Width) / 2;
      t = area.Top + (area.Height() - Height) / 2;
      break;
    case poOwnerFormCenter:
      if (auto* owner = dynamic_cast<TForm*>(Owner)) {
        l = owner->Left + (owner->Width - Width) / 2;
        t = owner->Top + (owner->Height - Height) / 2;
      } else {
        l = area.Left + (area.Width() - Width) / 2;
        t = area.Top + (area.Height() - Height) / 2;
      }
      break;
    default:
      break;
  }
  if (l != Left || t != Top) SetBounds(l, t, Width, Height);
}

void TForm::Show() {
  if (visible_) {
    Widget()->raise();
    return;
  }
  if (OnShow) OnShow(this);
  PlaceOnShow();
  visible_ = true;
  ApplyGeometry();
  if (windowState_ == wsMinimized) {
    Widget()->showMinimized();
  } else if (windowState_ == wsMaximized) {
    Widget()->showMaximized();
  } else {
    Widget()->show();
  }
}

void TForm::Hide() {
  if (!visible_) return;
  visible_ = false;
  Widget()->hide();
  if (OnHide) OnHide(this);
}

void TForm::Close() {
  if (inModal_) {
    modalResult_ = mrCancel;
    return;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (action == caMinimize) {
    WindowState = wsMinimized;
  } else {
    Hide();
  }
}

bool TForm::CloseModal() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (canClose) {
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    canClose = action != caNone;
  }
  if (!canClose) modalResult_ = mrNone;
  return canClose;
}

TModalResult TForm::ShowModal() {
  if (visible_ || inModal_) throw std::logic_error("Cannot make a visible window modal");
  modalResult_ = mrNone;
  modalEnded_ = false;
  inModal_ = true;
  Widget()->setWindowModality(Qt::ApplicationModal);
  struct End {
    TForm* f;
    ~End() {
      f->inModal_ = false;
      f->Hide();
      f->Widget()->setWindowModality(Qt::NonModal);
    }
  } end{this};
  Show();
  detail::RunModalLoop(*this);
  return modalResult_;
}

TForm* GetParentForm(TControl* control) {
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  return dynamic_cast<TForm*>(control);
}

// --- TScreen

namespace {
TScreen g_screen;
bool g_cursorOverridden = false;
}  // namespace

TScreen* const Screen = &g_screen;

TScreen::TScreen() {
  Cursor.Bind([this] { return cursor_; },
              [this](const TCursor& v) {
                cursor_ = v;
                if (!qApp) return;
                if (v == crDefault) {
                  if (g_cursorOverridden) QGuiApplication::restoreOverrideCursor();
                  g_cursorOverridden = false;
                } else if (g_cursorOverridden) {
                  QGuiApplication::changeOverrideCursor(qt::ToQCursor(v));
                } else {
                  QGuiApplication::setOverrideCursor(qt::ToQCursor(v));
                  g_cursorOverridden = true;
                }
              });
}

int TScreen::Width() const {
  if (!qApp || !QGuiApplication::primaryScreen()) return 1024;
  return QGuiApplication::primaryScreen()->geometry().width();
}

int TScreen::Height() const {
  if (!qApp || !QGuiApplication::primaryScreen()) return 768;
  return QGuiApplication::primaryScreen()->geometry().height();
}

int TScreen::FormCount() const { return static_cast<int>(LiveForms().size()); }

TForm* TScreen::Forms(int index) const {
  const auto& forms = LiveForms();
  return index >= 0 && index < static_cast<int>(forms.size()) ? forms[static_cast<std::size_t>(index)] : nullptr;
}

TRect TScreen::WorkAreaRect() const {
  if (workArea_.Width() > 0 && workArea_.Height() > 0) return workArea_;
  if (!qApp || !QGuiApplication::primaryScreen()) return TRect{0, 0, 1024, 768};
  QRect r = QGuiApplication::primaryScreen()->availableGeometry();
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TScreen::SetWorkAreaRect(const TRect& rect) { workArea_ = rect; }

// --- TApplication

TApplication* Application = nullptr;

struct TApplication::Impl {
  std::unique_ptr<QApplication> app;
};

TApplication::TApplication(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  if (!qApp) impl_->app = std::make_unique<QApplication>(argc, argv);
  // One style and one font everywhere, so sizes and pictures do not depend on the machine.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
  for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
    QFontDatabase::addApplicationFont(QString::fromUtf8(file));
  }
  TFont defaultFont;
  QApplication::setFont(defaultFont.ToQFont());
  win::SetUiThread();
  detail::InstallDispatcher();
  Application = this;
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
  detail::UninstallDispatcher();
}

TApplication& TApplication::Ensure() {
  static int argc = 1;
  static char name[] = "quorvane";
  static char* argv[] = {name, nullptr};
  // Kept for the whole process: Qt objects must not outlive their application.
  static TApplication* app = Application ? Application : new TApplication(argc, argv);
  return *app;
}

void TApplication::Run() {
  terminated_ = false;
  QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void TApplication::ProcessMessages() { vcl::ProcessMessages(); }

int TApplication::MessageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) {
  std::u16string t(text), c(caption);
  return MessageBoxW(nullptr, t.c_str(), c.c_str(), flags);
}

void ShowMessage(std::u16string_view text) {
  std::u16string t(text);
  MessageBoxW(nullptr, t.c_str(), u"Quorvane", MB_OK);
}

}  // namespace vcl

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_VCL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_VCL_ASAN)
// Fontconfig keeps its caches until exit on purpose, and so does the D-Bus
// connection that the xcb platform plugin opens; every program with a window
// would otherwise fail its leak check.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
