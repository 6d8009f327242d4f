#include "platform/win/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/wide.h"

namespace {

constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxDepth = 512;
constexpr int kRootCount = 3;
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                            "HKEY_LOCAL_MACHINE"};
const char* const kRootShort[kRootCount] = {"HKCR", "HKCU", "HKLM"};
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(Lower(a[i]));
      unsigned char y = static_cast<unsigned char>(Lower(b[i]));
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

struct Value {
  std::string name;  // spelling as first set
  DWORD type = REG_SZ;
  std::string data;  // text types: UTF-8 without NUL; others: the bytes
};

struct Key {
  std::string name;
  std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;
  std::map<std::string, Value, NoCaseLess> values;
};

using KeyPath = std::vector<std::string>;

struct Registry {
  std::mutex mutex;
  bool loaded = false;
  bool readOnly = false;  // the file exists but could not be read: never overwrite it
  std::string file;
  Key roots[kRootCount];
};

Registry& Reg() {
  static Registry* r = new Registry;  // lives until exit; keys may be closed late
  return *r;
}

class KeyHandle : public win::KernelObject {
 public:
  KeyHandle(int root, KeyPath path) : root(root), path(std::move(path)) {}
  int root;
  KeyPath path;
};

std::string DefaultFile() {
  if (const char* f = std::getenv("QV_REGISTRY_FILE"); f && *f) return f;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    base = "/tmp";
  }
  return base + "/quorvane/registry.reg";
}

void ClearTree(Registry& r) {
  for (Key& k : r.roots) {
    k.subkeys.clear();
    k.values.clear();
  }
}

