/*
 * Makes the disk full natively by lowering the process's soft file-size limit to room bytes. The
 * constructor saves the old limit and the SIGXFSZ handler, and the destructor puts both back. A
 * read-only fault installs nothing here.
 */
#include "DiskFaults.h"

#include <csignal>
#include <sys/resource.h>

namespace {
struct Saved {
    rlimit limit;
    void (*handler)(int);
};
} // namespace

DiskFaults::DiskFaults(const void*, DiskFault fault, int64_t room) {
    if (fault != DiskFault::Full) return;
    auto* saved = new Saved();
    if (::getrlimit(RLIMIT_FSIZE, &saved->limit) != 0) {
        delete saved;
        return;
    }
    // A write past the limit fails (EFBIG) instead of ending the process.
    saved->handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved->limit;
    // Only the soft limit changes; a room of 0 lets no file grow at all.
    limited.rlim_cur = static_cast<rlim_t>(room);
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        std::signal(SIGXFSZ, saved->handler);
        delete saved;
        return;
    }
    state_ = saved;
    installed_ = true;
}

DiskFaults::~DiskFaults() {
    auto* saved = static_cast<Saved*>(state_);
    if (saved == nullptr) return;
    ::setrlimit(RLIMIT_FSIZE, &saved->limit);
    std::signal(SIGXFSZ, saved->handler);
    delete saved;
}
