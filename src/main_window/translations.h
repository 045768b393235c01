// The program's languages: Qt's own texts (file dialog, message-box buttons)
// from the system's Qt translations, and our own texts from the translations
// built into the program, both for the user's locale. English needs none.
#pragma once

#include <QLocale>

// Loads and installs both translations for `locale` into the running
// application; what is missing for that locale stays English. Returns whether
// our own translation was found (English: false).
bool install_translations(const QLocale& locale = QLocale::system());
