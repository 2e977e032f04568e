#include "item_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/crt.h"

DWORD IntegerItemFromText(LPCTSTR text) {
    // Read wider than 32 bits, so that what Read shows with "%u" (up to
    // 4294967295) is written back as the same bits.
    const std::int64_t value = _wcstoi64(text, NULL, 10);
    if (value < INT32_MIN) return 0x80000000u;
    if (value > UINT32_MAX) return 0xFFFFFFFFu;
    return static_cast<DWORD>(value);  // a negative number as its two's complement
}

void IntegerItemBytes(DWORD value, BYTE (&item)[4]) {
    for (int i = 0; i < 4; ++i) item[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD IntegerItemValue(const BYTE (&item)[4]) {
    DWORD value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<DWORD>(item[i]) << (8 * i);
    return value;
}

double DoubleItemFromText(LPCTSTR text) { return wcstod(text, NULL); }

void DoubleItemBytes(double value, BYTE (&item)[8]) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) item[i] = static_cast<BYTE>(bits >> (8 * i));
}

double DoubleItemValue(const BYTE (&item)[8]) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(item[i]) << (8 * i);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

DWORD StringItemFromText(LPCTSTR text, BYTE (&item)[STRING_ITEM_BYTES]) {
    // Zero where the conversion stores nothing (after a character with no
    // multibyte form, or one that no longer fits): those bytes go out as 0.
    std::memset(item, 0, sizeof item);
    wcstombs(reinterpret_cast<char*>(item), text, STRING_ITEM_BYTES);
    // The count follows the characters, not the bytes the conversion stored.
    return static_cast<DWORD>(std::min<std::size_t>(wcslen(text) + 1, STRING_ITEM_BYTES));
}

void WidenStringItem(const BYTE (&item)[STRING_ITEM_BYTES], DWORD count, WCHAR (&wide)[STRING_ITEM_BYTES + 1]) {
    const DWORD shown = std::min(count, STRING_ITEM_BYTES);
    DWORD i = 0;
    for (; i < shown && item[i] != 0; ++i) wide[i] = item[i];
    wide[i] = 0;
}
