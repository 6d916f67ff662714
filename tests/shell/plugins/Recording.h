// What the recording test plug-in saw of its MIDI: shared by the plug-in and
// the tests that read it through its RecordedEvents export.
#pragma once

#include "VstInterface.h"

#include <atomic>
#include <cstdint>

struct RecordedMidi {
    uint8_t status, data1, data2;
    VstInt32 deltaFrames;
};

struct Recording {
    std::atomic<uint32_t> count{0};
    uint32_t blocks = 0;
    RecordedMidi events[1 << 20];
};
