// The two logs as this subsystem reaches them: lines go to the log service
// (g_Common) while it exists; observers (tests) see each line as well.
#pragma once

#include <functional>
#include <string>

namespace mail {

void LogError(const std::string& text);
// "DB Not Open!!" for KZ_NO_BASE, "Exception!!" for any other failure code.
void LogEngineError(int code);
void LogRecord(const std::string& line);

// Called with every error line, and every record line, logged here; null removes it.
void SetErrorObserver(std::function<void(const std::string&)> observer);
void SetRecordObserver(std::function<void(const std::string&)> observer);

}  // namespace mail
