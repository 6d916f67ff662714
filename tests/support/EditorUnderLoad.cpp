/*
 * Measures how a plug-in's editor window copes while another thread renders without pause.
 * RunEditorUnderLoad hooks the library's BeginPaint and EndPaint imports to count and time its
 * paints. It starts an audio thread that sends MIDI and renders blocks, and a user thread that
 * posts one message at a time to the calling thread. Meanwhile it drains the calling thread's
 * messages in a loop, timing each drain and each answer, then stops both threads and gathers the
 * counts.
 */
#include "EditorUnderLoad.h"

#include "ImportHook.h"
#include "SystemCalls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The library's paints, counted where it begins each, and timed to where it
// ends it.
std::atomic<long long> gPaints{0};
std::atomic<long long> gPaintTicks{0};
// thread_local pairs each EndPaint with the BeginPaint on its own thread, so paints on different
// threads do not mix their start times.
thread_local Clock::time_point tPaintBegun;
using BeginPaintFn = HDC(WINAPI*)(HWND, PAINTSTRUCT*);
using EndPaintFn = BOOL(WINAPI*)(HWND, const PAINTSTRUCT*);
BeginPaintFn gBeginPaint = nullptr;
EndPaintFn gEndPaint = nullptr;
HDC WINAPI CountedBeginPaint(HWND window, PAINTSTRUCT* paint) {
    ++gPaints;
    tPaintBegun = Clock::now();
    return gBeginPaint(window, paint);
}
BOOL WINAPI TimedEndPaint(HWND window, const PAINTSTRUCT* paint) {
    gPaintTicks += (Clock::now() - tPaintBegun).count();
    return gEndPaint(window, paint);
}

// Posted to the thread rather than a window, so it arrives with a null hwnd; that is how the drain
// loop tells it apart.
constexpr UINT kAnswerMe = WM_APP + 0x3A1;

} // namespace

EditorLoad RunEditorUnderLoad(PluginHost& host, const EditorLoadOptions& options) {
    EditorLoad load;
    const HMODULE library = ModuleOf(reinterpret_cast<const void*>(host.effect()->dispatcher));
    WindowCalls calls(library);
    ImportHook paintHook(library, "user32.dll", "BeginPaint", reinterpret_cast<const void*>(&CountedBeginPaint));
    ImportHook endHook(library, "user32.dll", "EndPaint", reinterpret_cast<const void*>(&TimedEndPaint));
    if (paintHook.installed()) gBeginPaint = paintHook.original<BeginPaintFn>();
    if (endHook.installed()) gEndPaint = endHook.original<EndPaintFn>();
    gPaints = 0;
    gPaintTicks = 0;
    // True only when all three hooks are in place; otherwise the paint and window-call figures
    // were not gathered.
    load.counted = calls.installed() && paintHook.installed() && endHook.installed();

    std::atomic<bool> stop{false};
    std::atomic<long long> blocks{0};
    std::atomic<int> audioCalls{0};
    const auto channel = static_cast<uint8_t>(options.channel & 0x0F);
    std::thread audio([&] {
        calls.CountOnThisThread();
        for (int n = 0; !stop.load(); ++n) {
            // A moving chord of four held keys and the volume controller now
            // and then: lights, keys and a knob to show.
            const auto key = static_cast<uint8_t>(36 + n % 48);
            std::vector<PluginHost::Midi> midi = {{static_cast<uint8_t>(0x90 | channel), key, 100, 0},
                                                  {static_cast<uint8_t>(0x80 | channel),
                                                   static_cast<uint8_t>(36 + (n + 44) % 48), 0, 1}};
            // Every eighth block adds controller 7 with a value from 1 to 127.
            if (n % 8 == 0)
                midi.push_back({static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(1 + n % 127), 2});
            host.SendMidi(midi);
            host.Render(options.blockFrames);
            ++blocks;
        }
        audioCalls = calls.Count();
    });

    // The user: a message posted to the window's thread, one at a time.
    const DWORD windowThread = ::GetCurrentThreadId();
    std::atomic<long long> postedAt{0};
    // Starts true so the first post goes out at once. An answer or a failed post sets it back, so
    // at most one message is waiting.
    std::atomic<bool> answered{true};
    std::thread user([&] {
        while (!stop.load()) {
            if (answered.exchange(false)) {
                postedAt = Clock::now().time_since_epoch().count();
                if (!::PostThreadMessageW(windowThread, kAnswerMe, 0, 0)) answered = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    const auto start = Clock::now();
    const double runMs = options.seconds * 1000.0, boundMs = options.drainBoundSeconds * 1000.0;
    while (MsSince(start) < runMs && load.drained) {
        const auto drainStart = Clock::now();
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd == nullptr && message.message == kAnswerMe) {
                const Clock::time_point posted{Clock::duration(postedAt.load())};
                const double waited = MsSince(posted);
                load.longestAnswerMs = std::max(load.longestAnswerMs, waited);
                load.answerMs += waited;
                ++load.answers;
                answered = true;
                continue;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
            // A drain that runs past the bound sets drained to false, which also ends the outer
            // loop.
            if (MsSince(drainStart) > boundMs) {
                load.drained = false;
                break;
            }
        }
        load.longestDrainMs = std::max(load.longestDrainMs, MsSince(drainStart));
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    load.seconds = MsSince(start) / 1000.0;
    load.paints = gPaints.load();
    load.paintMs = std::chrono::duration<double, std::milli>(Clock::duration(gPaintTicks.load())).count();
    // Stops the threads only after the paint counters are read. Both threads are joined before
    // blocks and audioCalls are read, because the audio thread sets audioCalls last.
    stop = true;
    audio.join();
    user.join();
    load.blocks = blocks.load();
    load.audioWindowCalls = audioCalls.load();
    return load;
}
