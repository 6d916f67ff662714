/*
 * Runs the standalone host's application object on a thread of its own for tests, and gives them
 * helpers for the files, INI values, driver list and MIDI input around it. ObservedApp publishes
 * the main frame and view through atomics that ShellRun owns, and raises the started flag last.
 * WaitForFrame and Close poll those atomics rather than touching the application from the test
 * thread. Run clears the frame and view and sets ended_ only after the application object has been
 * destroyed.
 */
#include "ShellRig.h"

#include "AsioDriverList.h"
#include "PluginState.h"
#include "ShellApp.h"
#include "TestAsioRig.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The program's application, telling the test when its start-up is over.
class ObservedApp : public CShellApp {
public:
    ObservedApp(const wchar_t* path, std::atomic<HWND>& frame, std::atomic<CShellView*>& view,
                std::atomic<bool>& started)
        : CShellApp(path), frame_(frame), view_(view), started_(started) {}

    // The frame and view are stored before started_ is raised, so a waiter that sees started_ also
    // sees them; a failed start raises started_ with the frame left null.
    BOOL InitInstance() override {
        const BOOL ok = CShellApp::InitInstance();
        if (ok && m_pMainWnd != nullptr) {
            auto* frame = static_cast<CFrameWnd*>(m_pMainWnd);
            view_ = static_cast<CShellView*>(frame->GetActiveView());
            frame_ = frame->m_hWnd;
        }
        started_ = true;
        return ok;
    }

private:
    std::atomic<HWND>& frame_;
    std::atomic<CShellView*>& view_;
    std::atomic<bool>& started_;
};

// Polls every 5 ms and returns false once the deadline passes with done() still false.
template <typename Done> bool WaitUntil(Done done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

ShellRun::ShellRun(const std::wstring& programPath) : thread_(&ShellRun::Run, this, programPath) {}

// A program that has not ended is first asked to close, and is joined only if that close made it
// end.
ShellRun::~ShellRun() {
    if (!ended_) Close();
    if (thread_.joinable()) {
        // A program that never ended is left behind rather than waited for.
        if (ended_)
            thread_.join();
        else
            thread_.detach();
    }
}

// The application lives in an inner scope, so ended_ becoming true means its destructor has
// already run.
void ShellRun::Run(std::wstring programPath) {
    {
        ObservedApp app(programPath.c_str(), frame_, view_, started_);
        exitCode_ = app.Run();
    }
    view_ = nullptr;
    frame_ = nullptr;
    ended_ = true;
}

// Returns frame_ even on timeout, which is null when start-up has not finished or failed.
HWND ShellRun::WaitForFrame(int timeoutMs) {
    WaitUntil([this] { return started_.load(); }, timeoutMs);
    return frame_.load();
}

// The first wait ends when the program has ended or when start-up finished with no frame; the
// second wait then gives the thread the same timeout again to finish.
bool ShellRun::Close(int timeoutMs) {
    HWND frame = frame_.load();
    if (frame != nullptr) ::PostMessageW(frame, WM_CLOSE, 0, 0);
    if (!WaitUntil([this] { return ended_.load() || (started_.load() && frame_.load() == nullptr); }, timeoutMs))
        return false;
    WaitUntil([this] { return ended_.load(); }, timeoutMs);
    if (ended_ && thread_.joinable()) thread_.join();
    return ended_;
}

int TestDriverIndex() {
    AsioDriverList list;
    for (int32_t i = 0; i < list.count; ++i) {
        char name[64] = {};
        // GetName reports success with 0; the name is compared byte for byte with the shown name.
        if (list.GetName(i, name) == 0 && std::strcmp(name, kTestDriverShownName) == 0) return i;
    }
    return -1;
}

void WriteTextFile(const std::wstring& path, const std::string& text) {
    // CREATE_ALWAYS replaces any existing file; if the file cannot be opened, nothing is written
    // and no error is reported.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string IniValue(const std::wstring& path, const char* section, const char* key) {
    // With -1 as the source length the count includes the terminator, so narrow holds a trailing
    // NUL that c_str() does not need.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    for (size_t size = 4096;; size *= 4) {
        std::vector<char> buffer(size);
        const DWORD read = ::GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(size),
                                                      narrow.c_str());
        // GetPrivateProfileStringA returns size-1 or size-2 when the value was cut short, so a
        // smaller count means it fit; otherwise the buffer grows fourfold (4096, 16384, …).
        if (read < size - 2) return std::string(buffer.data(), read);
    }
}

std::string Hex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The high nibble comes first, so the byte 0xA7 becomes "A7".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

std::vector<uint8_t> LargeStateBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = LargeChunkByte(seed, i);
    return bytes;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The sort compares wide characters by code, so names are ordered case-sensitively.
    std::sort(names.begin(), names.end());
    return names;
}

void SendMidi(CShellView* view, uint32_t message, uint32_t timestampMs) {
    // The static callback is called directly on the caller's thread, with the view's input device
    // passed as the instance value.
    midi::CMIDIInDevice::MidiInProc(nullptr, MIM_DATA, reinterpret_cast<DWORD_PTR>(&view->m_midiIn), message,
                                    timestampMs);
}
