// Forms, the screen and the application object.
//
// A form is a top-level window. It is made hidden; Show fires OnShow and
// shows it; Close asks OnCloseQuery and OnClose (which may refuse with caNone)
// and hides it. ShowModal shows it and runs a nested loop until ModalResult is
// set and the close handlers agree; it returns ModalResult. The form's
// Width/Height are its outer size: a frame of FrameWidth x FrameHeight pixels
// (none for bsNone) lies around the client area.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/vcl/controls.h"
#include "platform/vcl/dispatcher.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

using TCloseAction = int;
inline constexpr TCloseAction caNone = 0;
inline constexpr TCloseAction caHide = 1;
inline constexpr TCloseAction caFree = 2;  // treated as caHide: the maker frees its forms
inline constexpr TCloseAction caMinimize = 3;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

using TPosition = int;
inline constexpr TPosition poDesigned = 0;
inline constexpr TPosition poDefault = 1;
inline constexpr TPosition poScreenCenter = 4;
inline constexpr TPosition poDesktopCenter = 5;
inline constexpr TPosition poMainFormCenter = 6;
inline constexpr TPosition poOwnerFormCenter = 7;

using TFormBorderStyle = int;
inline constexpr TFormBorderStyle bsNone = 0;
inline constexpr TFormBorderStyle bsSingle = 1;
inline constexpr TFormBorderStyle bsSizeable = 2;
inline constexpr TFormBorderStyle bsDialog = 3;
inline constexpr TFormBorderStyle bsToolWindow = 4;

using TBorderIcons = unsigned;
inline constexpr TBorderIcons biSystemMenu = 1;
inline constexpr TBorderIcons biMinimize = 2;
inline constexpr TBorderIcons biMaximize = 4;
inline constexpr TBorderIcons biHelp = 8;

using TWindowState = int;
inline constexpr TWindowState wsNormal = 0;
inline constexpr TWindowState wsMinimized = 1;
inline constexpr TWindowState wsMaximized = 2;

// The frame around a form's client area (borders and caption bar).
inline constexpr int kFormFrameWidth = 8;
inline constexpr int kFormFrameHeight = 34;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  Property<TFormBorderStyle> BorderStyle;
  Property<TBorderIcons> BorderIcons;
  Property<TPosition> Position;
  Property<TWindowState> WindowState;
  Property<TModalResult> ModalResult;
  std::string HelpFile;
  TControl* ActiveControl = nullptr;

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  void Show();
  void Hide();
  void Close();
  TModalResult ShowModal();
  bool Modal() const { return inModal_; }
  // What the window's close box does.
  void CloseBoxClicked() { Close(); }

 protected:
  int FrameWidth() const override;
  int FrameHeight() const override;
  void ApplyGeometry() override;
  void ApplyVisible() override;
  void TextChanged() override;
  void ChildFocused(TControl* control) override;

 private:
  friend void detail::RunModalLoop(TForm& form);
  friend void CheckModalEnd();
  friend class FormWidget;
  // The modal loop's end: OnCloseQuery and OnClose; false when refused.
  bool CloseModal();
  void PlaceOnShow();
  void ApplyFlags();
  void WidgetResized(int clientWidth, int clientHeight);
  void UserMoved(int left, int top);
  // Enter, Escape and F1 that no control took; false when the key means nothing here.
  bool FormKey(int virtualKey, TControl* focused);

  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  TModalResult modalResult_ = mrNone;
  bool inModal_ = false;
  bool modalEnded_ = false;
  bool applying_ = false;
};

// Keys the forms act on themselves (Windows virtual-key codes): Enter clicks
// the Default button, Escape the Cancel button, F1 asks for help.
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_F1 = 0x70;

// The form a control lies on, or null.
TForm* GetParentForm(TControl* control);

class TScreen {
 public:
  TScreen();
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;

  // The cursor shown over every window; crDefault lets each control choose.
  Property<TCursor> Cursor;
  int Width() const;
  int Height() const;
  int WorkAreaLeft() const { return WorkAreaRect().Left; }
  int WorkAreaTop() const { return WorkAreaRect().Top; }
  int WorkAreaWidth() const { return WorkAreaRect().Width(); }
  int WorkAreaHeight() const { return WorkAreaRect().Height(); }
  TRect WorkAreaRect() const;
  // Fixes the work area (tests); an empty rect goes back to the real screen's.
  void SetWorkAreaRect(const TRect& rect);
  // The forms that exist, oldest first; user-interface thread only.
  int FormCount() const;
  TForm* Forms(int index) const;

 private:
  TCursor cursor_ = crDefault;
  TRect workArea_;
};

extern TScreen* const Screen;

// The application: makes the Qt application object (once per process), picks
// DejaVu Sans for every text, marks the calling thread as the user-interface
// thread and installs the dispatcher (task wake-up, timers, message boxes).
class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // One application for the rest of the process, made on first use (tests).
  static TApplication& Ensure();

  // Runs the event loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  void ProcessMessages();
  // A message box through win::MessageBoxW (flags: the MB_* values).
  int MessageBox(std::u16string_view text, std::u16string_view caption, unsigned flags);

  std::string HelpFile;
  // F1 on a form: the help file of the form (else the application's) and the
  // first non-zero HelpContext from the focused control up to the form.
  std::function<void(const std::string& helpFile, int context)> OnHelp;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool terminated_ = false;
};

extern TApplication* Application;

// An OK box with the text.
void ShowMessage(std::u16string_view text);

}  // namespace vcl
