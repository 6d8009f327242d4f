#include "platform/win/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace win {
namespace {

std::mutex g_rootMutex;
std::string g_root;

std::string DefaultRoot() {
  if (const char* r = std::getenv("QV_DRIVE_ROOT"); r && *r) return r;
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/quorvane/drive_c";
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to (ASCII) case.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  if (Exists(exact)) return name;
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string DriveRoot() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  if (g_root.empty()) g_root = DefaultRoot();
  return g_root;
}

void SetDriveRoot(std::string hostFolder) {
  while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.pop_back();
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_root = std::move(hostFolder);
}

std::string HostPath(std::string_view path) {
  std::string base;
  std::size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    base = DriveRoot();
    i = 2;
  } else if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
    base = DriveRoot();
  } else {
    char cwd[4096];
    base = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  }

  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    part.clear();
  };
  for (; i < path.size(); ++i) {
    char c = path[i];
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  flush();

  std::string out = base;
  for (const std::string& p : parts) {
    std::string name = FindNoCase(out, p);
    out += "/";
    out += name;
  }
  bool trailing = !path.empty() && (path.back() == '\\' || path.back() == '/');
  if (trailing && !parts.empty()) out += "/";
  return out;
}

std::string WindowsPath(std::string_view hostPath) {
  std::string root = DriveRoot();
  std::string out;
  if (hostPath.size() >= root.size() && hostPath.substr(0, root.size()) == root &&
      (hostPath.size() == root.size() || hostPath[root.size()] == '/')) {
    out = "C:";
    hostPath.remove_prefix(root.size());
    if (hostPath.empty()) return "C:\\";
  }
  for (char c : hostPath) out += (c == '/') ? '\\' : c;
  return out;
}

}  // namespace win
