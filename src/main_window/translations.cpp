#include "main_window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Texts of Qt's file dialog that Debian's Qt translations lack for some
// languages: Qt 6 moved them to a context older translations do not have.
// Our own translation carries them (lupdate finds them here); the dialog
// looks them up as Qt's own.
[[maybe_unused]] constexpr struct {
  const char* source;
  const char* comment;
} kQtTextsOurTranslationCarries[] = {
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Shortcut", "All other platforms"),
    {QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Drive"), nullptr},
    {QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Unknown"), nullptr},
};

bool install(const QLocale& locale, const QString& name, const QString& folder) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Tries name_tr_TR, then name_tr, and so on along the locale's languages.
  if (translator->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator))
    return true;
  delete translator;
  return false;
}

}  // namespace

bool install_translations(const QLocale& locale) {
  install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  return install(locale, QStringLiteral("mdbbosalt"), QStringLiteral(":/i18n"));
}
