#include "StagedSet.h"

#include "Platform.h"

#include <atomic>
#include <cstdint>

namespace {

constexpr DWORD kMostWait = 60000; // ms: another export's placement takes well under a second

bool MoveOver(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The mutex's name for a place: mutex names take no backslash and are case
// sensitive, so the full path in capitals is hashed (FNV-1a, 64 bits).
std::wstring LockName(const std::wstring& place) {
    std::wstring key = place;
    const DWORD length = ::GetFullPathNameW(place.c_str(), 0, nullptr, nullptr);
    if (length > 0) {
        std::wstring full(length, L'\0');
        const DWORD written = ::GetFullPathNameW(place.c_str(), length, &full[0], nullptr);
        if (written > 0 && written < length) key = full.substr(0, written);
    }
    if (!key.empty()) ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : key) {
        hash ^= static_cast<uint16_t>(c);
        hash *= 1099511628211ull;
    }
    std::wstring name = L"KorvoSamplerExport-";
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    return name;
}

} // namespace

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring NewExportTag() {
    static std::atomic<unsigned> serial{0};
    return std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
}

std::wstring StagedName(const std::wstring& target, const std::wstring& tag) { return target + L"." + tag + L".part"; }

StagedSet::~StagedSet() {
    // A file set aside that could not be put back stays, under its
    // temporary name, rather than be lost.
    for (const File& f : files_)
        if (!f.placed) ::DeleteFileW(f.part.c_str());
    if (madeBankFolder_) ::RemoveDirectoryW(bankFolder_.c_str()); // fails while anything is in it
}

bool StagedSet::MakeBankFolder() {
    if (::CreateDirectoryW(bankFolder_.c_str(), nullptr)) {
        madeBankFolder_ = true;
        return true;
    }
    return IsFolder(bankFolder_);
}

std::wstring StagedSet::Stage(const std::wstring& target) {
    for (const File& f : files_)
        if (f.target == target) return f.part;
    File f;
    f.part = StagedName(target, tag_);
    f.target = target;
    files_.push_back(f);
    return files_.back().part;
}

int StagedSet::FlushAll() {
    for (size_t i = 0; i < files_.size(); ++i) {
        // The system keeps one cache per file: a handle of its own flushes
        // what the copy or the writer left there.
        KFile file;
        if (!file.OpenWrite(files_[i].part.c_str())) return static_cast<int>(i);
        const bool flushed = file.Flush();
        if (!file.Close() || !flushed) return static_cast<int>(i);
    }
    return -1;
}

bool StagedSet::SetAside(File& f) {
    const std::wstring aside = f.target + L"." + tag_ + L".old";
    // A second name keeps the file where it is until the new one replaces
    // it; where the file system has no such names, it is renamed away.
    f.linked = ::CreateHardLinkW(aside.c_str(), f.target.c_str(), nullptr) != 0;
    if (!f.linked && !::MoveFileExW(f.target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    f.aside = aside;
    return true;
}

void StagedSet::PutBack(size_t end) {
    for (size_t i = end; i-- > 0;) {
        File& f = files_[i];
        if (f.aside.empty()) {
            if (f.placed && ::DeleteFileW(f.target.c_str())) f.placed = false;
        } else if (f.placed || !f.linked) {
            // The new file, or nothing, is at the target.
            if (MoveOver(f.aside, f.target)) {
                f.aside.clear();
                f.placed = false;
            }
        } else {
            // Still the old file at the target: only its second name goes.
            ::DeleteFileW(f.aside.c_str());
            f.aside.clear();
        }
    }
}

int StagedSet::PlaceAll() {
    for (size_t i = 0; i < files_.size(); ++i) {
        File& f = files_[i];
        if (IsFile(f.target) && !SetAside(f)) {
            PutBack(i);
            return static_cast<int>(i);
        }
        if (!MoveOver(f.part, f.target)) {
            PutBack(i + 1);
            return static_cast<int>(i);
        }
        f.placed = true;
    }
    for (File& f : files_)
        if (!f.aside.empty() && ::DeleteFileW(f.aside.c_str())) f.aside.clear();
    return -1;
}

PlacementLock::PlacementLock(const std::wstring& place) {
    mutex_ = ::CreateMutexW(nullptr, FALSE, LockName(place).c_str());
    if (mutex_ == nullptr) return;
    // Abandoned: its holder ended without releasing it, and what it placed
    // is as it left it.
    const DWORD waited = ::WaitForSingleObject(mutex_, kMostWait);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

PlacementLock::~PlacementLock() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
}
