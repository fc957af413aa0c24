// SPDX-License-Identifier: GPL-3.0-or-later
#include "name_label.h"

#include <QCache>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHashFunctions>
#include <QtMath>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <memory>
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

// A glyph thickened as the toolkit thickens small ones, as coverage in screen pixels.
struct ThickGlyph {
    QImage mask;    // Alpha8; null for a glyph without ink
    QPoint offset;  // of the mask's top left from the glyph's origin, in whole pixels
};

struct ThickGlyphKey {
    QRawFont face;
    quint32 glyph;
    int fractionX, fractionY;  // the origin's place within its pixel, in 64ths
    qreal ratio;
    bool smooth;
    bool operator==(const ThickGlyphKey&) const = default;
};

size_t qHash(const ThickGlyphKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.face, key.glyph, key.fractionX, key.fractionY, key.ratio, key.smooth);
}

// The names of a class share few characters: each is thickened once and kept, within a
// bound that holds a few classes' worth at the biggest sizes.
constexpr qsizetype kThickGlyphBytes = 2 << 20;

QCache<ThickGlyphKey, ThickGlyph>& ThickGlyphs() {
    static QCache<ThickGlyphKey, ThickGlyph> cache(kThickGlyphBytes);
    return cache;
}

// What a kept glyph takes of the cache.
qsizetype CostOf(const ThickGlyph& glyph) {
    return glyph.mask.sizeInBytes() + qsizetype(sizeof(ThickGlyph)) + 64;
}

long thickened = 0;  // outlines thickened, for tests

// The toolkit's rasterizer fills the spans of a large outline, and draws large images, on
// the shared thread pool. Its threads wait 30 s for more work and then wake to end, so every
// call woke an idle program 5 to 9 times half a minute later; kept waiting without a time
// limit they sleep until there is work, and an idle program is never woken by them.
void KeepPoolThreadsAsleep() {
    static const bool kept = [] {
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        return true;
    }();
    (void)kept;
}

ThickGlyphKey KeyOf(const QRawFont& face, quint32 index, QPointF fraction, qreal ratio, bool smooth) {
    return {face, index, qRound(fraction.x() * 64), qRound(fraction.y() * 64), ratio, smooth};
}

// The glyph of face drawn with its origin at fraction (of a pixel) past a whole pixel.
ThickGlyph ThickGlyphFor(const QRawFont& face, quint32 index, QPointF fraction, qreal ratio,
                         bool smooth) {
    const ThickGlyphKey key = KeyOf(face, index, fraction, ratio, smooth);
    QCache<ThickGlyphKey, ThickGlyph>& cache = ThickGlyphs();
    if (const ThickGlyph* kept = cache.object(key)) return *kept;
    KeepPoolThreadsAsleep();
    ++thickened;
    const QPointF at(key.fractionX / 64.0, key.fractionY / 64.0);
    auto glyph = std::make_unique<ThickGlyph>();
    const QPainterPath outline = face.pathForGlyph(index);
    // By a 24th of the size, half on each side.
    const qreal pen = face.pixelSize() / 24;
    if (!outline.isEmpty()) {
        const qreal grow = (pen / 2 + 1) * ratio;
        const QRectF box = outline.boundingRect();
        const QRect pixels = QRectF(box.topLeft() * ratio + at, box.size() * ratio)
                                 .adjusted(-grow, -grow, grow, grow)
                                 .toAlignedRect();
        glyph->offset = pixels.topLeft();
        glyph->mask = QImage(pixels.size(), QImage::Format_Alpha8);
        glyph->mask.fill(0);
        QPainter painter(&glyph->mask);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.translate(at - QPointF(pixels.topLeft()));
        painter.scale(ratio, ratio);
        painter.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::black);
        painter.drawPath(outline);
    }
    const qsizetype bytes = CostOf(*glyph);
    ThickGlyph made = *glyph;  // the image is shared, not copied
    cache.insert(key, glyph.release(), bytes);  // not kept when larger than the whole cache
    return made;
}

// Calls f(whole, fraction, glyph index) for each glyph of a run placed at origin, in screen
// pixels: the whole pixel its origin falls in and the fraction past it.
template <class F>
void PlaceGlyphs(const QGlyphRun& run, QPointF origin, qreal ratio, F&& f) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const QPointF at = (origin + positions[i]) * ratio;
        const QPoint whole(qFloor(at.x()), qFloor(at.y()));
        f(whole, at - QPointF(whole), glyphs[i]);
    }
}

}  // namespace

