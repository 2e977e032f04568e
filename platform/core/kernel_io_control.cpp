/*
 * KernelIoControl dispatches by control code to handlers kept in one map under one mutex;
 * registering a code again replaces its handler.
 */
#include <map>
#include <mutex>

#include "core/coredll.h"
#include "core/kernel.h"

namespace {
std::mutex g_mutex;
std::map<DWORD, KernelIoControlHandler>& Handlers() {
    static std::map<DWORD, KernelIoControlHandler> handlers;
    return handlers;
}
}  // namespace

void RegisterKernelIoControl(DWORD code, KernelIoControlHandler handler) {
    std::lock_guard lock(g_mutex);
    Handlers()[code] = std::move(handler);
}

void UnregisterKernelIoControl(DWORD code) {
    std::lock_guard lock(g_mutex);
    Handlers().erase(code);
}

BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                     DWORD nOutBufSize, LPDWORD lpBytesReturned) {
    KernelIoControlHandler handler;
    {
        std::lock_guard lock(g_mutex);
        auto it = Handlers().find(dwIoControlCode);
        // The handler is copied out, so unregistering it during the call does not destroy the one
        // being run.
        if (it != Handlers().end()) handler = it->second;
    }
    if (!handler) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The handler runs unlocked: it may register or call back into the kernel.
    return handler(dwIoControlCode, lpInBuf, nInBufSize, lpOutBuf, nOutBufSize, lpBytesReturned) ? TRUE : FALSE;
}
