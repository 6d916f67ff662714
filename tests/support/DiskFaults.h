// A disk that fails a module's writes, for the life of one of these: Full
// stores `room` bytes of them at the most (none by default; the write that
// does not fit stores what fits, then fails, as on a full volume), ReadOnly
// opens no file for writing (reading goes on). On Windows the module's own
// file calls are pointed at failing stand-ins (ImportHook), and its writes
// share the room. Natively the process's file-size limit makes the disk
// full for every module: no file grows past `room` bytes (a write past it
// fails, EFBIG); a read-only disk cannot be made (installed() is false).
// One at a time.
#pragma once

#include <cstdint>

enum class DiskFault { Full, ReadOnly };

class DiskFaults {
public:
    // code: any address inside the module whose file calls fail; null for
    // the program itself.
    DiskFaults(const void* code, DiskFault fault, int64_t room = 0);
    ~DiskFaults();
    DiskFaults(const DiskFaults&) = delete;
    DiskFaults& operator=(const DiskFaults&) = delete;

    bool installed() const { return installed_; }

private:
    bool installed_ = false;
    void* state_ = nullptr;
};
