/*
 * Helpers for driving the standalone host program from a test: they place test plug-ins beside it,
 * work its dialogs with posted messages and real clicks, and poll with short sleeps until windows
 * appear, become active or go away. ShellProgram::HoldPlugin copies a test library to the
 * program's plug-in path and loads that same file into the test, so the test keeps a pointer to
 * the record the library exports; the Place wrappers reset that record first. CloseThroughBox and
 * ChangeSettings post their command and then answer the dialog it raises from the test's thread,
 * which leaves the program's thread free to run that dialog.
 */
#include "ShellProgramFixture.h"

#include "DialogFinder.h"
#include "PluginHost.h"
#include "ShellResources.h"
#include "WindowRig.h"

#include <chrono>
#include <thread>

// Each char becomes one wchar_t of the same value, so only ASCII text converts faithfully.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// For example, kind "stateful" names test_plugin_stateful.dll in the KORVO_TEST_PLUGINS folder,
// passed through WinePath.
std::wstring TestPlugin(const char* kind) {
    return WinePath(std::string(KORVO_TEST_PLUGINS) + "/test_plugin_" + kind + ".dll");
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

HWND Control(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }

void WaitUntilActive(HWND dialog) {
    // Polls for at most 400 × 5 ms, about 2 s, and then waits 50 ms more in every case, even if
    // the dialog never became the foreground window.
    for (int i = 0; i < 400 && ::GetForegroundWindow() != dialog; ++i) Pause(5);
    Pause(50);
}

void ClickButton(HWND dialog, int id) {
    WaitUntilActive(dialog);
    HWND button = Control(dialog, id);
    RECT bounds;
    ::GetWindowRect(button, &bounds);
    // The button's centre is taken in screen coordinates and then converted to the dialog's client
    // coordinates, which are the coordinates handed to input::Click.
    POINT centre = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    ::ScreenToClient(dialog, &centre);
    input::Click(dialog, centre.x, centre.y);
}

bool WaitUntilGone(HWND window) {
    // Polls for up to 2000 × 5 ms, about 10 s. The result comes from a final check, so a window
    // that closes during the last sleep still counts as gone.
    for (int i = 0; i < 2000 && ::IsWindow(window); ++i) Pause(5);
    return !::IsWindow(window);
}

void Choose(HWND dialog, int id, int index) {
    // CB_SETCURSEL does not notify the parent by itself, so the CBN_SELCHANGE that a user's choice
    // would raise is sent to the dialog by hand.
    HWND combo = Control(dialog, id);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Assumes outputs is no larger than the outputTypes array. Each of those channels is declared
// float32, which is the layout LastOutput reads back.
void FloatOutputs(TestAsioSetup& setup, int outputs) {
    setup.outputs = outputs;
    for (int i = 0; i < outputs; ++i) setup.outputTypes[i] = ASIOSTFloat32LSB;
}

std::wstring CloseThroughBox(HWND frame, const wchar_t* screenshot, const std::wstring& expected) {
    ::PostMessageW(frame, WM_CLOSE, 0, 0);
    // WM_CLOSE was posted rather than sent, so this thread is free to look for the box while the
    // program's thread shows it.
    HWND box = WaitForDialog(L"Korvo Sampler", 30000);
    EXPECT_NE(box, nullptr);
    // With no box, nothing is pictured or clicked and the empty result tells the caller nothing
    // was shown.
    if (box == nullptr) return {};
    EXPECT_TRUE(::IsWindowVisible(frame)) << "told while the window stands";
    WaitUntilActive(box);
    EXPECT_TRUE(CaptureWholeWindow(box).SavePng(ScreenshotPath(screenshot)));
    // Only a static control whose text equals expected exactly counts as a match. OK is pressed
    // whatever the text is, so the close can go on.
    const bool shown = ::FindWindowExW(box, nullptr, L"Static", expected.c_str()) != nullptr;
    ClickButton(box, IDOK);
    return shown ? expected : std::wstring();
}

// The command is posted so the modal Settings dialog runs on the program's thread while this
// thread drives it. Returns false if the dialog does not appear within 30 s or is still open about
// 10 s after OK.
bool ChangeSettings(HWND frame, int asioEntry, int rateEntry, int midiEntry) {
    ::PostMessageW(frame, WM_COMMAND, ID_SETTINGS, 0);
    HWND dialog = WaitForDialog(L"Settings", 30000);
    if (dialog == nullptr) return false;
    Choose(dialog, IDC_ASIO, asioEntry);
    Choose(dialog, IDC_RATE, rateEntry);
    // A negative midiEntry leaves the MIDI list as the dialog preset it.
    if (midiEntry >= 0) Choose(dialog, IDC_MIDI, midiEntry);
    ClickButton(dialog, IDOK);
    if (!WaitUntilGone(dialog)) return false;
    // Answered by the window's thread once it is back from the restart.
    ::SendMessageW(frame, WM_NULL, 0, 0);
    return true;
}

void* ShellProgram::HoldPlugin(const char* kind, const char* record) {
    PlacePlugin(TestPlugin(kind));
    // The same path is loaded here and by the program, which runs in this process. Both loads
    // therefore share one module, and the program's unloading only lowers its reference count.
    held = ::LoadLibraryW(Plugin().c_str());
    if (held == nullptr) return nullptr;
    // The export is looked up by the record name, e.g. "StateOfPlugin", and called with no
    // arguments to get the record's address. A failed load or a missing export gives null.
    auto get = reinterpret_cast<void* (*)()>(reinterpret_cast<void (*)()>(::GetProcAddress(held, record)));
    return get != nullptr ? get() : nullptr;
}

PluginState* ShellProgram::PlaceStatefulPlugin() {
    auto* state = static_cast<PluginState*>(HoldPlugin("stateful", "StateOfPlugin"));
    // Every counter and every setting that tests write is cleared, so a test starts from zero
    // counts with no chunk to give, no refusal and no pause.
    if (state != nullptr) {
        state->opcodeCount = 0;
        state->setChunkCalls = 0;
        state->refuseChunk = 0;
        state->getChunkSize = 0;
        state->getChunkSeed = 0;
        state->processWhileSuspended = 0;
        state->suspendPauseMs = 0;
    }
    return state;
}

Recording* ShellProgram::PlaceRecordingPlugin() {
    auto* recording = static_cast<Recording*>(HoldPlugin("recorder", "RecordedEvents"));
    // Only the count is cleared; tests read the entries up to it.
    if (recording != nullptr) recording->count = 0;
    return recording;
}
