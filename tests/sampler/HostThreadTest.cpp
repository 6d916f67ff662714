// The host saves and restores the built library's state from a thread of
// its own (an autosave, a worker that opens songs) while the user gives the
// editor every project command: Open, New, Load Instrument, an instrument
// made and deleted, a sample added and deleted. Every chunk the host gets
// is a whole project, every restore is taken, and nothing crashes or hangs.
#include "EditorRig.h"

#include "FileDialogAnswerer.h"
#include "MessageBoxAnswerer.h"
#include "ProjectChunk.h"
#include "SharedStream.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

bool IsWholeProject(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return false;
    KSharedStream* stream = KSharedStream::FromBytes(bytes);
    const bool whole = stream != nullptr && KSamplerEngine::IsWhole(*stream);
    if (stream != nullptr) stream->Release();
    return whole;
}

// A message-only window of the test's own that counts what reaches it.
class Marker {
public:
    Marker() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KorvoTestMarker";
        ::RegisterClassW(&windowClass);
        window_ = ::CreateWindowExW(0, L"KorvoTestMarker", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
    }
    ~Marker() { ::DestroyWindow(window_); }
    void PostAndPumpUntilDispatched() {
        const int before = dispatched_;
        ::PostMessageW(window_, kMark, 0, 0);
        while (dispatched_ == before) PumpMessages();
    }

private:
    static constexpr UINT kMark = WM_APP + 1;
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == kMark) ++dispatched_;
        return ::DefWindowProcW(window, message, w, l);
    }
    static int dispatched_;
    HWND window_ = nullptr;
};
int Marker::dispatched_ = 0;

class HostThread : public SamplerEditor {
protected:
    std::vector<uint8_t> ProjectOf(int instruments, int firstChannel) {
        KSamplerEngine engine;
        for (int i = 0; i < instruments; ++i) {
            KInstrument& in = *engine.instruments[engine.AddInstrument(static_cast<uint8_t>(firstChannel + i), 0)];
            EXPECT_GE(in.AddZone(wav.c_str(), 60, 30, 127, 39, 1, 1, nullptr, 0), 0);
            EXPECT_GE(in.AddZone(wav.c_str(), 60, 50, 127, 59, 1, 1, nullptr, 0), 0);
        }
        return ChunkOf(engine, folder);
    }

    TempFolder wavs;
    std::wstring wav = SquareWav(wavs);
};

