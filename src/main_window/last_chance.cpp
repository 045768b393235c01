#include "main_window/last_chance.h"

#include <new>
#include <stdexcept>

#include <QCoreApplication>
#include <QMessageBox>

#include "engine/errors.h"
#include "jet/error.h"
#include "jet/names.h"

namespace {

// The platform's number for an internal error, for anything that is not one
// of our own errors.
constexpr int kInternalError = 51;
constexpr int kOutOfMemory = 7;

QString translated(const char* text) { return QCoreApplication::translate("ErrorReport", text); }

// The facts an error may carry, which a wording puts in place of %1..%4.
enum Facts : unsigned { kNone = 0, kFile = 1, kTable = 2, kPage = 4, kOther = 8 };
constexpr unsigned operator|(Facts a, Facts b) { return unsigned{a} | unsigned{b}; }

// How the window words an error number: %1 is the file's path, %2 the table,
// %3 the page, %4 the other name (a related table, a lock file, a journal).
// The first entry of the number whose facts the error all carries is used, so
// a number's entries go from the most facts to none; every number the window
// can show ends with an entry that needs none, and so is always worded in the
// user's language (the engine's own description stays behind the details
// button).
struct Wording {
  int number;
  unsigned facts;
  const char* text;
};

namespace jerr = jet::err;
namespace eerr = engine::err;
constexpr Wording kWordings[] = {
    {jerr::kFileNotFound, kFile, QT_TRANSLATE_NOOP("ErrorReport", "The file %1 does not exist.")},
    {jerr::kFileNotFound, kNone,
     QT_TRANSLATE_NOOP("ErrorReport", "No database file has been chosen, or the file does not exist.")},
    {jerr::kDiskFull, kFile, QT_TRANSLATE_NOOP("ErrorReport", "The disk is full: %1 could not be written.")},
    {jerr::kDiskFull, kNone, QT_TRANSLATE_NOOP("ErrorReport", "The disk is full.")},
    {jerr::kReadOnly, kFile | kOther,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "The folder of %1 is read-only: the journal %4 that keeps the emptying safe cannot be created there. "
         "Nothing was deleted.")},
    {jerr::kReadOnly, kFile, QT_TRANSLATE_NOOP("ErrorReport", "The file %1 is read-only.")},
    {jerr::kReadOnly, kNone, QT_TRANSLATE_NOOP("ErrorReport", "The database file is read-only.")},
    {jerr::kPassword, kFile,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The database %1 is protected by a password; this program opens only databases without one.")},
    {jerr::kPassword, kNone,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The database is protected by a password; this program opens only databases without one.")},
    {jerr::kOutOfMemory, kFile | kTable,
     QT_TRANSLATE_NOOP("ErrorReport", "There is not enough memory to work on the table %2 of %1.")},
    {jerr::kOutOfMemory, kFile, QT_TRANSLATE_NOOP("ErrorReport", "There is not enough memory to work on %1.")},
    {jerr::kOutOfMemory, kNone, QT_TRANSLATE_NOOP("ErrorReport", "There is not enough memory.")},
    {jerr::kIo, kFile | kOther,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The journal %4 of %1 could not be created, read or written; the details say why.")},
    {jerr::kIo, kFile, QT_TRANSLATE_NOOP("ErrorReport", "%1 could not be read or written; the details say why.")},
    {jerr::kIo, kNone, QT_TRANSLATE_NOOP("ErrorReport", "A file could not be read or written; the details say why.")},
    {jerr::kLocked, kFile | kOther,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "The database %1 may be open in another program: its lock file %4 exists. Close that program, or remove "
         "the lock file if it is left over. Nothing was deleted.")},
    {jerr::kLocked, kFile, QT_TRANSLATE_NOOP("ErrorReport", "The file %1 is in use by another process.")},
    {jerr::kLocked, kNone, QT_TRANSLATE_NOOP("ErrorReport", "The file is in use by another process.")},
    {jerr::kDamaged, kFile | kPage, QT_TRANSLATE_NOOP("ErrorReport", "The database file %1 is damaged (page %3).")},
    {jerr::kDamaged, kFile | kOther,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "The journal %4, left by an interrupted write of %1, cannot be played back, so the database was not "
         "opened; neither file was changed. The details say why and what to do.")},
    {jerr::kDamaged, kPage, QT_TRANSLATE_NOOP("ErrorReport", "The database file is damaged (page %3).")},
    {jerr::kDamaged, kOther,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "The journal %4, left by an interrupted write, cannot be played back, so the database was not opened; "
         "neither file was changed. The details say why and what to do.")},
    {jerr::kDamaged, kFile, QT_TRANSLATE_NOOP("ErrorReport", "The database file %1 is damaged.")},
    {jerr::kDamaged, kNone, QT_TRANSLATE_NOOP("ErrorReport", "The database file is damaged.")},
    {jerr::kCannotLock, kFile,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "The file system that holds %1 refuses file locks, so the file cannot be opened safely.")},
    {jerr::kCannotLock, kNone,
     QT_TRANSLATE_NOOP("ErrorReport", "The file system refuses file locks, so the file cannot be opened safely.")},
    {jerr::kNoPermission, kFile, QT_TRANSLATE_NOOP("ErrorReport", "No permission to open %1.")},
    {jerr::kNoPermission, kNone, QT_TRANSLATE_NOOP("ErrorReport", "No permission to open the file.")},
    {jerr::kNoSuchObject, kFile | kTable | kOther,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "In %1 the name %2 matches more than one table (%4 among them), which differ only in letter case.")},
    {jerr::kNoSuchObject, kFile | kTable, QT_TRANSLATE_NOOP("ErrorReport", "There is no table named %2 in %1.")},
    // The table box is empty: "Dosya Boşalt" pressed before a table was chosen.
    {jerr::kNoSuchObject, kFile,
     QT_TRANSLATE_NOOP("ErrorReport", "No table of %1 has been chosen: click a table in the list first.")},
    {jerr::kNoSuchObject, kTable, QT_TRANSLATE_NOOP("ErrorReport", "There is no table named %2.")},
    {jerr::kNoSuchObject, kNone,
     QT_TRANSLATE_NOOP("ErrorReport", "No table has been chosen, or there is no table of that name.")},
    {jerr::kBadName, kTable,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "The table name %2 contains ']', which cannot be written as a bracketed name. Nothing was deleted.")},
    {jerr::kBadName, kNone,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "The table name contains ']', which cannot be written as a bracketed name. Nothing was deleted.")},
    {jerr::kBadStatement, kTable,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "The table %2 cannot be emptied: a bracket in its name cannot be written in the delete statement. "
         "Nothing was deleted.")},
    {jerr::kBadStatement, kNone,
     QT_TRANSLATE_NOOP("ErrorReport",
                       "This program runs only a statement that deletes every row of one table. Nothing was deleted.")},
    {jerr::kReferenced, kFile | kTable | kOther,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "Rows of %2 are still referenced by rows of %4 under an enforced relationship without cascade delete. "
         "Nothing was deleted.")},
    {jerr::kReferenced, kTable,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "Rows of %2 are still referenced by rows of another table under an enforced relationship without "
         "cascade delete. Nothing was deleted.")},
    {jerr::kReferenced, kNone,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "A relationship keeps these rows from being deleted; the details say why. Nothing was deleted.")},
    {jerr::kNotOpenable, kTable,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "%2 is not a table this program shows: it is a saved query, a linked table or a system table. The "
         "details say which.")},
    {jerr::kNotOpenable, kNone,
     QT_TRANSLATE_NOOP(
         "ErrorReport",
         "This is not a table this program shows: it is a saved query, a linked table or a system table. The "
         "details say which.")},
    {jerr::kNotADatabase, kFile,
     QT_TRANSLATE_NOOP("ErrorReport", "%1 is not an Access database file of a version this program reads.")},
    {jerr::kNotADatabase, kNone,
     QT_TRANSLATE_NOOP("ErrorReport", "The file is not an Access database file of a version this program reads.")},
    // The call layer's own numbers, which only a fault of this program shows.
    {eerr::kInvalidArgument, kNone,
     QT_TRANSLATE_NOOP("ErrorReport", "An argument is not valid; the details say which.")},
    {eerr::kNoCurrentRecord, kNone, QT_TRANSLATE_NOOP("ErrorReport", "There is no current row.")},
    {eerr::kItemNotFound, kNone,
     QT_TRANSLATE_NOOP("ErrorReport", "The record set has no field of that name; the details say which.")},
    {eerr::kObjectClosed, kNone, QT_TRANSLATE_NOOP("ErrorReport", "The connection or the record set is closed.")},
    {eerr::kUnknownProvider, kNone,
     QT_TRANSLATE_NOOP("ErrorReport", "The database provider is not supported; the details say which.")},
};

