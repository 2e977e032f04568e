// Icons: an icon group of the resource module loaded as its images, and the
// Qt icon a window shows for its big and small icon.
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "classlib/afx_impl.h"

// Loaded icons are kept for each pair of resource module and id, so a second call returns the same
// handle, which stays valid until exit; a failed load is not kept and is tried again on the next
// call. Each entry of the group names an RT_ICON image: PNG entries are decoded by Qt from the raw
// bytes, and the others are copied from the decoded ARGB pixels.
HICON CWinApp::LoadIcon(UINT nIDResource) const {
    static std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<HICON__>> loaded;  // shared, never released
    HINSTANCE module = AfxGetResourceHandle();
    const auto key = std::make_pair(module, nIDResource);
    if (auto it = loaded.find(key); it != loaded.end()) return it->second.get();
    // Only an id that fits a 16-bit ordinal can name a resource; 0 is refused as well.
    if (nIDResource == 0 || nIDResource > 0xFFFF) return NULL;
    const res::Resource* group = afx::FindModuleResource(module, res::RT_GROUP_ICON, res::ResId::Ordinal(static_cast<WORD>(nIDResource)));
    if (group == nullptr) return NULL;
    const auto entries = res::ParseIconGroup(group->data, group->size);
    if (!entries) return NULL;
    auto icon = std::make_unique<HICON__>();
    for (const res::IconGroupEntry& entry : *entries) {
        const res::Resource* r = afx::FindModuleResource(module, res::RT_ICON, res::ResId::Ordinal(entry.iconId));
        // A missing or undecodable image is skipped, and the icon still loads if any other image
        // survives.
        if (r == nullptr) continue;
        const auto image = res::DecodeIconImage(r->data, r->size);
        if (!image) continue;
        if (image->png) {
            QImage png = QImage::fromData(r->data, static_cast<int>(r->size), "PNG");
            if (!png.isNull()) icon->m_images.push_back(png);
            continue;
        }
        // The pixel count must match the size before copying; for example, a 16 x 16 image needs
        // exactly 256 ARGB values.
        if (image->width <= 0 || image->height <= 0 ||
            image->argb.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height))
            continue;
        QImage picture(image->width, image->height, QImage::Format_ARGB32);
        for (int y = 0; y < image->height; ++y) {
            // Each row is copied through scanLine at 4 bytes a pixel, so the copy follows the
            // QImage's own row layout.
            std::memcpy(picture.scanLine(y), image->argb.data() + static_cast<std::size_t>(y) * image->width,
                        static_cast<std::size_t>(image->width) * 4);
        }
        icon->m_images.push_back(picture);
    }
    if (icon->m_images.empty()) return NULL;
    HICON h = icon.get();
    loaded.emplace(key, std::move(icon));
    return h;
}

// Only one icon is shown when the big one is missing or is the small one. For example, (NULL, s)
// gives (s, NULL) and (a, a) gives (a, NULL).
std::pair<HICON, HICON> afx::ShownIcons(HICON bigIcon, HICON smallIcon) {
    if (bigIcon == NULL || bigIcon == smallIcon) return {bigIcon != NULL ? bigIcon : smallIcon, NULL};
    return {bigIcon, smallIcon};
}

// Every image of both icons is added as a pixmap, and Qt picks among them by size.
QIcon afx::IconOf(HICON bigIcon, HICON smallIcon) {
    QIcon icon;
    const auto [first, second] = ShownIcons(bigIcon, smallIcon);
    for (HICON h : {first, second}) {
        if (h == NULL) continue;
        for (const QImage& image : h->m_images) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
