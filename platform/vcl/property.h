// Properties in the form the window code reads and writes them
// (label->Caption = u"...", form->Width + 10). A property has no storage of
// its own: its control binds a getter and a setter, so setting one can move
// the real widget and reading one gives what the control really shows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win/wide.h"

namespace vcl {

template <class T>
class Property {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  Property() = default;
  Property(const Property&) = delete;
  Property& operator=(const Property& other) { Set(other.Get()); return *this; }

  void Bind(Getter get, Setter set) {
    get_ = std::move(get);
    set_ = std::move(set);
  }

  T Get() const { return get_(); }
  void Set(const T& value) { set_(value); }

  operator T() const { return Get(); }
  T operator()() const { return Get(); }
  Property& operator=(const T& value) { Set(value); return *this; }

  Property& operator+=(const T& d) { Set(Get() + d); return *this; }
  Property& operator-=(const T& d) { Set(Get() - d); return *this; }

 private:
  Getter get_;
  Setter set_;
};

// A text property. Window texts are wide (UTF-16); the 8-bit setters take the
// system code page, which is UTF-8 here.
class TextProperty {
 public:
  using Getter = std::function<std::u16string()>;
  using Setter = std::function<void(const std::u16string&)>;

  TextProperty() = default;
  TextProperty(const TextProperty&) = delete;
  TextProperty& operator=(const TextProperty& other) { Set(other.Get()); return *this; }

  void Bind(Getter get, Setter set) {
    get_ = std::move(get);
    set_ = std::move(set);
  }

  std::u16string Get() const { return get_(); }
  void Set(const std::u16string& value) { set_(value); }

  std::u16string Wide() const { return Get(); }
  std::string Utf8() const { return win::Utf16ToUtf8(Get()); }

  operator std::u16string() const { return Get(); }
  std::u16string operator()() const { return Get(); }

  TextProperty& operator=(const std::u16string& v) { Set(v); return *this; }
  TextProperty& operator=(std::u16string_view v) { Set(std::u16string(v)); return *this; }
  TextProperty& operator=(const char16_t* v) { Set(v ? std::u16string(v) : std::u16string()); return *this; }
  TextProperty& operator=(const std::string& v) { Set(win::Utf8ToUtf16(v)); return *this; }
  TextProperty& operator=(std::string_view v) { Set(win::Utf8ToUtf16(v)); return *this; }
  TextProperty& operator=(const char* v) { Set(v ? win::Utf8ToUtf16(v) : std::u16string()); return *this; }

  bool IsEmpty() const { return Get().empty(); }

  friend bool operator==(const TextProperty& a, std::u16string_view b) { return a.Get() == b; }
  friend bool operator==(const TextProperty& a, std::string_view b) { return a.Utf8() == b; }
  friend bool operator==(const TextProperty& a, const char16_t* b) { return a.Get() == std::u16string_view(b); }
  friend bool operator==(const TextProperty& a, const char* b) { return a.Utf8() == std::string_view(b); }

 private:
  Getter get_;
  Setter set_;
};

}  // namespace vcl
