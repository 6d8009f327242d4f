// Feeds arbitrary bytes to the error writer's reading of what it finds: the
// first line of the input is a queued error line, the rest the file already
// lying where that line's day goes. The file must come out as the old text
// (when its head is of the line's day) or nothing, followed by the line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/win/clock.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "services/error_log_format.h"
#include "services/log_paths.h"
#include "services/log_writer.h"

namespace {

constexpr char kLogDir[] = "C:\\Data\\Log\\";
// Today, for lines without a time stamp: 5 March 2005.
const error_log::DayMonth kToday{5, 3};

void SetUp() {
  static const bool ready = [] {
    char tmpl[] = "/tmp/qv_error_log_fuzz_XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    win::SetDriveRoot(made);
    static win::ManualClock clock(win::LocalMsFromSystemTime(SYSTEMTIME{2005, 3, 0, 5, 14, 3, 7, 5}));
    win::SetClock(&clock);
    SetLogPaths(kLogDir);
    return win::CreateDirectoryTree(kLogDir);
  }();
  if (!ready) std::abort();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUp();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view line = input.substr(0, cut);
  const std::string_view old = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  error_log::DayMonth day = kToday;
  if (error_log::ReadDayMonth(line, &day) && error_log::DayMonthText(day) != line.substr(0, 5)) {
    std::abort();  // the reader and the writer of a stamp disagree
  }
  const std::string file = win::HostPath(std::string(kLogDir) + error_log::FileName(day));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << old;
  }
  BYTE showBox = 1;
  if (!OpenErrorLog(&showBox, line) || !AppendErrorLine(line)) std::abort();
  CloseErrorLog();

  std::string expected = error_log::HeadIsOfDay(old, day) ? std::string(old) : std::string();
  expected.append(line).append(error_log::kLineEnd);
  if (ReadAll(file) != expected) std::abort();
  ::unlink(file.c_str());
  return 0;
}