bool NameLabel::NeedsOwnBold(const QRawFont& face) {
    if (face.weight() < QFont::DemiBold || face.pixelSize() < kLargestCachedGlyph) return false;
    const int weightClass = WeightClassOf(face);
    return weightClass > 0 && weightClass < 600;
}

namespace {

// How wide `text` is drawn in `font`, laid out as the label lays it out (centred by its
// advance): the width it needs for its ink to stay inside, bold thickened by a 24th of the
// size included.
qreal NeededWidth(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal thick = font.bold() ? QFontInfo(font).pixelSize() / 24.0 + 2 : 0;
    qreal needed = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) continue;
        const qreal advance = metrics.horizontalAdvance(line);
        const QRectF ink = metrics.boundingRect(line);
        // Centred by its advance, the ink reaches out as far on the other side.
        needed = std::max({needed, advance, advance - 2 * ink.left() + thick, 2 * ink.right() - advance + thick});
    }
    return needed;
}

}  // namespace

QFont NameLabel::DrawnFont(const QString& text) const {
    const QFont f = font();
    const int width = contentsRect().width();
    if (text == fittedText_ && f == fittedFor_ && width == fittedWidth_) return fitted_;
    fittedText_ = text;
    fittedFor_ = f;
    fittedWidth_ = width;
    fitted_ = f;
    if (text.isEmpty() || width <= 0 || NeededWidth(text, f) <= width) return fitted_;
    // Smaller in proportion, then a pixel at a time while hinting still leaves it too wide.
    const int chosen = QFontInfo(f).pixelSize();
    int pixels = std::max(kSmallestFitted, int(chosen * width / NeededWidth(text, f)));
    QFont smaller = f;
    for (;; --pixels) {
        smaller.setPixelSize(std::min(pixels, chosen));
        if (pixels <= kSmallestFitted || NeededWidth(text, smaller) <= width) break;
    }
    fitted_ = smaller;
    return fitted_;
}

void NameLabel::paintEvent(QPaintEvent* event) {
    KeepPoolThreadsAsleep();  // a big name's image is drawn on the pool's threads too
    const QFont f = DrawnFont(text());
    if (!f.bold() || text().isEmpty()) {
        PaintPlain(event, f);
        return;
    }
    const Look look = CurrentLook(text());
    if (!(look == drawn_)) Draw(look);
    if (!ownBold_) {
        PaintPlain(event, f);  // the toolkit's bold shows: draw as any label does
        return;
    }
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(imageAt_, image_);
}

void NameLabel::PaintPlain(QPaintEvent* event, const QFont& drawn) {
    if (drawn == font()) {
        QLabel::paintEvent(event);
        return;
    }
    // As the label draws plain text, in the fitted font.
    QPainter painter(this);
    painter.setFont(drawn);
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), text(), foregroundRole());
}

NameLabel::Look NameLabel::CurrentLook(const QString& text) const {
    return {text, DrawnFont(text), palette().color(foregroundRole()), size(),
            QStyle::visualAlignment(layoutDirection(), alignment()), devicePixelRatioF()};
}

QList<QGlyphRun> NameLabel::VisibleRuns(const Look& look, QPointF* origin) {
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
    const qreal top = align & Qt::AlignBottom    ? look.size.height() - height
                      : align & Qt::AlignVCenter ? (look.size.height() - height) / 2
                                                 : 0;
    *origin = QPointF(0, top);
    return runs;
}

