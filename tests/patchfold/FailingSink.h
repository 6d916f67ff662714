// The converter's output on disk, failing where a disk can: after a number
// of bytes, as a disk that fills up (the write that does not fit stores what
// fits, then fails), and for every path in a folder that cannot be written
// (nothing can be made, moved or removed there).
#pragma once

#include "OutputSink.h"

#include <cstdint>
#include <string>

class FailingSink : public DiskSink {
public:
    int64_t bytesLeft = INT64_MAX;
    std::wstring unwritable;   // a path prefix: nothing under it can be made

    bool CreateFolder(const wchar_t* path) override { return Writable(path) && DiskSink::CreateFolder(path); }
    bool CreateNewFolder(const wchar_t* path) override { return Writable(path) && DiskSink::CreateNewFolder(path); }
    bool Create(const wchar_t* path) override { return Writable(path) && DiskSink::Create(path); }
    bool Move(const wchar_t* from, const wchar_t* to) override {
        return Writable(from) && Writable(to) && DiskSink::Move(from, to);
    }
    bool Remove(const wchar_t* path) override { return Writable(path) && DiskSink::Remove(path); }
    bool Write(const void* bytes, int64_t count) override {
        const int64_t fits = count < bytesLeft ? count : bytesLeft;
        if (fits > 0 && !DiskSink::Write(bytes, fits)) return false;
        bytesLeft -= fits;
        return fits == count;
    }

private:
    bool Writable(const wchar_t* path) const {
        return unwritable.empty() || std::wstring(path).compare(0, unwritable.size(), unwritable) != 0;
    }
};