// ---- Export text ----------------------------------------------------------------

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool HasControl(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string HexBytes(std::string_view prefix, std::string_view bytes) {
  std::string out(prefix);
  std::size_t column = out.size();
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    out += buf;
    column += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      ++column;
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::string Utf16Bytes(std::string_view utf8) {
  std::u16string w = win::Utf8ToUtf16(utf8);
  w += u'\0';
  std::string bytes;
  for (char16_t c : w) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::string ValueLine(const Value& v) {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += '=';
  if (v.type == REG_SZ && !HasControl(v.data)) {
    line += Quote(v.data);
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    std::uint32_t n = 0;
    std::memcpy(&n, v.data.data(), 4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    line += buf;
  } else if (v.type == REG_BINARY) {
    line += HexBytes("hex:", v.data);
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
    line += HexBytes(prefix, IsText(v.type) ? Utf16Bytes(v.data) : v.data);
  }
  return line;
}

void ExportKey(const Key& key, const std::string& path, std::string& out, bool isRoot) {
  if (!isRoot || !key.values.empty()) {
    out += "\n[" + path + "]\n";
    for (const auto& [n, v] : key.values) out += ValueLine(v) + "\n";
  }
  for (const auto& [n, sub] : key.subkeys) ExportKey(*sub, path + "\\" + sub->name, out, false);
}

std::string ExportLocked(const Registry& r) {
  std::string out = kHeader;
  out += "\n";
  for (int i = 0; i < kRootCount; ++i) ExportKey(r.roots[i], kRootNames[i], out, true);
  return out;
}

// ---- Parser -----------------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A quoted text at the start of s; s is left after the closing quote.
bool ParseQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

bool ParseHexList(std::string_view s, std::string& bytes) {
  bytes.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ',' || c == ' ' || c == '\t' || c == '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return false;
    int hi = HexDigit(c);
    int lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool SplitPath(std::string_view text, KeyPath& path) {
  path.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty()) {
      if (part.size() > kMaxKeyName || path.size() >= kMaxDepth) return false;
      path.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

Key* FindKey(Key& root, const KeyPath& path) {
  Key* k = &root;
  for (const std::string& part : path) {
    auto it = k->subkeys.find(part);
    if (it == k->subkeys.end()) return nullptr;
    k = it->second.get();
  }
  return k;
}

Key* CreateKey(Key& root, const KeyPath& path, bool* created) {
  Key* k = &root;
  if (created) *created = false;
  for (const std::string& part : path) {
    auto& slot = k->subkeys[part];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = part;
      if (created) *created = true;
    }
    k = slot.get();
  }
  return k;
}

int RootIndex(std::string_view name) {
  for (int i = 0; i < kRootCount; ++i) {
    if (EqualNoCase(name, kRootNames[i]) || EqualNoCase(name, kRootShort[i])) return i;
  }
  return -1;
}

void StoreValue(Key& key, const std::string& name, DWORD type, std::string data) {
  if (IsText(type)) {
    std::size_t nul = data.find('\0');
    if (nul != std::string::npos) data.resize(nul);
  }
  auto it = key.values.find(name);
  if (it == key.values.end()) it = key.values.emplace(name, Value{name, type, {}}).first;
  it->second.type = type;
  it->second.data = std::move(data);
}

std::string DecodeUtf16Le(std::string_view bytes) {
  std::u16string w;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    w += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return win::Utf16ToUtf8(w);
}

// The text of a ".reg" file: UTF-16LE after its byte-order mark, else 8-bit
// text (a UTF-8 byte-order mark dropped).
std::string RegFileText(std::string_view raw) {
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    return DecodeUtf16Le(raw.substr(2));
  }
  if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  return std::string(raw);
}

// The line at pos, trimmed; pos moves past it. Long hex values run on over
// lines that end with a backslash: those are joined into one.
std::string NextLine(std::string_view text, std::size_t& pos) {
  auto take = [&text, &pos] {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    return part;
  };
  std::string line(take());
  while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
         pos < text.size()) {
    line.pop_back();
    line += take();
  }
  return line;
}

// Up to eight hex digits as a number; false when one is no hex digit.
bool HexNumber(std::string_view digits, std::uint32_t& n) {
  n = 0;
  bool ok = true;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) ok = false;
    n = n * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  return ok;
}

// A "[key]" line creates the key and makes it the current one; "[-key]"
// deletes it. Gives the current key: none after a deletion or a line that
// names no key.
Key* KeyLine(Registry& r, std::string_view l) {
  if (l.back() != ']' || l.size() < 2) return nullptr;
  std::string_view inner = l.substr(1, l.size() - 2);
  bool remove = !inner.empty() && inner.front() == '-';
  if (remove) inner.remove_prefix(1);
  std::size_t slash = inner.find('\\');
  int root = RootIndex(inner.substr(0, slash));
  if (root < 0) return nullptr;
  KeyPath path;
  if (slash != std::string_view::npos && !SplitPath(inner.substr(slash + 1), path)) return nullptr;
  if (!remove) return CreateKey(r.roots[root], path, nullptr);
  if (path.empty()) return nullptr;
  KeyPath parent(path.begin(), path.end() - 1);
  if (Key* p = FindKey(r.roots[root], parent)) p->subkeys.erase(path.back());
  return nullptr;
}

// The type and bytes of a hex value ("hex:" or "hex(type):" and a list);
// false when the text is none.
bool HexValue(std::string_view l, DWORD& type, std::string& bytes) {
  type = REG_BINARY;
  if (l.substr(0, 4) == "hex:") {
    l.remove_prefix(4);
  } else if (l.substr(0, 4) == "hex(") {
    std::size_t close = l.find("):");
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    if (!HexNumber(l.substr(4, close - 4), type)) return false;
    l.remove_prefix(close + 2);
  } else {
    return false;
  }
  return ParseHexList(l, bytes);
}

// A value line of the current key: "name" or @ (the default value), "=",
// then "-" (deleted), a quoted string, "dword:" and up to eight hex digits,
// or a hex value. A line that is none of these changes nothing.
void ValueLine(Key& key, std::string_view l) {
  std::string name;
  if (l.front() == '@') {
    l.remove_prefix(1);
  } else if (!ParseQuoted(l, name)) {
    return;
  }
  l = Trim(l);
  if (l.empty() || l.front() != '=') return;
  l = Trim(l.substr(1));
  if (l == "-") {
    key.values.erase(name);
    return;
  }
  if (!l.empty() && l.front() == '"') {
    std::string data;
    if (ParseQuoted(l, data)) StoreValue(key, name, REG_SZ, std::move(data));
    return;
  }
  if (l.substr(0, 6) == "dword:") {
    std::string_view digits = l.substr(6);
    std::uint32_t n = 0;
    if (digits.empty() || digits.size() > 8 || !HexNumber(digits, n)) return;
    StoreValue(key, name, REG_DWORD, std::string(reinterpret_cast<char*>(&n), 4));
    return;
  }
  DWORD type = REG_BINARY;
  std::string bytes;
  if (!HexValue(l, type, bytes)) return;
  StoreValue(key, name, type, IsText(type) ? DecodeUtf16Le(bytes) : std::move(bytes));
}

void ParseLocked(Registry& r, std::string_view raw) {
  const std::string text = RegFileText(raw);
  Key* current = nullptr;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string line = NextLine(text, pos);
    std::string_view l = line;
    if (l.empty() || l.front() == ';') continue;
    if (l.front() == '[') {
      current = KeyLine(r, l);
    } else if (current) {
      ValueLine(*current, l);
    }
  }
}

// ---- File -----------------------------------------------------------------------------

std::string UserName() {
  std::string user;
  if (const char* u = std::getenv("USER"); u && *u) user = u;
  std::string clean;
  for (char c : user) {
    if (c != '\\' && c != '/' && c != ':' && static_cast<unsigned char>(c) >= 0x20) clean += c;
  }
  return clean.empty() || clean == "." || clean == ".." ? "user" : clean;
}

void SeedLocked(Registry& r) {
  Key* env = CreateKey(r.roots[1], {"Volatile Environment"}, nullptr);
  if (env->values.find("APPDATA") == env->values.end()) {
    StoreValue(*env, "APPDATA", REG_SZ, "C:\\Users\\" + UserName() + "\\AppData\\Roaming");
  }
}

// A save writes "<file>.tmp.<process id>", then renames it over the file.
constexpr char kTemporaryInfix[] = ".tmp.";

std::string SaveTemporary(const std::string& file, long pid) {
  return file + kTemporaryInfix + std::to_string(pid);
}

// A save killed part-way leaves its temporary behind. Those of processes that
// have ended (or of this process's id, whose earlier holder has ended) are
// removed; a live process's may still be renamed and is left alone.
void RemoveStaleTemporaries(const std::string& file) {
  std::size_t slash = file.rfind('/');
  std::string dir = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = file.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporaryInfix;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    long pid = std::strtol(std::string(digits).c_str(), nullptr, 10);
    bool ended = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (pid == ::getpid() || ended) ::unlink((dir + "/" + std::string(name)).c_str());
  }
  ::closedir(d);
}

