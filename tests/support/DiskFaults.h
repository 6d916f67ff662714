// A disk that takes nothing a module writes, for the life of one of these:
// Full creates files but keeps no byte of them, ReadOnly opens no file for
// writing (the plug-in folder and the temporary folder alike). On Windows
// the module's own file calls are pointed at failing stand-ins (ImportHook);
// natively the process's file-size limit makes the disk full, and a
// read-only disk cannot be made (installed() is false). One at a time.
#pragma once

enum class DiskFault { Full, ReadOnly };

class DiskFaults {
public:
    // code: any address inside the module whose file calls fail.
    DiskFaults(const void* code, DiskFault fault);
    ~DiskFaults();
    DiskFaults(const DiskFaults&) = delete;
    DiskFaults& operator=(const DiskFaults&) = delete;

    bool installed() const { return installed_; }

private:
    bool installed_ = false;
    void* state_ = nullptr;
};
