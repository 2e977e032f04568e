// What the row tests share: one click on a row's button against a scripted
// driver, told back as one trace of the driver's calls and the boxes in the
// order they came, and a locale switched for the length of a test.
#pragma once

#include <string>
#include <vector>

#include "app_fixture.h"
#include "scripted_bus.h"

struct RowRun {
    // "open", "address 80", "seek 1000", "write 02 01 00 00", "read 8",
    // "close", and "box[open] Read Success" / "box[closed] address 80".
    std::vector<std::string> trace;
    std::vector<BusCall> calls;
    std::vector<BoxSeen> boxes;  // fieldText: the row's field while the box is up
    std::u16string field;        // the row's field afterwards
    int openDevices = 0;         // still held after the command
};

// Puts `script` behind "I2C2:", shows the dialog, types `text` into the
// field `editId` and clicks `buttonId` once.
RowRun RunRow(BusScript script, int editId, const std::u16string& text, int buttonId);

// The bytes of every write the driver got, in order.
std::vector<std::vector<BYTE>> Writes(const RowRun& run);
std::string Hex(const std::vector<BYTE>& bytes);  // "02 01 00 00"

// Sets LC_ALL for the life of the object and puts the old one back.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok = false;
};
