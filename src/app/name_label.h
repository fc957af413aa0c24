// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The big label. Bold must show at every size: for a face without a bold weight the toolkit
// thickens the glyphs itself, but only while it draws them from its glyph cache (below 64
// pixels); larger text is filled from the plain outlines and comes out regular. This label
// thickens those outlines itself: each glyph once, kept as coverage, and each text, font,
// colour and size once, as an image it paints from until one of them changes.
//
// A text wider than the label in its font (a long name at a large size) is drawn in the same
// face just small enough to fit the label's width, never larger than the font, and not below
// kSmallestFitted pixels; the label's font itself stays as it was set.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QRawFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

class QGlyphRun;

namespace mivo {

class NameLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Whether text in this face would come out without its bold (the face has no bold weight
    // and the size is past the toolkit's glyph cache).
    static bool NeedsOwnBold(const QRawFont& face);

    // Thickens the glyphs these texts need, laid out as this label would show them now, ahead
    // of their turn: from the event loop, one glyph each time it comes round, so that no paint
    // or key press waits for more than one glyph. Replaces the texts of an earlier call that
    // are not done yet. Stops once the glyphs held for it would fill half of the glyph cache
    // (very large sizes): the texts left over are thickened when they are shown, as without
    // this call.
    void ThickenAhead(QStringList texts);
    bool ThickeningAhead() const { return aheadTimer_.isActive(); }

    // The font `text` is drawn in on this label as it is now.
    QFont DrawnFont(const QString& text) const;
    static constexpr int kSmallestFitted = 6;

    // For tests: outlines thickened so far by every label, and the kept glyphs dropped.
    static long ThickenedGlyphs();
    static void DropKeptGlyphs();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the drawing below depends on.
    struct Look {
        QString text;
        QFont font;
        QColor color;
        QSize size;
        Qt::Alignment align;
        qreal pixelRatio = 0;
        bool operator==(const Look&) const = default;
    };
    void PaintPlain(QPaintEvent* event, const QFont& drawn);
    // How `text` is drawn now: the font fitted to the width for that text.
    Look CurrentLook(const QString& text) const;
    // The glyph runs of look's text that can be seen, and the top left of its first line.
    static QList<QGlyphRun> VisibleRuns(const Look& look, QPointF* origin);
    // Lays the text out and, when it needs our own bold, draws it into image_.
    void Draw(const Look& look);
    void ThickenNext();

    // The last fitted font, for the text, font and width it was fitted for.
    mutable QString fittedText_;
    mutable QFont fittedFor_, fitted_;
    mutable int fittedWidth_ = -1;

    Look drawn_;          // the look image_ and ownBold_ were made for
    bool ownBold_ = false;
    QImage image_;        // the thickened text, at the screen's pixel ratio; null when no ink
    QPointF imageAt_;     // its top left in the label

    QStringList aheadGiven_;  // the texts and look of the last ThickenAhead
    Look aheadLook_;          // (without text and colour)
    QStringList ahead_;       // texts still to be thickened ahead
    struct AheadGlyph {
        QRawFont face;
        quint32 glyph;
        QPointF fraction;  // of the origin past its whole pixel
        qreal ratio;
        bool smooth;
    };
    std::vector<AheadGlyph> aheadGlyphs_;  // of the text being thickened ahead
    qsizetype aheadBytes_ = 0;             // the cache held for this run of ThickenAhead
    QTimer aheadTimer_;
    bool aheadConnected_ = false;
};

}  // namespace mivo
