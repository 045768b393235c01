/*
 * Turns an exception into a modal message box. The handler in flight is rethrown and sorted by
 * type. An engine error then has its sentence picked from a constant table by number and by the
 * facts it carries, translated, and filled with those facts; the engine's own text stays available
 * as details. Other exceptions get a fixed number with their own or a general text. Nothing is
 * kept between calls.
 */
#include "main_window/last_chance.h"

#include <new>
#include <stdexcept>

#include <QCoreApplication>
#include <QMessageBox>

#include "jet/error.h"
#include "jet/names.h"

namespace {

// The platform's number for an internal error, for anything that is not one
// of our own errors.
constexpr int kInternalError = 51;
constexpr int kOutOfMemory = 7;

// The context "ErrorReport" must equal the one in the QT_TRANSLATE_NOOP marks of the table, or the
// lookup finds no translation and returns the English text.
QString translated(const char* text) { return QCoreApplication::translate("ErrorReport", text); }

// How the window words an error number. The first entry of the number whose
// facts the error carries is used; %1 is the file's path, %2 the table, %3
// the page, %4 the other name (a related table, a lock file). A number with no
// entry that fits keeps the engine's description.
struct Wording {
  int number;
  // Each flag is compared for equality, so false means the error must not carry that fact, not
  // that it doesn't matter.
  bool file, table, page;
  const char* text;
  // Comes last with a default so that only entries whose text uses %4 need to set it.
  bool other = false;
};

// QT_TRANSLATE_NOOP only marks a literal for extraction and leaves it in English; the translation
// is looked up when an error is shown. A text may use only placeholders whose flag is true, since
// the other facts are empty. Entries sharing a number must differ in their flags, as the two for
// kLocked do in `other`, or the later one is never reached.
constexpr Wording kWordings[] = {
    {jet::err::kFileNotFound, true, false, false, QT_TRANSLATE_NOOP("ErrorReport", "The file %1 does not exist.")},
    {jet::err::kFileNotFound, false, false, false,
     QT_TRANSLATE_NOOP("ErrorReport", "No database file has been chosen, or the file does not exist.")},
    {jet::err::kDiskFull, false, false, false, QT_TRANSLATE_NOOP("ErrorReport", "The disk is full.")},
    {jet::err::kReadOnly, true, false, false, QT_TRANSLATE_NOOP("ErrorReport", "The file %1 is read-only.")},
    {jet::err::kPassword, true, false, false,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The database %1 is protected by a password; this program opens only databases without one.")},
    {jet::err::kLocked, true, false, false,
     QT_TRANSLATE_NOOP("ErrorReport", "The file %1 is in use by another process.")},
    {jet::err::kLocked, true, false, false,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The database %1 may be open in another program: its lock file %4 exists. Close that "
                       "program, or remove the lock file if it is left over. Nothing was deleted."),
     true},
    {jet::err::kReferenced, true, true, false,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "Rows of %2 are still referenced by rows of %4 under an enforced relationship without "
                       "cascade delete. Nothing was deleted."),
     true},
    {jet::err::kBadName, false, true, false,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The table name %2 contains ']', which cannot be written as a bracketed name. Nothing was "
                       "deleted.")},
    {jet::err::kDamaged, true, false, true,
     QT_TRANSLATE_NOOP("ErrorReport", "The database file %1 is damaged (page %3).")},
    {jet::err::kDamaged, false, false, true, QT_TRANSLATE_NOOP("ErrorReport", "The database file is damaged (page %3).")},
    {jet::err::kDamaged, false, false, false,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The journal %4, left by an interrupted write, cannot be played back, so the database was not "
                       "opened; neither file was changed. The details say why and what to do."),
     true},
    {jet::err::kNoPermission, true, false, false, QT_TRANSLATE_NOOP("ErrorReport", "No permission to open %1.")},
    {jet::err::kNoSuchObject, true, true, false, QT_TRANSLATE_NOOP("ErrorReport", "There is no table named %2 in %1.")},
    {jet::err::kNotOpenable, false, true, false,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "%2 is not a table this program shows: it is a saved query, a linked table or a system "
                       "table. The details say which.")},
    {jet::err::kNotADatabase, true, false, false,
     QT_TRANSLATE_NOOP("ErrorReport", "%1 is not an Access database file of a version this program reads.")},
    {jet::err::kNotADatabase, false, false, false,
     QT_TRANSLATE_NOOP("ErrorReport", "The file is not an Access database file of a version this program reads.")},
};

// A name in quotes, with the control and invalid bytes a damaged file may
// hold escaped as the engine's descriptions escape them.
QString quoted(const std::string& name) {
  return QStringLiteral("\u201C%1\u201D").arg(QString::fromStdString(jet::shown_name(name)));
}

// Puts facts[0..3] in place of %1..%4 in one pass, so a name that itself
// holds "%2" is shown as it is.
QString fill(const QString& text, const QString (&facts)[4]) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // After the last character `next` is a null QChar, so a trailing '%' is copied as it stands.
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    if (text[i] == u'%' && next >= u'1' && next <= u'4') {
      // The digit gives the index: for "%3", u'3' - u'1' is 2, the page.
      out += facts[next.unicode() - u'1'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

QString error_text(int number, const QString& description) {
  // The description goes in last, so a "%1" inside it is not taken for a placeholder.
  return QCoreApplication::translate("ErrorReport", "Error %1: %2").arg(number).arg(description);
}

QString error_description(const jet::Error& e) {
  for (const Wording& w : kWordings) {
    // With kLocked, a file and no other name, the first kLocked entry fits; with a lock file named
    // too, only the second does. An extra fact that no entry expects leads to the engine's
    // description below.
    if (w.number != e.number() || w.file != !e.file().empty() || w.table != !e.table().empty() ||
        w.page != e.page().has_value() || w.other != !e.other().empty())
      continue;
    const QString facts[4] = {quoted(e.file()), quoted(e.table()), e.page() ? QString::number(*e.page()) : QString(),
                              quoted(e.other())};
    return fill(translated(w.text), facts);
  }
  return QString::fromStdString(e.description());
}

void show_error(QWidget* parent, int number, const QString& description, const QString& details) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("mdbbosalt"), error_text(number, description),
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("LastChanceReport"));
  // When no wording fitted, both texts are the same and a details button would only repeat the
  // message.
  if (!details.isEmpty() && details != description) box.setDetailedText(details);
  box.exec();
}

void report_current_exception(QWidget* parent) {
  try {
    // Rethrows the exception being handled, so this must run inside a catch block; with none in
    // flight, `throw;` ends the program through std::terminate.
    throw;
  } catch (const jet::Error& e) {
    show_error(parent, e.number(), error_description(e), QString::fromStdString(e.description()));
  } catch (const std::bad_alloc&) {
    show_error(parent, kOutOfMemory, QCoreApplication::translate("ErrorReport", "Out of memory."));
  } catch (const std::exception& e) {
    show_error(parent, kInternalError, QString::fromUtf8(e.what()));
  } catch (...) {
    show_error(parent, kInternalError, QCoreApplication::translate("ErrorReport", "An unknown error occurred."));
  }
}
