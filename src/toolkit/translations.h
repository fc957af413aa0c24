// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolkit's own texts (standard buttons, the colour picker, the edit fields' context
// menus) in Simplified Chinese, like every caption of the program, whatever language the
// desktop speaks.
class QCoreApplication;

namespace mivo {

// Installs the toolkit's Simplified Chinese translations into `app`. False when they are
// not installed (Debian: qt6-translations-l10n); the toolkit's English then stays.
bool LoadToolkitTranslations(QCoreApplication& app);

}  // namespace mivo
