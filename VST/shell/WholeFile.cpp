#include "WholeFile.h"

#include <algorithm>

namespace {

// Written and read a piece at a time: a DWORD counts each call's bytes.
constexpr size_t kPiece = 1 << 20;

// Another program may hold the file open for a moment (reading it, or
// putting its own copy in place): a replace is tried again for a while.
constexpr int kReplaceTries = 200;
constexpr DWORD kReplacePauseMs = 10;

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

DWORD WriteFlushed(const std::string& path, const std::string& bytes) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
    DWORD error = 0;
    for (size_t at = 0; at < bytes.size() && error == 0; at += kPiece) {
        const DWORD piece = static_cast<DWORD>(std::min(kPiece, bytes.size() - at));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + at, piece, &written, nullptr))
            error = ::GetLastError();
        else if (written != piece)
            error = ERROR_DISK_FULL;   // a short write without a word: no room
    }
    if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
    if (!::CloseHandle(file) && error == 0) error = ::GetLastError();
    return error;
}

DWORD MoveInPlace(const std::string& from, const std::string& to) {
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        const DWORD error = ::GetLastError();
        const bool inTheWay = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                              error == ERROR_LOCK_VIOLATION;
        if (!inTheWay || attempt == kReplaceTries || IsReadOnly(to)) return error;
        ::Sleep(kReplacePauseMs);
    }
}

} // namespace

DWORD ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    DWORD error = 0;
    char piece[65536];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, piece, sizeof piece, &read, nullptr)) {
            error = ::GetLastError();
            break;
        }
        if (read == 0) break;
        bytes.append(piece, read);
    }
    ::CloseHandle(file);
    return error;
}

DWORD ReplaceWholeFile(const std::string& path, const std::string& bytes) {
    // Windows refuses to replace a read-only file; Wine would not.
    if (IsReadOnly(path)) return ERROR_ACCESS_DENIED;
    // One name per program, so that two replacing the file at once keep apart.
    const std::string fresh = path + "." + std::to_string(::GetCurrentProcessId()) + ".new";
    DWORD error = WriteFlushed(fresh, bytes);
    if (error == 0) error = MoveInPlace(fresh, path);
    if (error != 0) ::DeleteFileA(fresh.c_str());
    return error;
}
