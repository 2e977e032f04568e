/*
 * Turns field text into the integer, double and 10-byte string items a row sends, and widens a
 * string item back to text.
 */
#include "fuzz/row_items.h"

#include <algorithm>
#include <cstring>

#include "runtime/crt.h"

DWORD IntegerItemFromText(const WCHAR* text) { return static_cast<DWORD>(wcstol(text, nullptr, 10)); }

double DoubleItemFromText(const WCHAR* text) { return wcstod(text, nullptr); }

DWORD StringItemFromText(const WCHAR* text, BYTE (&item)[STRING_ITEM_BYTES]) {
    std::memset(item, 0, sizeof item);
    wcstombs(reinterpret_cast<char*>(item), text, STRING_ITEM_BYTES);
    // The count includes the ending zero, capped at 10: "abc" gives 4, twelve units give 10.
    return static_cast<DWORD>(std::min<std::size_t>(wcslen(text) + 1, STRING_ITEM_BYTES));
}

void WidenStringItem(const BYTE (&item)[STRING_ITEM_BYTES], DWORD count, WCHAR (&wide)[STRING_ITEM_BYTES + 1]) {
    const DWORD shown = std::min(count, STRING_ITEM_BYTES);
    DWORD i = 0;
    for (; i < shown && item[i] != 0; ++i) wide[i] = item[i];
    wide[i] = 0;
}
