// Message boxes. Every box of the process goes through one replaceable handler:
// the window layer installs one that shows it on screen or lets a test's
// scripted user answer it. Without a handler the box is only recorded and
// answered with its default button.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace win {

struct MessageBoxRequest {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  UINT type = MB_OK;
};

// Answers a box with one of the ID* values.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs the handler; null goes back to recording and answering with the default button.
void SetMessageBoxHandler(MessageBoxHandler handler);

// The button a box answers with when nobody chooses: the MB_DEFBUTTONn of its button set.
int DefaultMessageBoxAnswer(UINT type);

// Every box shown since the last clear, oldest first, whatever handler answered it.
std::vector<MessageBoxRequest> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

}  // namespace win
