/*
 * Parses the compiled resource blob and the payloads found in it. Every read goes through Cursor,
 * a bounds-checked little-endian reader, so any short or inconsistent field ends the parse with
 * nullopt and never reads past the range. ParseResFile turns the blob into a list of Resource
 * entries whose data pointers point into the caller's blob, so that blob must outlive the list.
 * FindResource picks one entry by type and name. Its bytes then go to ParseDialogTemplate,
 * ParseIconGroup, DecodeIconImage or ParseVersionInfo, each of which takes a pointer and a length
 * and returns nullopt for a null pointer.
 */
#include "resources/res_reader.h"

#include <array>
#include <cstring>

namespace res {
namespace {

// A little-endian cursor over [data, data + size). Every read checks the
// bounds first; alignment is counted from the start of the range, which the
// callers keep DWORD-aligned relative to what they parse.
class Cursor {
public:
    Cursor(const BYTE* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t Pos() const { return m_pos; }
    // Cannot underflow: m_pos only moves after a check that enough bytes are left.
    std::size_t Left() const { return m_size - m_pos; }

    bool Skip(std::size_t count) {
        if (count > Left()) return false;
        m_pos += count;
        return true;
    }
    // Pads to the next multiple of four; at position 6 it skips 2, at 8 it skips 0, and it fails
    // when the padding runs past the end.
    bool Align4() { return Skip((4 - m_pos % 4) % 4); }

    bool Byte(BYTE& out) {
        if (Left() < 1) return false;
        out = m_data[m_pos++];
        return true;
    }
    bool Word(WORD& out) {
        if (Left() < 2) return false;
        out = static_cast<WORD>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
        return true;
    }
    bool Short(short& out) {
        WORD w = 0;
        if (!Word(w)) return false;
        out = static_cast<short>(w);
        return true;
    }
    bool Dword(DWORD& out) {
        WORD lo = 0, hi = 0;
        // Checks all four bytes up front, so the two Word calls cannot fail and a short range
        // consumes nothing.
        if (Left() < 4) return false;
        Word(lo);
        Word(hi);
        out = static_cast<DWORD>(lo) | static_cast<DWORD>(hi) << 16;
        return true;
    }
    bool Bytes(std::size_t count, const BYTE*& out) {
        if (count > Left()) return false;
        out = m_data + m_pos;
        m_pos += count;
        return true;
    }

    // A zero-ended UTF-16 string; false when the range ends before the zero.
    bool String(std::u16string& out) {
        out.clear();
        for (;;) {
            WORD c = 0;
            if (!Word(c)) return false;
            if (c == 0) return true;
            out.push_back(static_cast<char16_t>(c));
        }
    }

    // 0xFFFF and an ordinal, or a zero-ended string.
    bool Id(ResId& out) {
        WORD first = 0;
        if (Left() < 2) return false;
        // Peeks at the first word without moving, so on the string path String reads that first
        // character again.
        first = static_cast<WORD>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        if (first == 0xFFFF) {
            m_pos += 2;
            WORD ordinal = 0;
            if (!Word(ordinal)) return false;
            out = ResId::Ordinal(ordinal);
            return true;
        }
        std::u16string name;
        if (!String(name)) return false;
        out = ResId::Name(std::move(name));
        return true;
    }

    // The dialog form of an id: 0x0000 alone means "none" (ordinal 0).
    bool DialogId(ResId& out) {
        // Takes the zero word here because Id would otherwise read it as an empty string name.
        if (Left() >= 2 && m_data[m_pos] == 0 && m_data[m_pos + 1] == 0) {
            m_pos += 2;
            out = ResId::Ordinal(0);
            return true;
        }
        return Id(out);
    }

private:
    // Not owned; the caller's buffer must outlive the cursor.
    const BYTE* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Folds only ASCII letters ('a' minus 32 is 'A'), so name matching ignores case only within that
// range.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

constexpr WORD DS_SETFONT = 0x40;

}  // namespace

bool ResId::Matches(const ResId& other) const {
    // An ordinal never matches a name, even when the name's text spells the same number.
    if (isString != other.isString) return false;
    if (!isString) return ordinal == other.ordinal;
    if (name.size() != other.name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiUpper(name[i]) != AsciiUpper(other.name[i])) return false;
    }
    return true;
}

std::optional<std::vector<Resource>> ParseResFile(const BYTE* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    // The file opens with an empty entry that marks it as a 32-bit .res.
    static constexpr std::array<BYTE, 32> kEmptyEntry = {
        0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The blob must begin with exactly this fixed entry; anything shorter or different is
    // rejected.
    if (size < kEmptyEntry.size() || std::memcmp(data, kEmptyEntry.data(), kEmptyEntry.size()) != 0) {
        return std::nullopt;
    }
    std::vector<Resource> out;
    std::size_t pos = kEmptyEntry.size();
    while (pos < size) {
        // This cursor spans the rest of the blob and is used only to read the two leading sizes.
        Cursor entry(data + pos, size - pos);
        DWORD dataSize = 0, headerSize = 0;
        if (!entry.Dword(dataSize) || !entry.Dword(headerSize)) return std::nullopt;
        // The header size counts the 8 bytes already read, so it may be at most Left() + 8 and at
        // least 8; a larger one would point the header cursor past the blob.
        if (headerSize > entry.Left() + 8 || headerSize < 8) return std::nullopt;

        // The rest of the header, read within its declared size.
        Cursor header(data + pos, headerSize);
        // Cannot fail: headerSize is at least 8.
        header.Skip(8);
        Resource r;
        DWORD dataVersion = 0, version = 0, characteristics = 0;
        WORD memoryFlags = 0;
        // The version, flags and characteristics fields are read and dropped, but reading them
        // proves the declared header is long enough to hold them.
        if (!header.Id(r.type) || !header.Id(r.name) || !header.Align4() || !header.Dword(dataVersion) ||
            !header.Word(memoryFlags) || !header.Word(r.language) || !header.Dword(version) ||
            !header.Dword(characteristics)) {
            return std::nullopt;
        }
        const std::size_t dataStart = pos + headerSize;
        // dataStart is at most size because headerSize was capped above, so this subtraction
        // cannot wrap.
        if (dataSize > size - dataStart) return std::nullopt;
        r.data = data + dataStart;
        r.size = dataSize;
        out.push_back(std::move(r));
        const std::size_t end = dataStart + dataSize;
        // Entries start on 4-byte boundaries: data ending at 45 puts the next header at 48, and a
        // pos past size simply ends the loop.
        pos = end + (4 - end % 4) % 4;  // may pass size: the last padding may be missing
    }
    return out;
}

// Returns the first match in blob order, with language not compared; the pointer stays valid only
// while the vector is not changed.
const Resource* FindResource(const std::vector<Resource>& all, const ResId& type, const ResId& name) {
    for (const Resource& r : all) {
        if (r.type.Matches(type) && r.name.Matches(name)) return &r;
    }
    return nullptr;
}

std::optional<DialogTemplate> ParseDialogTemplate(const BYTE* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    Cursor c(data, size);
    DialogTemplate t;
    WORD version = 0, signature = 0;
    // A separate cursor peeks at the first two words without moving c; under 4 bytes they stay 0
    // and the classic form is assumed.
    if (size >= 4) {
        Cursor peek(data, size);
        peek.Word(version);
        peek.Word(signature);
    }
    t.extended = version == 1 && signature == 0xFFFF;

    WORD count = 0;
    if (t.extended) {
        DWORD helpId = 0;
        // Steps past the version and signature words that were only peeked at; the extended flag
        // proves at least 4 bytes exist.
        c.Skip(4);
        if (!c.Dword(helpId) || !c.Dword(t.exStyle) || !c.Dword(t.style)) return std::nullopt;
    } else {
        if (!c.Dword(t.style) || !c.Dword(t.exStyle)) return std::nullopt;
    }
    if (!c.Word(count) || !c.Short(t.x) || !c.Short(t.y) || !c.Short(t.cx) || !c.Short(t.cy) ||
        !c.DialogId(t.menu) || !c.DialogId(t.windowClass) || !c.String(t.caption)) {
        return std::nullopt;
    }
    // The font fields are present only with this style bit; the extended form adds a weight word
    // and two bytes, and the second (charset) is read and dropped.
    if (t.style & DS_SETFONT) {
        if (!c.Word(t.pointSize)) return std::nullopt;
        if (t.extended) {
            BYTE charset = 0;
            if (!c.Word(t.weight) || !c.Byte(t.italic) || !c.Byte(charset)) return std::nullopt;
        }
        if (!c.String(t.typeface)) return std::nullopt;
    }

    // No reserve() from the count: each item must be read from the data first.
    for (WORD i = 0; i < count; ++i) {
        DialogItem item;
        // Each item starts on a 4-byte boundary counted from the template's start, which is why
        // the cursor range must begin there.
        if (!c.Align4()) return std::nullopt;
        if (t.extended) {
            DWORD helpId = 0;
            if (!c.Dword(helpId) || !c.Dword(item.exStyle) || !c.Dword(item.style)) return std::nullopt;
        } else {
            if (!c.Dword(item.style) || !c.Dword(item.exStyle)) return std::nullopt;
        }
        if (!c.Short(item.x) || !c.Short(item.y) || !c.Short(item.cx) || !c.Short(item.cy)) return std::nullopt;
        if (t.extended) {
            // The extended form stores a 32-bit id; the classic form's 16-bit id is widened
            // without sign extension.
            if (!c.Dword(item.id)) return std::nullopt;
        } else {
            WORD id = 0;
            if (!c.Word(id)) return std::nullopt;
            item.id = id;
        }
        if (!c.Id(item.windowClass) || !c.DialogId(item.text)) return std::nullopt;
        // Creation data: a byte count, then the bytes. In the classic form
        // the count includes its own word.
        WORD extra = 0;
        if (!c.Word(extra)) return std::nullopt;
        // In the extended form the count is the byte length alone.
        std::size_t length = extra;
        if (!t.extended && extra != 0) {
            // A classic nonzero count below 2 cannot include its own word, so the template is
            // rejected; a count of 6 gives 4 bytes of data.
            if (extra < 2) return std::nullopt;
            length = extra - 2u;
        }
        const BYTE* bytes = nullptr;
        if (!c.Bytes(length, bytes)) return std::nullopt;
        item.creationData.assign(bytes, bytes + length);
        t.items.push_back(std::move(item));
    }
    return t;
}

std::optional<std::vector<IconGroupEntry>> ParseIconGroup(const BYTE* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    Cursor c(data, size);
    WORD reserved = 0, type = 0, count = 0;
    // A group header is three words: reserved (must be 0), type (1 for icons), and the entry
    // count.
    if (!c.Word(reserved) || !c.Word(type) || !c.Word(count)) return std::nullopt;
    if (reserved != 0 || type != 1) return std::nullopt;
    // Each entry is 14 bytes; dividing rather than multiplying avoids overflow, and count 3 needs
    // 42 bytes. After this check none of the unchecked reads below can fail.
    if (c.Left() / 14 < count) return std::nullopt;
    std::vector<IconGroupEntry> out(count);
    for (IconGroupEntry& e : out) {
        BYTE w = 0, h = 0, colors = 0, skip = 0;
        c.Byte(w);
        c.Byte(h);
        c.Byte(colors);
        // The fourth byte of each entry is read and dropped.
        c.Byte(skip);
        c.Word(e.planes);
        c.Word(e.bitCount);
        c.Dword(e.bytesInRes);
        c.Word(e.iconId);
        // A size byte of 0 stands for 256, which does not fit in a byte.
        e.width = w == 0 ? 256 : w;
        e.height = h == 0 ? 256 : h;
        e.colorCount = colors;
    }
    return out;
}

namespace {

// An icon is at most 256 pixels a side: its directory stores sizes in a byte.
constexpr std::int64_t kMaxIconSide = 256;

std::optional<IconImage> DecodePng(const BYTE* data, std::size_t size) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height, depth, colour type.
    static constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // At least 29 bytes are needed: the 8-byte signature, the chunk length and type, and the
    // 13-byte IHDR body, so offsets 16 to 25 below are in range.
    if (size < 8 + 8 + 13 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    auto be32 = [data](std::size_t at) {
        return static_cast<std::uint32_t>(data[at]) << 24 | static_cast<std::uint32_t>(data[at + 1]) << 16 |
               static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
    };
    const std::uint32_t width = be32(16), height = be32(20);
    if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide) return std::nullopt;
    int channels = 0;
    // Offset 25 is the colour type and offset 24 the bit depth per channel.
    switch (data[25]) {
        case 0: channels = 1; break;  // grey
        case 2: channels = 3; break;  // RGB
        case 3: channels = 1; break;  // palette
        case 4: channels = 2; break;  // grey + alpha
        case 6: channels = 4; break;  // RGBA
        default: return std::nullopt;
    }
    IconImage img;
    img.png = true;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    // Depth times channels gives bits per pixel, so 8-bit RGBA gives 32 and a 4-bit palette gives
    // 4.
    img.bitCount = data[24] * channels;
    return img;
}

}  // namespace

std::optional<IconImage> DecodeIconImage(const BYTE* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    // Only two signature bytes are tested here; DecodePng checks the whole signature.
    if (size >= 8 && data[0] == 0x89 && data[1] == 'P') return DecodePng(data, size);

    Cursor c(data, size);
    DWORD headerSize = 0, compression = 0, sizeImage = 0, clrUsed = 0, clrImportant = 0;
    LONG width = 0, height2 = 0, xPels = 0, yPels = 0;
    WORD planes = 0, bitCount = 0;
    auto Long = [&c](LONG& v) {
        DWORD d = 0;
        if (!c.Dword(d)) return false;
        v = static_cast<LONG>(d);
        return true;
    };
    if (!c.Dword(headerSize) || !Long(width) || !Long(height2) || !c.Word(planes) || !c.Word(bitCount) ||
        !c.Dword(compression) || !c.Dword(sizeImage) || !Long(xPels) || !Long(yPels) || !c.Dword(clrUsed) ||
        !c.Dword(clrImportant)) {
        return std::nullopt;
    }
    // The colour part and the mask, bottom-up; a top-down (negative) height
    // has no meaning for an icon.
    if (headerSize < 40 || !c.Skip(headerSize - 40)) return std::nullopt;
    if (planes != 1 || compression != 0) return std::nullopt;
    // The stored height covers the colour part and the mask, so it must be positive and even: 64
    // gives a 32-pixel image.
    if (width <= 0 || height2 <= 0 || height2 % 2 != 0) return std::nullopt;
    const std::int64_t w = width, h = height2 / 2;
    if (w > kMaxIconSide || h > kMaxIconSide) return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return std::nullopt;

    // Zero-filled, so a pixel index past the loaded colours yields black.
    std::array<std::uint32_t, 256> palette{};
    if (bitCount <= 8) {
        // The table holds at most 2^bitCount colours; clrUsed 0 means all of them, e.g. 16 for
        // 4-bit.
        const DWORD maxColors = 1u << bitCount;
        const DWORD colors = clrUsed == 0 ? maxColors : clrUsed;
        if (colors > maxColors) return std::nullopt;
        for (DWORD i = 0; i < colors; ++i) {
            const BYTE* q = nullptr;
            if (!c.Bytes(4, q)) return std::nullopt;
            // Each palette entry is stored blue, green, red, reserved and is packed as 0x00RRGGBB.
            palette[i] = static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[1]) << 8 | q[0];
        }
    }
    // Rows pad to whole DWORDs: 32 pixels at 4 bits is 16 bytes, and a 48-pixel mask row is 8
    // bytes.
    const std::size_t colorStride = static_cast<std::size_t>((w * bitCount + 31) / 32 * 4);
    const std::size_t maskStride = static_cast<std::size_t>((w + 31) / 32 * 4);
    const BYTE* colorBits = nullptr;
    const BYTE* maskBits = nullptr;
    // Both parts must fit whole before any pixel is read, so the loops below need no bounds
    // checks.
    if (!c.Bytes(colorStride * static_cast<std::size_t>(h), colorBits) ||
        !c.Bytes(maskStride * static_cast<std::size_t>(h), maskBits)) {
        return std::nullopt;
    }

