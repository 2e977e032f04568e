// Where the three data items live on the device and how big they are.
#pragma once

#include "core/wintypes.h"

inline constexpr LONG OFFSET_INTEGER = 0;    // four bytes, least significant first
inline constexpr LONG OFFSET_DOUBLE = 1000;  // an IEEE-754 double, least significant byte first
inline constexpr LONG OFFSET_STRING = 2000;  // the text's multibyte form
inline constexpr DWORD STRING_ITEM_BYTES = 10;
// A Double write is tried this often before it is given up, silently.
inline constexpr int DOUBLE_WRITE_ATTEMPTS = 20;
