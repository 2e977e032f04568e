// The resources embedded in the tool, read back with the reader the class
// library uses: every value the dialog, icon, marker and version carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/module_resources.h"
#include "resources/res_reader.h"
#include "resource.h"

namespace {

using res::ResId;

// The exact style words each kind of item is expected to carry, compared as whole values.
constexpr DWORD kButton = 0x50010000;
constexpr DWORD kEdit = 0x50810080;
constexpr DWORD kLabel = 0x50020000;

class EmbeddedResources : public ::testing::Test {
protected:
    // The whole embedded blob is parsed again for every test. A failed parse stops the test before
    // any lookup runs.
    void SetUp() override {
        auto parsed = res::ParseResFile(g_abModuleResources, g_cbModuleResources);
        ASSERT_TRUE(parsed.has_value());
        all = std::move(*parsed);
    }

    // A missing resource is recorded as a failure, but a reference is still returned, to one
    // shared default Resource. The caller's own checks then fail instead of dereferencing null.
    const res::Resource& Find(const ResId& type, const ResId& name) {
        const res::Resource* r = res::FindResource(all, type, name);
        EXPECT_NE(r, nullptr);
        static const res::Resource none;
        return r ? *r : none;
    }

    // Looks up an RT_DIALOG by ordinal and parses it. A failed parse is reported and replaced by
    // an empty template, which ExpectItems then rejects on its item count.
    res::DialogTemplate Dialog(WORD id) {
        const res::Resource& r = Find(ResId::Ordinal(res::RT_DIALOG), ResId::Ordinal(id));
        auto t = res::ParseDialogTemplate(r.data, r.size);
        EXPECT_TRUE(t.has_value());
        return t.value_or(res::DialogTemplate{});
    }

    std::vector<res::Resource> all;
};

TEST_F(EmbeddedResources, BlobIsDwordAlignedAndEveryEntryUsesUsEnglish) {
    // The blob's address must be a multiple of 4, and every entry must carry language 0x0409.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_abModuleResources) % 4, 0u);
    for (const res::Resource& r : all) EXPECT_EQ(r.language, 0x0409);
}

// Expected values for one dialog item. id is widened to DWORD for the comparison, and the static
// labels use 0xFFFF.
struct ItemCase {
    int id;
    WORD classOrdinal;
    const char16_t* text;
    DWORD style;
    short x, y, cx, cy;
};

// Template order is creation and tab order: it is part of what is checked.
const ItemCase kConsoleItems[] = {
    {IDC_TEST, 0x0080, u"Test", kButton, 7, 7, 33, 14},
    {IDC_EDIT_INTEGER, 0x0081, u"", kEdit, 50, 31, 40, 14},
    {IDC_WRITE_INTEGER, 0x0080, u"Write", kButton, 101, 31, 30, 14},
    {IDC_READ_INTEGER, 0x0080, u"Read", kButton, 136, 31, 29, 14},
    {0xFFFF, 0x0082, u"Integer", kLabel, 21, 33, 25, 8},
    {IDC_EDIT_DOUBLE, 0x0081, u"", kEdit, 50, 52, 40, 14},
    {0xFFFF, 0x0082, u"Double", kLabel, 23, 55, 23, 8},
    {IDC_EDIT_STRING, 0x0081, u"", kEdit, 50, 74, 40, 14},
    {0xFFFF, 0x0082, u"String", kLabel, 26, 76, 20, 8},
    {IDC_WRITE_DOUBLE, 0x0080, u"Write", kButton, 101, 53, 30, 14},
    {IDC_READ_DOUBLE, 0x0080, u"Read", kButton, 136, 54, 29, 14},
    {IDC_WRITE_STRING, 0x0080, u"Write", kButton, 102, 73, 30, 14},
    {IDC_READ_STRING, 0x0080, u"Read", kButton, 135, 73, 30, 14},
};

void ExpectItems(const res::DialogTemplate& t, const ItemCase* cases, std::size_t count) {
    // The count is checked with ASSERT so that a mismatch ends the helper before it indexes past
    // t.items. Each item is then traced by its 1-based position.
    ASSERT_EQ(t.items.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("item " + std::to_string(i + 1));
        const res::DialogItem& item = t.items[i];
        const ItemCase& want = cases[i];
        EXPECT_EQ(item.id, static_cast<DWORD>(want.id));
        // The class must be in ordinal form, and there must be no extended style and no creation
        // data.
        EXPECT_FALSE(item.windowClass.isString);
        EXPECT_EQ(item.windowClass.ordinal, want.classOrdinal);
        // An empty expected text may be stored either as a string or as ordinal 0. Either way its
        // name must equal the expected text.
        EXPECT_TRUE(item.text.isString || (want.text[0] == 0 && item.text.ordinal == 0));
        EXPECT_EQ(item.text.name, std::u16string(want.text));
        EXPECT_EQ(item.style, want.style);
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
        EXPECT_TRUE(item.creationData.empty());
    }
}

// Frame fields shared by both templates, with only style and width passed in. Both are classic,
// not extended, templates placed at 0,0 with height 129, no menu, the default class and an 8-point
// typeface.
void ExpectFrame(const res::DialogTemplate& t, DWORD style, short cx) {
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.style, style);
    EXPECT_EQ(t.exStyle, 0x80040000u);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, cx);
    EXPECT_EQ(t.cy, 129);
    EXPECT_FALSE(t.menu.isString);
    EXPECT_EQ(t.menu.ordinal, 0);
    EXPECT_FALSE(t.windowClass.isString);
    EXPECT_EQ(t.windowClass.ordinal, 0);
    EXPECT_EQ(t.caption, u"quorvela");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.typeface, u"MS Shell Dlg");
}

