// What a gesture that waits on a modal dialog saw before it. Only the
// editor's own window is disabled by the dialog: the host's other windows
// stay usable, so the host may restore or replace the project (or close the
// editor) while the dialog is up. After the dialog the gesture re-finds
// what it acts on and goes on only while this mark still holds; otherwise
// it gives up, having changed nothing.
#pragma once

#include "Engine.h"

#include <windows.h>

#include <cstdint>

class KDialogMark {
public:
    KDialogMark(HWND owner, const KSamplerEngine& engine)
        : owner_(owner), engine_(&engine), generation_(engine.projectGeneration.load()) {}

    // The editor is still open (when it was) and the engine holds the same
    // instruments and library details: every instrument added or deleted
    // since, by a restore, New, Open or a load, counts as a change.
    bool Holds() const {
        if (owner_ != nullptr && !::IsWindow(owner_)) return false;
        return engine_->projectGeneration.load() == generation_;
    }

private:
    HWND owner_;
    const KSamplerEngine* engine_;
    uint32_t generation_;
};
