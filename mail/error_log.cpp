#include "mail/error_log.h"

#include <mutex>

#include "engine/kz_api.h"
#include "services/common.h"

namespace mail {

namespace {

std::mutex g_observerMutex;
std::function<void(const std::string&)> g_errorObserver;
std::function<void(const std::string&)> g_recordObserver;

void Notify(const std::function<void(const std::string&)>& which, const std::string& text) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> lock(g_observerMutex);
    observer = which;
  }
  if (observer) observer(text);
}

}  // namespace

void LogError(const std::string& text) {
  if (g_Common != nullptr) g_Common->LogError(text);
  Notify(g_errorObserver, text);
}

void LogEngineError(int code) {
  LogError(code == KZ_NO_BASE ? "DB Not Open!!" : "Exception!!");
}

void LogRecord(const std::string& line) {
  if (g_Common != nullptr) g_Common->Log(line);
  Notify(g_recordObserver, line);
}

void SetErrorObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_errorObserver = std::move(observer);
}

void SetRecordObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_recordObserver = std::move(observer);
}

}  // namespace mail
