// Any 16-bit text, of any length, typed into the three rows' fields: the
// conversions that Write makes (integer text to 4 bytes, double text to 8,
// string text to the 10-byte buffer and its count), then the print that
// Read makes of those same bytes. ASCII texts are checked against small
// references of the rows' rules.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "fuzz/fuzz_input.h"
#include "item_codec.h"

using fuzz::Check;

namespace {

// What the Integer row writes, told from the C library's 64-bit reading:
// the 32 bits of -2147483648 to 4294967295, beyond them the nearest bound.
DWORD ReferenceInteger(const std::string& text) {
    const long long wide = std::strtoll(text.c_str(), nullptr, 10);
    if (wide < INT32_MIN) return 0x80000000u;
    if (wide > UINT32_MAX) return 0xFFFFFFFFu;
    return static_cast<DWORD>(static_cast<std::uint32_t>(wide));
}

void IntegerRow(const std::u16string& text) {
    const DWORD value = IntegerItemFromText(text.c_str());
    if (fuzz::IsAscii(text)) Check(value == ReferenceInteger(fuzz::Narrow(text)));
    const std::u16string shown = fuzz::Format(u"%u", value);
    Check(fuzz::Narrow(shown) == std::to_string(value));
    // What Read shows is written back as the same bits.
    Check(IntegerItemFromText(shown.c_str()) == value);
}

// Whether the whole of `s` is one decimal number: a sign, digits with at
// most one point (one digit at least), and an exponent of a sign and digits.
bool IsDecimalNumber(const std::string& s) {
    const std::size_t e = s.find_first_of("eE");
    const std::string mantissa = s.substr(0, e);
    const std::string exponent = e == std::string::npos ? "" : s.substr(e + 1);
    const std::size_t m0 = !mantissa.empty() && (mantissa[0] == '+' || mantissa[0] == '-') ? 1 : 0;
    const std::string body = mantissa.substr(m0);
    if (body.find_first_not_of("0123456789.") != std::string::npos) return false;
    if (std::count(body.begin(), body.end(), '.') > 1 || body.find_first_of("0123456789") == std::string::npos)
        return false;
    if (e == std::string::npos) return true;
    const std::size_t x0 = !exponent.empty() && (exponent[0] == '+' || exponent[0] == '-') ? 1 : 0;
    return exponent.size() > x0 && exponent.find_first_not_of("0123456789", x0) == std::string::npos;
}

// Whether a decimal number's magnitude is at least 1: the place of its first
// nonzero digit, moved by the exponent (an exponent of many digits saturates).
bool AtLeastOne(const std::string& number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        const bool negative = number[e + 1] == '-';
        for (std::size_t i = e + 1; i < number.size(); ++i)
            if (number[i] >= '0' && number[i] <= '9') exponent = std::min(exponent * 10 + (number[i] - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos) return false;
    const long long place = first < point ? static_cast<long long>(point - first - 1)
                                          : -static_cast<long long>(first - point);
    return place + exponent >= 0;
}

// The Double row's rule, told independently of the runtime: skip white
// space, take the longest prefix that is a whole decimal number, and read it
// with std::from_chars (a rounding of its own, not the C library's).
std::uint64_t ReferenceDoubleBits(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && std::strchr(" \t\n\v\f\r", text[start]) && text[start] != '\0') ++start;
    const std::size_t limit = std::min(text.find_first_not_of("+-.0123456789eE", start), text.size());
    std::string number;
    for (std::size_t n = limit - start; n > 0 && number.empty(); --n)
        if (IsDecimalNumber(text.substr(start, n))) number = text.substr(start, n);
    double value = 0.0;
    if (!number.empty()) {
        const bool negative = number[0] == '-';
        const std::size_t skip = number[0] == '+' || number[0] == '-' ? 1 : 0;
        const char* first = number.data() + skip;
        const char* last = number.data() + number.size();
        const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
        Check(ptr == last);
        if (ec == std::errc::result_out_of_range)
            value = AtLeastOne(number.substr(skip)) ? std::numeric_limits<double>::infinity() : 0.0;
        else
            Check(ec == std::errc());
        if (negative) value = -value;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void DoubleRow(const std::u16string& text) {
    const double value = DoubleItemFromText(text.c_str());
    if (fuzz::IsAscii(text)) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Check(bits == ReferenceDoubleBits(fuzz::Narrow(text)));
    }
    Check(!std::isnan(value));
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
