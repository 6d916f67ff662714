/*
 * Implements the VST 2 base effect. The constructor fills the AEffect record the host sees and
 * stores this object in its object field, and static trampolines cast that field back to reach the
 * virtuals. dispatchEffectClass refuses null buffers for pointer opcodes, then dispatcher's switch
 * routes each opcode either to a virtual or to the owned editor. Every call out to the host goes
 * through Host, which returns a caller-chosen default when there is no callback. The remaining
 * helpers format values into eight-character display strings.
 */
#include "AudioEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
    // Zeroing first leaves every field not set below, flags included, at 0, so the flags start
    // clear before the setters change them.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // One input and two outputs stand until a subclass announces others; KEngineEffect switches to
    // 0 and 8.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // The trampolines find the C++ object only through this field, so it must point at this object
    // before the host makes any call.
    cEffect.object = this;
    cEffect.uniqueID = FourCC("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
}

// The effect owns the editor passed to setEditor and deletes it together with itself.
AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    // The has-editor flag follows the pointer, so passing null tells the host there is no editor.
    SetFlag(effFlagsHasEditor, newEditor != nullptr);
}

VstIntPtr AudioEffect::Host(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt,
                            VstIntPtr otherwise) {
    // With no host callback, every wrapper gets `otherwise`, which is 0 unless the caller passes
    // another value.
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : otherwise;
}

namespace {
// The opcodes whose ptr is a buffer or record the plug-in reads or writes:
// with null there is nothing to answer into, so they are refused here, for
// every effect and every override alike.
bool NeedsPointer(VstInt32 opcode) {
    switch (opcode) {
    case effSetProgramName:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effEditGetRect:
    case effGetChunk:
    case effSetChunk:
    case effString2Parameter:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effProcessVarIo:
    case effGetEffectName:
    case effGetErrorText:
    case effGetVendorString:
    case effGetProductString:
    case effCanDo:
    case effGetParameterProperties:
    case effGetMidiProgramName:
    case effGetMidiProgramCategory:
    case effGetMidiKeyName:
    case effShellGetNextPlugin: return true;
    default: return false;
    }
}
} // namespace

VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt) {
    // This check runs before the object is even cast, so no override of a pointer-taking method
    // receives a null ptr from the host.
    if (ptr == nullptr && NeedsPointer(opcode)) return 0;
    auto* self = static_cast<AudioEffect*>(e->object);
    // close() runs through the virtual dispatcher first, then the object is deleted. Its cEffect,
    // which is e, goes with it, so the host must make no further call on e after effClose returns
    // 1.
    if (opcode == effClose) {
        self->dispatcher(opcode, index, value, ptr, opt);
        delete self;
        return 1;
    }
    return self->dispatcher(opcode, index, value, ptr, opt);
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    return static_cast<AudioEffect*>(e->object)->getParameter(index);
}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    static_cast<AudioEffect*>(e->object)->setParameter(index, value);
}

void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    static_cast<AudioEffect*>(e->object)->process(inputs, outputs, sampleFrames);
}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    static_cast<AudioEffect*>(e->object)->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32) { return 0.0f; }

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The effect takes the value before the host hears of it, so the host's automation callback
    // already finds the new value in place.
    setParameter(index, value);
    Host(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::processReplacing(float**, float**, VstInt32) {}

// These defaults write an empty string. Their ptr is non-null when the call comes through
// dispatchEffectClass, which refuses null for each of their opcodes.
void AudioEffect::setProgramName(char* name) { *name = 0; }
void AudioEffect::getProgramName(char* name) { *name = 0; }
void AudioEffect::getParameterLabel(VstInt32, char* label) { *label = 0; }
void AudioEffect::getParameterDisplay(VstInt32, char* text) { *text = 0; }
void AudioEffect::getParameterName(VstInt32, char* text) { *text = 0; }
// With no chunk support, both directions report 0 bytes.
VstInt32 AudioEffect::getChunk(void**, bool) { return 0; }
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // Out-of-range program numbers are ignored: with numPrograms 1, only value 0 reaches
        // setProgram.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(static_cast<char*>(ptr)); return 0;
    case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
    case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
    // getVu's 0..1 level is scaled to an integer: 1.0 answers 32767, and 0.5 answers 16383 after
    // truncation.
    case effGetVu: return static_cast<VstIntPtr>(getVu() * 32767.0f);
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        // Value 0 turns the effect off; any other value, not just 1, resumes it.
        if (value == 0) suspend();
        else resume();
        return 0;
    // Every editor opcode answers 0 when no editor is set.
    case effEditGetRect: return editor != nullptr ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen: return editor != nullptr ? editor->open(ptr) : 0;
    case effEditClose:
        if (editor != nullptr) editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr) editor->idle();
        return 0;
    case effIdentify: return FourCC("NvEf");
    // A nonzero index is passed on as the bool argument of getChunk and setChunk.
    case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}

