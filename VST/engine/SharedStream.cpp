/*
 * Serves reads from either an open file or an owned byte vector behind one interface. The stream
 * deletes itself when the reference count, which Open or FromBytes starts at 1, falls to zero.
 */
#include "SharedStream.h"

#include <cstring>
#include <new>

KSharedStream* KSharedStream::Open(const wchar_t* path) {
    KSharedStream* stream = new (std::nothrow) KSharedStream();
    if (stream == nullptr) return nullptr;
    if (!stream->file_.OpenRead(path)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

KSharedStream* KSharedStream::FromBytes(std::vector<uint8_t> bytes) {
    KSharedStream* stream = new (std::nothrow) KSharedStream();
    if (stream == nullptr) return nullptr;
    stream->bytes_ = std::move(bytes);
    stream->inMemory_ = true;
    return stream;
}

int64_t KSharedStream::ReadAt(int64_t offset, void* destination, int64_t bytes) const {
    if (!inMemory_) return file_.ReadAt(offset, destination, bytes);
    // As a file reads: what there is from offset on, 0 past the end.
    const int64_t size = Size();
    if (offset < 0 || bytes <= 0 || offset >= size) return 0;
    // Example: with 100 bytes held, offset 90 and 20 bytes asked for, 10 are copied and 10 is
    // returned.
    const int64_t n = bytes < size - offset ? bytes : size - offset;
    std::memcpy(destination, bytes_.data() + offset, static_cast<size_t>(n));
    return n;
}

int64_t KSharedStream::Size() const { return inMemory_ ? static_cast<int64_t>(bytes_.size()) : file_.Size(); }

void KSharedStream::Release() {
    // fetch_sub returns the count before the drop, so 1 means this was the last holder.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
