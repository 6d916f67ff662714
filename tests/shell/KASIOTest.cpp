/*
 * Tests CKASIO, the ASIO host, against a test driver whose behaviour a TestAsioRig sets through
 * Setup() and whose calls it keeps in Record() and a text log searched with LogIndex. Each test
 * configures the driver, drives the host through InitDriver, Start, Stop and the reset calls, then
 * checks the driver's record and the host's own fields. Render is the host's render callback and
 * writes into a RenderLog passed as the user pointer, read only after the driver stops. Tests that
 * need a differently set up driver make their own TestAsioRig inside a loop and reuse the
 * fixture's host, re-initialising it each time.
 */
#include "KASIO.h"
#include "TestAsioRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every output gets these four frames repeated: full scale, negative full scale, half and silence,
// so each integer format's top, bottom and midpoint are all checked.
constexpr float kPattern[4] = {1.0f, -1.0f, 0.5f, 0.0f};

// What the render callback saw; read once the driver has stopped.
struct RenderLog {
    // Counts every call, even past the 64 whose positions are stored.
    int calls = 0;
    int32_t positions[64] = {};
    // The three counts stay -1 until the first call, so a test can tell the callback never ran.
    int32_t numInputs = -1;
    int32_t numOutputs = -1;
    int32_t frames = -1;
    float inputs[2][4] = {};
};

// Stores the call's position and sizes, copies the first four frames of at most two inputs, and
// fills every output frame n with kPattern[n % 4]. The host then converts these floats to each
// output channel's type.
int32_t Render(float** inputs, float** outputs, int32_t numInputs, int32_t numOutputs, int32_t frames,
               int32_t position, void* user) {
    auto* log = static_cast<RenderLog*>(user);
    if (log->calls < 64) log->positions[log->calls] = position;
    ++log->calls;
    log->numInputs = numInputs;
    log->numOutputs = numOutputs;
    log->frames = frames;
    for (int32_t i = 0; i < numInputs && i < 2; ++i)
        for (int32_t n = 0; n < 4 && n < frames; ++n) log->inputs[i][n] = inputs[i][n];
    for (int32_t o = 0; o < numOutputs; ++o)
        for (int32_t n = 0; n < frames; ++n) outputs[o][n] = kPattern[n % 4];
    return 1;
}

class KASIOTest : public testing::Test {
protected:
    // Finds a driver by exact name in the host's list. If the name is missing it adds a failure
    // but still returns -1, so the test goes on.
    int32_t DriverIndex(const char* name) const {
        for (int32_t i = 0; i < asio.nameCount; ++i)
            if (std::strcmp(asio.GetDriverName(i), name) == 0) return i;
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }
    // The fixture's log is the user pointer, so Render writes into it.
    bool InitTestDriver() { return asio.InitDriver(DriverIndex(kTestDriverShownName), &log); }

    TestAsioRig rig;   // resets the driver before the host lists it
    RenderLog log;
    // The render callback is fixed when the host is built.
    CKASIO asio{Render};
};

// nameCount is one past the last listed driver. That index and -1 both give the placeholder name,
// and InitDriver refuses the index past the end.
TEST_F(KASIOTest, NamesTheListedDriversAndNothingBeyond) {
    EXPECT_EQ(asio.nameCount, asio.drivers.count);
    EXPECT_NE(DriverIndex(kTestDriverShownName), -1);
    EXPECT_STREQ(asio.GetDriverName(asio.nameCount), "No ASIO Drivers");
    EXPECT_STREQ(asio.GetDriverName(-1), "No ASIO Drivers");
    EXPECT_FALSE(asio.InitDriver(asio.nameCount, &log));
}