void NameLabel::Draw(const Look& look) {
    drawn_ = look;
    ownBold_ = false;
    image_ = QImage();
    const QFont& f = look.font;
    QPointF origin;
    const QList<QGlyphRun> runs = VisibleRuns(look, &origin);
    ownBold_ = std::any_of(runs.begin(), runs.end(),
                           [](const QGlyphRun& run) { return NeedsOwnBold(run.rawFont()); });
    if (!ownBold_) return;

    const qreal ratio = look.pixelRatio;
    const bool smooth = !(f.styleStrategy() & QFont::NoAntialias);
    // Each thickened glyph's mask, placed in screen pixels; the runs the toolkit draws in bold
    // itself; and the box all of them cover in the label.
    struct Placed {
        QImage mask;  // shared with the cache, and kept here should the cache drop it
        QPoint at;
    };
    std::vector<Placed> placed;
    std::vector<const QGlyphRun*> plain;
    QRect ink;  // screen pixels
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        if (!NeedsOwnBold(face)) {
            plain.push_back(&run);
            ink |= QRectF(run.boundingRect().translated(origin).topLeft() * ratio,
                          run.boundingRect().size() * ratio)
                       .toAlignedRect()
                       .adjusted(-2, -2, 2, 2);
            continue;
        }
        PlaceGlyphs(run, origin, ratio, [&](QPoint whole, QPointF fraction, quint32 index) {
            const ThickGlyph glyph = ThickGlyphFor(face, index, fraction, ratio, smooth);
            if (glyph.mask.isNull()) return;
            placed.push_back({glyph.mask, whole + glyph.offset});
            ink |= QRect(placed.back().at, glyph.mask.size());
        });
    }
    ink &= QRect(QPoint(0, 0), (QSizeF(look.size) * ratio).toSize());
    if (ink.isEmpty()) return;
    image_ = QImage(ink.size(), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    // The masks, joined, then given the text's colour.
    for (const Placed& p : placed) painter.drawImage(p.at - ink.topLeft(), p.mask);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image_.rect(), look.color);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!plain.empty()) {
        painter.translate(-QPointF(ink.topLeft()));
        painter.scale(ratio, ratio);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setRenderHint(QPainter::TextAntialiasing, smooth);
        painter.setPen(look.color);
        for (const QGlyphRun* run : plain) painter.drawGlyphRun(origin, *run);
    }
    painter.end();
    image_.setDevicePixelRatio(ratio);
    imageAt_ = QPointF(ink.topLeft()) / ratio;
}

void NameLabel::ThickenAhead(QStringList texts) {
    if (!aheadConnected_) {
        aheadConnected_ = true;
        aheadTimer_.setInterval(0);
        connect(&aheadTimer_, &QTimer::timeout, this, [this] { ThickenNext(); });
    }
    // The same texts for the same look (the clock's tick, a flash): begun or done already.
    Look look = CurrentLook(QString());
    look.color = QColor();
    if (texts == aheadGiven_ && look == aheadLook_) return;
    aheadGiven_ = texts;
    aheadLook_ = look;
    ahead_ = std::move(texts);
    aheadGlyphs_.clear();
    aheadBytes_ = 0;
    if (!ahead_.isEmpty()) aheadTimer_.start();
}

void NameLabel::ThickenNext() {
    QCache<ThickGlyphKey, ThickGlyph>& cache = ThickGlyphs();
    // The glyphs of the next text not kept yet, as the label would place them now.
    while (aheadGlyphs_.empty() && !ahead_.isEmpty()) {
        Look look = CurrentLook(ahead_.takeFirst());
        if (!look.font.bold() || look.text.isEmpty()) continue;
        QPointF origin;
        const QList<QGlyphRun> runs = VisibleRuns(look, &origin);
        const bool smooth = !(look.font.styleStrategy() & QFont::NoAntialias);
        for (const QGlyphRun& run : runs) {
            const QRawFont face = run.rawFont();
            if (!NeedsOwnBold(face)) continue;
            PlaceGlyphs(run, origin, look.pixelRatio, [&](QPoint, QPointF fraction, quint32 index) {
                if (!cache.contains(KeyOf(face, index, fraction, look.pixelRatio, smooth)))
                    aheadGlyphs_.push_back({face, index, fraction, look.pixelRatio, smooth});
            });
        }
    }
    if (aheadGlyphs_.empty()) {
        aheadTimer_.stop();
        return;
    }
    const AheadGlyph g = aheadGlyphs_.front();
    aheadGlyphs_.erase(aheadGlyphs_.begin());
    aheadBytes_ += CostOf(ThickGlyphFor(g.face, g.glyph, g.fraction, g.ratio, g.smooth));
    if (aheadBytes_ >= kThickGlyphBytes / 2) {
        // A few glyphs fill the cache at this size: thickening further ahead would push out
        // the ones just made, and those of the text on show.
        ahead_.clear();
        aheadGlyphs_.clear();
        aheadTimer_.stop();
    }
}

long NameLabel::ThickenedGlyphs() { return thickened; }

void NameLabel::DropKeptGlyphs() { ThickGlyphs().clear(); }

}  // namespace mivo
