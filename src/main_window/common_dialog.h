// The file-open dialog in the shape the handlers use: set the properties,
// call ShowOpen, read FileName. It shows Qt's own (non-native) dialog, which
// looks the same on every desktop and can be driven by the tests.
#pragma once

#include <string>

class QWidget;

class CommonDialog {
 public:
  // Cancel raises this number when CancelError is on.
  static constexpr int kCancel = 32755;
  // Flags the handler uses; any others are refused by ShowOpen.
  static constexpr long cdlOFNHideReadOnly = 0x4;
  static constexpr long cdlOFNExplorer = 0x80000;

  explicit CommonDialog(QWidget* owner) : owner_(owner) {}

  bool CancelError = false;
  std::string FileName;
  std::string DialogTitle;
  // The folder the dialog opens in, when it exists; otherwise Qt's choice.
  std::string InitDir;
  long Flags = 0;
  // "description|pattern[|description|pattern...]"; a pattern matches file
  // names with letter case ignored, as on the platform the filters come from.
  std::string Filter;

  // Shows the modal dialog. A typed name need not exist. On OK, FileName holds
  // the full path; on Cancel FileName is unchanged and, with CancelError on,
  // error 32755 is raised.
  void ShowOpen();

 private:
  QWidget* owner_;
};
