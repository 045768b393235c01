// The window's last-chance report. Every handler is entered through it, so no
// exception ever returns into Qt's event loop: an error the handler lets
// through is shown in a message box with its number and description, and
// the program carries on.
#pragma once

#include <exception>
#include <utility>

#include <QString>

class QWidget;
namespace jet {
class Error;
}

// The text the report shows for an error: "Error <number>: <description>",
// in the user's language.
QString error_text(int number, const QString& description);

// The description the report shows for an engine error: a sentence in the
// user's language naming the facts the error carries (file, table, page, the
// other name). Every number the engine and the call layer define has one; an
// unknown number keeps the engine's own description.
QString error_description(const jet::Error& error);

// Shows the report for one error (modal; returns when the user closes it).
// `details`, when not empty, is offered behind the box's details button.
void show_error(QWidget* parent, int number, const QString& description, const QString& details = {});

// Shows the report for the exception being handled.
void report_current_exception(QWidget* parent);

template <typename Handler>
void with_last_chance_report(QWidget* parent, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    report_current_exception(parent);
  }
}
