/*
 * Exercises the VST base classes through a minimal effect: the AEffect record it fills, the
 * dispatcher's answer to each opcode, the host wrappers, the number formatters, the editor base
 * and speaker arrangement copies. Host calls go to RecordingHost, which appends each one to the
 * shared gCalls and answers with gAnswer. A test therefore sets gAnswer before the wrapper it
 * checks and reads gCalls.back() after it. Tests built with a null host check what the base
 * answers on its own.
 */
#include "AudioEffectX.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The least a plug-in must supply, with the host calls it saw.
class MinimalEffect : public AudioEffectX {
public:
    // Three programs and seven parameters; every other override is a stub, so the answers checked
    // below come from the base classes.
    explicit MinimalEffect(audioMasterCallback master) : AudioEffectX(master, 3, 7) {}
    void process(float**, float**, VstInt32) override {}
    VstInt32 processEvents(VstEvents*) override { return 1; }
    bool getProgramNameIndexed(VstInt32, VstInt32, char*) override { return false; }
    bool getOutputProperties(VstInt32, VstPinProperties*) override { return false; }
    bool getEffectName(char*) override { return false; }
    bool getVendorString(char*) override { return false; }
    bool getProductString(char*) override { return false; }
    VstInt32 canDo(char*) override { return 0; }
};

// One host call as RecordingHost saw it; the pointer argument is not kept.
struct HostCall {
    VstInt32 opcode, index;
    VstIntPtr value;
    float opt;
};
// Shared by every test in this file; HostWrappers clears it before use.
std::vector<HostCall> gCalls;
// The value every recorded host call returns, set by a test just before the wrapper it checks.
VstIntPtr gAnswer = 0;

VstIntPtr RecordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt) {
    gCalls.push_back({opcode, index, value, opt});
    return gAnswer;
}

// With no host, the record holds the base's defaults: one input, two outputs, no flags and the
// effect itself as object.
TEST(AudioEffect, FillsTheEffectRecord) {
    MinimalEffect e(nullptr);
    const AEffect& a = *e.getAeffect();
    EXPECT_EQ(a.magic, FourCC("VstP"));
    uint8_t bytes[4];
    std::memcpy(bytes, &a.magic, 4);
    // The in-memory bytes are the FourCC's characters in reverse order, which shows the FourCC
    // puts its first character in the highest byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "PtsV") << "bytes 50 74 73 56 in memory";
    EXPECT_EQ(a.numPrograms, 3);
    EXPECT_EQ(a.numParams, 7);
    EXPECT_EQ(a.numInputs, 1);
    EXPECT_EQ(a.numOutputs, 2);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.ioRatio, 1.0f);
    EXPECT_EQ(a.object, &e);
    EXPECT_EQ(a.uniqueID, FourCC("NoEf"));
    EXPECT_EQ(a.version, 1);
    // Without a host the base starts at 44100 Hz and 1024 frames a block.
    EXPECT_EQ(e.getSampleRate(), 44100.0f);
    EXPECT_EQ(e.getBlockSize(), 1024);
}

