#include "DiskFaults.h"

#include "ImportHook.h"
#include "SystemCalls.h"

#include <algorithm>
#include <memory>

namespace {

using CreateFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using WriteFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
CreateFn gCreate = nullptr;
WriteFn gWrite = nullptr;
int64_t gRoom = 0;

// Reading goes on; nothing is opened to be written.
HANDLE WINAPI ReadOnlyCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model) {
    // Refuses any write access, and any disposition other than OPEN_EXISTING, because those may
    // create or truncate a file.
    if ((access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0 || disposition != OPEN_EXISTING) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return gCreate(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI FullWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED at) {
    // Negative room counts as none. With 10 bytes left and 25 asked, 10 are written and the room
    // drops to 0. The call reports 10 written and fails with ERROR_DISK_FULL.
    const DWORD fits = static_cast<DWORD>(std::min<int64_t>(count, std::max<int64_t>(gRoom, 0)));
    DWORD put = 0;
    if (fits > 0 && !gWrite(file, bytes, fits, &put, at)) return FALSE;
    gRoom -= put;
    if (written != nullptr) *written = put;
    if (put == count) return TRUE;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

} // namespace

DiskFaults::DiskFaults(const void* code, DiskFault fault, int64_t room) {
    const HMODULE module = code != nullptr ? ModuleOf(code) : ::GetModuleHandleW(nullptr);
    std::unique_ptr<ImportHook> hook;
    if (fault == DiskFault::Full) {
        gRoom = room;
        hook = std::make_unique<ImportHook>(module, "kernel32.dll", "WriteFile",
                                            reinterpret_cast<const void*>(&FullWriteFile));
        if (hook->installed()) gWrite = hook->original<WriteFn>();
    } else {
        hook = std::make_unique<ImportHook>(module, "kernel32.dll", "CreateFileW",
                                            reinterpret_cast<const void*>(&ReadOnlyCreateFileW));
        if (hook->installed()) gCreate = hook->original<CreateFn>();
    }
    installed_ = hook->installed();
    state_ = hook.release();
}

DiskFaults::~DiskFaults() { delete static_cast<ImportHook*>(state_); }
