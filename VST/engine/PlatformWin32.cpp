/*
 * Implements the platform layer on Win32. KFile wraps one file handle and offers both positional
 * reads (ReadAt) and reads that move the shared file pointer (Read, Seek, Tell). Every successful
 * open adds to a process-wide count and every Close of a held handle takes one away, so OpenCount
 * shows the handles held by all KFile objects together. Each open method first closes whatever the
 * object already holds. The free functions add page locking, a manual-reset event, file and folder
 * helpers, and a folder picker that sets up COM around the dialog.
 */
#include "Platform.h"

#include <atomic>

#include <windows.h>
#include <mmsystem.h>
#include <shlobj.h>



namespace {
HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
// At 1073741824 bytes a chunk, a read of 3 GiB goes through the loop in three calls.
constexpr DWORD kMaxChunk = 1u << 30; // ReadFile and WriteFile take 32-bit counts

// The offset is split into its low and high 32-bit halves, so 0x100000010 gives Offset 0x10 and
// OffsetHigh 1.
OVERLAPPED At(int64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}
} // namespace

// Relaxed ordering suffices because the count is only a tally; it orders no other memory access.
static std::atomic<int> gOpenFiles{0};

KFile::~KFile() { Close(); }

int KFile::OpenCount() { return gOpenFiles.load(std::memory_order_relaxed); }

