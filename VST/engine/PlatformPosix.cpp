/*
 * The POSIX side of the platform layer. Wide paths become native strings through NativePath, and
 * every file is a raw descriptor held in KFile's handle. System calls interrupted by a signal are
 * retried. A process-wide tally follows each descriptor KFile opens and closes. KEvent is a
 * semaphore whose count is its state, MilliTime reads the monotonic clock, and the folder picker
 * always cancels.
 */
#include "Platform.h"

#include "WideText.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <semaphore.h>
#include <fcntl.h>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>



namespace {
int Fd(intptr_t handle) { return static_cast<int>(handle); }

// Null or empty paths give -1 without a system call. O_CLOEXEC keeps the descriptor out of
// programs started by exec, and mode 0644 applies only when O_CREAT makes the file.
int OpenPath(const wchar_t* path, int flags) {
    if (path == nullptr || path[0] == 0) return -1;
    const std::string native = NativePath(path);
    int fd;
    do {
        fd = ::open(native.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

// Raised on each successful open and lowered on each close. Relaxed order is enough because it is
// only a count that nothing synchronises on.
static std::atomic<int> gOpenFiles{0};

KFile::~KFile() { Close(); }

int KFile::OpenCount() { return gOpenFiles.load(std::memory_order_relaxed); }

bool KFile::OpenRead(const wchar_t* path) {
    // Closing first keeps the tally balanced when a KFile is opened again.
    Close();
    const int fd = OpenPath(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    // Only regular files count as open. A folder or device opens, is closed again here, and is
    // never counted.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    gOpenFiles.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool KFile::Create(const wchar_t* path) { return OpenForWriting(path, Writing::Truncated); }

bool KFile::CreateNew(const wchar_t* path) { return OpenForWriting(path, Writing::New); }

bool KFile::OpenWrite(const wchar_t* path) { return OpenForWriting(path, Writing::AsItIs); }

bool KFile::OpenForWriting(const wchar_t* path, Writing how) {
    Close();
    // New fails when the name exists, Truncated creates or cuts to zero, and AsItIs adds no flag,
    // so a missing file fails.
    const int flags = how == Writing::New ? O_CREAT | O_EXCL : how == Writing::Truncated ? O_CREAT | O_TRUNC : 0;
    const int fd = OpenPath(path, O_WRONLY | flags);
    if (fd < 0) return false;
    handle_ = fd;
    gOpenFiles.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool KFile::Close() {
    if (handle_ == kNoHandle) return true;
    // The handle and tally drop even when close reports an error, so the file is never closed
    // twice.
    const bool closed = ::close(Fd(handle_)) == 0;
    handle_ = kNoHandle;
    gOpenFiles.fetch_sub(1, std::memory_order_relaxed);
    return closed;
}

int64_t KFile::ReadAt(int64_t offset, void* destination, int64_t bytes) const {
    // Returns the bytes read and stops short at end of file or on error. For example, ReadAt(8,
    // buf, 4) on a 10-byte file returns 2.
    if (handle_ == kNoHandle || offset < 0 || bytes <= 0) return 0;
    int64_t done = 0;
    auto* out = static_cast<unsigned char*>(destination);
    while (done < bytes) {
        // pread leaves the file position alone, which is what lets threads share one file.
        const ssize_t n = ::pread(Fd(handle_), out + done, static_cast<size_t>(bytes - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t KFile::Read(void* destination, int64_t bytes) {
    if (handle_ == kNoHandle || bytes <= 0) return 0;
    int64_t done = 0;
    auto* out = static_cast<unsigned char*>(destination);
    while (done < bytes) {
        const ssize_t n = ::read(Fd(handle_), out + done, static_cast<size_t>(bytes - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

bool KFile::Write(const void* source, int64_t bytes) {
    if (handle_ == kNoHandle || bytes < 0) return false;
    int64_t done = 0;
    const auto* in = static_cast<const unsigned char*>(source);
    while (done < bytes) {
        const ssize_t n = ::write(Fd(handle_), in + done, static_cast<size_t>(bytes - done));
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte or failed write returns false, though earlier chunks may already be in the
        // file.
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool KFile::Flush() {
    if (handle_ == kNoHandle) return false;
    int result;
    do {
        result = ::fsync(Fd(handle_));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool KFile::Seek(int64_t offset) {
    if (handle_ == kNoHandle || offset < 0) return false;
    // Succeeds only when lseek lands exactly on the offset; a place past the end is allowed.
    return ::lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int64_t KFile::Tell() const {
    if (handle_ == kNoHandle) return -1;
    return ::lseek(Fd(handle_), 0, SEEK_CUR);
}

int64_t KFile::Size() const {
    if (handle_ == kNoHandle) return -1;
    struct stat st;
    if (::fstat(Fd(handle_), &st) != 0) return -1;
    return st.st_size;
}

bool LockPages(void* address, size_t bytes) {
    if (address == nullptr || bytes == 0) return false;
    // A refusal, for example from the lock limit, leaves the memory usable but unlocked.
    return ::mlock(address, bytes) == 0;
}

void UnlockPages(void* address, size_t bytes) {
    if (address != nullptr && bytes != 0) ::munlock(address, bytes);
}



// A semaphore whose count is the event's state: Set posts, Wait waits for a
// post and puts it back (the event stays set), Reset takes every post. Each
// post carries what its setter wrote to whoever takes it, so a Set is either
// taken by a Reset (and its writes seen after that Reset) or still there for
// the next Wait. A flag in front of the semaphore would let a Reset swallow a
// Set it raced with. sem_post never blocks: the audio thread may call it.
struct KEvent::State {
    sem_t posts;
};

// Not shared across processes, and the count starts at 0, so the event starts reset.
KEvent::KEvent() : state_(new State) { sem_init(&state_->posts, 0, 0); }

KEvent::~KEvent() {
    sem_destroy(&state_->posts);
    delete state_;
}

void KEvent::Set() { sem_post(&state_->posts); }

void KEvent::Reset() {
    // Takes every post without blocking, so the event reads as unset until the next Set.
    while (sem_trywait(&state_->posts) == 0) {
    }
}

void KEvent::Wait() {
    while (sem_wait(&state_->posts) != 0) {
        // Errors other than EINTR return without waiting and without a post to put back.
        if (errno != EINTR) return;
    }
    sem_post(&state_->posts);
}

uint32_t MilliTime() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 5 s and 2,500,000 ns give 5002. The cast to 32 bits wraps about every 49.7
    // days.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

bool CreateFolder(const wchar_t* path, bool* made) {
    if (made != nullptr) *made = false;
    if (path == nullptr || path[0] == 0) return false;
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (::mkdir(native.c_str(), 0755) == 0) {
        if (made != nullptr) *made = true;
        return true;
    }
    struct stat st;
    // An existing name counts only when it is a folder, and made stays false.
    return errno == EEXIST && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CopyFileOver(const wchar_t* from, const wchar_t* to) {
    KFile in;
    if (!in.OpenRead(from)) return false;
    // Worked out first so that a partial copy can be removed by name.
    const std::string target = NativePath(to);
    KFile out;
    if (!out.Create(to)) return false;
    std::vector<uint8_t> chunk(1 << 20);
    for (int64_t at = 0;;) {
        const int64_t n = in.ReadAt(at, chunk.data(), static_cast<int64_t>(chunk.size()));
        if (n <= 0) break;
        // On a failed write the target is closed and unlinked, so no partial copy remains.
        if (!out.Write(chunk.data(), n)) {
            out.Close();
            ::unlink(target.c_str());
            return false;
        }
        at += n;
    }
    return true;
}

bool ReplaceFileWith(const wchar_t* from, const wchar_t* to) {
    // rename replaces an existing `to` in one step, but only within one file system.
    return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool RemoveFile(const wchar_t* path) { return ::unlink(NativePath(path).c_str()) == 0; }

// rmdir refuses a folder that still has entries.
bool RemoveEmptyFolder(const wchar_t* path) { return path != nullptr && ::rmdir(NativePath(path).c_str()) == 0; }

bool FileExists(const wchar_t* path) {
    struct stat st;
    // A folder of that name gives false.
    return path != nullptr && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PromptForFolder(const wchar_t*, wchar_t* folder, size_t capacity, void*) {
    // The folder buffer is emptied so callers read an empty path.
    if (folder != nullptr && capacity > 0) folder[0] = 0;
    return false;
}
