// The font a dialog template names, as this machine has it.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

#include "classlib/afx_impl.h"

namespace {

void InsertSubstitutions() {
    static const bool inserted = [] {
        // The handheld's dialog font is a narrow sans; where it is missing,
        // take the narrowest sans that is there, so templates laid out for a
        // 240-pixel screen fit it.
        const QStringList narrow = {"Tahoma", "DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"};
        QFont::insertSubstitutions("MS Shell Dlg", narrow);
        QFont::insertSubstitutions("MS Shell Dlg 2", narrow);
        QFont::insertSubstitutions("Tahoma", {"DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"});
        return true;
    }();
    (void)inserted;
}

// The installed family a typeface comes out as: itself, or else the first of
// its substitutes that is installed. Qt finds the same, but only after
// missing the name at each load and asking fontconfig for its fallbacks (a
// costly sort of all fonts); naming the installed family skips both. A
// typeface with nothing installed stays as it is, for Qt to match.
QString InstalledFamily(const QString& typeface) {
    const QStringList installed = QFontDatabase::families();
    auto find = [&installed](const QString& name) -> QString {
        for (const QString& entry : installed) {
            // "Family [Foundry]" where several foundries have one.
            const QString family = entry.section(QLatin1String(" ["), 0, 0);
            if (family.compare(name, Qt::CaseInsensitive) == 0) return family;
        }
        return {};
    };
    QString family = find(typeface);
    const QStringList substitutes = QFont::substitutes(typeface);
    for (auto it = substitutes.begin(); family.isEmpty() && it != substitutes.end(); ++it) family = find(*it);
    return family.isEmpty() ? typeface : family;
}

}  // namespace

QFont afx::TemplateFont(const res::DialogTemplate& t) {
    InsertSubstitutions();
    QFont font = QApplication::font();
    if ((t.style & DS_SETFONT) != 0 && !t.typeface.empty()) {
        font = QFont(InstalledFamily(QString::fromStdU16String(t.typeface)));
        if (t.pointSize > 0) font.setPointSize(t.pointSize);
        if (t.weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(t.weight, 1, 1000)));
        font.setItalic(t.italic != 0);
    }
    return font;
}