TEST_F(EmbeddedResources, ConsoleTemplateHasItsFrameAndThirteenItemsInOrder) {
    const res::DialogTemplate t = Dialog(IDD_BUS_CONSOLE);
    // The console template's own style and its width of 172, then its 13 items compared in
    // template order.
    ExpectFrame(t, 0x90C00048, 172);
    ExpectItems(t, kConsoleItems, std::size(kConsoleItems));
}

TEST_F(EmbeddedResources, WideTemplateHasOnlyThePlaceholderAndNoFixedSysFont) {
    const res::DialogTemplate t = Dialog(IDD_BUS_CONSOLE_WIDE);
    // The wide template differs in style and width (210) and holds a single label item.
    ExpectFrame(t, 0x90C00040, 210);
    const ItemCase placeholder[] = {
        {IDC_PLACEHOLDER, 0x0082, u"TODO: Place dialog controls here.", kLabel, 57, 49, 112, 23}};
    ExpectItems(t, placeholder, 1);
}

TEST_F(EmbeddedResources, IconGroupHasNineImagesThatDecodeToTheirSizeAndDepth) {
    const res::Resource& group = Find(ResId::Ordinal(res::RT_GROUP_ICON), ResId::Ordinal(IDI_APP));
    auto entries = res::ParseIconGroup(group.data, group.size);
    ASSERT_TRUE(entries.has_value());
    // The nine entries are ordered by depth, then by size: entry i has side sizes[i % 3] and depth
    // depths[i / 3]. For example, i = 3 is 48x48 at 8 bits.
    const int sizes[] = {48, 32, 16};
    const int depths[] = {4, 8, 24};
    ASSERT_EQ(entries->size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const res::IconGroupEntry& e = (*entries)[i];
        const int side = sizes[i % 3], depth = depths[i / 3];
        EXPECT_EQ(e.width, side);
        EXPECT_EQ(e.height, side);
        EXPECT_EQ(e.bitCount, depth);
        EXPECT_EQ(e.planes, 1);
        // Only the 4-bit entries give a colour count, 16; the deeper ones give 0.
        EXPECT_EQ(e.colorCount, depth == 4 ? 16 : 0);

        // Each entry's image is found through its iconId, and the stored size must equal the
        // bytesInRes from the group.
        const res::Resource& icon = Find(ResId::Ordinal(res::RT_ICON), ResId::Ordinal(e.iconId));
        EXPECT_EQ(icon.size, e.bytesInRes);
        // The stored bitmap: double height, colour part then a 1-bit mask.
        const std::size_t stride = (side * depth + 31) / 32 * 4, maskStride = (side + 31) / 32 * 4;
        // 4 bytes per palette colour and 2^depth colours for depths up to 8; a 24-bit image has no
        // palette.
        const std::size_t palette = depth <= 8 ? (std::size_t{4} << depth) : 0;
        // Rows are padded to 32 bits. For 16x16 at 4 bits: stride = (64+31)/32*4 = 8, maskStride =
        // (16+31)/32*4 = 4, palette = 4<<4 = 64, so size = 40 + 64 + (8+4)*16 = 296.
        EXPECT_EQ(icon.size, 40 + palette + (stride + maskStride) * side);

        auto img = res::DecodeIconImage(icon.data, icon.size);
        ASSERT_TRUE(img.has_value());
        EXPECT_FALSE(img->png);
        EXPECT_EQ(img->width, side);
        EXPECT_EQ(img->height, side);
        EXPECT_EQ(img->bitCount, depth);
        // The mask makes the corners see-through and the chip opaque.
        ASSERT_EQ(img->argb.size(), static_cast<std::size_t>(side * side));
        EXPECT_EQ(img->argb.front() >> 24, 0u);
        // argb holds side*side pixels row by row, so index side/2*side + side/2 is the centre
        // pixel, for example 8*16 + 8 = 136 for a 16-pixel side.
        EXPECT_EQ(img->argb[static_cast<std::size_t>(side / 2 * side + side / 2)] >> 24, 0xFFu);
    }
}

