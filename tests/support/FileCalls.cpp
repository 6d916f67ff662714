/*
 * Records and fails the program's file calls. The constructor makes this object current and points
 * the program's imports of CreateFileW, FlushFileBuffers and MoveFileExW at the static hooks
 * below. Each hook takes the one lock, looks up the current object, logs or refuses the call, and
 * otherwise passes it on to the system function. Create maps each handle to its path so that Flush
 * can name the file it logs.
 */
#include "FileCalls.h"

namespace {

// The system's own function, whatever the import table holds meanwhile.
template <class F>
F System(const char* name) {
    // Looked up in kernel32 itself rather than through the import table, so a hook that calls it
    // reaches the system and not itself.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

bool EndsWith(const std::wstring& text, const std::wstring& ending) {
    // An empty ending matches nothing, so an unset failCreate_ or failMove_ refuses no path.
    return !ending.empty() && text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

std::mutex FileCalls::lock_;
FileCalls* FileCalls::current_ = nullptr;

FileCalls::FileCalls() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Made current before the hooks go in, so the first hooked call already finds this object.
        current_ = this;
    }
    const HMODULE program = ::GetModuleHandleW(nullptr);
    create_ = std::make_unique<ImportHook>(program, "kernel32.dll", "CreateFileW",
                                           reinterpret_cast<const void*>(&Create));
    flush_ = std::make_unique<ImportHook>(program, "kernel32.dll", "FlushFileBuffers",
                                          reinterpret_cast<const void*>(&Flush));
    move_ = std::make_unique<ImportHook>(program, "kernel32.dll", "MoveFileExW", reinterpret_cast<const void*>(&Move));
}

FileCalls::~FileCalls() {
    // The hooks come out first, and current_ is cleared last, under the same lock the hooks take.
    move_.reset();
    flush_.reset();
    create_.reset();
    std::lock_guard<std::mutex> hold(lock_);
    current_ = nullptr;
}

bool FileCalls::Installed() const { return create_->installed() && flush_->installed() && move_->installed(); }

std::vector<FileCalls::Step> FileCalls::Steps() const {
    std::lock_guard<std::mutex> hold(lock_);
    return steps_;
}

HANDLE WINAPI FileCalls::Create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE from) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::wstring path = name != nullptr ? name : L"";
    // Only calls that may create a file are refused; opening with OPEN_EXISTING always reaches the
    // system, even for a matching path.
    if (current_ != nullptr && disposition != OPEN_EXISTING && EndsWith(path, current_->failCreate_)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file =
        System<decltype(&::CreateFileW)>("CreateFileW")(name, access, share, security, disposition, flags, from);
    // A handle value that is reused after a close is mapped again, to its new path.
    if (current_ != nullptr && file != INVALID_HANDLE_VALUE) current_->opened_[file] = path;
    return file;
}

BOOL WINAPI FileCalls::Flush(HANDLE file) {
    std::lock_guard<std::mutex> hold(lock_);
    if (current_ != nullptr) {
        const auto opened = current_->opened_.find(file);
        // A handle opened while no object was current, or opened by something other than
        // CreateFileW, is logged as "?".
        const std::wstring path = opened != current_->opened_.end() ? opened->second : L"?";
        current_->steps_.push_back({'f', path, L""});
        const std::wstring& ending = current_->failFlushEnding_;
        if (current_->failFlush_ && (ending.empty() || EndsWith(path, ending))) {
            ::SetLastError(ERROR_IO_DEVICE);
            return FALSE;
        }
    }
    return System<decltype(&::FlushFileBuffers)>("FlushFileBuffers")(file);
}

BOOL WINAPI FileCalls::Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    std::lock_guard<std::mutex> hold(lock_);
    if (current_ != nullptr) {
        // Logged before the outcome is chosen, so a refused rename still shows in Steps, as a
        // refused flush does.
        current_->steps_.push_back({'m', from != nullptr ? from : L"", to != nullptr ? to : L""});
        if (to != nullptr && EndsWith(to, current_->failMove_)) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    return System<decltype(&::MoveFileExW)>("MoveFileExW")(from, to, flags);
}