// Each case is an opcode, its index and value, and the answer it must give; opcode 200 is outside
// the table and must answer 0.
TEST(AudioEffect, DispatcherOpcodes) {
    MinimalEffect e(nullptr);
    AEffect* a = e.getAeffect();
    struct Case {
        VstInt32 opcode, index;
        VstIntPtr value;
        VstIntPtr expected;
    };
    // effSetTotalSampleToProcess returns the value it is given, and with no editor effEditKeyDown
    // answers 0.
    for (Case c : {Case{effIdentify, 0, 0, FourCC("NvEf")}, Case{effKeysRequired, 0, 0, 1},
                   Case{effGetVstVersion, 0, 0, 2300}, Case{effGetPlugCategory, 0, 0, 0},
                   Case{effGetChunk, 0, 0, 0}, Case{effEditGetRect, 0, 0, 0}, Case{effEditOpen, 0, 0, 0},
                   Case{effEditKeyDown, 65, 0, 0}, Case{effGetNumProgramCategories, 0, 0, 1},
                   Case{effCanBeAutomated, 5, 0, 1}, Case{effConnectInput, 0, 1, 1},
                   Case{effGetCurrentMidiProgram, 0, 0, -1}, Case{effSetTotalSampleToProcess, 0, 777, 777},
                   Case{effEditDraw, 0, 0, 0}, Case{200, 0, 0, 0}})
        EXPECT_EQ(a->dispatcher(a, c.opcode, c.index, c.value, nullptr, 0.0f), c.expected) << c.opcode;

    // A program beyond numPrograms or below 0 is refused.
    a->dispatcher(a, effSetProgram, 0, 2, nullptr, 0.0f);
    // Program 2 is the last valid one, since numPrograms is 3.
    EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0.0f), 2);
    // INT_MIN and INT_MAX check that values far outside the range are refused as well; each
    // refusal leaves program 2.
    for (VstIntPtr refused : {VstIntPtr{3}, VstIntPtr{-1}, VstIntPtr{INT_MIN}, VstIntPtr{INT_MAX}}) {
        a->dispatcher(a, effSetProgram, 0, refused, nullptr, 0.0f);
        EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0.0f), 2) << refused;
    }

    // The sample rate travels in the float argument and the block size in value; the combined
    // opcode carries both.
    a->dispatcher(a, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    a->dispatcher(a, effSetBlockSize, 0, 333, nullptr, 0.0f);
    EXPECT_EQ(e.getSampleRate(), 96000.0f);
    EXPECT_EQ(e.getBlockSize(), 333);
    a->dispatcher(a, effSetBlockSizeAndSampleRate, 0, 64, nullptr, 22050.0f);
    EXPECT_EQ(e.getBlockSize(), 64);
    EXPECT_EQ(e.getSampleRate(), 22050.0f);

    // isSynth moves the category answer from 0 to 2.
    e.isSynth(true);
    EXPECT_EQ(a->dispatcher(a, effGetPlugCategory, 0, 0, nullptr, 0.0f), 2);
    // The buffer is filled beforehand so that an empty result proves the call wrote a terminator.
    char text[64] = "untouched";
    a->dispatcher(a, effGetProgramName, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "");
}

