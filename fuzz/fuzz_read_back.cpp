// Whatever the bus sends back: any 4 bytes shown with "%u", any 8 bytes
// (NaNs, infinities, subnormals) with "%g", any 10 bytes with any count
// widened and shown with "%s". Each print also goes into buffers too small
// for it, which must be cut and ended, never overrun.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "item_codec.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // count (4), string item (10), integer item (4), double item (8), room (1)
    std::uint8_t in[27] = {};
    std::memcpy(in, data, std::min(size, sizeof in));
    DWORD count;
    BYTE item[STRING_ITEM_BYTES];
    DWORD integer;
    double real;
    std::memcpy(&count, in, 4);
    std::memcpy(item, in + 4, 10);
    std::memcpy(&integer, in + 14, 4);
    std::memcpy(&real, in + 18, 8);
    const std::size_t room = in[26] % 32;

    WCHAR wide[STRING_ITEM_BYTES + 1];
    WidenStringItem(item, count, wide);
    const std::size_t k = std::min<DWORD>(count, STRING_ITEM_BYTES);
    std::size_t n = 0;
    while (n < k && item[n] != 0) ++n;
    Check(wide[n] == 0);
    for (std::size_t i = 0; i < n; ++i) Check(wide[i] == item[i]);  // 0xE9 is U+00E9, never negative

    const std::u16string text = fuzz::Format(u"%s", wide);
    Check(text.size() == n);
    fuzz::FormatShort(room, text, u"%s", wide);

    const std::u16string number = fuzz::Format(u"%u", integer);
    fuzz::FormatShort(room, number, u"%u", integer);
    const std::u16string real_text = fuzz::Format(u"%g", real);
    fuzz::FormatShort(room, real_text, u"%g", real);
    return 0;
}
