// An open file read by several sample readers at once (the WAVs embedded in
// a bank all read from the bank's one stream), or the bytes of a project
// held in memory (a state chunk), read the same way. The count says who
// still reads it; the file is closed, or the bytes freed, exactly once, when
// the last holder lets go.
#pragma once

#include "Platform.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KSharedStream {
public:
    // Opens path for reading; null when it cannot be opened. The caller holds
    // the first reference.
    static KSharedStream* Open(const wchar_t* path);
    // The stream keeps the bytes; null when memory is short.
    static KSharedStream* FromBytes(std::vector<uint8_t> bytes);

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int References() const { return refs_.load(std::memory_order_acquire); }

    // Positional reads are safe from several threads at once.
    int64_t ReadAt(int64_t offset, void* destination, int64_t bytes) const;
    int64_t Size() const;

private:
    KSharedStream() = default;
    ~KSharedStream() = default;

    KFile file_;
    std::vector<uint8_t> bytes_;
    bool inMemory_ = false;
    std::atomic<int> refs_{1};
};
