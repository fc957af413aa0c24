// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_layout.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace mivo {
namespace {

// The least a stretching control keeps: a few lines of a memo or a list.
constexpr int kLeastStretch = 64;

class ScreenFit : public QObject {
public:
    ScreenFit(QDialog* dialog, std::vector<QWidget*> stretching) : QObject(dialog), dialog_(dialog) {
        designHeight_ = dialog->height();
        int bottom = 0;
        for (QWidget* w : stretching) {
            stretching_.push_back({w, w->y(), w->height()});
            bottom = std::max(bottom, w->geometry().bottom());
        }
        if (!stretching.empty())
            for (QObject* child : dialog->children())
                if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && w->y() > bottom)
                    below_.push_back({w, w->y(), w->height()});
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != dialog_) return false;
        switch (event->type()) {
        case QEvent::Show:
            // The toolkit's unset base size, scaled, reaches the manager as a negative one,
            // which Fluxbox takes for a huge size.
            if (QWindow* w = dialog_->windowHandle()) w->setBaseSize(QSize(0, 0));
            corrections_ = 0;
            looks_ = 0;
            Fit();
            break;
        case QEvent::Resize:
            Relayout();
            [[fallthrough]];
        case QEvent::Move:
            if (dialog_->isVisible()) Framed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Placed {
        QWidget* widget;
        int y, height;
    };

    // The frame the manager is going to give: the one it gave the program's window, and a title
    // bar of at least 32 pixels, until it has framed the dialog itself.
    QMargins Frame() const {
        QMargins m;
        const QRect frame = dialog_->frameGeometry(), inner = dialog_->geometry();
        if (frame != inner) {
            m = QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
        } else if (const QWidget* parent = dialog_->parentWidget(); parent && parent->window()->isVisible()) {
            const QRect pf = parent->window()->frameGeometry(), pi = parent->window()->geometry();
            m = QMargins(pi.left() - pf.left(), pi.top() - pf.top(), pf.right() - pi.right(), pf.bottom() - pi.bottom());
        }
        return QMargins(std::max(m.left(), 8), std::max(m.top(), 32), std::max(m.right(), 8), std::max(m.bottom(), 8));
    }

    void Fit() {
        QScreen* screen = QGuiApplication::screenAt(dialog_->geometry().center());
        if (!screen && dialog_->parentWidget()) screen = dialog_->parentWidget()->screen();
        if (!screen) screen = dialog_->screen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        const QMargins frame = Frame();
        QRect outer = dialog_->geometry().marginsAdded(frame);
        if (outer.height() > free.height() && !stretching_.empty())
            outer.setHeight(std::max(free.height(), outer.height() - Room()));
        outer.moveLeft(std::clamp(outer.left(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())));
        outer.moveTop(std::clamp(outer.top(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
        const QRect inner = outer.marginsRemoved(frame);
        if (inner != dialog_->geometry()) dialog_->setGeometry(inner);
    }

    // Once the manager has framed and placed the dialog: a frame still off the free area (a
    // frame higher than guessed, a manager that puts the frame where the window was asked to
    // be) is moved by as much as it is off, four times at most.
    void Framed() {
        QWindow* w = dialog_->windowHandle();
        if (!w || corrections_ >= 4) return;
        if (w->frameMargins().isNull()) {
            // The manager reparents the window after the move it reports, and may send no move
            // when it places the frame: look again shortly, for a few seconds at most.
            if (++looks_ <= 60) QTimer::singleShot(50, this, [this] { if (dialog_->isVisible()) Framed(); });
            return;
        }
        QScreen* screen = w->screen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        const QRect frame = w->frameGeometry();
        if (free.contains(frame)) return;
        ++corrections_;
        QRect wanted = frame;
        if (wanted.height() > free.height() && !stretching_.empty())
            wanted.setHeight(std::max(free.height(), frame.height() - Room()));
        wanted.moveLeft(std::clamp(wanted.left(), free.left(), std::max(free.left(), free.right() + 1 - wanted.width())));
        wanted.moveTop(std::clamp(wanted.top(), free.top(), std::max(free.top(), free.bottom() + 1 - wanted.height())));
        if (wanted.height() != frame.height())
            dialog_->resize(dialog_->width(), dialog_->height() - (frame.height() - wanted.height()));
        w->setFramePosition(wanted.topLeft());
        // A manager still placing the window may put it back without a move of its own to
        // report: looked at again once it has had time to answer.
        QTimer::singleShot(200, this, [this] { if (dialog_->isVisible()) Framed(); });
    }

    // How much lower the stretching controls can make the dialog.
    int Room() const {
        int room = 0;
        for (const Placed& p : stretching_) room = std::max(room, p.height - kLeastStretch);
        return std::max(0, room);
    }

    void Relayout() {
        if (stretching_.empty()) return;
        const int lack = std::clamp(designHeight_ - dialog_->height(), 0, Room());
        for (const Placed& p : stretching_)
            p.widget->resize(p.widget->width(), std::max(std::min(p.height, kLeastStretch), p.height - lack));
        for (const Placed& p : below_) p.widget->move(p.widget->x(), p.y - lack);
    }

    QDialog* dialog_;
    int designHeight_ = 0;
    int corrections_ = 0;
    int looks_ = 0;
    std::vector<Placed> stretching_, below_;
};

}  // namespace

void FitToScreen(QDialog* dialog, std::vector<QWidget*> stretching) { new ScreenFit(dialog, std::move(stretching)); }

}  // namespace mivo