VstInt32 AudioEffect::getMasterVersion() {
    // Host gives 1 with no callback, and a host answering 0 is also read as version 1, so callers
    // never see 0.
    const VstIntPtr version = Host(audioMasterVersion, 0, 0, nullptr, 0.0f, 1);
    return version == 0 ? 1 : static_cast<VstInt32>(version);
}

VstInt32 AudioEffect::getCurrentUniqueId() {
    return static_cast<VstInt32>(Host(audioMasterCurrentId, 0, 0, nullptr, 0.0f));
}

void AudioEffect::masterIdle() { Host(audioMasterIdle, 0, 0, nullptr, 0.0f); }

bool AudioEffect::isInputConnected(VstInt32 input) {
    // Returns true when the host answers 0. With no callback, Host's default of 0 makes every pin
    // read as connected.
    return Host(audioMasterPinConnected, input, 0, nullptr, 0.0f) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
    // The same query as for inputs, with value 1 marking an output pin.
    return Host(audioMasterPinConnected, output, 1, nullptr, 0.0f) == 0;
}

void AudioEffect::dB2string(float value, char* text) {
    // Zero and negative amplitudes have no decibel value, so they print -oo. Otherwise 1.0 gives 0
    // dB, printed as 0.000000.
    if (value <= 0.0f) std::strcpy(text, "-oo");
    else float2string(static_cast<float>(20.0 * std::log10(value)), text);
}

void AudioEffect::Hz2string(float samples, char* text) {
    // samples is read as a period: at a 44100 rate, 100 samples gives 441 Hz, printed as 441.0000.
    // Zero samples prints 0 rather than dividing by zero.
    float2string(samples == 0.0f ? 0.0f : getSampleRate() / samples, text);
}

void AudioEffect::ms2string(float samples, char* text) {
    // At a 44100 rate, 441 samples gives 10 ms, printed as 10.00000.
    float2string(static_cast<float>(samples * 1000.0 / getSampleRate()), text);
}

// Eight characters in all: sign, integer digits, point, then as many fraction
// digits as fit.
void AudioEffect::float2string(float value, char* text) {
    // Positive values may have eight integer digits but negative ones only seven, leaving room for
    // the sign. text needs room for nine chars with the terminator.
    if (!(value <= 99999999.0f && value >= -9999999.0f)) { // also NaN
        std::strcpy(text, "Huge!");
        return;
    }
    const bool negative = value < 0.0f;
    const double magnitude = std::fabs(static_cast<double>(value));
    const long integer = static_cast<long>(magnitude);
    char head[32];
    std::snprintf(head, sizeof head, "%s%ld", negative ? "-" : "", integer);
    const int length = static_cast<int>(std::strlen(head));
    // Eight or more characters of integer part leave no room for a point, so 12345678 prints as
    // is.
    if (length >= 8) {
        std::memcpy(text, head, 8);
        text[8] = 0;
        return;
    }
    std::strcpy(text, head);
    text[length] = '.';
    // Fraction digits fill the rest of the eight. For 3.14159, length 1 gives 6 digits, and
    // truncation rather than rounding yields 3.141590. A length of 7 leaves 0 digits and a
    // trailing point.
    const int digits = 7 - length;
    double scaled = (magnitude - static_cast<double>(integer)) * std::pow(10.0, digits);
    for (int i = digits - 1; i >= 0; --i) {
        // Digits are written right to left, each taken as the last decimal place of scaled before
        // scaled is divided by ten. With no fraction, scaled is 0 and every place is '0'.
        text[length + 1 + i] = scaled <= 0.0 ? '0' : static_cast<char>('0' + static_cast<int>(std::fmod(scaled, 10.0)));
        scaled /= 10.0;
    }
    text[8] = 0;
}

void AudioEffect::long2string(long value, char* text) {
    // Only the upper end is bounded. Values print right-aligned in seven columns, so 42 becomes
    // five spaces then 42, and anything past eight characters is cut at the eighth.
    if (value > 99999999) {
        std::strcpy(text, "Huge!");
        return;
    }
    char wide[32];
    std::snprintf(wide, sizeof wide, "%7ld", value);
    wide[8] = 0;
    std::strcpy(text, wide);
}
