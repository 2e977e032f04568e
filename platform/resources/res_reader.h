// Reading the compiled resource file (.res) that every executable embeds:
// the container, dialog templates, icon groups and icon images. Pure data
// parsing with bounds checks on every read; nothing here knows about windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wintypes.h"

namespace res {

// A resource type or name: an ordinal, or a string (compared case-insensitively).
struct ResId {
    bool isString = false;
    WORD ordinal = 0;
    std::u16string name;

    static ResId Ordinal(WORD value) { return ResId{false, value, {}}; }
    static ResId Name(std::u16string value) { return ResId{true, 0, std::move(value)}; }
    bool Matches(const ResId& other) const;
};

inline constexpr WORD RT_ICON = 3;
inline constexpr WORD RT_DIALOG = 5;
inline constexpr WORD RT_GROUP_ICON = 14;
inline constexpr WORD RT_VERSION = 16;

struct Resource {
    ResId type;
    ResId name;
    WORD language = 0;
    const BYTE* data = nullptr;  // points into the blob
    DWORD size = 0;
};

// Every entry of the blob (the leading empty entry left out), or nullopt when
// the blob is malformed anywhere. A blob cut exactly between two entries is
// well formed and gives the entries before the cut; the last entry's
// padding may be missing.
std::optional<std::vector<Resource>> ParseResFile(const BYTE* data, std::size_t size);
const Resource* FindResource(const std::vector<Resource>& all, const ResId& type, const ResId& name);

struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;  // 16-bit in the classic form: -1 reads as 0xFFFF
    ResId windowClass;  // ordinal 0x0080 button, 0x0081 edit, 0x0082 static ..., or a name
    ResId text;         // usually a string; an ordinal names a resource (an icon)
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;  // DIALOGEX
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    ResId menu;         // ordinal 0 = none
    ResId windowClass;  // ordinal 0 = the standard dialog class
    std::u16string caption;
    WORD pointSize = 0;  // present when style has DS_SETFONT (0x40)
    WORD weight = 0;
    BYTE italic = 0;
    std::u16string typeface;
    std::vector<DialogItem> items;
};

std::optional<DialogTemplate> ParseDialogTemplate(const BYTE* data, std::size_t size);

struct IconGroupEntry {
    int width = 0;   // 0 in the file means 256
    int height = 0;
    int colorCount = 0;
    WORD planes = 0;
    WORD bitCount = 0;
    DWORD bytesInRes = 0;
    WORD iconId = 0;  // the RT_ICON resource that holds the image
};

std::optional<std::vector<IconGroupEntry>> ParseIconGroup(const BYTE* data, std::size_t size);

// One icon image: a BITMAPINFOHEADER bitmap of double height (colour, then
// the 1-bit AND mask), or a PNG (then only its size is read; pixels empty).
struct IconImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    bool png = false;
    std::vector<std::uint32_t> argb;  // width*height, top row first, 0xAARRGGBB
};

std::optional<IconImage> DecodeIconImage(const BYTE* data, std::size_t size);

// One node of a version block (VS_VERSIONINFO and the blocks and values
// under it). A text value (type 1) is decoded into text; a binary one
// (type 0) is kept as bytes.
struct VersionNode {
    std::u16string key;
    WORD type = 0;
    std::u16string text;
    std::vector<BYTE> binary;
    std::vector<VersionNode> children;
};

std::optional<VersionNode> ParseVersionInfo(const BYTE* data, std::size_t size);

}  // namespace res
