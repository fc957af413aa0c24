#pragma once
// The big label. Bold must show at every size: for a face without a bold weight the toolkit
// thickens the glyphs itself, but only while it draws them from its glyph cache (below 64
// pixels); larger text is filled from the plain outlines and comes out regular. This label
// thickens those outlines itself.
#include <QLabel>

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
};

}  // namespace mivo