unsigned facts_of(const jet::Error& e) {
  return (e.file().empty() ? 0u : kFile) | (e.table().empty() ? 0u : kTable) | (e.page() ? kPage : 0u) |
         (e.other().empty() ? 0u : kOther);
}

// A name in quotes, with the control and invalid bytes a damaged file may
// hold escaped as the engine's descriptions escape them.
QString quoted(const std::string& name) {
  return QStringLiteral("\u201C%1\u201D").arg(QString::fromStdString(jet::shown_name(name)));
}

// Puts values[0..3] in place of %1..%4 in one pass, so a name that itself
// holds "%2" is shown as it is.
QString fill(const QString& text, const QString (&values)[4]) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    if (text[i] == u'%' && next >= u'1' && next <= u'4') {
      out += values[next.unicode() - u'1'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

QString error_text(int number, const QString& description) {
  return QCoreApplication::translate("ErrorReport", "Error %1: %2").arg(number).arg(description);
}

QString error_description(const jet::Error& e) {
  const unsigned facts = facts_of(e);
  for (const Wording& w : kWordings) {
    if (w.number != e.number() || (w.facts & facts) != w.facts) continue;
    const QString values[4] = {quoted(e.file()), quoted(e.table()), e.page() ? QString::number(*e.page()) : QString(),
                               quoted(e.other())};
    return fill(translated(w.text), values);
  }
  return QString::fromStdString(e.description());
}

void show_error(QWidget* parent, int number, const QString& description, const QString& details) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("mdbbosalt"), error_text(number, description), QMessageBox::Ok,
                  parent);
  box.setObjectName(QStringLiteral("LastChanceReport"));
  if (!details.isEmpty() && details != description) box.setDetailedText(details);
  box.exec();
}

void report_current_exception(QWidget* parent) {
  try {
    throw;
  } catch (const jet::Error& e) {
    show_error(parent, e.number(), error_description(e), QString::fromStdString(e.description()));
  } catch (const std::bad_alloc&) {
    show_error(parent, kOutOfMemory, QCoreApplication::translate("ErrorReport", "Out of memory."));
  } catch (const std::exception& e) {
    show_error(parent, kInternalError,
               QCoreApplication::translate("ErrorReport", "An internal error occurred; the details say what."),
               QString::fromUtf8(e.what()));
  } catch (...) {
    show_error(parent, kInternalError, QCoreApplication::translate("ErrorReport", "An unknown error occurred."));
  }
}