TEST_F(HostThread, SavesAndRestoresWholeProjectsWhileTheEditorRunsEveryProjectCommand) {
    // The files the editor opens.
    const std::wstring projectFile = folder.File(L"opened.kss"), instrumentFile = folder.File(L"loaded.kis");
    {
        KSamplerEngine engine;
        for (int i = 0; i < 3; ++i) {
            KInstrument& in = *engine.instruments[engine.AddInstrument(static_cast<uint8_t>(i + 1), 0)];
            EXPECT_GE(in.AddZone(wav.c_str(), 60, 30, 127, 39, 1, 1, nullptr, 0), 0);
        }
        KFileJob job, instrumentJob;
        ASSERT_TRUE(engine.SaveFile(projectFile.c_str(), job, false, false, -1));
        ASSERT_TRUE(engine.SaveFile(instrumentFile.c_str(), instrumentJob, false, false, 0));
    }
    const std::vector<uint8_t> a = ProjectOf(1, 1), b = ProjectOf(2, 5);
    Restore(a);
    HWND panel = OpenEditor();
    ASSERT_NE(panel, nullptr);
    PumpFor(100);
    MessageBoxAnswerer notSaved(L"Project Modified", IDNO);
    MessageBoxAnswerer questions(L"Korvo Sampler", IDYES); // delete this instrument?

    std::atomic<bool> stop{false};
    std::atomic<int> chunks{0}, broken{0}, refused{0}, restores{0};
    std::thread hostsThread([&] {
        for (int round = 0; !stop; ++round) {
            if (round % 20 == 19) {
                std::vector<uint8_t> bring = round % 40 == 19 ? a : b;
                if (host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bring.size()), bring.data()) != 1) ++refused;
                ++restores;
            }
            if (!IsWholeProject(GetChunk(host))) ++broken;
            ++chunks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // The user's commands reach the editor as its window's messages, posted
    // in order with the host's restores. A marker posted after each one to
    // a window of the test's own is dispatched once the command before it
    // has run, its dialogs included (wherever the restores put it).
    Marker marker;
    const auto command = [&](UINT message, WPARAM w, LPARAM l) {
        ::PostMessageW(panel, message, w, l);
        marker.PostAndPumpUntilDispatched();
    };
    const auto at = [](int x, int y) { return static_cast<LPARAM>(MAKELPARAM(x, y)); };
    constexpr WPARAM kNew = 123, kOpen = 124, kLoadInstrument = 251, kSlotButton6 = 201 + 5;
    const std::vector<std::function<void()>> commands = {
        [&] {
            FileDialogAnswerer open(L"Open Korvo Sampler Project", projectFile);
            command(WM_COMMAND, kOpen, 0);
        },
        [&] { command(WM_COMMAND, kNew, 0); },
        [&] {
            FileDialogAnswerer load(L"Open Korvo Sampler Instrument", instrumentFile);
            command(WM_COMMAND, kLoadInstrument, 0);
        },
        // The sixth slot button, on an empty slot (a new instrument) and
        // on a full one (deleted).
        [&] { command(WM_COMMAND, kSlotButton6, 0); },
        [&] { command(WM_COMMAND, kSlotButton6, 0); },
        [&] {
            FileDialogAnswerer add(L"Add Sample to Korvo Sampler", wav);
            command(WM_LBUTTONDBLCLK, 0, at(KeyX(100), VelocityY(64)));
        },
        // The selected zone deleted.
        [&] { command(WM_KEYDOWN, VK_DELETE, 0); },
    };
    for (int round = 0; round < 3; ++round)
        for (const auto& give : commands) give();
    stop = true;
    hostsThread.join();
    PumpFor(100);

    EXPECT_GT(restores.load(), 5);
    EXPECT_EQ(refused.load(), 0) << "every whole chunk is taken";
    EXPECT_EQ(broken.load(), 0) << "of " << chunks.load() << " chunks";
    // And the plug-in goes on: a restore on the window's thread, read back.
    Restore(b);
    EXPECT_EQ(GetChunk(host), b);
    SaveScreenshot(panel, L"sampler-editor-host-thread");
}

TEST_F(HostThread, RestoresFasterThanTheWindowRunsThemWaitAsOneMessageForTheLatest) {
    // A host restores in a loop while the window's thread is busy: the
    // window's queue holds one restore at most (a queue of thousands would
    // starve the user's input, and a full one refuses messages), and that
    // one brings the latest project.
    const std::vector<uint8_t> a = ProjectOf(1, 1), b = ProjectOf(2, 5);
    Restore(a);
    HWND panel = OpenEditor();
    ASSERT_NE(panel, nullptr);
    PumpFor(100);
    constexpr int kRestores = 500;
    std::atomic<int> refused{0};
    std::thread hostsThread([&] {
        for (int i = 0; i < kRestores; ++i) {
            const std::vector<uint8_t>& bring = i == kRestores - 1 || i % 2 == 1 ? b : a;
            if (host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bring.size()),
                              const_cast<uint8_t*>(bring.data())) != 1)
                ++refused;
        }
    });
    hostsThread.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(GetChunk(host), b) << "the chunk is the latest restore's before the window runs it";

    // The window's own commands were pumped before: what waits now is the
    // host's.
    std::vector<MSG> waiting;
    MSG message;
    while (::PeekMessageW(&message, panel, WM_COMMAND, WM_COMMAND, PM_REMOVE)) waiting.push_back(message);
    EXPECT_EQ(waiting.size(), 1u);
    for (const MSG& m : waiting) ::DispatchMessageW(&m);
    PumpFor(100);
    EXPECT_EQ(GetChunk(host), b);
    // A restore after the window ran the last one is posted again.
    std::thread([&] {
        host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(a.size()), const_cast<uint8_t*>(a.data()));
    }).join();
    PumpFor(100);
    EXPECT_EQ(GetChunk(host), a);
}

} // namespace
