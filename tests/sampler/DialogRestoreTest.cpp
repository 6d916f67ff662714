// The host restores its state while a gesture of the editor waits on one of
// its dialogs (a host whose own window stays usable: a project load, an
// undo, a preset), and the user then answers the dialog. The gesture acts
// on nothing the restore brought in or took away: the project stays as the
// restore left it, and no file is written. Each case restores from a timer
// of the window thread once its dialog is up, then answers it.
#include "EditorRig.h"

#include "DialogFinder.h"
#include "FileDialogAnswerer.h"
#include "InputBoxAnswerer.h"
#include "MessageBoxAnswerer.h"
#include "ProjectChunk.h"
#include "WavWriter.h"

#include <atomic>
#include <chrono>
#include <cwchar>
#include <functional>
#include <optional>
#include <thread>

namespace {

// The restore a timer of the window thread makes once, as soon as the
// dialog is up; what the plug-in holds right after it.
struct RestoreOnDialog {
    // Returns the dialog's window while it is up and null otherwise; the timer and the answering
    // thread both use it.
    std::function<HWND()> find;
    // The state handed to effSetChunk while the dialog waits.
    std::vector<uint8_t> chunk;
    PluginHost* host = nullptr;
    // Atomic because the timer sets it on the window thread and the answering thread polls it.
    std::atomic<bool> restored{false};
    // The chunk read right after the restore; the final state must still match it once the gesture
    // finishes.
    std::vector<uint8_t> after;
};
// A thread timer's callback receives no user data, so the pending restore is reached through this
// global, which is null outside Run.
RestoreOnDialog* gRestore = nullptr;

// Called from the window thread's message loop, including any loop a dialog runs. The restore
// happens only once, and only after find sees the dialog.
void CALLBACK RestoreTimer(HWND, UINT, UINT_PTR, DWORD) {
    RestoreOnDialog* r = gRestore;
    if (r == nullptr || r->restored || r->find() == nullptr) return;
    // The chunk size travels in the value argument, as a host's effSetChunk passes it.
    r->host->Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(r->chunk.size()), r->chunk.data());
    r->after = GetChunk(*r->host);
    r->restored = true;
}