TEST_F(EmbeddedResources, HighResolutionMarkerIsOneWordHoldingOne) {
    // Stored under upper-cased names; looked up in any case.
    const res::Resource& r = Find(ResId::Name(u"ceux"), ResId::Name(u"Hi_Res_Aware"));
    // Read as a little-endian WORD, the two bytes give the value 1.
    ASSERT_EQ(r.size, 2u);
    EXPECT_EQ(r.data[0], 1);
    EXPECT_EQ(r.data[1], 0);
}

// Reads four bytes starting at `at` as a little-endian DWORD. The caller must keep at+3 inside b;
// below, the 52-byte assert covers fields 0 to 12.
DWORD Dword(const std::vector<BYTE>& b, std::size_t at) {
    return static_cast<DWORD>(b[at]) | static_cast<DWORD>(b[at + 1]) << 8 | static_cast<DWORD>(b[at + 2]) << 16 |
           static_cast<DWORD>(b[at + 3]) << 24;
}

// Walks the version tree: first the root's fixed part, then StringFileInfo with one table, then
// VarFileInfo with one Translation.
TEST_F(EmbeddedResources, VersionBlockCarriesItsFixedPartStringsAndTranslation) {
    const res::Resource& r = Find(ResId::Ordinal(res::RT_VERSION), ResId::Ordinal(1));
    auto root = res::ParseVersionInfo(r.data, r.size);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->key, u"VS_VERSION_INFO");

    // VS_FIXEDFILEINFO: signature, struct version, then the values.
    ASSERT_EQ(root->binary.size(), 52u);
    const DWORD fixed[13] = {0xFEEF04BD, 0x00010000, 0x00010000, 0x00000001, 0x00010000, 0x00000001, 0x3F,
                             0x1,        0x4,        0x1,        0,          0,          0};
    // Field i starts at byte i*4, so the last one, field 12, ends exactly at byte 52.
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(Dword(root->binary, i * 4), fixed[i]) << "field " << i;

    ASSERT_EQ(root->children.size(), 2u);
    const res::VersionNode& strings = root->children[0];
    EXPECT_EQ(strings.key, u"StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const res::VersionNode& table = strings.children[0];
    EXPECT_EQ(table.key, u"040904e4");
    const std::pair<std::u16string, std::u16string> want[] = {
        {u"CompanyName", u"quorvela developers"},
        {u"FileDescription", u"I2C bus bench tool"},
        {u"FileVersion", u"1.0.0.1"},
        {u"InternalName", u"quorvela.exe"},
        {u"LegalCopyright", u"Copyright (C) 2026 quorvela developers"},
        {u"OriginalFilename", u"quorvela.exe"},
        {u"ProductName", u"quorvela"},
        {u"ProductVersion", u"1.0.0.1"},
    };
    // The strings are checked in the listed order, each with type 1. Each key must also sort after
    // the one before it, so the table has to be in ascending key order.
    ASSERT_EQ(table.children.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(table.children[i].key, want[i].first);
        EXPECT_EQ(table.children[i].type, 1);
        EXPECT_EQ(table.children[i].text, want[i].second);
        if (i > 0) {
            EXPECT_LT(table.children[i - 1].key, table.children[i].key);
        }
    }

    const res::VersionNode& vars = root->children[1];
    EXPECT_EQ(vars.key, u"VarFileInfo");
    ASSERT_EQ(vars.children.size(), 1u);
    EXPECT_EQ(vars.children[0].key, u"Translation");
    // The bytes are the two little-endian WORDs 0x0409 and 0x04E4, the two halves of the table key
    // read as hex.
    EXPECT_EQ(vars.children[0].binary, (std::vector<BYTE>{0x09, 0x04, 0xE4, 0x04}));
}

}  // namespace
