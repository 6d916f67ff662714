// The sample browser: the folder, its WAV list and scroll fader, audition by
// holding the right button, double-click to add on the next free key, drag
// onto the zone map, and the layer's name.
#include "SamplerGUI.h"

#include "DialogMark.h"
#include "FolderPicker.h"
#include "InputBox.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// The audition zone sits on key 1, below the zone map's keys 21..108, and only its own note is
// queued on that key.
constexpr int kAuditionKey = 1;
constexpr float kAuditionReleaseMs = 50.0f;
// Slept after the audition zone is inserted and before its note-on, and again after the note-off
// and before the zone is removed; the 50 ms release fits inside it.
constexpr auto kAuditionWait = std::chrono::milliseconds(100);

// The drop rectangle in the list's coordinates: the zone map's 88 key
// columns, seen from the list's top-left corner.
constexpr int kDropLeft = -642, kDropRight = -26, kDropTop = -215, kDropBottom = -13;

// Channels 1..16 give 0x90 plus the channel less one (channel 3 gives 0x92); any other value falls
// back to 0x9F, channel 16.
uint8_t NoteOnStatusOf(const KInstrument& in) {
    return static_cast<uint8_t>(in.midiChannel >= 1 && in.midiChannel <= 16 ? 0x90 | (in.midiChannel - 1) : 0x9F);
}

} // namespace

void KSamplerGUI::OnBrowseSampleFolder() {
    plugin->modified = true;
    auto& folder = plugin->engine.sampleFolder;
    const std::wstring before = folder;
    wchar_t chosen[MAX_PATH] = {};
    // Taken before the modal picker, so that mark.Holds() can tell afterwards whether the project
    // was replaced while the picker was open.
    const KDialogMark mark(panel.window, plugin->engine);
    const bool picked = BrowseForFolder(panel.window, before.c_str(), chosen);
    // A project restored meanwhile keeps its own folder.
    if (!mark.Holds()) return;
    {
        KStructureEdit edit(&plugin->engine.structure);
        // A cancelled picker writes back the folder as it was before, under the structure edit,
        // and no rescan follows.
        CopyWide(folder, picked ? chosen : before.c_str());
    }
    if (picked) ScanSampleFolder();
}

// Rebuilds the list from the folder's WAV files in the order the search returns them, keeping at
// most KList::kMaxItems names, selects the first row when there is one, then resets the fader.
void KSamplerGUI::ScanSampleFolder() {
    std::vector<std::wstring> names;
    const std::wstring pattern = std::wstring(plugin->engine.sampleFolder) + L"\\*.wav";
    // A folder whose pattern does not fit a path lists nothing (it could
    // only be cut into another folder's name).
    WIN32_FIND_DATAW found = {};
    const HANDLE search =
        pattern.size() < MAX_PATH ? ::FindFirstFileW(pattern.c_str(), &found) : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (names.size() < KList::kMaxItems) names.push_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    std::vector<const wchar_t*> rows;
    // The rows borrow the buffers of names, so names must stay alive until SetItems has returned.
    for (const std::wstring& name : names) rows.push_back(name.c_str());
    sampleList.SetItems(rows.data(), static_cast<uint32_t>(rows.size()));
    if (!rows.empty()) {
        sampleList.selectedIndex = 0;
        sampleList.Invalidate();
    }
    UpdateSampleScroll();
}

// The fader runs upside down: its maximum shows row 0. With 30 rows and 10 shown, the maximum is
// 20; selecting row 0 sets the value to 20, and OnSampleScroll turns that back into topIndex 20 -
// 20 = 0.
void KSamplerGUI::UpdateSampleScroll() {
    const int rows = static_cast<int>(sampleList.itemCount), shown = static_cast<int>(sampleList.visibleRows);
    if (rows > shown) {
        sampleScroll.minimum = 0.0f;
        sampleScroll.maximum = static_cast<float>(rows - shown);
        sampleScroll.SetDefaultValue(0.0f);
        sampleScroll.SetValue(0.0f);
    }
    sampleScroll.SetValue(sampleScroll.maximum - static_cast<float>(sampleList.selectedIndex));
}

void KSamplerGUI::OnSampleScroll() {
    const int top = static_cast<int>(sampleScroll.maximum - sampleScroll.GetValue());
    // A value that maps outside the list is ignored, and the current top row is kept.
    if (top < 0 || top >= static_cast<int>(sampleList.itemCount)) return;
    sampleList.topIndex = top;
    sampleList.Invalidate();
}

// False when no row is selected, or when the joined path does not fit MAX_PATH; in that second
// case path is still filled in.
bool KSamplerGUI::SelectedSamplePath(std::wstring& path) {
    const int row = sampleList.selectedIndex;
    if (row < 0 || row >= static_cast<int>(sampleList.itemCount)) return false;
    path = std::wstring(plugin->engine.sampleFolder) + L"\\" + sampleList.GetItem(row);
    return path.size() < MAX_PATH;
}

void KSamplerGUI::OnSampleList() {
    std::wstring path;
    const bool fits = SelectedSamplePath(path);
    // A right button held on the list auditions the selected sample, and releasing it stops the
    // audition; such a click never adds a zone.
    if (sampleList.rightClicked && !sampleList.dropped) {
        if (!sampleList.rightButtonDown) {
            StopAudition();
        } else if (fits) {
            StartAudition(path);
        }
        return;
    }
    // A release outside the zone map is no drop: nothing to refuse.
    if (sampleList.dropped && !DropKey().has_value()) return;
    // The error is shown only when a row is actually selected.
    if (!fits) {
        // Never cut into another file's name.
        if (sampleList.selectedIndex >= 0) ShowMessage(L"The sample's path is too long.", MB_ICONERROR);
        return;
    }
    if (sampleList.dropped) {
        DropSample(path);
    } else {
        AddSampleAtNextKey(path);
    }
}

