#include "main_window/last_chance.h"

#include <new>
#include <stdexcept>

#include <QMessageBox>

#include "jet/error.h"

namespace {

// The platform's number for an internal error, for anything that is not one
// of our own errors.
constexpr int kInternalError = 51;
constexpr int kOutOfMemory = 7;

}  // namespace

QString error_text(int number, const QString& description) {
  return QStringLiteral("Error %1: %2").arg(number).arg(description);
}

void show_error(QWidget* parent, int number, const QString& description) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("mdbbosalt"), error_text(number, description),
                  QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("LastChanceReport"));
  box.exec();
}

void report_current_exception(QWidget* parent) {
  try {
    throw;
  } catch (const jet::Error& e) {
    show_error(parent, e.number(), QString::fromStdString(e.description()));
  } catch (const std::bad_alloc&) {
    show_error(parent, kOutOfMemory, QStringLiteral("Out of memory."));
  } catch (const std::exception& e) {
    show_error(parent, kInternalError, QString::fromUtf8(e.what()));
  } catch (...) {
    show_error(parent, kInternalError, QStringLiteral("An unknown error occurred."));
  }
}
