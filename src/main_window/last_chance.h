// The window's last-chance report. Every handler is entered through it, so no
// exception ever returns into Qt's event loop: an error the handler lets
// through is shown in a message box with its number and description, and
// the program carries on.
#pragma once

#include <exception>
#include <utility>

#include <QString>

class QWidget;

// The text the report shows for an error: "Error <number>: <description>".
QString error_text(int number, const QString& description);

// Shows the report for one error (modal; returns when the user closes it).
void show_error(QWidget* parent, int number, const QString& description);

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
