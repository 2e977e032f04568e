// Dialog templates: finding and reading one in a module, and placing its
// items, whose positions are in dialog units, in a dialog's pixels.
#include <QRect>

#include "classlib/afx_impl.h"

namespace {

// a * b / c, rounded half away from zero, as dialog-unit conversion does it.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

QRect afx::DialogUnitsToPixels(HWND dialog, short x, short y, short cx, short cy) {
    const int bx = dialog->m_baseUnitX, by = dialog->m_baseUnitY;
    return QRect(MulDiv(x, bx, 4), MulDiv(y, by, 8), MulDiv(cx, bx, 4), MulDiv(cy, by, 8));
}

std::optional<res::DialogTemplate> afx::LoadDialogTemplate(HINSTANCE module, UINT id) {
    if (id == 0 || id > 0xFFFF) return std::nullopt;
    const res::Resource* r = FindModuleResource(module, res::RT_DIALOG, res::ResId::Ordinal(static_cast<WORD>(id)));
    if (r == nullptr) return std::nullopt;
    return res::ParseDialogTemplate(r->data, r->size);
}

std::optional<res::DialogTemplate> afx::LoadDialogTemplate(HINSTANCE module, LPCWSTR name) {
    if (name == nullptr) return std::nullopt;
    if (IS_INTRESOURCE(name)) return LoadDialogTemplate(module, static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
    const res::Resource* r = FindModuleResource(module, res::RT_DIALOG, res::ResId::Name(name));
    if (r == nullptr) return std::nullopt;
    return res::ParseDialogTemplate(r->data, r->size);
}
