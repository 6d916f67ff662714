#include "DiskFaults.h"

#include "ImportHook.h"
#include "SystemCalls.h"

#include <memory>
#include <vector>

namespace {

using CreateFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
CreateFn gCreate = nullptr;

// Reading goes on; nothing is opened to be written.
HANDLE WINAPI ReadOnlyCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model) {
    if ((access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0 || disposition != OPEN_EXISTING) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return gCreate(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI FullWriteFile(HANDLE, LPCVOID, DWORD count, LPDWORD written, LPOVERLAPPED) {
    if (written != nullptr) *written = 0;
    if (count == 0) return TRUE;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

} // namespace

DiskFaults::DiskFaults(const void* code, DiskFault fault) {
    const HMODULE module = ModuleOf(code);
    std::unique_ptr<ImportHook> hook;
    if (fault == DiskFault::Full) {
        hook = std::make_unique<ImportHook>(module, "kernel32.dll", "WriteFile",
                                            reinterpret_cast<const void*>(&FullWriteFile));
    } else {
        hook = std::make_unique<ImportHook>(module, "kernel32.dll", "CreateFileW",
                                            reinterpret_cast<const void*>(&ReadOnlyCreateFileW));
        if (hook->installed()) gCreate = hook->original<CreateFn>();
    }
    installed_ = hook->installed();
    state_ = hook.release();
}

DiskFaults::~DiskFaults() { delete static_cast<ImportHook*>(state_); }
