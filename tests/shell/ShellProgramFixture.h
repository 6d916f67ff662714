// The standalone host program run inside the test process, as the program
// tests share it: a folder where the program stands beside its plug-in and
// INI file, the tests' driver, and the hands that answer its dialogs.
#pragma once

#include "PluginState.h"
#include "Recording.h"
#include "ShellRig.h"
#include "TempFolder.h"
#include "TestAsioRig.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

std::wstring Wide(const std::string& text);
std::wstring TestPlugin(const char* kind);
void Pause(int ms);

// The Settings dialog's control, or null.
HWND Control(HWND dialog, int id);
// A dialog that has just appeared takes clicks once it is the active window.
void WaitUntilActive(HWND dialog);
// Presses a dialog's button with the system's cursor, as a user does.
void ClickButton(HWND dialog, int id);
bool WaitUntilGone(HWND window);
// Picks an entry of a drop-down list as the keyboard does: the list
// notifies its dialog as it would for a user's choice.
void Choose(HWND dialog, int id, int index);
void FloatOutputs(TestAsioSetup& setup, int outputs);
// Closes the program's window and answers by hand the box that its close
// shows while the window stands, pictured as screenshot first: the box's
// text when it is `expected`, else empty.
std::wstring CloseThroughBox(HWND frame, const wchar_t* screenshot, const std::wstring& expected);
// Settings from the menu: a driver list entry and a rate list entry chosen
// (and a MIDI input entry, unless -1), OK pressed. Returns once the program
// has acted on them.
bool ChangeSettings(HWND frame, int asioEntry, int rateEntry, int midiEntry = -1);

class ShellProgram : public testing::Test {
protected:
    void SetUp() override {
        driverIndex = TestDriverIndex();
        ASSERT_GE(driverIndex, 0) << "the tests' driver is not listed";
    }

    // The program stands in the test's folder unless a test moves it.
    std::wstring Program() const { return home + L"\\Strings.exe"; }
    std::wstring Ini() const { return home + L"\\Strings.ini"; }
    std::wstring Plugin() const { return home + L"\\Strings.dll"; }

    void PlacePlugin(const std::wstring& library) {
        ASSERT_TRUE(::CopyFileW(library.c_str(), Plugin().c_str(), FALSE)) << "copy of the plug-in";
    }
    // The stateful plug-in beside the program, held loaded by the test so
    // that its record outlives the program's unloading it.
    PluginState* PlaceStatefulPlugin();
    // The recording plug-in, held the same way, with nothing recorded yet.
    Recording* PlaceRecordingPlugin();
    void TearDown() override {
        if (held != nullptr) ::FreeLibrary(held);
    }

    // [device] for the tests' driver; more lines may follow.
    std::string DeviceSection(int autosave, int midi = -1, int rate = 44100) const {
        return "[device]\r\nasio=" + std::to_string(driverIndex) + "\r\nmidi=" + std::to_string(midi) +
               "\r\nsamplerate=" + std::to_string(rate) + "\r\nautosave=" + std::to_string(autosave) + "\r\n";
    }
    static std::string ChunkSection(const std::string& size, const std::string& data) {
        return "[VSTChunk]\r\nsize=" + size + "\r\ndata=" + data + "\r\n";
    }

    TestAsioRig rig;   // the driver's default setup, an empty record
    TempFolder folder;
    std::wstring home = folder.Path();
    int driverIndex = -1;
    HMODULE held = nullptr;

private:
    void* HoldPlugin(const char* kind, const char* record);
};
