// The standalone host's MIDI input runs only while its audio runs: it is not
// opened while the driver fails, and what arrives while no audio runs is
// dropped, not played all at once when the audio starts again. Wine has no
// MIDI input device: the tests deliver messages as the multimedia system's
// callback does, and see an opened input by the failure its open reports.
#include "MessageBoxAnswerer.h"
#include "MIDIInputList.h"
#include "ShellProgramFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One input for the Settings dialog to list; it cannot be opened here.
class OneMidiInput : public midi::CMIDIInputList {
public:
    UINT Count() const override { return 1; }
    std::string Name(UINT) const override { return "Korvo Keys"; }
};

// What the plug-in received, as packed short messages.
std::vector<uint32_t> Received(const Recording& recording) {
    std::vector<uint32_t> messages;
    const uint32_t count = recording.count.load();
    for (uint32_t i = 0; i < count; ++i) {
        const RecordedMidi& e = recording.events[i];
        messages.push_back(e.status | static_cast<uint32_t>(e.data1) << 8 | static_cast<uint32_t>(e.data2) << 16);
    }
    return messages;
}

bool WaitForReceived(const Recording& recording, uint32_t count) {
    for (int waited = 0; waited < 20000 && recording.count.load() < count; waited += 5) Pause(5);
    return recording.count.load() >= count;
}

// The boxes answered once there are `count` of them (the program may still
// be showing the last when it answers a message from inside its loop).
std::vector<std::wstring> AnsweredTexts(const MessageBoxAnswerer& answerer, size_t count) {
    for (int waited = 0; waited < 20000 && answerer.Texts().size() < count; waited += 5) Pause(5);
    return answerer.Texts();
}

uint32_t NoteOn(uint32_t key) { return 0x00640090u | key << 8; }
uint32_t NoteOff(uint32_t key) { return 0x00000080u | key << 8; }

// The system's text for the failed open of MIDI input 0: here, the sign
// that the host opened its input.
std::wstring MidiOpenFailure() {
    HMIDIIN none = nullptr;
    const MMRESULT result = ::midiInOpen(&none, 0, 0, 0, CALLBACK_NULL);
    return result == MMSYSERR_NOERROR ? std::wstring() : Wide(midi::CMIDIInException(result).what());
}

} // namespace

TEST_F(ShellProgram, MidiInputOpensOnlyOnceTheAudioRunsAndNothingGatheredBeforeIsPlayed) {
    Recording* recording = PlaceRecordingPlugin();
    ASSERT_NE(recording, nullptr);
    const std::wstring opened = MidiOpenFailure();
    ASSERT_FALSE(opened.empty()) << "this machine has a MIDI input";
    const struct {
        const char* what;
        int32_t initSucceeds;
        int rate;
        const wchar_t* box;
    } cases[] = {
        {"the driver cannot be set up", 0, 44100, L"ASIO error"},
        {"the driver refuses the rate", 1, 22050, L"SampleRate set error"},
    };
    OneMidiInput input;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recording->count = 0;
        rig.Setup().initSucceeds = c.initSucceeds;
        WriteTextFile(Ini(), DeviceSection(0, 0, c.rate));
        MessageBoxAnswerer answerer(L"Korvo Sampler");
        ShellRun run(Program());
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{c.box}) << "no MIDI input opened without audio";
        for (uint32_t key = 60; key < 72; ++key) {
            SendMidi(run.View(), NoteOn(key), 100 + key);
            SendMidi(run.View(), NoteOff(key), 150 + key);
        }

        // The driver works again: the user confirms Settings.
        rig.Setup().initSucceeds = 1;
        run.View()->m_optDlg.midiInputs = &input;
        ASSERT_TRUE(ChangeSettings(frame, driverIndex + 1, 0, 1));
        EXPECT_EQ(AnsweredTexts(answerer, 2), (std::vector<std::wstring>{c.box, opened}))
            << "the input opened with the audio";
        ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 20));
        EXPECT_EQ(Received(*recording), std::vector<uint32_t>{}) << "nothing from before the audio ran";

        SendMidi(run.View(), NoteOn(64), 1000);
        ASSERT_TRUE(WaitForReceived(*recording, 1));
        EXPECT_EQ(Received(*recording), std::vector<uint32_t>{NoteOn(64)});
        EXPECT_TRUE(run.Close());
    }
}

TEST_F(ShellProgram, MidiArrivingWhileTheAudioIsStoppedIsDropped) {
    Recording* recording = PlaceRecordingPlugin();
    ASSERT_NE(recording, nullptr);
    WriteTextFile(Ini(), DeviceSection(0));
    MessageBoxAnswerer answerer(L"Korvo Sampler");
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
    SendMidi(run.View(), NoteOn(60), 100);
    ASSERT_TRUE(WaitForReceived(*recording, 1));

    // The driver fails when Settings restart it: the audio stops.
    rig.Setup().initSucceeds = 0;
    ASSERT_TRUE(ChangeSettings(frame, driverIndex + 1, 0));
    EXPECT_EQ(AnsweredTexts(answerer, 1), std::vector<std::wstring>{L"ASIO error"});
    // The box gone, and the restart behind the program.
    for (int waited = 0; waited < 20000 && !::IsWindowEnabled(frame); waited += 5) Pause(5);
    ::SendMessageW(frame, WM_NULL, 0, 0);
    for (uint32_t key = 61; key < 64; ++key) SendMidi(run.View(), NoteOn(key), 200 + key);

    rig.Setup().initSucceeds = 1;
    ASSERT_TRUE(ChangeSettings(frame, driverIndex + 1, 0));
    ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 20));
    SendMidi(run.View(), NoteOff(60), 400);
    ASSERT_TRUE(WaitForReceived(*recording, 2));
    Pause(50);
    EXPECT_EQ(Received(*recording), (std::vector<uint32_t>{NoteOn(60), NoteOff(60)})) << "the notes of the gap dropped";
    EXPECT_TRUE(run.Close());
}
