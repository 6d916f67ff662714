// What a program asks of the file system through its own import table (the
// code under test is compiled into it), for the life of one of these: the
// files it flushes and renames, in order; and the creation of a file, a
// flush, or a rename onto a name, that fails at will. One at a time.
#pragma once

#include "ImportHook.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FileCalls {
public:
    struct Step {
        char what;   // 'f' flushed, 'm' moved
        std::wstring path, to;
    };

    FileCalls();
    ~FileCalls();
    FileCalls(const FileCalls&) = delete;
    FileCalls& operator=(const FileCalls&) = delete;

    bool Installed() const;
    std::vector<Step> Steps() const;
    // Paths that end so are refused.
    void FailCreating(const std::wstring& ending) { failCreate_ = ending; }
    void FailMovingOnto(const std::wstring& ending) { failMove_ = ending; }
    // Flushes of files whose paths end so fail; of every file, without one.
    void FailFlushes(const std::wstring& ending = L"") {
        failFlush_ = true;
        failFlushEnding_ = ending;
    }

private:
    static HANDLE WINAPI Create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE from);
    static BOOL WINAPI Flush(HANDLE file);
    static BOOL WINAPI Move(LPCWSTR from, LPCWSTR to, DWORD flags);

    // The hooks find the current one under the lock.
    static std::mutex lock_;
    static FileCalls* current_;
    std::unique_ptr<ImportHook> create_, flush_, move_;
    std::map<HANDLE, std::wstring> opened_;
    std::vector<Step> steps_;
    std::wstring failCreate_, failMove_, failFlushEnding_;
    bool failFlush_ = false;
};
