// Where the converter's files go: the disk, or in a test a sink of its own
// that fails where a disk can (a folder that cannot be written, a disk that
// fills up) without needing such a disk. Every call says whether it worked.
#pragma once

#include "Platform.h"

#include <cstdint>

class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual bool CreateFolder(const wchar_t* path) = 0;   // an existing folder is fine
    // Creates or truncates the file that Write fills: one file at a time.
    virtual bool Create(const wchar_t* path) = 0;
    virtual bool Write(const void* bytes, int64_t count) = 0;
    virtual void Close() = 0;
    virtual bool Remove(const wchar_t* path) = 0;
};

class DiskSink : public OutputSink {
public:
    bool CreateFolder(const wchar_t* path) override { return ::CreateFolder(path); }
    bool Create(const wchar_t* path) override { return file_.Create(path); }
    bool Write(const void* bytes, int64_t count) override { return file_.Write(bytes, count); }
    void Close() override { file_.Close(); }
    bool Remove(const wchar_t* path) override { return RemoveFile(path); }

private:
    KFile file_;
};
