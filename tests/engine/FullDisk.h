// A disk that fills up while a file is saved, for the tests of what a failed
// save leaves behind. Natively the process's file-size limit: no file may
// grow past `bytes` (a write past it fails, EFBIG). Under Windows the
// program's import of WriteFile: its writes together stop after `bytes`,
// the last one storing what fits, as on a full volume. For the life of the
// object; one at a time.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include "ImportHook.h"

#include <windows.h>

#include <algorithm>
#include <memory>

class FullDisk {
public:
    explicit FullDisk(int64_t bytes) {
        left_ = bytes;
        hook_ = std::make_unique<ImportHook>(::GetModuleHandleW(nullptr), "kernel32.dll", "WriteFile",
                                             reinterpret_cast<const void*>(&LimitedWrite));
        write_ = hook_->original<WriteFn>();
    }
    bool installed() const { return hook_->installed(); }

private:
    using WriteFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    static BOOL WINAPI LimitedWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED at) {
        const DWORD fits = static_cast<DWORD>(std::min<int64_t>(count, std::max<int64_t>(left_, 0)));
        DWORD put = 0;
        if (fits > 0 && !write_(file, bytes, fits, &put, at)) return FALSE;
        left_ -= put;
        if (written != nullptr) *written = put;
        if (put == count) return TRUE;
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    static inline int64_t left_ = 0;
    static inline WriteFn write_ = nullptr;
    std::unique_ptr<ImportHook> hook_;
};
#else
#include <csignal>
#include <sys/resource.h>

class FullDisk {
public:
    explicit FullDisk(int64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        // A write past the limit fails with EFBIG instead of ending the process.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        installed_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool installed() const { return installed_; }

private:
    rlimit previous_ = {};
    void (*previousSignal_)(int) = nullptr;
    bool installed_ = false;
};
#endif