// With 2 inputs and 3 outputs, createBuffers gets five entries, inputs first and each side in
// channel order. The host's channelInfos follow the same order, so index 4 is output channel 2.
// The types set on the rig show that per-channel types reach the host unchanged.
TEST_F(KASIOTest, InitDriverCreatesBuffersForEveryChannelInputsFirst) {
    TestAsioSetup& setup = rig.Setup();
    setup.inputs = 2;
    setup.outputs = 3;
    setup.inputTypes[1] = ASIOSTInt24LSB;
    setup.outputTypes[2] = ASIOSTFloat32LSB;
    ASSERT_TRUE(InitTestDriver()) << rig.Log();

    const TestAsioRecord& record = rig.Record();
    EXPECT_EQ(record.createdChannels, 5);
    EXPECT_EQ(record.createdSize, 64);
    // Expected order: in 0, in 1, out 0, out 1, out 2.
    const int32_t isInput[5] = {1, 1, 0, 0, 0};
    const int32_t channel[5] = {0, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(record.createdIsInput[i], isInput[i]) << "record " << i;
        EXPECT_EQ(record.createdChannelNum[i], channel[i]) << "record " << i;
        EXPECT_EQ(asio.channelInfos[i].isInput, isInput[i]);
        EXPECT_EQ(asio.channelInfos[i].channel, channel[i]);
    }
    EXPECT_EQ(asio.channelInfos[1].type, ASIOSTInt24LSB);
    EXPECT_EQ(asio.channelInfos[4].type, ASIOSTFloat32LSB);
    EXPECT_STREQ(asio.channelInfos[4].name, "Korvo Out 3");
    EXPECT_EQ(asio.numInputs, 2);
    EXPECT_EQ(asio.numOutputs, 3);
    EXPECT_EQ(asio.preferredSize, 64);
    EXPECT_EQ(asio.inputLatency, 64);
    EXPECT_TRUE(asio.buffersCreated);
    EXPECT_TRUE(asio.floatsAllocated);
    EXPECT_TRUE(asio.postOutput);
    EXPECT_STREQ(asio.driverInfo.name, "Korvo Test");
    EXPECT_FALSE(asio.running);
}

// reported is the driver's starting rate, after is the rate expected once InitDriver returns, and
// setByHost says whether the host must call setSampleRate.
struct RateCase {
    double reported;
    double after;
    bool setByHost;
};

// 192000 Hz and 0 Hz make the host set 44100 before createBuffers. 96000 Hz and 48000 Hz are kept,
// with no setSampleRate call at all.
TEST_F(KASIOTest, ARateAbove96kHzOrBelowOneIsSetTo44100BeforeTheBuffers) {
    const std::vector<RateCase> cases = {
        {192000.0, 44100.0, true},
        {0.0, 44100.0, true},
        {96000.0, 96000.0, false},
        {48000.0, 48000.0, false},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "driver at " << c.reported);
        // A new rig per case starts the driver's log and setup empty; the host is stopped at the
        // end of each case so the next InitDriver starts clean.
        TestAsioRig fresh;
        fresh.Setup().rate = c.reported;
        ASSERT_TRUE(InitTestDriver()) << fresh.Log();
        const int set = fresh.LogIndex("setSampleRate");
        if (c.setByHost) {
            // The first setSampleRate line in the log must be the 44100 one, so no other rate was
            // tried first.
            EXPECT_EQ(fresh.LogIndex("setSampleRate 44100"), set);
            EXPECT_NE(set, -1);
            EXPECT_LT(set, fresh.LogIndex("createBuffers")) << fresh.Log();
        } else {
            EXPECT_EQ(set, -1) << fresh.Log();
        }
        EXPECT_EQ(fresh.Record().rate, c.after);
        EXPECT_EQ(asio.sampleRate, c.after);
        EXPECT_TRUE(asio.Stop());
    }
}

struct SizeCase {
    int32_t inputs;
    int32_t outputs;
    int32_t preferredSize;
    bool accepted;
};