// Polls every 10 ms; it returns true as soon as done holds, even on the first check, and false
// once timeoutMs has passed.
template <typename Done> bool WaitUntil(Done done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The input box is found by this caption.
constexpr const wchar_t* kInputBoxCaption = L"Tellurand Panelkit2";
// An empty caption tells Run's find to look for a dialog with a tree view child instead of a
// caption.
constexpr const wchar_t* kFolderPicker = L""; // found by its tree
// The window class of Win32 popup menus.
constexpr const wchar_t* kPopupMenu = L"#32768"; // found by its class

enum class Press { Click, DoubleClick, RightDoubleClick };
enum class Answer { Yes, No, File, Text, PanelButton, FolderOk, NextMenuItem };

// A class lookup can return a hidden menu or another process's menu, so both visibility and the
// owning process are checked.
HWND FindPopupMenu() {
    HWND menu = ::FindWindowW(kPopupMenu, nullptr);
    DWORD process = 0;
    if (menu != nullptr) ::GetWindowThreadProcessId(menu, &process);
    return menu != nullptr && ::IsWindowVisible(menu) && process == ::GetCurrentProcessId() ? menu : nullptr;
}

// The file a dialog is answered with.
enum class Chosen { None, Sample, OtherProject, OtherInstrument, NewInstrumentFile, NewProjectFile };

// One gesture with its dialog: where to press, how to find the dialog, how to answer it, and what
// the restore brings in.
struct Case {
    const char* name;
    Press press;
    POINT at;
    const wchar_t* caption;
    Answer answer;
    Chosen file;
    const wchar_t* typed;
    POINT button;        // in the dialog's panel
    bool restoreRefused; // the restore is refused: only that the editor lives on is checked
    bool modifiedFirst;  // a new instrument first, so New asks to save
};

// Lets gtest print a failing case by its name instead of by its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DialogRestore : public SamplerEditor, public ::testing::WithParamInterface<Case> {
protected:
    // Builds the sample, the two sample folders, an empty export folder and two files of another
    // project, saved from a separate engine with -1 and 0. The two saved* paths are never created
    // here, so a file at either one means a gesture wrote it.
    void SetUp() override {
        SamplerEditor::SetUp();
        wav = SquareWav(wavs);
        sampleFolderA = wavs.Path();
        sampleFolderB = folder.Path();
        exportA = folder.File(L"exportA");
        ASSERT_TRUE(::CreateDirectoryW(exportA.c_str(), nullptr));
        otherProject = folder.File(L"other.kss");
        otherInstrument = folder.File(L"other.kis");
        KSamplerEngine engine;
        KInstrument& in = *engine.instruments[engine.AddInstrument(5, 0)];
        CopyWide(in.name, L"Gamma");
        EXPECT_GE(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
        KFileJob job;
        ASSERT_TRUE(engine.SaveFile(otherProject.c_str(), job, false, false, -1));
        KFileJob instrumentJob;
        ASSERT_TRUE(engine.SaveFile(otherInstrument.c_str(), instrumentJob, false, false, 0));
        newInstrumentFile = folder.File(L"saved.kis");
        newProjectFile = folder.File(L"saved.kss");
    }
    // The path an Answer::File case types into its file dialog; Chosen::None gives an empty path.
    std::wstring FileOf(Chosen chosen) const {
        switch (chosen) {
        case Chosen::Sample: return wav;
        case Chosen::OtherProject: return otherProject;
        case Chosen::OtherInstrument: return otherInstrument;
        case Chosen::NewInstrumentFile: return newInstrumentFile;
        case Chosen::NewProjectFile: return newProjectFile;
        default: return {};
        }
    }
    // Counts the export folder's entries other than "." and ".."; it is 0 if the search finds
    // nothing.
    int ExportedEntries() const {
        WIN32_FIND_DATAW found = {};
        const HANDLE search = ::FindFirstFileW((exportA + L"\\*.*").c_str(), &found);
        int entries = 0;
        if (search == INVALID_HANDLE_VALUE) return 0;
        do {
            if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0) ++entries;
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return entries;
    }

    // Two instruments with settings and library details of their own.
    std::vector<uint8_t> ProjectA() {
        KSamplerEngine engine;
        for (int i = 0; i < 2; ++i) {
            KInstrument& in = *engine.instruments[engine.AddInstrument(static_cast<uint8_t>(i + 1), 0)];
            CopyWide(in.name, i == 0 ? L"Alpha Lead" : L"Alpha Pad");
            CopyWide(in.layerNames[0], L"Alpha Layer");
            in.pitchBendOn = 0;
            in.sustainPedalOn = 1;
            in.keySwitchOn = 1;
            EXPECT_GE(in.AddZone(wav.c_str(), 60, 30, 127, 39, 1, 1, nullptr, 0), 0);
            EXPECT_GE(in.AddZone(wav.c_str(), 50, 50, 80, 59, 1, 1, nullptr, 0), 0);
        }
        CopyWide(engine.libraryName, L"Alpha Library");
        CopyWide(engine.sampleFolder, sampleFolderA.c_str());
        CopyWide(engine.exportFolder, exportA.c_str());
        return ChunkOf(engine, folder);
    }
    // One instrument elsewhere on the map, every setting at its default.
    std::vector<uint8_t> ProjectB() {
        KSamplerEngine engine;
        KInstrument& in = *engine.instruments[engine.AddInstrument(1, 0)];
        CopyWide(in.name, L"Beta Bass");
        EXPECT_GE(in.AddZone(wav.c_str(), 40, 36, 127, 45, 1, 1, nullptr, 0), 0);
        EXPECT_GE(in.AddZone(wav.c_str(), 80, 70, 127, 90, 60, 1, nullptr, 0), 0);
        CopyWide(engine.libraryName, L"Beta Library");
        CopyWide(engine.sampleFolder, sampleFolderB.c_str());
        return ChunkOf(engine, folder);
    }

    // Project A in the open editor, the gesture, the restore while its
    // dialog is up, the answer. False when the dialog never came.
    bool Run(const Case& c, const std::vector<uint8_t>& restored, RestoreOnDialog& restore) {
        Restore(ProjectA());
        HWND panel = ::GetWindow(window.hwnd(), GW_CHILD);
        PumpFor(50);
        if (c.modifiedFirst) {
            // Adds an instrument first so that New finds the project modified and asks.
            input::Click(panel, 669, 75 + 15 * 3 + 4);
            PumpFor(30);
        }
        const std::wstring caption = c.caption;
        // Captures the caption by value, because the lambda is also called from the timer and the
        // answering thread.
        restore.find = [caption] {
            if (caption == kPopupMenu) return FindPopupMenu();
            return caption.empty() ? FindDialogWithChild(L"SysTreeView32") : FindDialog(caption);
        };
        restore.chunk = restored;
        restore.host = &host;
        gRestore = &restore;
        // A thread timer with no window, ticking every 20 ms until KillTimer below.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, RestoreTimer);

        std::atomic<bool> found{false}, done{false};
        // Answers from its own thread, waiting first for the dialog and then for the restore, so
        // the answer always comes after the restore and the gesture resumes against the restored
        // project.
        std::thread user([&] {
            HWND dialog = nullptr;
            WaitUntil([&] { return (dialog = restore.find()) != nullptr; }, 10000);
            if (dialog != nullptr && WaitUntil([&] { return restore.restored.load(); }, 10000)) {
                found = true;
                // Declared before the switch, so an answerer stays alive to the end of this block
                // while the dialog closes.
                std::unique_ptr<FileDialogAnswerer> file;
                std::unique_ptr<InputBoxAnswerer> text;
                switch (c.answer) {
                case Answer::Yes: ::PostMessageW(dialog, WM_COMMAND, IDYES, 0); break;
                case Answer::No: ::PostMessageW(dialog, WM_COMMAND, IDNO, 0); break;
                case Answer::File: file = std::make_unique<FileDialogAnswerer>(caption, FileOf(c.file)); break;
                case Answer::Text: text = std::make_unique<InputBoxAnswerer>(IDOK, c.typed); break;
                case Answer::PanelButton:
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    input::Click(::GetWindow(dialog, GW_CHILD), c.button.x, c.button.y);
                    break;
                case Answer::FolderOk:
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                    break;
                case Answer::NextMenuItem:
                    input::Key(VK_DOWN);
                    input::Key(VK_RETURN);
                    break;
                }
                // A popup menu's window is only hidden.
                if (!WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 5000))
                    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
            }
            done = true;
        });
        switch (c.press) {
        case Press::Click: input::Click(panel, c.at.x, c.at.y); break;
        case Press::DoubleClick: input::DoubleClick(panel, c.at.x, c.at.y); break;
        case Press::RightDoubleClick: input::RightDoubleClick(panel, c.at.x, c.at.y); break;
        }
        input::ForgetClicks();
        while (!done) PumpFor(10);
        user.join();
        PumpFor(100);
        ::KillTimer(nullptr, timer);
        gRestore = nullptr;
        // False when the dialog or the restore never came within 10 s.
        return found;
    }

    TempFolder wavs;
    std::wstring wav, sampleFolderA, sampleFolderB, exportA;
    std::wstring otherProject, otherInstrument, newInstrumentFile, newProjectFile;
};