void LoadFileLocked(Registry& r) {
  ClearTree(r);
  r.readOnly = false;
  r.loaded = true;
  if (r.file.empty()) r.file = DefaultFile();
  int fd = ::open(r.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.readOnly = errno != ENOENT;
  } else {
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    if (n < 0) r.readOnly = true;
    ::close(fd);
    ParseLocked(r, text);
  }
  RemoveStaleTemporaries(r.file);
  SeedLocked(r);
}

Registry& Loaded(std::unique_lock<std::mutex>& lock) {
  Registry& r = Reg();
  lock = std::unique_lock<std::mutex>(r.mutex);
  if (!r.loaded) LoadFileLocked(r);
  return r;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void MakeParents(const std::string& file) {
  for (std::size_t i = 1; i < file.size(); ++i) {
    if (file[i] == '/') ::mkdir(file.substr(0, i).c_str(), 0700);
  }
}

LSTATUS SaveLocked(Registry& r) {
  if (r.readOnly) return ERROR_ACCESS_DENIED;
  std::string text = ExportLocked(r);
  std::string tmp = SaveTemporary(r.file, ::getpid());
  MakeParents(r.file);
  if (win::InjectedFileFault("WriteFile", tmp)) return ERROR_WRITE_FAULT;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_WRITE_FAULT;
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && win::InjectedFileFault("MoveFileEx", r.file)) ok = false;
  if (ok && ::rename(tmp.c_str(), r.file.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// ---- Key resolution ---------------------------------------------------------------------

int PredefinedIndex(HKEY key) {
  auto v = reinterpret_cast<std::uintptr_t>(key);
  if (v >= 0x80000000u && v < 0x80000000u + kRootCount) return static_cast<int>(v - 0x80000000u);
  return -1;
}

// The root and full path of key\subKey.
LSTATUS Resolve(HKEY key, const char* subKey, int* root, KeyPath* path) {
  int pre = PredefinedIndex(key);
  if (pre >= 0) {
    *root = pre;
    path->clear();
  } else {
    auto h = win::HandleAs<KeyHandle>(reinterpret_cast<HANDLE>(key));
    if (!h) return ERROR_INVALID_HANDLE;
    *root = h->root;
    *path = h->path;
  }
  if (subKey && *subKey) {
    KeyPath more;
    if (!SplitPath(subKey, more) || path->size() + more.size() > kMaxDepth) {
      return ERROR_INVALID_PARAMETER;
    }
    path->insert(path->end(), more.begin(), more.end());
  }
  return ERROR_SUCCESS;
}

HKEY NewKeyHandle(int root, KeyPath path) {
  return reinterpret_cast<HKEY>(win::NewHandle(std::make_shared<KeyHandle>(root, std::move(path))));
}

// The existing key for an open handle (ERROR_KEY_DELETED when it went away).
LSTATUS OpenedKey(Registry& r, HKEY key, const char* subKey, Key** out) {
  int root;
  KeyPath path;
  if (LSTATUS s = Resolve(key, subKey, &root, &path)) return s;
  *out = FindKey(r.roots[root], path);
  if (!*out) return (subKey && *subKey) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

std::string Narrow(LPCWSTR s) { return s ? win::Utf16ToUtf8(s) : std::string(); }

}  // namespace

// ---- API ----------------------------------------------------------------------------------

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, PHKEY result,
                        LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::unique_lock<std::mutex> lock;
  Registry& r = Loaded(lock);
  int root;
  KeyPath path;
  if (LSTATUS s = Resolve(key, subKey, &root, &path)) return s;
  if (PredefinedIndex(key) < 0) {
    auto h = win::HandleAs<KeyHandle>(reinterpret_cast<HANDLE>(key));
    if (!FindKey(r.roots[root], h->path)) return ERROR_KEY_DELETED;
  }
  bool created = false;
  CreateKey(r.roots[root], path, &created);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  if (created) {
    if (LSTATUS saved = SaveLocked(r)) return saved;
  }
  *result = NewKeyHandle(root, std::move(path));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR, DWORD options,
                        REGSAM access, void* security, PHKEY result, LPDWORD disposition) {
  std::string s = Narrow(subKey);
  return RegCreateKeyExA(key, subKey ? s.c_str() : nullptr, reserved, nullptr, options, access,
                         security, result, disposition);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::unique_lock<std::mutex> lock;
  Registry& r = Loaded(lock);
  int root;
  KeyPath path;
  if (LSTATUS s = Resolve(key, subKey, &root, &path)) return s;
  if (!FindKey(r.roots[root], path)) return ERROR_FILE_NOT_FOUND;
  *result = NewKeyHandle(root, std::move(path));
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  std::string s = Narrow(subKey);
  return RegOpenKeyExA(key, subKey ? s.c_str() : nullptr, options, access, result);
}

LSTATUS RegCloseKey(HKEY key) {
  if (PredefinedIndex(key) >= 0) return ERROR_SUCCESS;
  if (!win::HandleAs<KeyHandle>(reinterpret_cast<HANDLE>(key))) return ERROR_INVALID_HANDLE;
  CloseHandle(reinterpret_cast<HANDLE>(key));
  return ERROR_SUCCESS;
}

namespace {

LSTATUS Query(HKEY key, const std::string& name, bool wide, LPDWORD type, BYTE* data,
              LPDWORD size) {
  std::unique_lock<std::mutex> lock;
  Registry& r = Loaded(lock);
  Key* k = nullptr;
  if (LSTATUS s = OpenedKey(r, key, nullptr, &k)) return s;
  auto it = k->values.find(name);
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& v = it->second;
  std::string bytes;
  if (IsText(v.type)) {
    if (wide) {
      bytes = Utf16Bytes(v.data);
    } else {
      bytes = v.data;
      bytes += '\0';
    }
  } else {
    bytes = v.data;
  }
  if (type) *type = v.type;
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, bytes.data(), bytes.size());
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS Set(HKEY key, const std::string& name, DWORD type, std::string data) {
  std::unique_lock<std::mutex> lock;
  Registry& r = Loaded(lock);
  Key* k = nullptr;
  if (LSTATUS s = OpenedKey(r, key, nullptr, &k)) return s;
  StoreValue(*k, name, type, std::move(data));
  return SaveLocked(r);
}

}  // namespace

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, BYTE* data, LPDWORD size) {
  return Query(key, name ? name : "", false, type, data, size);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, BYTE* data, LPDWORD size) {
  return Query(key, Narrow(name), true, type, data, size);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  return Set(key, name ? name : "", type, std::move(bytes));
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  if (IsText(type)) bytes = DecodeUtf16Le(bytes);
  return Set(key, Narrow(name), type, std::move(bytes));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) {
  std::unique_lock<std::mutex> lock;
  Registry& r = Loaded(lock);
  Key* k = nullptr;
  if (LSTATUS s = OpenedKey(r, key, nullptr, &k)) return s;
  if (k->values.erase(name ? name : "") == 0) return ERROR_FILE_NOT_FOUND;
  return SaveLocked(r);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  std::string n = Narrow(name);
  return RegDeleteValueA(key, n.c_str());
}

namespace {

LSTATUS DeleteKey(HKEY key, LPCSTR subKey, bool tree) {
  std::unique_lock<std::mutex> lock;
  Registry& r = Loaded(lock);
  int root;
  KeyPath path;
  if (LSTATUS s = Resolve(key, subKey, &root, &path)) return s;
  Key* k = FindKey(r.roots[root], path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (tree && (!subKey || !*subKey)) {
    k->subkeys.clear();
    k->values.clear();
    return SaveLocked(r);
  }
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root cannot go
  if (!tree && !k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  Key* parent = FindKey(r.roots[root], KeyPath(path.begin(), path.end() - 1));
  parent->subkeys.erase(path.back());
  return SaveLocked(r);
}

}  // namespace

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, subKey, false);
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  std::string s = Narrow(subKey);
  return RegDeleteKeyA(key, subKey ? s.c_str() : nullptr);
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) { return DeleteKey(key, subKey, true); }

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR, LPDWORD,
                      void*) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  std::unique_lock<std::mutex> lock;
  Registry& r = Loaded(lock);
  Key* k = nullptr;
  if (LSTATUS s = OpenedKey(r, key, nullptr, &k)) return s;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  const std::string& n = it->second->name;
  if (*nameSize <= n.size()) return ERROR_MORE_DATA;
  std::memcpy(name, n.c_str(), n.size() + 1);
  *nameSize = static_cast<DWORD>(n.size());
  return ERROR_SUCCESS;
}

namespace win {

std::string RegistryFile() {
  std::unique_lock<std::mutex> lock;
  return Loaded(lock).file;
}

void SetRegistryFile(std::string hostPath) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.file = hostPath.empty() ? DefaultFile() : std::move(hostPath);
  LoadFileLocked(r);
}

void ReloadRegistry() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  LoadFileLocked(r);
}

std::string RegistryText() {
  std::unique_lock<std::mutex> lock;
  return ExportLocked(Loaded(lock));
}

void LoadRegistryText(std::string_view text) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.file.empty()) r.file = DefaultFile();
  r.loaded = true;
  ClearTree(r);
  ParseLocked(r, text);
}

}  // namespace win
