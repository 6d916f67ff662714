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
    // Makes the folder only when nothing of that name is there yet.
    virtual bool CreateNewFolder(const wchar_t* path) = 0;
    virtual bool RemoveFolder(const wchar_t* path) = 0;   // an empty one
    // Creates or truncates the file that Write fills: one file at a time.
    virtual bool Create(const wchar_t* path) = 0;
    virtual bool Write(const void* bytes, int64_t count) = 0;
    virtual void Close() = 0;
    // Waits until what was written to the closed file at path is on the disk.
    virtual bool Flush(const wchar_t* path) = 0;
    // Renames a file, only when nothing of the new name is there.
    virtual bool Move(const wchar_t* from, const wchar_t* to) = 0;
    virtual bool Remove(const wchar_t* path) = 0;
    virtual bool Exists(const wchar_t* path) = 0;   // a file, a folder or anything else
    virtual bool IsFile(const wchar_t* path) = 0;
};

class DiskSink : public OutputSink {
public:
    bool CreateFolder(const wchar_t* path) override { return ::CreateFolder(path); }
    bool CreateNewFolder(const wchar_t* path) override;
    bool RemoveFolder(const wchar_t* path) override;
    bool Create(const wchar_t* path) override { return file_.Create(path); }
    bool Write(const void* bytes, int64_t count) override { return file_.Write(bytes, count); }
    void Close() override { file_.Close(); }
    bool Flush(const wchar_t* path) override;
    bool Move(const wchar_t* from, const wchar_t* to) override;
    bool Remove(const wchar_t* path) override { return RemoveFile(path); }
    bool Exists(const wchar_t* path) override;
    bool IsFile(const wchar_t* path) override { return FileExists(path); }

private:
    KFile file_;
};
