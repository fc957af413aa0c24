// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#ifdef MIVO_ICON_PNG
#include <QImage>
#else
#include <QSvgRenderer>
#endif

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

namespace mivo {
namespace {

#ifdef MIVO_ICON_PNG
// Without an SVG module (the Windows build) the icon comes as PNG files made from the same
// SVG at build time, ":/mivo-<side>.png"; a size between them is scaled from the next larger.
class PngIconSource {
public:
    void render(QPainter* painter, const QRectF& target) {
        // Rounded to the nearest whole pixel, so a width of 21.6 looks for 22.
        const int side = int(target.width() + 0.5);
        static constexpr int kSides[] = {16, 24, 32, 48, 64, 128, 256};
        int pick = kSides[std::size(kSides) - 1];
        // The sides must stay in ascending order: the first that is large enough wins. A side of
        // 20 picks 24; one of 300 matches none and keeps 256, scaled up.
        for (int s : kSides)
            if (s >= side) {
                pick = s;
                break;
            }
        const QImage image(QStringLiteral(":/mivo-%1.png").arg(pick));
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
    }
};
#endif

class RenderedIconEngine : public QIconEngine {
public:
#ifdef MIVO_ICON_PNG
    RenderedIconEngine() : renderer_(std::make_shared<PngIconSource>()) {}
#else
    RenderedIconEngine() : renderer_(std::make_shared<QSvgRenderer>(QStringLiteral(":/mivo.svg"))) {}
#endif

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty()) return {};
        // Only the size tells entries apart; mode and state are ignored, so a disabled icon looks
        // like a normal one.
        const std::pair key(size.width(), size.height());
        auto it = pixmaps_.find(key);
        if (it == pixmaps_.end()) {
            QPixmap pm(size);
            // A new pixmap's content is undefined, and the margins beside the square are never
            // painted.
            pm.fill(Qt::transparent);
            QPainter painter(&pm);
            // Square, centred: the window manager and the tray may ask for any shape.
            const int side = std::min(size.width(), size.height());
            // A request for 48x32 gives a square of side 32 at (8, 0).
            renderer_->render(&painter, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
            // Painting has to end before the pixmap is moved into the map.
            painter.end();
            it = pixmaps_.emplace(key, std::move(pm)).first;
        }
        return it->second;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Rendered in device pixels: a 22x22 rect at ratio 2 asks for 44x44. The ratio is then set
        // on this copy, which detaches it, so the kept pixmap stays at ratio 1.
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }
    // Any size can be rendered, so a request isn't cut down to one of availableSizes.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    }
    QString key() const override { return QStringLiteral("mivo-rendered"); }
    // The copy shares the renderer but has its own map, which starts with the pixmaps made so far.
    QIconEngine* clone() const override { return new RenderedIconEngine(*this); }

private:
#ifdef MIVO_ICON_PNG
    std::shared_ptr<PngIconSource> renderer_;
#else
    std::shared_ptr<QSvgRenderer> renderer_;
#endif
    // Keyed by width and height in pixels; entries stay as long as the engine does.
    std::map<std::pair<int, int>, QPixmap> pixmaps_;
};

}  // namespace

// The QIcon takes ownership of the engine.
QIcon AppIcon() { return QIcon(new RenderedIconEngine); }

}  // namespace mivo