// The host's tables hold 32 inputs, 32 outputs and 1 to 4096 frames. One channel or one frame too
// many, or a preferred size of 0, is refused before createBuffers. maxSize is 8192 so that only
// the host's own limit decides.
TEST_F(KASIOTest, DriversBeyondTheFixedTablesAreRefused) {
    const std::vector<SizeCase> cases = {
        {33, 2, 64, false},
        {2, 33, 64, false},
        {2, 2, 4097, false},
        {2, 2, 0, false},
        {32, 32, 4096, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << " in, " << c.outputs << " out, " << c.preferredSize
                                        << " frames");
        TestAsioRig fresh;
        fresh.Setup().inputs = c.inputs;
        fresh.Setup().outputs = c.outputs;
        fresh.Setup().preferredSize = c.preferredSize;
        fresh.Setup().maxSize = 8192;
        EXPECT_EQ(InitTestDriver(), c.accepted);
        EXPECT_EQ(fresh.LogIndex("createBuffers") != -1, c.accepted) << fresh.Log();
        EXPECT_EQ(asio.buffersCreated, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(fresh.Record().createdChannels, c.inputs + c.outputs);
        }
        // Stop succeeds and leaves no buffers alive even after a refused setup.
        EXPECT_TRUE(asio.Stop());
        EXPECT_EQ(fresh.Record().buffersLive, 0);
    }
}

// When the driver's init fails, its error text is copied into driverInfo, no buffers are made and
// Start fails.
TEST_F(KASIOTest, ADriverWhoseInitFailsIsNotSetUp) {
    rig.Setup().initSucceeds = 0;
    EXPECT_FALSE(InitTestDriver());
    EXPECT_STREQ(asio.driverInfo.errorMessage, "Korvo test driver refused init");
    EXPECT_EQ(rig.LogIndex("createBuffers"), -1);
    EXPECT_FALSE(asio.Start());
}

// SetSampleRate fails with no driver. Afterwards, a rate the driver cannot take is checked with
// canSampleRate first, so the driver never gets setSampleRate 22050 and the rate stays at 48000.
TEST_F(KASIOTest, SetSampleRateNeedsADriverThatCanTakeTheRate) {
    EXPECT_FALSE(asio.SetSampleRate(48000.0f)) << "no driver yet";
    ASSERT_TRUE(InitTestDriver());
    EXPECT_TRUE(asio.SetSampleRate(48000.0f));
    EXPECT_EQ(rig.Record().rate, 48000.0);
    EXPECT_EQ(asio.sampleRate, 48000.0);
    EXPECT_FALSE(asio.SetSampleRate(22050.0f));
    EXPECT_EQ(rig.LogIndex("setSampleRate 22050"), -1) << "asked with canSampleRate first";
    EXPECT_EQ(asio.sampleRate, 48000.0);
}

// Per output type, the bytes of the four pattern frames 1.0, -1.0, 0.5, 0.0.
struct OutputChannel {
    int32_t type;
    // With 0 the host writes nothing, so every byte must keep kTestAsioUnwritten.
    int bytesPerFrame;   // 0: left untouched
    std::vector<uint8_t> frames;
};

// Float32LSB output bytes are the pattern floats' own bytes: 16 bytes, 4 bytes for each of the 4
// frames.
std::vector<uint8_t> PatternFloats() {
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), kPattern, 16);
    return bytes;
}