    IconImage img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.bitCount = bitCount;
    img.argb.resize(static_cast<std::size_t>(w * h));
    bool anyAlpha = false;
    for (std::int64_t y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so output row 0 reads stored row h-1.
        const BYTE* row = colorBits + static_cast<std::size_t>(h - 1 - y) * colorStride;
        const BYTE* maskRow = maskBits + static_cast<std::size_t>(h - 1 - y) * maskStride;
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint32_t rgb = 0, alpha = 0xFF;
            switch (bitCount) {
                // The leftmost pixel sits in the high bit: x = 10 reads byte 1 shifted right by 5.
                case 1: rgb = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: rgb = palette[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F]; break;
                case 8: rgb = palette[row[x]]; break;
                case 24: {
                    const BYTE* p = row + x * 3;
                    rgb = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
                    break;
                }
                default: {
                    const BYTE* p = row + x * 4;
                    rgb = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
                    alpha = p[3];
                    // Records whether any pixel has nonzero alpha, which decides the fallback
                    // below.
                    anyAlpha = anyAlpha || alpha != 0;
                    break;
                }
            }
            const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
            // A set mask bit clears alpha only for images without their own alpha channel.
            if (bitCount != 32 && transparent) alpha = 0;
            img.argb[static_cast<std::size_t>(y * w + x)] = alpha << 24 | rgb;
        }
    }
    // A 32-bit image whose alpha is all zero is an old-style one: its mask
    // says what is transparent.
    if (bitCount == 32 && !anyAlpha) {
        for (std::int64_t y = 0; y < h; ++y) {
            const BYTE* maskRow = maskBits + static_cast<std::size_t>(h - 1 - y) * maskStride;
            for (std::int64_t x = 0; x < w; ++x) {
                const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
                // Unmasked pixels become opaque; masked ones keep the zero alpha they already
                // have.
                if (!transparent) img.argb[static_cast<std::size_t>(y * w + x)] |= 0xFF000000u;
            }
        }
    }
    return img;
}

