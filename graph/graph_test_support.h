// Handmade record logs for the graph's tests: records laid out as the record
// writer lays them, in a drive root of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mail/record_line.h"
#include "platform/win/paths.h"
#include "services/record_log_format.h"

namespace graph_test {

inline constexpr char kStore[] = "0000000038A1BB1005E5101AA1BB08002B2A56C20000";
inline constexpr char kOtherStore[] = "00000000FFFF";
inline constexpr char kLogPath[] = "C:\\Data\\Outlook\\Log\\log.txt";

struct Rec {
  std::string code;
  double x = 0;
  double y = 0;
  std::string sender = "Alice";
  double received = 45000.5;
  std::string folder = "Personal Folders\\Inbox";
  std::string store = kStore;
  std::string subject = "Hello";
  std::string entryId = "00000000AB";
};

inline std::string Line(const Rec& r) {
  RecordLine line;
  line.code = r.code;
  line.entryId = r.entryId;
  line.spamScore = static_cast<float>(r.x);
  line.nonSpamScore = static_cast<float>(r.y);
  line.docLength = 100;
  line.senderName = r.sender;
  line.folderPath = r.folder;
  line.receivedTime = r.received;
  line.storeId = r.store;
  line.creationTime = r.received;
  line.subject = r.subject;
  return "26/12/26 10:00:00.000\t" + FormatRecordLine(line);
}

inline std::string Bytes(const std::vector<Rec>& records) {
  std::string out;
  char record[record_log::kRecordSize];
  for (const Rec& r : records) {
    record_log::LayRecord(Line(r), record);
    out.append(record, sizeof record);
  }
  return out;
}

// A drive root of its own with the Log folder.
class TempDrive {
 public:
  TempDrive() {
    std::random_device random;
    root_ = (std::filesystem::temp_directory_path() /
             ("qv_graph_" + std::to_string(random()) + std::to_string(random())))
                .string();
    std::filesystem::create_directories(root_);
    win::SetDriveRoot(root_);
    std::filesystem::create_directories(win::HostPath("C:\\Data\\Outlook\\Log"));
  }
  ~TempDrive() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  void Write(const std::string& bytes, const char* path = kLogPath) const {
    std::ofstream out(win::HostPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  void Append(const std::string& bytes, const char* path = kLogPath) const {
    std::ofstream out(win::HostPath(path), std::ios::binary | std::ios::app);
    out << bytes;
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace graph_test