// For both switch callbacks, checks both directions. Outputs scale by the format's maximum: Int16
// gives 7FFF, 8001, 3FFF and 0000 for 1.0, -1.0, 0.5 and 0.0; Int24 and Int32 give the same values
// at their widths, all little-endian. Int32MSB is written as zeros, and type 6 is not written.
TEST_F(KASIOTest, EachSwitchRendersAndConvertsBothWays) {
    const std::vector<OutputChannel> outputs = {
        {ASIOSTInt16LSB, 2, {0xFF, 0x7F, 0x01, 0x80, 0xFF, 0x3F, 0x00, 0x00}},
        {ASIOSTInt24LSB, 3, {0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00}},
        {ASIOSTInt32LSB, 4, {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0}},
        {ASIOSTFloat32LSB, 4, PatternFloats()},
        {ASIOSTInt32MSB, 4, std::vector<uint8_t>(16, 0)},
        {6, 0, {}},
    };
    // Int24LSB inputs are divided by 2^23: 800000 gives -1.0, 7FFFFF gives 8388607/8388608, and
    // 400000 gives 0.5.
    const uint8_t int24Frames[4][3] = {{0x00, 0x00, 0x80}, {0xFF, 0xFF, 0x7F}, {0x00, 0x00, 0x40}, {0, 0, 0}};
    const float int24Floats[4] = {-1.0f, 8388607.0f / 8388608.0f, 0.5f, 0.0f};

    for (int32_t timeInfo = 0; timeInfo < 2; ++timeInfo) {
        SCOPED_TRACE(timeInfo ? "bufferSwitchTimeInfo" : "bufferSwitch");
        TestAsioRig fresh;
        TestAsioSetup& setup = fresh.Setup();
        setup.useTimeInfo = timeInfo;
        setup.inputs = 2;
        setup.inputTypes[0] = ASIOSTInt24LSB;
        setup.inputTypes[1] = ASIOSTInt32MSB;   // not converted: silence
        for (int n = 0; n < 4; ++n) {
            std::memcpy(setup.inputFrames[0][n], int24Frames[n], 3);
            std::memcpy(setup.inputFrames[1][n], "\x12\x34\x56\x78", 4);
        }
        setup.outputs = static_cast<int32_t>(outputs.size());
        for (size_t o = 0; o < outputs.size(); ++o) setup.outputTypes[o] = outputs[o].type;
        // Clears the previous round's calls and sizes.
        log = RenderLog{};

        ASSERT_TRUE(InitTestDriver()) << fresh.Log();
        ASSERT_TRUE(asio.Start());
        EXPECT_TRUE(fresh.WaitForSwitches(4));
        ASSERT_TRUE(asio.Stop());

        ASSERT_GE(log.calls, 4);
        EXPECT_EQ(log.numInputs, 2);
        EXPECT_EQ(log.numOutputs, 6);
        EXPECT_EQ(log.frames, 64);
        // The position given to the callback starts at -64 and grows by one 64-frame block each
        // call.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(log.positions[k], -64 + 64 * k) << "call " << k;
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(log.inputs[0][n], int24Floats[n]) << "Int24LSB input frame " << n;
            EXPECT_EQ(log.inputs[1][n], 0.0f) << "Int32MSB input frame " << n;
        }
        for (size_t o = 0; o < outputs.size(); ++o) {
            SCOPED_TRACE(testing::Message() << "output " << o << ", type " << outputs[o].type);
            const uint8_t* out = fresh.Record().output[o];
            // Only 64 frames of bytesPerFrame bytes are compared to the pattern. The rest of the
            // driver's 64 * kTestAsioBytes buffer must be left unwritten.
            const int written = 64 * outputs[o].bytesPerFrame;
            for (int i = 0; i < written; ++i)
                ASSERT_EQ(out[i], outputs[o].frames[i % outputs[o].frames.size()]) << "byte " << i;
            for (int i = written; i < 64 * kTestAsioBytes; ++i)
                ASSERT_EQ(out[i], kTestAsioUnwritten) << "byte " << i << " is beyond the samples";
        }
    }
}

// Start fails before any buffers exist. Stop calls the driver's stop before disposeBuffers, never
// disposes while running, and a second Stop returns true without calling the driver. The driver
// object itself stays alive.
TEST_F(KASIOTest, StopEndsTheDriverAndDisposesItsBuffers) {
    EXPECT_FALSE(asio.Start()) << "no buffers yet";
    ASSERT_TRUE(InitTestDriver());
    ASSERT_TRUE(asio.Start());
    EXPECT_TRUE(asio.running);
    EXPECT_TRUE(rig.WaitForSwitches(2));
    EXPECT_TRUE(asio.Stop());

    const TestAsioRecord& record = rig.Record();
    const int stop = rig.LogIndex("stop");
    EXPECT_NE(stop, -1);
    EXPECT_GT(rig.LogIndex("disposeBuffers"), stop) << rig.Log();
    EXPECT_EQ(rig.LogIndex("disposeBuffers while running"), -1);
    EXPECT_EQ(record.buffersLive, 0);
    EXPECT_EQ(record.running, 0);
    EXPECT_FALSE(asio.running);
    EXPECT_FALSE(asio.buffersCreated);

    const int switches = record.switches.load();
    const int lines = record.logLines;
    ::Sleep(20);
    // An unchanged switch count 20 ms later shows no switch runs after Stop.
    EXPECT_EQ(record.switches.load(), switches);
    EXPECT_TRUE(asio.Stop()) << "stopping a stopped host is fine";
    EXPECT_EQ(record.logLines, lines) << "and calls nothing";
    EXPECT_EQ(record.objectsAlive, 1) << "the driver stays created";
}

