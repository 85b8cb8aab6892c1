#pragma once

class QCoreApplication;

// Qt's own texts (the buttons of the file-open dialog and the message box,
// the text box's context menu) in Japanese, like every other text of the
// program, whatever the user's locale: Qt's Japanese translation from Qt's
// translations folder (Debian: qt6-translations-l10n). Without it Qt speaks
// English; nothing is reported. Returns whether the translation was loaded.
bool installQtTranslations(QCoreApplication &app);
