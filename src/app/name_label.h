#pragma once
// The big label. Bold must show at every size: for a face without a bold weight the toolkit
// thickens the glyphs itself, but only while it draws them from its glyph cache (below 64
// pixels); larger text is filled from the plain outlines and comes out regular. This label
// thickens those outlines itself: each glyph once, kept as coverage, and each text, font,
// colour and size once, as an image it paints from until one of them changes.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QSize>
#include <QString>

class QRawFont;

namespace mivo {

class NameLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Whether text in this face would come out without its bold (the face has no bold weight
    // and the size is past the toolkit's glyph cache).
    static bool NeedsOwnBold(const QRawFont& face);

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
    // Lays the text out and, when it needs our own bold, draws it into image_.
    void Draw(const Look& look);

    Look drawn_;          // the look image_ and ownBold_ were made for
    bool ownBold_ = false;
    QImage image_;        // the thickened text, at the screen's pixel ratio; null when no ink
    QPointF imageAt_;     // its top left in the label
};

}  // namespace mivo
