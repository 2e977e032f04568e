// One-line labels: the templates are laid out for the handheld's narrow
// dialog font; a label whose text is wider here is drawn a little smaller,
// in half-point steps down to 5.5 points, rather than cut off.
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

#include "classlib/afx_impl.h"

namespace {

constexpr qreal kStep = 0.5;
constexpr qreal kSmallest = 5.5;

// The pixel size Qt gives a point size at a resolution.
qreal PixelSize(qreal points, qreal dpi) { return qRound(std::floor(points * dpi / 72.0 * 100.0 + 0.5) / 100.0); }

bool Fits(const QFont& font, qreal points, const QString& text, int width) {
    QFont f = font;
    f.setPointSizeF(points);
    return QFontMetrics(f).horizontalAdvance(text) <= width;
}

}  // namespace

void afx::FitLabelText(QLabel* label) {
    QFont font = label->parentWidget() != nullptr ? label->parentWidget()->font() : label->font();
    const QString text = label->text();
    const int width = label->contentsRect().width();
    const QFontMetricsF metrics(font);
    const qreal points = font.pointSizeF();
    if (text.isEmpty() || width <= 0 || points <= kSmallest || label->height() >= 2 * QFontMetrics(font).height()) {
        label->setFont(font);
        return;
    }
    const qreal advance = metrics.horizontalAdvance(text);
    if (qRound(advance) <= width) {
        label->setFont(font);
        return;
    }
    // The size comes from this one measurement: an advance grows with the
    // pixel size, to within the rounding of each glyph's advance (1/64
    // pixel; a whole pixel where the font is hinted to whole advances). The
    // chosen size is measured to be sure (its font is drawn anyway), the one
    // above it only where the prediction came within that rounding of the
    // box; the result is what measuring each step down would give.
    const qreal dpi = metrics.fontDpi();
    const qreal basePixels = QFontInfo(font).pixelSize();
    const bool hinted = advance == std::floor(advance);
    const qreal slack = hinted ? text.size() + 1.0 : (text.size() + 1) / 32.0;
    const qreal limit = width + 0.5;  // an advance that rounds to the width still fits
    auto predicted = [&](qreal p) { return advance * PixelSize(p, dpi) / basePixels; };
    qreal size = points - kStep;
    while (size > kSmallest && predicted(size) >= limit) size -= kStep;
    while (size > kSmallest && !Fits(font, size, text, width)) size -= kStep;
    while (size + kStep < points && predicted(size + kStep) < limit + slack && Fits(font, size + kStep, text, width))
        size += kStep;
    font.setPointSizeF(size);
    label->setFont(font);
}
