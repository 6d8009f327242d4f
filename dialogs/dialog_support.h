// What every dialog needs from its surroundings: the program folder and the
// files in it (language files, help file), the help viewer, the error log and
// a safe way to put numbers into texts that come from language files.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/win/types.h"
#include "platform/win/wide.h"
#include "services/ini_file.h"

namespace dialogs {

// A child control with its component name, as the window's designer gives it.
template <class T>
T* AddNamed(vcl::TWinControl* parent, const char* name) {
  T* control = parent->template Add<T>();
  control->Name = name;
  return control;
}

// Widens the buttons of a row (left to right) to their captions where the
// design width is too small, keeping the gaps between them; the row keeps its
// left edge, or its right edge when keepRight. Gives the row's width.
int FitButtonRow(const std::vector<vcl::TControl*>& row, bool keepRight = false);

// The help file's name in the program folder.
inline constexpr char kHelpFileName[] = "Quorvane.hlp";

// "Program Path" of the settings object g_RegFunc, read afresh; empty without it.
std::string ProgramPath();
// The program folder's "\Lang\" file; empty (every text its default) without a program path.
win::WideString LanguagePath(const char* fileName);
// The program's help file: program path, "\" and the help file's name; empty without a program path.
std::string HelpPath();

// Every Help button and F1 of the dialogs opens the help file through here.
void OpenHelp(const std::string& helpFile, int context);

// One line for the error log when the log service exists; dropped otherwise.
void LogError(const std::string& text);
// Called with every line given to LogError (tests); null removes it. Any thread.
void SetErrorObserver(std::function<void(const std::string&)> observer);
// A trace text for the system's debug output.
void Trace(const char* text);

// A language text used as a format: each "%d" takes the next value while
// values are left, "%%" becomes "%", and everything else stays as written,
// so a translated text can never make the program read arguments it was not given.
win::WideString FormatIntegers(const win::WideString& format, std::initializer_list<long long> values);

// Counts from damaged files or settings are used and shown as 0 when negative.
inline int NotNegative(int value) { return value < 0 ? 0 : value; }

// The leading decimal number of a text (after blanks, with a sign); 0 when there is none.
int LeadingNumber(const std::string& text);
int LeadingNumber(const win::WideString& text);

// The product logo of the notices (225 x 81), drawn into bitmap.
void DrawProductLogo(vcl::TBitmap* bitmap);

}  // namespace dialogs
