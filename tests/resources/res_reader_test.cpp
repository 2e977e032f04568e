// The reader on hand-made and damaged input. Every parse runs on a heap copy
// of exactly the bytes under test, so a read past the end shows up under
// AddressSanitizer instead of reading a neighbour's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classlib/module_resources.h"
#include "resources/res_reader.h"
#include "resource.h"

namespace {

using Bytes = std::vector<BYTE>;
using res::ResId;

// Little-endian builder for hand-made structures.
struct Builder {
    // Bytes in the order they were appended; every helper returns the builder so calls can be
    // chained.
    Bytes b;
    // Appends a WORD, low byte first.
    Builder& W(WORD v) {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    // A DWORD as two WORDs, low half first, so D(0x12345678) appends 78 56 34 12.
    Builder& D(DWORD v) { return W(static_cast<WORD>(v)).W(static_cast<WORD>(v >> 16)); }
    // One WORD per UTF-16 code unit, plus a zero WORD unless terminate is false, which the tests
    // use to build unterminated strings.
    Builder& Str(const std::u16string& s, bool terminate = true) {
        for (char16_t c : s) W(c);
        if (terminate) W(0);
        return *this;
    }
    // Pads with zero bytes to a multiple of 4; a size that is already aligned gets nothing added.
    Builder& Align() {
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
    Builder& Raw(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// Runs a parser on an exact-size heap copy of the first `length` bytes.
template <typename Parse>
auto OnCopy(const BYTE* data, std::size_t length, Parse parse) {
    // A zero length still allocates one byte so the pointer is valid, but the parser is told 0.
    // The copy is returned with the result because parsed entries point into it (checked in the
    // container test), so it must outlive them.
    std::unique_ptr<BYTE[]> copy(new BYTE[length == 0 ? 1 : length]);
    if (length) std::memcpy(copy.get(), data, length);
    auto result = parse(copy.get(), length);
    return std::make_pair(std::move(result), std::move(copy));
}

// A blob that fails to parse gives an empty list rather than failing here, so lookups then find
// nothing.
std::vector<res::Resource> Embedded() {
    auto all = res::ParseResFile(g_abModuleResources, g_cbModuleResources);
    return all.value_or(std::vector<res::Resource>{});
}

const res::Resource& EmbeddedResource(WORD type, WORD name) {
    // Parsed once, on the first call, into a function-local static, so the references handed out
    // stay valid. A missing resource yields a shared empty Resource, which the callers' size
    // assertions reject.
    static const std::vector<res::Resource> all = Embedded();
    const res::Resource* r = res::FindResource(all, ResId::Ordinal(type), ResId::Ordinal(name));
    static const res::Resource none;
    return r ? *r : none;
}

// ---- the .res container ----

TEST(ResFile, TruncatedAtEveryLengthGivesNulloptOrTheEntriesBeforeTheCut) {
    const auto full = Embedded();
    ASSERT_FALSE(full.empty());
    std::size_t boundaries = 0;
    for (std::size_t length = 0; length < g_cbModuleResources; ++length) {
        auto [parsed, copy] = OnCopy(g_abModuleResources, length, res::ParseResFile);
        // Where an entry's data ends the cut is clean: the entries before it.
        std::size_t complete = 0;
        // The cut must parse when it falls at 32 (just after the leading empty entry), at an
        // entry's data end, or at that end rounded up to 4 (end 45 gives 48). Any other cut may
        // fail, but if it parses it must return exactly the complete entries.
        bool atBoundary = length == 32;
        for (const res::Resource& r : full) {
            // The entry's offset in the original blob plus its size; each end at or before the cut
            // adds one entry that a clean parse must return.
            const std::size_t end = static_cast<std::size_t>(r.data - g_abModuleResources) + r.size;
            if (end <= length) ++complete;
            atBoundary = atBoundary || end == length || (end + 3) / 4 * 4 == length;
        }
        if (!parsed) {
            EXPECT_FALSE(atBoundary) << "length " << length;
            continue;
        }
        ++boundaries;
        ASSERT_EQ(parsed->size(), complete) << "length " << length;
        for (std::size_t i = 0; i < complete; ++i) {
            EXPECT_TRUE((*parsed)[i].type.Matches(full[i].type));
            EXPECT_TRUE((*parsed)[i].name.Matches(full[i].name));
            EXPECT_EQ((*parsed)[i].size, full[i].size);
            // Each returned entry's data must lie inside the copy and must not reach past the cut.
            EXPECT_LE((*parsed)[i].data + (*parsed)[i].size, copy.get() + length);
        }
    }
    EXPECT_GE(boundaries, full.size());  // each clean cut was accepted
}

Bytes EmptyEntry() {
    // The 32-byte leading entry: zero data size, header size 32, type and name both ordinal 0, and
    // zero in all later fields.
    Builder e;
    e.D(0).D(32).W(0xFFFF).W(0).W(0xFFFF).W(0).D(0).W(0).W(0).D(0).D(0);
    return e.b;
}

// One entry after the empty one, with its header fields given.
Bytes OneEntry(DWORD dataSize, DWORD headerSize, const Bytes& typeAndName, std::size_t dataBytes) {
    // The header is written exactly as given, so its sizes can disagree with the bytes that
    // follow. It holds dataSize, headerSize, the type and name, padding to 4, then four fixed
    // words, followed by dataBytes filler bytes of 0xAB. With two ordinals the header is 8 + 8 +
    // 16 = 32 bytes.
    Builder e;
    e.Raw(EmptyEntry()).D(dataSize).D(headerSize).Raw(typeAndName);
    e.Align().D(0).W(0x1030).W(0x0409).D(0).D(0);
    e.b.resize(e.b.size() + dataBytes, 0xAB);
    return e.b;
}

// Takes the blob by value and overwrites one byte, which must be inside it.
Bytes Damaged(Bytes blob, std::size_t at, BYTE value) {
    blob[at] = value;
    return blob;
}

// The bytes from `from` to the end; `from` must not exceed the size.
Bytes Tail(const Bytes& blob, std::size_t from) { return Bytes(blob.begin() + static_cast<std::ptrdiff_t>(from), blob.end()); }

// Type and name each in ordinal form, 0xFFFF followed by the number: 8 bytes in all.
Bytes Ordinals(WORD type, WORD name) { return Builder{}.W(0xFFFF).W(type).W(0xFFFF).W(name).b; }

TEST(ResFile, RefusesHeadersAndSizesThatDoNotFit) {
    // Terminated names take 10 + 26 = 36 bytes in place of the 8 ordinal bytes, which is why the
    // header size below is 32 + 36 - 8 = 60.
    const Bytes named = Builder{}.Str(u"CEUX").Str(u"HI_RES_AWARE").b;
    // A type ordinal followed by a name with no terminating zero.
    const Bytes unterminated = Builder{}.W(0xFFFF).W(10).Str(u"NAME", false).b;
    // Apart from the empty blob and the tail cut, each blob is the leading empty entry plus one
    // entry. With ordinals, 32 is the only header size that matches the bytes, so 0x1000, 8 and 28
    // all disagree; data size 5 is one more than the 4 bytes present.
    struct Case {
        const char* what;
        Bytes blob;
        bool ok;
    } cases[] = {
        {"well formed", OneEntry(4, 32, Ordinals(10, 1), 4), true},
        {"well formed, names", OneEntry(2, 32 + static_cast<DWORD>(named.size()) - 8, named, 2), true},
        {"empty blob", {}, false},
        {"leading entry not empty", Damaged(OneEntry(4, 32, Ordinals(10, 1), 4), 0, 0x10), false},
        {"no leading entry", Tail(OneEntry(4, 32, Ordinals(10, 1), 4), 32), false},
        {"data overruns by one", OneEntry(5, 32, Ordinals(10, 1), 4), false},
        {"data size huge", OneEntry(0xFFFFFFF0u, 32, Ordinals(10, 1), 4), false},
        {"header size overruns", OneEntry(4, 0x1000, Ordinals(10, 1), 4), false},
        {"header size huge", OneEntry(0, 0xFFFFFFFFu, Ordinals(10, 1), 0), false},
        {"header size below its own fields", OneEntry(0, 8, Ordinals(10, 1), 0), false},
        {"header size cuts the fixed fields", OneEntry(0, 28, Ordinals(10, 1), 4), false},
        {"name runs to the end unterminated", OneEntry(0, 24, unterminated, 0), false},
    };
    for (const Case& c : cases) {
        auto [parsed, copy] = OnCopy(c.blob.data(), c.blob.size(), res::ParseResFile);
        // Each case checks only whether a parse is produced.
        EXPECT_EQ(parsed.has_value(), c.ok) << c.what;
    }
}

TEST(ResFile, StringNamesMatchWithoutRegardToAsciiCase) {
    // Names compare with ASCII letters folded. A name never matches an ordinal, even one with the
    // same value, and a prefix is no match.
    EXPECT_TRUE(ResId::Name(u"hi_res_aware").Matches(ResId::Name(u"HI_RES_AWARE")));
    EXPECT_FALSE(ResId::Name(u"HI_RES").Matches(ResId::Name(u"HI_RES_AWARE")));
    EXPECT_FALSE(ResId::Name(u"A").Matches(ResId::Ordinal(u'A')));
    EXPECT_FALSE(ResId::Ordinal(102).Matches(ResId::Ordinal(103)));
    // Only ASCII letters fold: '@' (0x40) is not '`' (0x60) in another case.
    EXPECT_FALSE(ResId::Name(u"@").Matches(ResId::Name(u"`")));
}

// ---- dialog templates ----

TEST(DialogTemplate, EveryShorterCopyOfTheConsoleTemplateIsRefused) {
    const res::Resource& r = EmbeddedResource(res::RT_DIALOG, IDD_BUS_CONSOLE);
    ASSERT_GT(r.size, 0u);
    // Every length short of the full template, from 0 upward, must be refused.
    for (std::size_t length = 0; length < r.size; ++length) {
        auto [t, copy] = OnCopy(r.data, length, res::ParseDialogTemplate);
        EXPECT_FALSE(t.has_value()) << "length " << length;
    }
}

TEST(DialogTemplate, AnItemCountBeyondTheDataIsRefused) {
    const res::Resource& r = EmbeddedResource(res::RT_DIALOG, IDD_BUS_CONSOLE);
    // 14 is one more than the console template's 13 items, and 0xFFFF is far beyond the data; both
    // counts must be refused.
    for (WORD count : {WORD{14}, WORD{0xFFFF}}) {
        Bytes blob(r.data, r.data + r.size);
        blob[8] = static_cast<BYTE>(count);  // cdit follows style and exStyle
        blob[9] = static_cast<BYTE>(count >> 8);
        auto [t, copy] = OnCopy(blob.data(), blob.size(), res::ParseDialogTemplate);
        EXPECT_FALSE(t.has_value()) << count;
    }
}

// A classic template with one item; the parts that vary come in.
Bytes ClassicDialog(const Bytes& caption, const Bytes& itemClass, const Bytes& creation) {
    Builder d;
    // Header: style, exStyle 0, one item, position 0,0, size 100x50, no menu and the default
    // class, then the caption. The 8-point font follows, and the item starts on a 4-byte boundary.
    d.D(0x80C00040).D(0).W(1).W(0).W(0).W(100).W(50).W(0).W(0).Raw(caption);
    d.W(8).Str(u"MS Shell Dlg").Align();
    // Item: style, exStyle, position 5,6, size 30x14, id 1000, then the class, the text "Go", and
    // the creation part as given.
    d.D(0x50010000).D(0).W(5).W(6).W(30).W(14).W(1000).Raw(itemClass).Str(u"Go").Raw(creation);
    return d.b;
}

TEST(DialogTemplate, ClassicFormReadsClassNamesAndCreationDataAndRefusesBadStrings) {
    const Bytes caption = Builder{}.Str(u"quorvela").b;
    const Bytes byName = Builder{}.Str(u"Button").b;
    const Bytes byOrdinal = Builder{}.W(0xFFFF).W(0x0080).b;
    // A first creation WORD of 4 counts itself plus the 2 bytes after it, so 0xBEEF is kept. A
    // count of 6 needs 2 bytes that are not there, and a count of 1 cannot even hold its own WORD.
    struct Case {
        const char* what;
        Bytes blob;
        bool ok;
    } cases[] = {
        {"class by ordinal", ClassicDialog(caption, byOrdinal, Builder{}.W(0).b), true},
        {"class by name", ClassicDialog(caption, byName, Builder{}.W(0).b), true},
        {"creation data counted with its word", ClassicDialog(caption, byOrdinal, Builder{}.W(4).W(0xBEEF).b), true},
        {"creation data overruns", ClassicDialog(caption, byOrdinal, Builder{}.W(6).W(0xBEEF).b), false},
        {"creation count of one byte", ClassicDialog(caption, byOrdinal, Builder{}.W(1).b), false},
        {"unterminated caption", Builder{}.D(0x80C00000).D(0).W(0).W(0).W(0).W(9).W(9).W(0).W(0).Str(u"abc", false).b,
         false},
        {"unterminated class name", ClassicDialog(caption, Builder{}.Str(u"Button", false).b, {}), false},
    };
    for (const Case& c : cases) {
        auto [t, copy] = OnCopy(c.blob.data(), c.blob.size(), res::ParseDialogTemplate);
        // Each accepted case must yield one item with the button class, given by name or by
        // ordinal 0x0080, and the text "Go".
        ASSERT_EQ(t.has_value(), c.ok) << c.what;
        if (!t) continue;
        ASSERT_EQ(t->items.size(), 1u) << c.what;
        EXPECT_TRUE(t->items[0].windowClass.Matches(ResId::Name(u"BUTTON")) ||
                    t->items[0].windowClass.Matches(ResId::Ordinal(0x0080)))
            << c.what;
        EXPECT_EQ(t->items[0].text.name, u"Go");
        EXPECT_EQ(t->typeface, u"MS Shell Dlg");
    }
    // The counted case is parsed again to check that only the 2 bytes after the count WORD are
    // kept.
    auto [withData, copy] = OnCopy(cases[2].blob.data(), cases[2].blob.size(), res::ParseDialogTemplate);
    ASSERT_TRUE(withData);
    EXPECT_EQ(withData->items[0].creationData, (Bytes{0xEF, 0xBE}));
}

TEST(DialogTemplate, ExtendedFormReadsFontWeightDwordIdsAndCreationData) {
    Builder d;
    // The extended header begins 1, 0xFFFF, then a DWORD before exStyle and style; the rest mirror
    // the console frame.
    d.W(1).W(0xFFFF).D(0).D(0x80040000).D(0x90C00048).W(1).W(0).W(0).W(172).W(129).W(0).W(0).Str(u"quorvela");
    // After the point size come weight 400 and the bytes 1, 0; the first of these is read as
    // italic.
    d.W(8).W(400).b.insert(d.b.end(), {1, 0});
    d.Str(u"MS Shell Dlg").Align();
    // The item carries a DWORD before exStyle and style, and a DWORD id of 0x12345, too wide for a
    // WORD. Here the creation count of 2 does not count itself, unlike the classic 4 above, and
    // still yields 2 bytes.
    d.D(0).D(0x4).D(0x50010000).W(7).W(7).W(33).W(14).D(0x12345).W(0xFFFF).W(0x0080).Str(u"Test").W(2).W(0xCAFE);
    auto [t, copy] = OnCopy(d.b.data(), d.b.size(), res::ParseDialogTemplate);
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(t->extended);
    EXPECT_EQ(t->style, 0x90C00048u);
    EXPECT_EQ(t->exStyle, 0x80040000u);
    EXPECT_EQ(t->weight, 400);
    EXPECT_EQ(t->italic, 1);
    EXPECT_EQ(t->typeface, u"MS Shell Dlg");
    ASSERT_EQ(t->items.size(), 1u);
    EXPECT_EQ(t->items[0].exStyle, 0x4u);
    EXPECT_EQ(t->items[0].id, 0x12345u);
    EXPECT_EQ(t->items[0].creationData, (Bytes{0xFE, 0xCA}));
    // Every shorter cut of the extended template must also be refused.
    for (std::size_t length = 0; length < d.b.size(); ++length) {
        auto [cut, cutCopy] = OnCopy(d.b.data(), length, res::ParseDialogTemplate);
        EXPECT_FALSE(cut.has_value()) << "length " << length;
    }
}

// ---- icon groups and images ----

TEST(IconGroup, RefusesBadHeadersAndCountsBeyondTheData) {
    // A 6-byte header (reserved 0, type 1, count 1) and one 14-byte entry: width, height, colour
    // count and reserved bytes 0, planes 1, 32 bits, 1000 bytes, id 7.
    const Bytes oneEntry = Builder{}.W(0).W(1).W(1).W(0x0000).W(0).W(1).W(32).D(1000).W(7).b;
    // The count-beyond case puts the single 14-byte entry under a count of 2. Type 2 is refused as
    // a cursor group, and a 4-byte blob cuts the header.
    struct Case {
        const char* what;
        Bytes blob;
        bool ok;
    } cases[] = {
        {"one entry", oneEntry, true},
        {"count beyond the data", Builder{}.W(0).W(1).W(2).Raw(Bytes(oneEntry.begin() + 6, oneEntry.end())).b, false},
        {"count huge", Builder{}.W(0).W(1).W(0xFFFF).b, false},
        {"cursor group, not icons", Builder{}.W(0).W(2).W(0).b, false},
        {"reserved word set", Builder{}.W(1).W(1).W(0).b, false},
        {"header cut", Builder{}.W(0).W(1).b, false},
    };
    for (const Case& c : cases) {
        auto [group, copy] = OnCopy(c.blob.data(), c.blob.size(), res::ParseIconGroup);
        ASSERT_EQ(group.has_value(), c.ok) << c.what;
    }
    // Parsed again to check the fields the one entry decodes to.
    auto [group, copy] = OnCopy(oneEntry.data(), oneEntry.size(), res::ParseIconGroup);
    ASSERT_EQ(group->size(), 1u);
    EXPECT_EQ((*group)[0].width, 256);  // a zero byte means 256
    EXPECT_EQ((*group)[0].bitCount, 32);
    EXPECT_EQ((*group)[0].bytesInRes, 1000u);
    EXPECT_EQ((*group)[0].iconId, 7);
}

// The bitmap header fields the tests vary, 40 bytes once built, followed by the palette, the
// colour rows and the mask in that order. height2 is the stored double height: 4 for a 2x2 image.
struct Bitmap {
    LONG width = 2, height2 = 4;
    WORD planes = 1, bitCount = 1;
    DWORD compression = 0, clrUsed = 0;
    Bytes palette, colour, mask;

    Bytes Build() const {
        Builder b;
        b.D(40).D(static_cast<DWORD>(width)).D(static_cast<DWORD>(height2)).W(planes).W(bitCount).D(compression);
        b.D(0).D(0).D(0).D(clrUsed).D(0).Raw(palette).Raw(colour).Raw(mask);
        return b.b;
    }
};

// A 2x2 picture at 1 bpp: rows are stored bottom-up, each padded to 4 bytes.
Bitmap TwoByTwo() {
    Bitmap bmp;
    bmp.palette = {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0};  // red, blue (BGRA)
    // Bit 7 is the left pixel: 0x40 sets the second pixel and 0x80 the first.
    bmp.colour = {0x40, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row: 0,1; top row: 1,0
    bmp.mask = {0x00, 0, 0, 0, 0x40, 0, 0, 0};    // top row: the right pixel is see-through
    return bmp;
}

TEST(IconImage, DecodesPaletteRowsBottomUpWithTheMask) {
    const Bytes blob = TwoByTwo().Build();
    auto [img, copy] = OnCopy(blob.data(), blob.size(), res::DecodeIconImage);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 2);
    EXPECT_EQ(img->height, 2);
    // Output runs top row first: blue, then red with alpha cleared by the mask bit, then the
    // bottom row red, blue. Palette bytes are BGRA, so index 0 (00 00 FF) gives 0xFFFF0000.
    EXPECT_EQ(img->argb, (std::vector<std::uint32_t>{0xFF0000FF, 0x00FF0000, 0xFFFF0000, 0xFF0000FF}));
}

TEST(IconImage, ThirtyTwoBitsUseTheirAlphaOrTheMaskWhenAlphaIsAllZero) {
    Bitmap bmp;
    bmp.bitCount = 32;
    bmp.width = 1;
    bmp.height2 = 2;
    bmp.mask = {0x00, 0, 0, 0};
    // One pixel whose bytes are BGRA, so its alpha 0x80 is kept in the result.
    bmp.colour = {0x10, 0x20, 0x30, 0x80};
    const Bytes withAlpha = bmp.Build();
    auto [a, copyA] = OnCopy(withAlpha.data(), withAlpha.size(), res::DecodeIconImage);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->argb, (std::vector<std::uint32_t>{0x80302010}));
    // With the only alpha byte zeroed, all alpha is zero, so the clear mask bit gives 0xFF
    // instead.
    bmp.colour[3] = 0;
    const Bytes noAlpha = bmp.Build();
    auto [b, copyB] = OnCopy(noAlpha.data(), noAlpha.size(), res::DecodeIconImage);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->argb, (std::vector<std::uint32_t>{0xFF302010}));
}

TEST(IconImage, RefusesSizesDepthsAndLayoutsItCannotDecode) {
    struct Case {
        const char* what;
        void (*damage)(Bitmap&);
    } cases[] = {
        {"huge width", [](Bitmap& b) { b.width = 0x7FFFFFFF; }},
        {"huge height", [](Bitmap& b) { b.height2 = 0x7FFFFFFE; }},
        {"just above 256 a side", [](Bitmap& b) { b.width = 257; }},
        {"zero width", [](Bitmap& b) { b.width = 0; }},
        {"negative width", [](Bitmap& b) { b.width = -2; }},
        {"top-down height", [](Bitmap& b) { b.height2 = -4; }},
        {"odd double height", [](Bitmap& b) { b.height2 = 3; }},
        {"2 bits per pixel", [](Bitmap& b) { b.bitCount = 2; }},
        {"16 bits per pixel", [](Bitmap& b) { b.bitCount = 16; }},
        {"0 bits per pixel", [](Bitmap& b) { b.bitCount = 0; }},
        {"compressed", [](Bitmap& b) { b.compression = 1; }},
        {"two planes", [](Bitmap& b) { b.planes = 2; }},
        {"more colours than the depth holds", [](Bitmap& b) { b.clrUsed = 3; }},
        {"mask row missing", [](Bitmap& b) { b.mask.resize(4); }},
        {"mask one byte short", [](Bitmap& b) { b.mask.pop_back(); }},
    };
    for (const Case& c : cases) {
        // Each case damages one field of the valid 2x2 image, and every one must be refused. The
        // mask needs 2 rows of 4 padded bytes, 8 in all; 1 bit per pixel holds 2 colours, so
        // clrUsed 3 is too many.
        Bitmap bmp = TwoByTwo();
        c.damage(bmp);
        const Bytes blob = bmp.Build();
        auto [img, copy] = OnCopy(blob.data(), blob.size(), res::DecodeIconImage);
        EXPECT_FALSE(img.has_value()) << c.what;
    }
}

TEST(IconImage, EveryShorterCopyOfAnEmbeddedImageIsRefused) {
    const res::Resource& r = EmbeddedResource(res::RT_ICON, 3);  // 16x16 at 4 bpp
    ASSERT_GT(r.size, 40u);
    // Every cut from 0 up to one byte short of the full image must be refused.
    for (std::size_t length = 0; length < r.size; ++length) {
        auto [img, copy] = OnCopy(r.data, length, res::DecodeIconImage);
        EXPECT_FALSE(img.has_value()) << "length " << length;
    }
}

TEST(IconImage, PngImagesAreOnlySized) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0};  // 256 x 256 RGBA
    auto [img, copy] = OnCopy(png.data(), png.size(), res::DecodeIconImage);
    ASSERT_TRUE(img.has_value());
    EXPECT_TRUE(img->png);
    EXPECT_EQ(img->width, 256);
    EXPECT_EQ(img->height, 256);
    EXPECT_EQ(img->bitCount, 32);
    // No pixels are decoded: only the size and depth are reported, and argb stays empty.
    EXPECT_TRUE(img->argb.empty());
    for (std::size_t length = 0; length < png.size(); ++length) {
        auto [cut, cutCopy] = OnCopy(png.data(), length, res::DecodeIconImage);
        EXPECT_FALSE(cut.has_value()) << "length " << length;
    }
    // Byte 18 is the only nonzero byte of the width.
    png[18] = 0;  // width 0
    auto [zero, zeroCopy] = OnCopy(png.data(), png.size(), res::DecodeIconImage);
    EXPECT_FALSE(zero.has_value());
}

// ---- version blocks ----

TEST(VersionInfo, EveryShorterCopyOfTheEmbeddedBlockIsRefused) {
    const res::Resource& r = EmbeddedResource(res::RT_VERSION, 1);
    ASSERT_GT(r.size, 0u);
    // Every cut of the version block short of its full size must be refused.
    for (std::size_t length = 0; length < r.size; ++length) {
        auto [v, copy] = OnCopy(r.data, length, res::ParseVersionInfo);
        EXPECT_FALSE(v.has_value()) << "length " << length;
    }
}

// A node holding `inner` as its only child.
Bytes Wrap(const Bytes& inner) {
    // Node header: length (patched afterwards), value length 0, type 1, key "K", padding to 4,
    // then the child. The header ends at 10 and is padded to 12, so wrapping the 14-byte leaf
    // gives length 26.
    Builder n;
    n.W(0).W(0).W(1).Str(u"K").Align().Raw(inner);
    n.b[0] = static_cast<BYTE>(n.b.size());
    n.b[1] = static_cast<BYTE>(n.b.size() >> 8);
    return n.b;
}

TEST(VersionInfo, RefusesNodesThatLieAboutTheirSizeOrNestWithoutEnd) {
    // Length 14 = 6 header bytes + 8 for "Key" and its terminator.
    const Bytes leaf = Builder{}.W(14).W(0).W(1).Str(u"Key").b;
    // Length 4 is below the 6-byte header and 40 exceeds the 14 bytes present. Length 10 cuts the
    // unterminated key, and value length 8 does not fit after the key.
    struct Case {
        const char* what;
        Bytes blob;
        bool ok;
    } cases[] = {
        {"a leaf", leaf, true},
        {"a node with a leaf", Wrap(leaf), true},
        {"length below its own header", Builder{}.W(4).W(0).W(1).W(0).b, false},
        {"length beyond the data", Builder{}.W(40).W(0).W(1).Str(u"Key").b, false},
        {"unterminated key", Builder{}.W(10).W(0).W(1).Str(u"Key", false).b, false},
        {"value beyond the node", Builder{}.W(14).W(8).W(1).Str(u"Key").b, false},
        {"unknown value type", Builder{}.W(14).W(0).W(7).Str(u"Key").b, false},
    };
    for (const Case& c : cases) {
        auto [v, copy] = OnCopy(c.blob.data(), c.blob.size(), res::ParseVersionInfo);
        EXPECT_EQ(v.has_value(), c.ok) << c.what;
    }
    Bytes deep = leaf;
    // 200 wraps add 12 bytes each, giving 14 + 2400 = 2414 bytes. Every length fits in its WORD
    // and matches its bytes, so only the nesting depth is left to refuse.
    for (int i = 0; i < 200; ++i) deep = Wrap(deep);
    auto [v, copy] = OnCopy(deep.data(), deep.size(), res::ParseVersionInfo);
    EXPECT_FALSE(v.has_value());
}

}  // namespace
