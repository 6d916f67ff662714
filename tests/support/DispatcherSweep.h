// Every dispatcher opcode the VST 2 interface defines (and a few numbers
// beyond), called the way careless hosts call them: null pointers, a zeroed
// buffer, and the ends of index and value. A plug-in must answer each without
// touching memory it was not given; a crash ends the test program.
#pragma once

#include "VstInterface.h"

#include <climits>
#include <cstring>
#include <vector>

// The opcodes whose `value` carries a pointer: there value 0 stands for
// null and -1 for the buffer; the other ends are no pointers at all.
inline bool DispatcherValueIsPointer(VstInt32 opcode) {
    return opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement;
}

// Calls every opcode but effClose (which ends the instance) with each
// combination of index and value in {0, -1, INT_MIN, INT_MAX}, once with a
// null ptr and once with a zeroed buffer (not for effEditOpen, whose ptr is
// a window). Returns the number of calls made.
inline int SweepDispatcher(AEffect* e) {
    constexpr VstInt32 kEnds[] = {0, -1, INT_MIN, INT_MAX};
    std::vector<VstInt32> opcodes;
    for (VstInt32 op = effOpen; op <= effBeginLoadProgram; ++op)
        if (op != effClose) opcodes.push_back(op);
    for (VstInt32 op : {effBeginLoadProgram + 1, 100, 1000, -1, INT_MIN, INT_MAX}) opcodes.push_back(op);

    // Large enough for every record the interface hands over by pointer.
    std::vector<uint64_t> buffer(8192);
    int calls = 0;
    for (int withBuffer = 0; withBuffer < 2; ++withBuffer)
        for (VstInt32 op : opcodes)
            for (VstInt32 index : kEnds)
                for (VstInt32 value : kEnds) {
                    std::memset(buffer.data(), 0, buffer.size() * sizeof buffer[0]);
                    void* ptr = withBuffer != 0 && op != effEditOpen ? buffer.data() : nullptr;
                    VstIntPtr v = value;
                    if (DispatcherValueIsPointer(op)) {
                        if (value != 0 && value != -1) continue;
                        v = value == 0 ? 0 : reinterpret_cast<VstIntPtr>(buffer.data());
                    }
                    e->dispatcher(e, op, index, v, ptr, 0.0f);
                    ++calls;
                }
    return calls;
}
