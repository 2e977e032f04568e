// Any 16-bit text, of any length, typed into the three rows' fields: the
// conversions that Write makes (integer text to 4 bytes, double text to 8,
// string text to the 10-byte buffer and its count), then the print that
// Read makes of those same bytes. ASCII texts are checked against the C
// library's narrow functions.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "item_codec.h"

using fuzz::Check;

namespace {

void IntegerRow(const std::u16string& text) {
    const DWORD value = IntegerItemFromText(text.c_str());
    if (fuzz::IsAscii(text)) {
        const long long wide = std::strtoll(fuzz::Narrow(text).c_str(), nullptr, 10);
        const long long clamped = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : wide;
        Check(value == static_cast<DWORD>(static_cast<std::int32_t>(clamped)));
    }
    const std::u16string shown = fuzz::Format(u"%u", value);
    Check(fuzz::Narrow(shown) == std::to_string(value));
}

void DoubleRow(const std::u16string& text) {
    const double value = DoubleItemFromText(text.c_str());
    if (fuzz::IsAscii(text)) {
        const double expected = std::strtod(fuzz::Narrow(text).c_str(), nullptr);
        Check((std::isnan(value) && std::isnan(expected)) || std::memcmp(&value, &expected, sizeof value) == 0);
    }
    const std::u16string shown = fuzz::Format(u"%g", value);
    char narrow[64];
    const int n = std::snprintf(narrow, sizeof narrow, "%g", value);
    Check(n > 0 && fuzz::Narrow(shown) == narrow);
}

void StringRow(const std::u16string& text) {
    const std::u16string copy = fuzz::Format(u"%s", text.c_str());
    Check(copy == text);
    BYTE item[STRING_ITEM_BYTES];
    const DWORD count = StringItemFromText(copy.c_str(), item);
    Check(count >= 1 && count <= STRING_ITEM_BYTES);
    Check(count == (copy.size() < STRING_ITEM_BYTES ? copy.size() + 1 : STRING_ITEM_BYTES));

    // Read after Write, on a device that gives back what was written.
    WCHAR wide[STRING_ITEM_BYTES + 1];
    WidenStringItem(item, count, wide);
    const std::u16string shown = fuzz::Format(u"%s", wide);
    Check(shown.size() <= STRING_ITEM_BYTES);
    if (fuzz::IsAscii(text)) Check(shown == text.substr(0, STRING_ITEM_BYTES));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::UseLocale(data[0]);
    const std::u16string text = fuzz::Text(data + 1, size - 1);
    IntegerRow(text);
    DoubleRow(text);
    StringRow(text);
    return 0;
}
