#include "name_label.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <QtEndian>

#include <algorithm>

namespace mivo {
namespace {

constexpr qreal kLargestCachedGlyph = 64;  // pixels; the toolkit draws larger text as outlines

// The face's own weight class (OS/2 table), or 0 when it does not say.
int WeightClassOf(const QRawFont& face) {
    const QByteArray os2 = face.fontTable("OS/2");
    return os2.size() >= 6 ? qFromBigEndian<quint16>(os2.constData() + 4) : 0;
}

}  // namespace

bool NameLabel::NeedsOwnBold(const QRawFont& face) {
    if (face.weight() < QFont::DemiBold || face.pixelSize() < kLargestCachedGlyph) return false;
    const int weightClass = WeightClassOf(face);
    return weightClass > 0 && weightClass < 600;
}

void NameLabel::paintEvent(QPaintEvent* event) {
    const QFont f = font();
    if (!f.bold() || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    // The label's own layout, aligned as the label is (the big label centres its text, the
    // countdown puts it at the top).
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    auto lineX = [&](qreal lineWidth) -> qreal {
        if (align & Qt::AlignRight) return width() - lineWidth;
        if (align & Qt::AlignHCenter) return (width() - lineWidth) / 2;
        return 0;
    };
    QTextLayout layout(text(), f);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(lineX(line.naturalTextWidth()), height));
        height += line.height();
    }
    layout.endLayout();
    // Only what is seen: a long name runs far past the label's edges on both sides.
    const qreal margin = QFontMetricsF(f).height();
    QList<QGlyphRun> runs;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        int from = line.textStart(), to = line.textStart() + line.textLength();
        if (line.naturalTextWidth() > width() + 2 * margin) {
            from = to;
            to = line.textStart();
            for (qreal x = -margin;; x += margin) {
                const int at = line.xToCursor(std::min<qreal>(x, width() + margin));
                from = std::min(from, at);
                to = std::max(to, at);
                if (x >= width() + margin) break;
            }
            from = std::max(line.textStart(), from - 1);
            to = std::min(line.textStart() + line.textLength(), to + 1);
        }
        if (to > from) runs += layout.glyphRuns(from, to - from);
    }
    if (std::none_of(runs.begin(), runs.end(),
                     [](const QGlyphRun& run) { return NeedsOwnBold(run.rawFont()); })) {
        QLabel::paintEvent(event);  // the toolkit's bold shows: draw as any label does
        return;
    }

    QPainter painter(this);
    const bool smooth = !(f.styleStrategy() & QFont::NoAntialias);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    const QColor color = palette().color(foregroundRole());
    const qreal top = align & Qt::AlignBottom    ? this->height() - height
                      : align & Qt::AlignVCenter ? (this->height() - height) / 2
                                                 : 0;
    const QPointF origin(0, top);
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        if (!NeedsOwnBold(face)) {
            painter.setPen(color);
            painter.drawGlyphRun(origin, run);
            continue;
        }
        const qreal size = face.pixelSize();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF at = origin + positions[i];
            QPainterPath glyph = face.pathForGlyph(glyphs[i]);
            glyph.translate(at);
            outline.addPath(glyph);
        }
        // As the toolkit thickens small glyphs: by a 24th of the size, half on each side.
        painter.setPen(QPen(color, size / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
        painter.drawPath(outline);
        painter.setBrush(Qt::NoBrush);
    }
}

}  // namespace mivo
