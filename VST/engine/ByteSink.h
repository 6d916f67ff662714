// Where the project writer puts its bytes: a file, or memory (the state
// chunk). One writer serves both, so a chunk holds exactly the bytes of the
// project file it stands for.
#pragma once

#include <cstdint>
#include <cstring>

class KByteSink {
public:
    // False when the bytes could not all be kept; nothing after them is.
    virtual bool Write(const void* bytes, int64_t count) = 0;
    // Once every byte is written: puts them where they belong (a file in
    // place of the old one). False leaves the old one as it was.
    virtual bool Finish() { return true; }

protected:
    ~KByteSink() = default;
};

// A buffer of fixed size that is never grown: a write that does not fit
// fails.
class KMemorySink final : public KByteSink {
public:
    KMemorySink(uint8_t* buffer, int64_t capacity) : buffer_(buffer), capacity_(capacity) {}
    bool Write(const void* bytes, int64_t count) override {
        if (count < 0 || count > capacity_ - size_) return false;
        if (count > 0) std::memcpy(buffer_ + size_, bytes, static_cast<size_t>(count));
        size_ += count;
        return true;
    }
    int64_t Size() const { return size_; }

private:
    uint8_t* buffer_;
    int64_t capacity_;
    int64_t size_ = 0;
};