TEST_P(DialogRestore, TheGestureChangesNothingOfTheProjectRestoredMeanwhile) {
    const Case& c = GetParam();
    ASSERT_NE(OpenEditor(), nullptr);
    // Whatever message a gesture would show after its dialog is answered
    // (the questions themselves are answered by the case).
    std::optional<MessageBoxAnswerer> messages;
    // Any message shown after the answer is captured, unless the case's own dialog has that
    // caption and the case answers it itself.
    if (std::wcscmp(c.caption, L"Korvo Sampler") != 0) messages.emplace(L"Korvo Sampler");
    RestoreOnDialog restore;
    // A refused case restores 5000 identical bytes, which the plug-in must reject; the others
    // restore ProjectB.
    ASSERT_TRUE(Run(c, c.restoreRefused ? std::vector<uint8_t>(5000, 0x5A) : ProjectB(), restore))
        << "the dialog came and the restore ran";
    ASSERT_FALSE(restore.after.empty());
    // The editor lives on and the plug-in still answers.
    LoadedChunk now;
    ReadBack(now);
    // A refused restore leaves no known state to compare, so only that the plug-in still answers
    // is checked.
    if (!c.restoreRefused) {
        LoadedChunk expected;
        Load(restore.after, folder, expected);
        ASSERT_TRUE(expected.ok);
        // restore.after was taken right after the restore, before the answer, so any change the
        // gesture made afterwards shows up here.
        EXPECT_EQ(ChangedFields(now, expected), std::vector<std::string>{});
        EXPECT_STREQ(now.engine.libraryName, expected.engine.libraryName);
        EXPECT_STREQ(now.engine.sampleFolder, expected.engine.sampleFolder);
        EXPECT_STREQ(now.engine.exportFolder, expected.engine.exportFolder);
    }
    // Neither path from SetUp may exist: a save that ran against the restored project would have
    // created one.
    for (const std::wstring& file : {newInstrumentFile, newProjectFile})
        EXPECT_EQ(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "a file was written";
    EXPECT_EQ(ExportedEntries(), 0) << "a player was exported";
    if (messages) {
        EXPECT_EQ(messages->Texts(), std::vector<std::wstring>{}) << "nothing happened to tell of";
    }
}

// The press position for cases whose answer is not a panel click.
const POINT kNone = {0, 0};
// One case for each dialog the editor can raise; press positions are panel coordinates, and button
// is set only for PanelButton answers.
const Case kCases[] = {
    {"DeleteInstrument", Press::Click, {669, 79}, L"Korvo Sampler", Answer::Yes, Chosen::None, L"", kNone, false, false},
    {"DeleteSample", Press::RightDoubleClick, {KeyX(35), VelocityY(64)}, L"Korvo Sampler", Answer::Yes, Chosen::None,
     L"", kNone, false, false},
    {"AddSample", Press::DoubleClick, {KeyX(100), VelocityY(64)}, L"Add Sample to Korvo Sampler", Answer::File,
     Chosen::Sample, L"", kNone, false, false},
    {"AddSampleAfterARefusedRestore", Press::DoubleClick, {KeyX(100), VelocityY(64)}, L"Add Sample to Korvo Sampler",
     Answer::File, Chosen::Sample, L"", kNone, true, false},
    {"RenameLayer", Press::Click, {584 + 25, 102 + 10}, kInputBoxCaption, Answer::Text, Chosen::None, L"Renamed", kNone,
     false, false},
    {"InstrumentName", Press::DoubleClick, {100, 78}, kInputBoxCaption, Answer::Text, Chosen::None, L"Renamed", kNone,
     false, false},
    {"RootKeyTypedIn", Press::DoubleClick, {255, 356}, kInputBoxCaption, Answer::Text, Chosen::None, L"77", kNone,
     false, false},
    {"SaveInstrument", Press::Click, {757 + 11, 47 + 10}, L"Save Korvo Sampler Instrument", Answer::File,
     Chosen::NewInstrumentFile, L"", kNone, false, false},
    {"SaveProjectAs", Press::Click, {435 + 30, 23 + 9}, L"Save Korvo Sampler Project", Answer::File,
     Chosen::NewProjectFile, L"", kNone, false, false},
    {"OpenProject", Press::Click, {367 + 30, 23 + 9}, L"Open Korvo Sampler Project", Answer::File,
     Chosen::OtherProject, L"", kNone, false, false},
    {"LoadInstrument", Press::Click, {780 + 11, 47 + 10}, L"Open Korvo Sampler Instrument", Answer::File,
     Chosen::OtherInstrument, L"", kNone, false, false},
    {"NewWithoutSaving", Press::Click, {367 + 30, 3 + 9}, L"Project Modified", Answer::No, Chosen::None, L"", kNone,
     false, true},
    {"InstrumentSettings", Press::Click, {570 + 33, 54 + 18}, L"Instrument Settings", Answer::PanelButton,
     Chosen::None, L"", {125 + 25, 248 + 11}, false, false},
    {"SoundLibraryOptions", Press::Click, {571 + 31, 8 + 14}, L"Sound Library Options", Answer::PanelButton,
     Chosen::None, L"", {120 + 25, 280 + 11}, false, false},
    {"Export", Press::Click, {503 + 31, 8 + 14}, L"Export VSTi Player", Answer::PanelButton, Chosen::None, L"",
     {90 + 25, 118 + 11}, false, false},
    {"BrowseSampleFolder", Press::Click, {753 + 25, 320 + 10}, kFolderPicker, Answer::FolderOk, Chosen::None, L"",
     kNone, false, false},
    {"MidiChannelMenu", Press::Click, {210 + 45 - 3, 70 + 6}, kPopupMenu, Answer::NextMenuItem, Chosen::None, L"",
     kNone, false, false},
    {"About", Press::Click, {11 + 38, 3 + 19}, L"About Korvo Sampler", Answer::PanelButton, Chosen::None, L"",
     {125 + 25, 220 + 11}, false, false},
};

// Each test is named after its case, so every name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogRestore, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
