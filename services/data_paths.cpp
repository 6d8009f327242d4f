#include "services/data_paths.h"

#include "platform/win/file.h"
#include "services/record_log_format.h"

namespace {
constexpr std::size_t kMaxName = 255;
}

std::string ProfileFolderName(std::string_view profileName) {
  std::string out;
  for (char c : profileName) {
    unsigned char u = static_cast<unsigned char>(c);
    bool bad = u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' ||
               c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
    out += bad ? '_' : c;
  }
  // Windows drops trailing blanks and dots from names; leading blanks confuse people.
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  std::size_t lead = out.find_first_not_of(' ');
  out.erase(0, lead == std::string::npos ? out.size() : lead);
  if (out.size() > kMaxName) {
    std::size_t cut = kMaxName;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty()) out.assign(1, '_');
  return out;
}

DataPaths MakeDataPaths(std::string_view dataDirectory, std::string_view profileName) {
  std::string base(dataDirectory);
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  DataPaths p;
  p.profileDir = base + "\\" + ProfileFolderName(profileName);
  p.logDir = p.profileDir + "\\Log\\";
  p.dbDir = p.profileDir + "\\DB\\";
  p.logPath = p.logDir + record_log::kFileName;
  return p;
}

bool CreateDataFolders(const DataPaths& paths) {
  bool log = win::CreateDirectoryTree(paths.logDir);
  bool db = win::CreateDirectoryTree(paths.dbDir);
  return log && db;
}