bool KFile::OpenRead(const wchar_t* path) {
    Close();
    if (path == nullptr || path[0] == 0) return false;
    // Sharing read and write lets this reader open a file that a writer still holds, including one
    // opened by OpenWrite.
    HANDLE h = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    gOpenFiles.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool KFile::Create(const wchar_t* path) { return OpenForWriting(path, Writing::Truncated); }

bool KFile::CreateNew(const wchar_t* path) { return OpenForWriting(path, Writing::New); }

bool KFile::OpenWrite(const wchar_t* path) { return OpenForWriting(path, Writing::AsItIs); }

bool KFile::OpenForWriting(const wchar_t* path, Writing how) {
    Close();
    if (path == nullptr || path[0] == 0) return false;
    // A file that is there may still be open elsewhere: opened as it is,
    // it is shared every way.
    const bool asItIs = how == Writing::AsItIs;
    // New and truncated files share reading only, so other writers are refused while the file is
    // open. CREATE_NEW fails when the file exists, and CREATE_ALWAYS empties an existing file.
    const DWORD share = asItIs ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    const DWORD disposition = asItIs ? OPEN_EXISTING : how == Writing::New ? CREATE_NEW : CREATE_ALWAYS;
    HANDLE h = ::CreateFileW(path, GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    gOpenFiles.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// With no handle this returns true. Otherwise the handle is cleared and the count lowered even if
// CloseHandle fails, so the count follows the objects rather than the call's success.
bool KFile::Close() {
    if (handle_ == kNoHandle) return true;
    const bool closed = ::CloseHandle(H(handle_)) != 0;
    handle_ = kNoHandle;
    gOpenFiles.fetch_sub(1, std::memory_order_relaxed);
    return closed;
}

int64_t KFile::ReadAt(int64_t offset, void* destination, int64_t bytes) const {
    if (handle_ == kNoHandle || offset < 0 || bytes <= 0) return 0;
    // A read with an offset on a synchronous handle: each call names its own
    // position, so readers sharing the handle do not disturb each other.
    int64_t done = 0;
    auto* out = static_cast<unsigned char*>(destination);
    while (done < bytes) {
        const int64_t left = bytes - done;
        const DWORD want = left > kMaxChunk ? kMaxChunk : static_cast<DWORD>(left);
        OVERLAPPED at = At(offset + done);
        DWORD got = 0;
        // A failure and end of file both stop the loop, so a short count alone cannot tell the
        // caller which one happened.
        if (!::ReadFile(H(handle_), out + done, want, &got, &at) || got == 0) break;
        done += got;
    }
    return done;
}

// This read advances the file pointer that Seek and Tell use, unlike ReadAt.
int64_t KFile::Read(void* destination, int64_t bytes) {
    if (handle_ == kNoHandle || bytes <= 0) return 0;
    int64_t done = 0;
    auto* out = static_cast<unsigned char*>(destination);
    while (done < bytes) {
        const int64_t left = bytes - done;
        const DWORD want = left > kMaxChunk ? kMaxChunk : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(H(handle_), out + done, want, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

bool KFile::Write(const void* source, int64_t bytes) {
    if (handle_ == kNoHandle || bytes < 0) return false;
    int64_t done = 0;
    const auto* in = static_cast<const unsigned char*>(source);
    while (done < bytes) {
        const int64_t left = bytes - done;
        const DWORD want = left > kMaxChunk ? kMaxChunk : static_cast<DWORD>(left);
        DWORD put = 0;
        // When a later chunk fails, the earlier chunks stay written; the false result does not
        // undo them.
        if (!::WriteFile(H(handle_), in + done, want, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

bool KFile::Flush() { return handle_ != kNoHandle && ::FlushFileBuffers(H(handle_)) != 0; }

bool KFile::Seek(int64_t offset) {
    if (handle_ == kNoHandle || offset < 0) return false;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return ::SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) != 0;
}

// Moving by zero from the current position reads the pointer without changing it. -1 means either
// no handle or a failed call.
int64_t KFile::Tell() const {
    if (handle_ == kNoHandle) return -1;
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    if (!::SetFilePointerEx(H(handle_), zero, &at, FILE_CURRENT)) return -1;
    return at.QuadPart;
}

int64_t KFile::Size() const {
    if (handle_ == kNoHandle) return -1;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(H(handle_), &size)) return -1;
    return size.QuadPart;
}

bool LockPages(void* address, size_t bytes) {
    if (address == nullptr || bytes == 0) return false;
    if (::VirtualLock(address, bytes)) return true;
    // Any error other than a working-set quota fails at once, with no retry.
    if (::GetLastError() != ERROR_WORKING_SET_QUOTA) return false;
    // The default working set allows only a few megabytes of locked pages:
    // grow it by what this lock needs and try once more.
    HANDLE self = ::GetCurrentProcess();
    SIZE_T low = 0, high = 0;
    if (!::GetProcessWorkingSetSize(self, &low, &high)) return false;
    // Both limits grow by the request plus 64 KiB of slack, so locking 8 MiB raises each limit by
    // 8 MiB + 64 KiB.
    const SIZE_T grow = bytes + 65536;
    if (!::SetProcessWorkingSetSize(self, low + grow, high + grow)) return false;
    return ::VirtualLock(address, bytes) != 0;
}

void UnlockPages(void* address, size_t bytes) {
    if (address != nullptr && bytes != 0) ::VirtualUnlock(address, bytes);
}



struct KEvent::State {
    HANDLE handle;
};

// Unnamed: a named event would be shared by every engine in the process (and
// across processes), so one engine's reset could swallow another's request.
KEvent::KEvent() : state_(new State{::CreateEventW(nullptr, TRUE, FALSE, nullptr)}) {}

KEvent::~KEvent() {
    // If CreateEventW failed, the handle is null and there is nothing to close.
    if (state_->handle != nullptr) ::CloseHandle(state_->handle);
    delete state_;
}

// The event is manual-reset: once Set, every Wait returns at once until Reset is called.
void KEvent::Set() { ::SetEvent(state_->handle); }

void KEvent::Reset() { ::ResetEvent(state_->handle); }

void KEvent::Wait() { ::WaitForSingleObject(state_->handle, INFINITE); }

// The value wraps after 2^32 milliseconds, about 49.7 days, so intervals should be taken by
// unsigned subtraction.
uint32_t MilliTime() { return ::timeGetTime(); }

bool CreateFolder(const wchar_t* path, bool* made) {
    // made becomes true only when this call created the folder; an existing folder returns true
    // with made false, and an existing plain file returns false.
    if (made != nullptr) *made = false;
    if (path == nullptr || path[0] == 0) return false;
    if (::CreateDirectoryW(path, nullptr)) {
        if (made != nullptr) *made = true;
        return true;
    }
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CopyFileOver(const wchar_t* from, const wchar_t* to) { return ::CopyFileW(from, to, FALSE) != 0; }

bool ReplaceFileWith(const wchar_t* from, const wchar_t* to) {
    // With write-through, the call does not return until the move is on the disk.
    return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const wchar_t* path) { return ::DeleteFileW(path) != 0; }

// RemoveDirectoryW fails on a folder that still holds anything.
bool RemoveEmptyFolder(const wchar_t* path) { return path != nullptr && ::RemoveDirectoryW(path) != 0; }

bool FileExists(const wchar_t* path) {
    if (path == nullptr) return false;
    const DWORD attributes = ::GetFileAttributesW(path);
    // A directory at the path counts as not existing.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PromptForFolder(const wchar_t* title, wchar_t* folder, size_t capacity, void* owner) {
    // SHGetPathFromIDListW writes up to MAX_PATH characters, hence the minimum capacity. Clearing
    // the buffer first leaves an empty string when the dialog is cancelled.
    if (folder == nullptr || capacity < MAX_PATH) return false;
    folder[0] = 0;
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOW info = {};
    info.hwndOwner = static_cast<HWND>(owner);
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    bool chosen = false;
    if (PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&info)) {
        chosen = ::SHGetPathFromIDListW(item, folder) != 0;
        ::CoTaskMemFree(item);
    }
    // CoUninitialize runs only when CoInitializeEx succeeded, which includes S_FALSE on an already
    // initialised thread, so each call stays balanced.
    if (SUCCEEDED(com)) ::CoUninitialize();
    return chosen;
}
