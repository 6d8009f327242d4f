#include "host/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

std::FILE* SeparateTraces(const std::string& traceFile, std::string* error) {
  const char* target = traceFile.empty() ? "/dev/null" : traceFile.c_str();
  const int traces = ::open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (traces < 0) {
    if (error) *error = "cannot write the trace file " + traceFile + ": " + std::strerror(errno);
    return nullptr;
  }
  std::fflush(stdout);
  const int own = ::dup(STDOUT_FILENO);
  std::FILE* messages = own >= 0 ? ::fdopen(own, "w") : nullptr;
  if (!messages || ::dup2(traces, STDOUT_FILENO) < 0) {
    if (error) *error = std::string("cannot set the standard output aside: ") + std::strerror(errno);
    if (messages) std::fclose(messages);
    else if (own >= 0) ::close(own);
    ::close(traces);
    return nullptr;
  }
  ::close(traces);
  // Messages appear as they are written, as on a terminal.
  std::setvbuf(messages, nullptr, _IOLBF, 0);
  return messages;
}

}  // namespace host
