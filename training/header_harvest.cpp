#include "training/header_harvest.h"

#include <exception>

#include "mail/error_log.h"
#include "platform/win/debug.h"
#include "training/inet_headers.h"

namespace {

constexpr char kHarvestFailed[] =
    "Training Routine - Add Internet Header to list - Memory Allocation Failure !!!";

}  // namespace

void AddInetHeaderFromText(const std::string& headers, InetHeaderList& list) {
  if (headers.empty()) return;
  try {
    std::string host, recipient;
    HeaderHarvest found = FindInetHeaderPair(headers.c_str(), &host, &recipient);
    if (found == HeaderHarvest::kMalformed) {
      mail::LogError(kHarvestFailed);
      return;
    }
    OutputDebugStringA(headers.c_str());
    OutputDebugStringA("\n");
    if (found == HeaderHarvest::kFound) {
      list.push_back(_InetHeaderStruct{std::move(host), std::move(recipient)});
    }
  } catch (const std::exception&) {
    mail::LogError(kHarvestFailed);
  }
}

void AddInetHeader(const std::string& entryId, const std::string& storeId) {
  if (!g_TrainSBaseFunc || !g_InetHeaderList) return;
  std::string headers;
  try {
    g_TrainSBaseFunc->GetTransportHeaders(entryId, storeId, headers);
  } catch (const std::exception&) {
    mail::LogError(kHarvestFailed);
    return;
  }
  AddInetHeaderFromText(headers, *g_InetHeaderList);
}
