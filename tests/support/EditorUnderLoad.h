// An editor open while the host renders as fast as it can (an export with
// the editor shown): one thread renders blocks unpaced and sends notes, the
// calling thread, which owns the editor's window, handles its messages with
// a loop that drains the queue each round, and a third thread posts it a
// message now and then to see how soon it is answered. What the run counts
// is what a user would feel: a window that keeps its pace or one that
// freezes.
#pragma once

#include "PluginHost.h"

#include <windows.h>

struct EditorLoad {
    double seconds = 0;         // wall time of the run
    long long blocks = 0;       // rendered by the audio thread
    long long paints = 0;       // the library's paints (BeginPaint), any thread
    double paintMs = 0;         // the time they took, together
    int audioWindowCalls = 0;   // the library's window-system calls on the audio thread
    bool drained = true;        // every draining loop came to an empty queue within the bound
    double longestDrainMs = 0;  // the longest draining loop
    double longestAnswerMs = 0; // the longest wait of a posted message
    double answerMs = 0;        // the waits together
    int answers = 0;            // posted messages answered
    bool counted = false;       // the library's calls could be counted (its imports hooked)

    double PaintsPerSecond() const { return seconds > 0 ? static_cast<double>(paints) / seconds : 0; }
    double MeanAnswerMs() const { return answers > 0 ? answerMs / answers : 0; }
    double PaintMs() const { return paints > 0 ? paintMs / static_cast<double>(paints) : 0; }
    double BlocksPerSecond() const { return seconds > 0 ? static_cast<double>(blocks) / seconds : 0; }
};

struct EditorLoadOptions {
    double seconds = 2.0;
    int blockFrames = 512;
    // A draining loop that has not emptied the queue by then is a livelock;
    // the run ends there.
    double drainBoundSeconds = 10.0;
    // The notes' channel (0..15).
    int channel = 0;
};

// The host's editor must be open in a window of the calling thread.
EditorLoad RunEditorUnderLoad(PluginHost& host, const EditorLoadOptions& options = EditorLoadOptions());
