// Any blob through the resource reader: the container, then every entry as
// each kind it could be, and the raw input as each kind too (a damaged
// entry reaches the readers that way even when the container is refused).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resources/res_reader.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();  // a reader answered with something it cannot have
}

void ReadAsEveryKind(const BYTE* data, std::size_t size) {
    if (auto dialog = res::ParseDialogTemplate(data, size)) {
        for (const auto& item : dialog->items) Check(item.creationData.size() <= size);
    }
    if (auto group = res::ParseIconGroup(data, size)) Check(group->size() * 14 <= size);
    if (auto image = res::DecodeIconImage(data, size)) {
        Check(image->width > 0 && image->height > 0 && image->width <= 256 && image->height <= 256);
        if (!image->png)
            Check(image->argb.size() == static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height));
    }
    (void)res::ParseVersionInfo(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadAsEveryKind(data, size);
    const auto all = res::ParseResFile(data, size);
    if (!all) return 0;
    for (const res::Resource& entry : *all) {
        // Every entry lies inside the blob it came from.
        Check(entry.data >= data && entry.size <= size &&
              static_cast<std::size_t>(entry.data - data) <= size - entry.size);
        ReadAsEveryKind(entry.data, entry.size);
        Check(res::FindResource(*all, entry.type, entry.name) != nullptr);
    }
    return 0;
}
