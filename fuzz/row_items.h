// The rows' conversions between field text and device bytes, as the
// handlers make them.
#pragma once

#include "core/wintypes.h"

inline constexpr DWORD STRING_ITEM_BYTES = 10;

DWORD IntegerItemFromText(const WCHAR* text);
double DoubleItemFromText(const WCHAR* text);
// Fills all 10 bytes; returns the count to send.
DWORD StringItemFromText(const WCHAR* text, BYTE (&item)[STRING_ITEM_BYTES]);
// One character per byte, at most min(count, 10), up to the first zero.
void WidenStringItem(const BYTE (&item)[STRING_ITEM_BYTES], DWORD count, WCHAR (&wide)[STRING_ITEM_BYTES + 1]);
