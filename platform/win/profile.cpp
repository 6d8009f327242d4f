#include "platform/win/profile.h"

#include <fstream>
#include <sstream>

#include "platform/win/paths.h"
#include "platform/win/wide.h"

namespace win {
namespace {

bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    if (b < 0x80) {
      extra = 0;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return out;
  }
  std::string text = bytes;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (ValidUtf8(text)) return Utf8ToUtf16(text);
  std::u16string out;
  for (unsigned char c : text) out += static_cast<char16_t>(c);
  return out;
}

bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return std::u16string(s);
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool ReadBytes(const std::string& hostPath, std::string* bytes) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

std::vector<ProfileSection> Load(LPCWSTR fileName) {
  std::string bytes;
  if (!fileName || !*fileName || !ReadBytes(HostPath(Utf16ToUtf8(fileName)), &bytes)) return {};
  return ParseProfile(bytes);
}

const ProfileSection* FindSection(const std::vector<ProfileSection>& all,
                                  std::u16string_view name) {
  for (const ProfileSection& s : all) {
    if (EqualNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

const ProfileEntry* FindEntry(const ProfileSection& s, std::u16string_view key) {
  for (const ProfileEntry& e : s.entries) {
    if (EqualNoCase(e.key, key)) return &e;
  }
  return nullptr;
}

// Copies a list of names, each terminated, plus a final NUL, cut to fit.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buffer, DWORD size) {
  if (size < 2) {
    if (size == 1) buffer[0] = 0;
    return 0;
  }
  DWORD n = 0;
  for (const std::u16string& name : names) {
    for (char16_t c : name) {
      if (n + 2 >= size) break;
      buffer[n++] = c;
    }
    if (n + 2 >= size) {
      buffer[n] = 0;
      buffer[n + 1] = 0;
      return size - 2;
    }
    buffer[n++] = 0;
  }
  buffer[n] = 0;
  return n;
}

}  // namespace

std::vector<ProfileSection> ParseProfile(const std::string& bytes) {
  std::u16string text = Decode(bytes);
  std::vector<ProfileSection> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = Trim(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      std::size_t close = line.find(u']');
      std::u16string name = Trim(std::u16string_view(line).substr(
          1, close == std::u16string::npos ? std::u16string::npos : close - 1));
      out.push_back({name, {}});
      continue;
    }
    if (out.empty()) continue;  // lines before the first section belong to none
    std::size_t eq = line.find(u'=');
    ProfileEntry e;
    if (eq == std::u16string::npos) {
      e.key = line;
    } else {
      e.key = Trim(std::u16string_view(line).substr(0, eq));
      e.value = Trim(std::u16string_view(line).substr(eq + 1));
      if (e.value.size() >= 2 && ((e.value.front() == u'"' && e.value.back() == u'"') ||
                                  (e.value.front() == u'\'' && e.value.back() == u'\''))) {
        e.value = e.value.substr(1, e.value.size() - 2);
      }
    }
    out.back().entries.push_back(std::move(e));
  }
  return out;
}

}  // namespace win

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
  if (!buffer || size == 0) return 0;
  std::vector<win::ProfileSection> all = win::Load(fileName);
  if (!section) {
    std::vector<std::u16string> names;
    for (const auto& s : all) names.push_back(s.name);
    return win::CopyList(names, buffer, size);
  }
  const win::ProfileSection* s = win::FindSection(all, section);
  if (!key) {
    std::vector<std::u16string> names;
    if (s) {
      for (const auto& e : s->entries) names.push_back(e.key);
    }
    return win::CopyList(names, buffer, size);
  }
  const win::ProfileEntry* e = s ? win::FindEntry(*s, key) : nullptr;
  std::u16string value = e ? e->value : win::Trim(defaultText ? defaultText : u"");
  DWORD n = static_cast<DWORD>(std::min<std::size_t>(value.size(), size - 1));
  std::copy(value.begin(), value.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  std::u16string s = section ? win::Utf8ToUtf16(section) : u"";
  std::u16string k = key ? win::Utf8ToUtf16(key) : u"";
  std::u16string d = defaultText ? win::Utf8ToUtf16(defaultText) : u"";
  std::u16string f = fileName ? win::Utf8ToUtf16(fileName) : u"";
  std::u16string wide(size, u'\0');
  DWORD n = GetPrivateProfileStringW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                     d.c_str(), wide.data(), size, f.c_str());
  bool list = !section || !key;
  std::string out = win::Utf16ToUtf8(std::u16string_view(wide.data(), list ? n + 1 : n));
  if (out.size() > size - 1) {
    // Cut on a character boundary so the text stays valid UTF-8.
    std::size_t cut = size - 1;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  std::copy(out.begin(), out.end(), buffer);
  buffer[out.size()] = 0;
  return static_cast<DWORD>(list ? (out.empty() ? 0 : out.size() - 1) : out.size());
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName) {
  WCHAR buf[256];
  DWORD n = GetPrivateProfileStringW(section, key, u"", buf, 256, fileName);
  if (n == 0 || !section || !key) return static_cast<UINT>(defaultValue);
  std::size_t i = 0;
  bool negative = false;
  if (buf[i] == u'-' || buf[i] == u'+') negative = buf[i++] == u'-';
  unsigned long long v = 0;
  if (buf[i] == u'0' && (buf[i + 1] == u'x' || buf[i + 1] == u'X')) {
    for (i += 2; i < n; ++i) {
      char16_t c = buf[i];
      int d = (c >= u'0' && c <= u'9')   ? c - u'0'
              : (c >= u'a' && c <= u'f') ? c - u'a' + 10
              : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                         : -1;
      if (d < 0) break;
      v = (v * 16 + static_cast<unsigned>(d)) & 0xFFFFFFFFull;
    }
  } else {
    for (; i < n && buf[i] >= u'0' && buf[i] <= u'9'; ++i) {
      v = (v * 10 + static_cast<unsigned>(buf[i] - u'0')) & 0xFFFFFFFFull;
    }
  }
  UINT result = static_cast<UINT>(v);
  return negative ? static_cast<UINT>(0u - result) : result;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  std::u16string s = section ? win::Utf8ToUtf16(section) : u"";
  std::u16string k = key ? win::Utf8ToUtf16(key) : u"";
  std::u16string f = fileName ? win::Utf8ToUtf16(fileName) : u"";
  return GetPrivateProfileIntW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                               defaultValue, f.c_str());
}