void KSamplerGUI::StartAudition(const std::wstring& path) {
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) return;
    // A zone an earlier audition could not remove goes first.
    RemoveAuditionZone();
    // Still set only when the earlier zone could not be deleted, so no second audition zone is
    // stacked on the same key.
    if (auditionZone >= 0) return;
    KSampleZone* zone = in->OpenZone(path.c_str(), nullptr, 0);
    if (zone == nullptr) return;
    zone->keyLow = zone->keyHigh = kAuditionKey;
    zone->rootKey = kAuditionKey;
    zone->velocityLow = 1;
    zone->velocityHigh = 127;
    zone->layer = in->currentLayer;
    zone->ampRelease = kAuditionReleaseMs;
    // notSaved keeps the zone out of saving, export checks and NextFreeKey.
    zone->notSaved = 1;
    zone->FillPreload();
    auditionZone = in->InsertZone(zone);
    std::this_thread::sleep_for(kAuditionWait);
    if (auditionZone < 0) return;
    const uint8_t note[3] = {NoteOnStatusOf(*in), kAuditionKey, 127};
    plugin->QueueMidiEvent(note, 0);
}

void KSamplerGUI::StopAudition() {
    KInstrument* in = CurrentInstrument();
    if (auditionZone < 0 || in == nullptr) return;
    // A note-on with velocity 0 acts as the note-off.
    const uint8_t note[3] = {NoteOnStatusOf(*in), kAuditionKey, 0};
    plugin->QueueMidiEvent(note, 0);
    std::this_thread::sleep_for(kAuditionWait);
    RemoveAuditionZone();
}

void KSamplerGUI::RemoveAuditionZone() {
    if (auditionZone < 0) return;
    for (KInstrument* in : plugin->engine.instruments) {
        // Every instrument is searched for the slot, since the current instrument may have changed
        // since the audition began; only a notSaved zone in that slot is deleted.
        if (in == nullptr || in->zones[auditionZone] == nullptr || !in->zones[auditionZone]->notSaved) continue;
        // Refused while a voice still plays it: it is tried again on the next
        // audition and by the voices timer.
        if (!in->DeleteZone(auditionZone)) return;
        break;
    }
    auditionZone = -1;
}

// One key past the highest keyHigh of the saved zones, capped at 108: zones up to key 60 give 61,
// no zones give 21, and a zone reaching 108 gives 108 again.
int KSamplerGUI::NextFreeKey(const KInstrument& in) {
    int next = KMapping::kLowestKey;
    for (const KSampleZone* zone : in.zones)
        if (zone != nullptr && !zone->notSaved && zone->keyHigh >= next) next = zone->keyHigh + 1;
    return std::min(next, KMapping::kHighestKey);
}

void KSamplerGUI::AddSampleAtNextKey(const std::wstring& path) {
    plugin->modified = true;
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) return;
    AddNewZone(*in, path, NextFreeKey(*in), true);
}

std::optional<int> KSamplerGUI::DropKey() const {
    const POINT drop = sampleList.GetDropPoint();
    if (drop.x < kDropLeft || drop.x > kDropRight || drop.y < kDropTop || drop.y > kDropBottom) return std::nullopt;
    // Each key column is 7 pixels wide. A drop at x = -600 gives 21 + 42/7 = 27; the right edge,
    // -26, gives 21 + 88 = 109, which is capped to 108.
    return std::min(KMapping::kLowestKey + static_cast<int>(drop.x - kDropLeft) / 7, KMapping::kHighestKey);
}

void KSamplerGUI::DropSample(const std::wstring& path) {
    const std::optional<int> key = DropKey();
    if (!key) return;
    plugin->modified = true;
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) return;
    AddNewZone(*in, path, *key, false);
}

void KSamplerGUI::AddNewZone(KInstrument& in, const std::wstring& path, int key, bool fileKeyAndLoop) {
    if (KSampleZone* zone = in.OpenZone(path.c_str(), nullptr, 0)) {
        SetUpNewZone(*zone, *plugin, key, in.currentLayer, fileKeyAndLoop);
        const int slot = in.InsertZone(zone);
        // The new zone is selected only when the insert succeeded and the zone map shows an
        // instrument; the zone view is refreshed either way.
        if (slot >= 0 && zoneMap.instrument != nullptr) {
            zoneMap.selectedZone = slot;
            zoneMap.Invalidate();
        }
    }
    RefreshZoneView();
}

void KSamplerGUI::OnRenameLayer() {
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) return;
    // currentLayer is clamped to 1..kLayers and then made 0-based, so a layer of 0 edits the name
    // at index 0.
    const int layer = std::min(std::max(in->currentLayer, 1), static_cast<int>(KInstrument::kLayers)) - 1;
    wchar_t name[kInputBoxChars] = {};
    CopyWide(name, in->layerNames[layer]);
    const HWND owner = panel.window;
    const KDialogMark mark(owner, plugin->engine);
    const int answer = InputBox(L"Please Input New Layer Name", name, owner);
    // Returns when the editor window was destroyed while the input box was open.
    if (owner != nullptr && !::IsWindow(owner)) return;
    // The name goes only to the instrument it was typed for.
    if (answer == 1 && mark.Holds() && CurrentInstrument() == in) {
        KStructureEdit edit(&plugin->engine.structure);
        CopyWide(in->layerNames[layer], name);
    }
    RefreshInstrumentView();
}
