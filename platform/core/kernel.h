// The kernel side of KernelIoControl: handlers registered by control code.
// A code with no handler makes KernelIoControl fail with ERROR_NOT_SUPPORTED.
#pragma once

#include <functional>

#include "core/wintypes.h"

using KernelIoControlHandler =
    std::function<BOOL(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned)>;

void RegisterKernelIoControl(DWORD code, KernelIoControlHandler handler);
void UnregisterKernelIoControl(DWORD code);
