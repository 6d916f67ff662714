// The converter's few file-system calls that are more than one call of the
// engine's file layer: the Windows build's and the native test build's.
#include "OutputSink.h"

bool DiskSink::Flush(const wchar_t* path) {
    // The system keeps one cache per file: a handle of its own flushes what
    // the writer's handle left there.
    KFile file;
    if (!file.OpenWrite(path)) return false;
    const bool flushed = file.Flush();
    return file.Close() && flushed;
}

#ifdef _WIN32
#include <windows.h>

bool DiskSink::CreateNewFolder(const wchar_t* path) { return path != nullptr && ::CreateDirectoryW(path, nullptr) != 0; }

bool DiskSink::RemoveFolder(const wchar_t* path) { return path != nullptr && ::RemoveDirectoryW(path) != 0; }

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
