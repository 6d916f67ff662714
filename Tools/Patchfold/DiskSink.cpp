// The converter's own few file-system calls beyond the engine's file layer:
// the Windows build's and the native test build's.
#include "OutputSink.h"

#ifdef _WIN32
#include <windows.h>

bool DiskSink::CreateNewFolder(const wchar_t* path) { return path != nullptr && ::CreateDirectoryW(path, nullptr) != 0; }

bool DiskSink::RemoveFolder(const wchar_t* path) { return path != nullptr && ::RemoveDirectoryW(path) != 0; }

bool DiskSink::Flush(const wchar_t* path) {
    // The system keeps one cache per file: a handle of its own flushes what
    // the writer's handle left there.
    const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = ::FlushFileBuffers(file) != 0;
    return ::CloseHandle(file) != 0 && flushed;
}

bool DiskSink::Move(const wchar_t* from, const wchar_t* to) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken is refused.
    return ::MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != 0;
}

bool DiskSink::Exists(const wchar_t* path) {
    return path != nullptr && ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

#else
#include "WideText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string FolderPath(const wchar_t* path) {
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
}
} // namespace

bool DiskSink::CreateNewFolder(const wchar_t* path) {
    return path != nullptr && path[0] != 0 && ::mkdir(FolderPath(path).c_str(), 0755) == 0;
}

bool DiskSink::RemoveFolder(const wchar_t* path) { return path != nullptr && ::rmdir(FolderPath(path).c_str()) == 0; }

bool DiskSink::Flush(const wchar_t* path) {
    if (path == nullptr) return false;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return ::close(fd) == 0 && result == 0;
}

bool DiskSink::Move(const wchar_t* from, const wchar_t* to) {
    if (from == nullptr || to == nullptr) return false;
    const std::string source = NativePath(from), target = NativePath(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second name is refused where one is
    // taken, and the first then goes.
    return ::link(source.c_str(), target.c_str()) == 0 && ::unlink(source.c_str()) == 0;
}

bool DiskSink::Exists(const wchar_t* path) {
    struct stat st;
    return path != nullptr && ::lstat(NativePath(path).c_str(), &st) == 0;
}
#endif
