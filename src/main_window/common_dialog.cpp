#include "main_window/common_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "jet/error.h"
#include "main_window/dialog_columns.h"

namespace {

// "*.Mdb" becomes "*.[mM][dD][bB]": Qt's filters follow the file system's
// letter case, while the filter text is meant to match any case.
QString any_case(const QString& pattern) {
  QString out;
  for (QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
    else
      out += c;
  }
  return out;
}

// "Mdb Dosyaları|*.Mdb" becomes "Mdb Dosyaları (*.[mM][dD][bB])"; the dialog
// hides the pattern and shows only the description.
QStringList name_filters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = any_case(p.trimmed());
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
  }
  return out;
}

}  // namespace

void CommonDialog::ShowOpen() {
  if (Flags & ~(cdlOFNHideReadOnly | cdlOFNExplorer))
    throw jet::Error(5, "The file dialog does not support the flags " + std::to_string(Flags) + ".");
  QFileDialog dialog(owner_, QString::fromStdString(DialogTitle));
  dialog.setObjectName(QStringLiteral("CommonDialog1"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // one file; a typed name need not exist
  dialog.setNameFilters(name_filters(Filter));
  const QFileInfo start_folder(QString::fromStdString(InitDir));
  if (!InitDir.empty() && start_folder.isDir()) dialog.setDirectory(start_folder.absoluteFilePath());
  if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));
  fit_columns_when_shown(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    if (CancelError) throw jet::Error(kCancel, "Cancel was selected.");
    return;
  }
  FileName = dialog.selectedFiles().constFirst().toStdString();
}
