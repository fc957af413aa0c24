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
#include <utility>
#include <vector>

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
    Look look{text(), f, palette().color(foregroundRole()), size(),
              QStyle::visualAlignment(layoutDirection(), alignment()), devicePixelRatioF()};
    if (!(look == drawn_)) Draw(look);
    if (!ownBold_) {
        QLabel::paintEvent(event);  // the toolkit's bold shows: draw as any label does
        return;
    }
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(imageAt_, image_);
}

void NameLabel::Draw(const Look& look) {
    drawn_ = look;
    ownBold_ = false;
    image_ = QImage();
    const QFont& f = look.font;
    const qreal width = look.size.width();
    // The label's own layout, aligned as the label is (the big label centres its text, the
    // countdown puts it at the top).
    const Qt::Alignment align = look.align;
    auto lineX = [&](qreal lineWidth) -> qreal {
        if (align & Qt::AlignRight) return width - lineWidth;
        if (align & Qt::AlignHCenter) return (width - lineWidth) / 2;
        return 0;
    };
    QTextLayout layout(look.text, f);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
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
        if (line.naturalTextWidth() > width + 2 * margin) {
            from = to;
            to = line.textStart();
            for (qreal x = -margin;; x += margin) {
                const int at = line.xToCursor(std::min<qreal>(x, width + margin));
                from = std::min(from, at);
                to = std::max(to, at);
                if (x >= width + margin) break;
            }
            from = std::max(line.textStart(), from - 1);
            to = std::min(line.textStart() + line.textLength(), to + 1);
        }
        if (to > from) runs += layout.glyphRuns(from, to - from);
    }
    ownBold_ = std::any_of(runs.begin(), runs.end(),
                           [](const QGlyphRun& run) { return NeedsOwnBold(run.rawFont()); });
    if (!ownBold_) return;

    const qreal top = align & Qt::AlignBottom    ? look.size.height() - height
                      : align & Qt::AlignVCenter ? (look.size.height() - height) / 2
                                                 : 0;
    const QPointF origin(0, top);
    // Each run's outline (thickened or not), and the box they cover in the label.
    struct Part {
        QPainterPath outline;  // empty: a run the toolkit draws in bold itself
        qreal pen = 0;
        const QGlyphRun* run = nullptr;
    };
    std::vector<Part> parts;
    QRectF ink;
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        Part part;
        part.run = &run;
        if (NeedsOwnBold(face)) {
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            part.outline.setFillRule(Qt::WindingFill);
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                QPainterPath glyph = face.pathForGlyph(glyphs[i]);
                glyph.translate(origin + positions[i]);
                part.outline.addPath(glyph);
            }
            // As the toolkit thickens small glyphs: by a 24th of the size, half on each side.
            part.pen = face.pixelSize() / 24;
            const qreal grow = part.pen / 2 + 1;
            ink |= part.outline.boundingRect().adjusted(-grow, -grow, grow, grow);
        } else {
            ink |= run.boundingRect().translated(origin).adjusted(-2, -2, 2, 2);
        }
        parts.push_back(std::move(part));
    }
    ink &= QRectF(QPointF(0, 0), QSizeF(look.size));
    // Whole pixels of the screen, so that the edges fall where drawing on the label puts them.
    const qreal ratio = look.pixelRatio;
    const QRect pixels = QRectF(ink.topLeft() * ratio, ink.size() * ratio).toAlignedRect();
    if (pixels.isEmpty()) return;
    image_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    image_.setDevicePixelRatio(ratio);
    imageAt_ = QPointF(pixels.topLeft()) / ratio;

    QPainter painter(&image_);
    painter.translate(-imageAt_);
    const bool smooth = !(f.styleStrategy() & QFont::NoAntialias);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    for (const Part& part : parts) {
        if (part.outline.isEmpty()) {
            painter.setPen(look.color);
            painter.drawGlyphRun(origin, *part.run);
            continue;
        }
        painter.setPen(QPen(look.color, part.pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(look.color);
        painter.drawPath(part.outline);
        painter.setBrush(Qt::NoBrush);
    }
}

}  // namespace mivo
