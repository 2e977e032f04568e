// How the three rows turn field text into device bytes and back. Plain
// functions over the runtime's conversions, so the handlers and the fuzz
// targets run the same code.
#pragma once

#include "bus_items.h"
#include "core/wintypes.h"

// Base-10 text to the 32-bit value written: -2147483648 to -1 as their two's
// complement, 0 to 4294967295 as themselves, beyond those the nearest bound.
DWORD IntegerItemFromText(LPCTSTR text);
void IntegerItemBytes(DWORD value, BYTE (&item)[4]);  // least significant byte first
DWORD IntegerItemValue(const BYTE (&item)[4]);

double DoubleItemFromText(LPCTSTR text);
void DoubleItemBytes(double value, BYTE (&item)[8]);  // the 64-bit pattern, least significant byte first
double DoubleItemValue(const BYTE (&item)[8]);

// Fills all ten bytes: the locale's multibyte form, zero where the conversion
// stored nothing. Returns the count to send: the text's length in 16-bit
// characters plus one, at most ten.
DWORD StringItemFromText(LPCTSTR text, BYTE (&item)[STRING_ITEM_BYTES]);
// One character per byte value, at most min(count, 10), up to the first zero.
void WidenStringItem(const BYTE (&item)[STRING_ITEM_BYTES], DWORD count, WCHAR (&wide)[STRING_ITEM_BYTES + 1]);
