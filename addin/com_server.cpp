#include "addin/com_server.h"

#include <atomic>
#include <mutex>

#include "addin/ol_quorvane_impl.h"

namespace addin {
namespace {

std::atomic<long> g_moduleLocks{0};
std::mutex g_serverLockMutex;
long g_serverLocks = 0;  // LockServer(TRUE) not yet undone

}  // namespace

void LockModule() { g_moduleLocks.fetch_add(1, std::memory_order_relaxed); }
void UnlockModule() { g_moduleLocks.fetch_sub(1, std::memory_order_acq_rel); }
long ModuleLockCount() { return g_moduleLocks.load(std::memory_order_acquire); }

TOLQuorVaneFactory::TOLQuorVaneFactory() { LockModule(); }
TOLQuorVaneFactory::~TOLQuorVaneFactory() { UnlockModule(); }

HRESULT TOLQuorVaneFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  return TOLQuorVaneImpl::CreateInstance(outer, iid, object);
}

HRESULT TOLQuorVaneFactory::LockServer(BOOL lock) {
  std::lock_guard<std::mutex> guard(g_serverLockMutex);
  if (lock) {
    ++g_serverLocks;
    LockModule();
    return S_OK;
  }
  if (g_serverLocks == 0) return E_UNEXPECTED;
  --g_serverLocks;
  UnlockModule();
  return S_OK;
}

}  // namespace addin