namespace {

// Nesting of a real version block is three deep; a bound keeps a hostile
// blob from recursing without end.
constexpr int kMaxVersionDepth = 8;

std::optional<VersionNode> ParseVersionNode(const BYTE* base, std::size_t size, int depth) {
    // Fails once depth passes the bound, so a cyclic or very deep blob ends with nullopt.
    if (depth > kMaxVersionDepth) return std::nullopt;
    Cursor c(base, size);
    WORD length = 0, valueLength = 0;
    VersionNode node;
    if (!c.Word(length) || !c.Word(valueLength) || !c.Word(node.type)) return std::nullopt;
    // The first three words take 6 bytes, so a shorter length cannot hold the node; only types 0
    // and 1 are accepted.
    if (length < 6 || length > size || node.type > 1) return std::nullopt;
    // Bounding this cursor to the node's length keeps the key, value and children inside the node.
    Cursor n(base, length);  // the node's own bytes, children included
    n.Skip(6);
    if (!n.String(node.key)) return std::nullopt;
    if (valueLength != 0) {
        if (!n.Align4()) return std::nullopt;
        // A text value's length counts UTF-16 units, so 5 means 10 bytes; a binary one counts
        // bytes.
        const std::size_t bytes = node.type == 1 ? valueLength * std::size_t{2} : valueLength;
        const BYTE* value = nullptr;
        if (!n.Bytes(bytes, value)) return std::nullopt;
        if (node.type == 1) {
            Cursor text(value, bytes);
            WORD ch = 0;
            while (text.Word(ch) && ch != 0) node.text.push_back(static_cast<char16_t>(ch));
        } else {
            node.binary.assign(value, value + bytes);
        }
    }
    for (;;) {
        // A node's length leaves out the padding after its last child.
        const std::size_t pad = (4 - n.Pos() % 4) % 4;
        // Stops when nothing past the padding is left, since no child fits there.
        if (n.Left() <= pad) break;
        n.Skip(pad);
        auto child = ParseVersionNode(base + n.Pos(), n.Left(), depth + 1);
        if (!child) return std::nullopt;
        // The child's parse has already checked these two bytes, and its length is at most
        // n.Left(), so the skip fits.
        WORD childLength = static_cast<WORD>(base[n.Pos()] | base[n.Pos() + 1] << 8);
        n.Skip(childLength);
        node.children.push_back(std::move(*child));
    }
    return node;
}

}  // namespace

std::optional<VersionNode> ParseVersionInfo(const BYTE* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    // The root is parsed at depth 0 over the whole range; bytes after the root's length are
    // ignored.
    return ParseVersionNode(data, size, 0);
}

}  // namespace res