// InitDriver on a running host stops and disposes first, then releases the first driver object
// before the second is in use.
TEST_F(KASIOTest, ANewSetupStopsTheRunningDriverFirst) {
    ASSERT_TRUE(InitTestDriver());
    ASSERT_TRUE(asio.Start());
    EXPECT_TRUE(rig.WaitForSwitches(1));
    ASSERT_TRUE(InitTestDriver());

    const int stop = rig.LogIndex("stop");
    const int dispose = rig.LogIndex("disposeBuffers");
    EXPECT_NE(stop, -1);
    EXPECT_GT(dispose, stop) << rig.Log();
    EXPECT_EQ(rig.LogIndex("disposeBuffers while running"), -1);
    EXPECT_EQ(rig.Record().objectsCreated, 2);
    EXPECT_EQ(rig.Record().objectsAlive, 1) << "the first driver is released";
    EXPECT_FALSE(asio.running);
}

// A private window message number, used to see the host's reset notice arrive.
constexpr UINT kResetMessage = WM_APP + 7;

// The driver asks for a reset at switch 3. The host posts kResetMessage to the message-only window
// and answers the driver with 1, but stays running. HandleResetRequest, called here from the
// test's thread, does the stop; the buffers stay alive until Stop.
TEST_F(KASIOTest, AResetRequestStopsTheDriverFromTheUserInterfaceThread) {
    HWND window = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    asio.SetResetNotify(window, kResetMessage);
    rig.Setup().resetRequestAtSwitch = 3;
    ASSERT_TRUE(InitTestDriver());
    ASSERT_TRUE(asio.Start());

    MSG message = {};
    bool posted = false;
    // Polls the window about once a millisecond for up to 20000 tries, taking the message off the
    // queue when it arrives.
    for (int waited = 0; waited < 20000 && !posted; ++waited) {
        posted = ::PeekMessageA(&message, window, kResetMessage, kResetMessage, PM_REMOVE) != 0;
        if (!posted) ::Sleep(1);
    }
    ASSERT_TRUE(posted) << "the request reaches the window";
    // The driver records the host's answer once the callback has returned,
    // which can be after the window has the message: the switch that asked
    // ends after that.
    ASSERT_TRUE(rig.WaitForSwitches(4));
    EXPECT_TRUE(asio.ResetRequested());
    EXPECT_EQ(rig.Record().resetAnswer, 1);
    EXPECT_TRUE(asio.running) << "nothing is stopped inside the driver's callback";

    EXPECT_TRUE(asio.HandleResetRequest());
    EXPECT_FALSE(asio.running);
    EXPECT_FALSE(asio.ResetRequested());
    EXPECT_EQ(rig.Record().running, 0);
    // Zero means the stop did not come from the driver's own thread.
    EXPECT_EQ(rig.Record().stopsFromOwnThread, 0);
    EXPECT_EQ(rig.Record().buffersLive, 1) << "the buffers stay until a new setup";
    // The request is cleared by the first handling, so a second call finds none.
    EXPECT_FALSE(asio.HandleResetRequest()) << "one request, one stop";

    const int switches = rig.Record().switches.load();
    ::Sleep(20);
    EXPECT_EQ(rig.Record().switches.load(), switches) << "stays stopped";
    EXPECT_TRUE(asio.Stop());
    // Stop after a reset stop is what disposes the buffers.
    EXPECT_EQ(rig.Record().buffersLive, 0);
    ::DestroyWindow(window);
}

} // namespace
