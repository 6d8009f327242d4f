// Writes the sample-spam file from a folder of spam texts, one mail per .txt
// file, taken in name order. Line ends become CR LF, as in mail.
//
//   qv_make_sample_spam <folder of .txt files> <output file>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "training/sample_spam_format.h"

namespace fs = std::filesystem;

namespace {

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qv_make_sample_spam <folder> <output>\n";
    return 2;
  }
  std::vector<fs::path> sources;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(argv[1], ec)) {
    if (e.is_regular_file() && e.path().extension() == ".txt") sources.push_back(e.path());
  }
  if (ec || sources.empty()) {
    std::cerr << "no .txt files in " << argv[1] << "\n";
    return 1;
  }
  std::sort(sources.begin(), sources.end());

  std::ostringstream file;
  file << sources.size() << "\r\n";
  int number = 0;
  for (const fs::path& source : sources) {
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      std::cerr << "cannot read " << source << "\n";
      return 1;
    }
    std::string mail = WithCrLf(text.str());
    file << kSampleRecordMarker << ' ' << mail.size() << ' ' << ++number << '\n' << mail << "\r\n";
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << file.str();
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
