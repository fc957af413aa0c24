#include "window_effects.h"

namespace mivo {

// X11 has no colour key; the window shapes itself from its pixels.
bool SetColorKey(QWidget*, bool, const QColor&) { return false; }

}  // namespace mivo