// A local class cannot capture, so its destructor reports through a static local.
TEST(AudioEffect, CloseDeletesTheEffect) {
    static bool deleted = false;
    struct Tracked : MinimalEffect {
        Tracked() : MinimalEffect(nullptr) {}
        ~Tracked() override { deleted = true; }
    };
    // The effect is not deleted here: effClose must delete it and answer 1.
    auto* e = new Tracked();
    AEffect* a = e->getAeffect();
    EXPECT_EQ(a->dispatcher(a, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(deleted);
}

// Each wrapper is checked both for the opcode and arguments it sends and for how it reads gAnswer.
TEST(AudioEffect, HostWrappers) {
    gCalls.clear();
    MinimalEffect e(RecordingHost);
    gAnswer = 0;
    // A host version of 0 is read as 1; any other answer is passed through.
    EXPECT_EQ(e.getMasterVersion(), 1) << "an answer of 0 reads as 1";
    gAnswer = 2400;
    EXPECT_EQ(e.getMasterVersion(), 2400);
    gAnswer = 0;
    // The host answers 0, yet the output counts as connected, and the call carries a value of 1.
    EXPECT_TRUE(e.isOutputConnected(3));
    EXPECT_EQ(gCalls.back().opcode, audioMasterPinConnected);
    EXPECT_EQ(gCalls.back().value, 1);
    e.wantEvents(1);
    EXPECT_EQ(gCalls.back().opcode, audioMasterWantMidi);
    EXPECT_EQ(gCalls.back().value, 1);
    e.setParameterAutomated(4, 0.25f);
    EXPECT_EQ(gCalls.back().opcode, audioMasterAutomate);
    EXPECT_EQ(gCalls.back().index, 4);
    EXPECT_EQ(gCalls.back().opt, 0.25f);
    gAnswer = 48000;
    EXPECT_EQ(e.updateSampleRate(), 48000.0);
    // A negative block size from the host is ignored, so the default of 1024 stays.
    gAnswer = -5;
    EXPECT_EQ(e.updateBlockSize(), 1024) << "only a positive answer replaces it";
    gAnswer = 1;
    EXPECT_TRUE(e.needIdle());
    EXPECT_EQ(gCalls.back().opcode, audioMasterNeedIdle);
    EXPECT_FALSE(e.openFileSelector(nullptr));

    // With no host callback, the wrappers give fixed answers: version 1, inputs connected, no time
    // info and no idle.
    MinimalEffect alone(nullptr);
    EXPECT_EQ(alone.getMasterVersion(), 1);
    EXPECT_TRUE(alone.isInputConnected(0));
    EXPECT_EQ(alone.getTimeInfo(0), nullptr);
    EXPECT_FALSE(alone.needIdle());
}

// Each formatter writes a fixed width of eight characters; for example 123.125 becomes "123.1250"
// and 1234567 becomes "1234567.".
TEST(AudioEffect, TextFormatting) {
    MinimalEffect e(nullptr);
    struct Case {
        float value;
        const char* text;
    };
    char text[32];
    for (Case c : {Case{1.5f, "1.500000"}, Case{-2.25f, "-2.25000"}, Case{0.0f, "0.000000"},
                   Case{123.125f, "123.1250"}, Case{1234567.0f, "1234567."}, Case{-123456.0f, "-123456."}}) {
        // The buffer is filled with 'x' so that a missing terminator fails the string compare.
        std::memset(text, 'x', sizeof text);
        e.float2string(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    // A gain of 0 has no decibel value and prints "-oo"; a gain of 10 prints 20, i.e.
    // 20·log10(10).
    e.dB2string(0.0f, text);
    EXPECT_STREQ(text, "-oo");
    e.dB2string(10.0f, text);
    EXPECT_STREQ(text, "20.00000");
    // Values too large for the field print "Huge!"; small ones are right-aligned to width 7.
    e.long2string(100000000, text);
    EXPECT_STREQ(text, "Huge!");
    e.long2string(5, text);
    EXPECT_STREQ(text, "      5");
    // At the default 44100 Hz, 44100 samples is 1000 ms, and a period of 441 samples is 100 Hz.
    e.ms2string(44100.0f, text);
    EXPECT_STREQ(text, "1000.000");
    e.Hz2string(0.0f, text);
    EXPECT_STREQ(text, "0.000000");
    e.Hz2string(441.0f, text);
    EXPECT_STREQ(text, "100.0000");
}

// postUpdate marks a pending update; the first idle runs update once and clears the mark, so later
// idles call nothing.
TEST(AEffEditor, BaseBehaviour) {
    struct Counting : AEffEditor {
        using AEffEditor::AEffEditor;
        int updates = 0;
        void update() override { ++updates; }
    };
    MinimalEffect e(nullptr);
    auto* editor = new Counting(&e);
    e.setEditor(editor);
    EXPECT_EQ(e.getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
    editor->postUpdate();
    editor->idle();
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    AEffect* a = e.getAeffect();
    // rect is set to a non-null value first, so the check below proves the base wrote null into
    // it.
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    EXPECT_EQ(a->dispatcher(a, effEditGetRect, 0, 0, &rect, 0.0f), 0);
    EXPECT_EQ(rect, nullptr);
    // Once an editor is set, effEditKeyDown answers -1, where the editor-less case above answered
    // 0.
    EXPECT_EQ(a->dispatcher(a, effEditKeyDown, 'a', 0, nullptr, 0.0f), -1);
    int window = 0;
    // The window pointer passed to effEditOpen is stored as the editor's systemWindow.
    a->dispatcher(a, effEditOpen, 0, 0, &window, 0.0f);
    EXPECT_EQ(editor->systemWindow, &window);
    a->dispatcher(a, effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->updates, 1);
}

// The speaker array starts 8 bytes into the arrangement, after its type and channel count.
TEST(AudioEffectX, SpeakerArrangements) {
    MinimalEffect e(nullptr);
    VstSpeakerArrangement* from = nullptr;
    ASSERT_TRUE(e.allocateArrangement(&from, 12));
    EXPECT_EQ(from->numChannels, 12);
    from->type = 7;
    auto* speakers = reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(from) + 8);
    std::strcpy(speakers[11].name, "Top");
    speakers[11].azimuth = 0.5f;
    // The last speaker's last future byte is set, so the copy check covers every channel and every
    // byte of a speaker.
    speakers[11].future[27] = 9;
    VstSpeakerArrangement* to = nullptr;
    ASSERT_TRUE(e.matchArrangement(&to, from));
    auto* copied = reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(to) + 8);
    EXPECT_EQ(to->type, 7);
    EXPECT_EQ(to->numChannels, 12);
    EXPECT_STREQ(copied[11].name, "Top");
    EXPECT_EQ(copied[11].azimuth, 0.5f);
    EXPECT_EQ(copied[11].future[27], 9);
    // A null source and a null speaker are refused, and deallocating sets the caller's pointer to
    // null.
    EXPECT_FALSE(e.matchArrangement(&to, nullptr));
    EXPECT_FALSE(e.copySpeaker(nullptr, copied));
    EXPECT_TRUE(e.deallocateArrangement(&to));
    EXPECT_EQ(to, nullptr);
    e.deallocateArrangement(&from);
    // The base holds no arrangement to report: it answers false and sets both outputs to null.
    VstSpeakerArrangement *in = from, *out = from;
    EXPECT_FALSE(e.getSpeakerArrangement(&in, &out));
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
}

} // namespace
