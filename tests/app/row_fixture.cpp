/*
 * Runs one row command against a scripted bus and turns what happened into a single ordered trace.
 * It also provides hex formatting and a guard that switches LC_ALL. RunRow installs a
 * ScriptedBusInstall and a BoxRecorder, then drives the dialog. The recorder's hooks note whether
 * a device was open when each box appeared, how many bus calls came before it and what the row's
 * field held. After the dialog returns, calls and boxes are merged by that count. ScopedLocale
 * saves LC_ALL when built and puts it back when destroyed.
 */
#include "row_fixture.h"

#include <clocale>
#include <cstdio>

// Each byte becomes two uppercase hex digits, joined by single spaces, so {0x02, 0x01} gives "02
// 01" and an empty vector gives an empty string. part holds two digits and the terminator.
std::string Hex(const std::vector<BYTE>& bytes) {
    std::string s;
    char part[4];
    for (BYTE b : bytes) {
        std::snprintf(part, sizeof part, "%02X", b);
        if (!s.empty()) s += ' ';
        s += part;
    }
    return s;
}

namespace {

// Only a write shows its bytes. Address, seek and read show their value, and open and close show
// just the word. "?" covers a kind the switch does not name.
std::string TraceOf(const BusCall& call) {
    switch (call.kind) {
        case BusCall::Open: return "open";
        case BusCall::AddressControl: return "address " + std::to_string(call.value);
        case BusCall::Seek: return "seek " + std::to_string(call.value);
        case BusCall::Write: return "write " + Hex(call.bytes);
        case BusCall::Read: return "read " + std::to_string(call.value);
        case BusCall::Close: return "close";
    }
    return "?";
}

std::string TraceOf(const BoxSeen& box) {
    return std::string(box.deviceOpen ? "box[open] " : "box[closed] ") + Narrow(box.text);
}

}  // namespace

RowRun RunRow(BusScript script, int editId, const std::u16string& text, int buttonId) {
    ScriptedBusInstall install(std::move(script));
    // live is set only while the dialog callback runs. Boxes raised outside that window leave
    // fieldText as it was, because the hook never reads a dialog that is gone.
    CDialog* live = nullptr;
    BoxRecorder recorder([&] { return install.bus->openDevices > 0; },
                         [&](BoxSeen& box) {
                             // The number of calls already made places this box in the merged
                             // trace.
                             box.busCallsBefore = install.bus->calls.size();
                             if (live) box.fieldText = AfxControlText(*live, editId);
                         });
    RowRun run;
    RunDialog([&](CDialog& dlg) {
        live = &dlg;
        AfxTypeText(dlg, editId, text.c_str());
        AfxClickButton(dlg, buttonId);
        run.field = AfxControlText(dlg, editId);
        live = nullptr;
    });
    // Copied after RunDialog returns, so the Close that the device logs when it is destroyed is
    // included.
    run.calls = install.bus->calls;
    run.boxes = recorder.boxes;
    run.openDevices = install.bus->openDevices;
    std::size_t box = 0;
    // The loop runs to calls.size() inclusive so boxes shown after the last call still appear. For
    // example, with five calls ending in close and a box whose busCallsBefore is 5, the trace ends
    // "close", "box[closed] address 80". Boxes that share a count keep the recorder's order.
    for (std::size_t i = 0; i <= run.calls.size(); ++i) {
        for (; box < run.boxes.size() && run.boxes[box].busCallsBefore == i; ++box)
            run.trace.push_back(TraceOf(run.boxes[box]));
        if (i < run.calls.size()) run.trace.push_back(TraceOf(run.calls[i]));
    }
    return run;
}

// Keeps only write calls and takes their bytes in call order.
std::vector<std::vector<BYTE>> Writes(const RowRun& run) {
    std::vector<std::vector<BYTE>> writes;
    for (const auto& call : run.calls)
        if (call.kind == BusCall::Write) writes.push_back(call.bytes);
    return writes;
}

ScopedLocale::ScopedLocale(const char* name) {
    // Querying with nullptr returns the current name. If it returns null, m_saved stays empty.
    if (const char* current = std::setlocale(LC_ALL, nullptr)) m_saved = current;
    // m_ok reports whether setlocale accepted name. Tests can check it before relying on the
    // locale.
    m_ok = std::setlocale(LC_ALL, name) != nullptr;
}

// Restores whatever name the constructor saved, whether or not the switch succeeded.
ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
