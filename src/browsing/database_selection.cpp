// Command4_Click: the user picks a database file in the file dialog; it
// becomes the path box's text and the data control's database name, and its
// tables are listed. The grid is not reloaded. A file given on the command
// line takes the same steps.
#include <QFileInfo>
#include <QLineEdit>

#include "jet/error.h"
#include "main_window/form1.h"
#include "main_window/last_chance.h"
#include "main_window/wait_cursor.h"

void Form1::Command4_Click() {
  // The handler's trap: Cancel ends it silently; any other error ends it too
  // and goes on to the last-chance report, which shows it. What the completed
  // steps changed stays changed.
  try {
    CommonDialog1.CancelError = true;
    CommonDialog1.FileName.clear();
    // The dialog opens where the file in the path box is, as the platform's
    // dialog opens where the last file was chosen.
    const QString shown = Text1->text();
    CommonDialog1.InitDir = shown.isEmpty() ? std::string() : QFileInfo(shown).absolutePath().toStdString();
    CommonDialog1.DialogTitle = "Mdb Dosya Seçimi";
    CommonDialog1.Flags = CommonDialog::cdlOFNExplorer | CommonDialog::cdlOFNHideReadOnly;
    CommonDialog1.Filter = "Mdb Dosyaları|*.Mdb";
    CommonDialog1.ShowOpen();
    UseDatabase(CommonDialog1.FileName);
  } catch (const jet::Error& e) {
    if (e.number() == CommonDialog::kCancel) return;
    throw;
  }
}

// The steps after the dialog: the file becomes the path box's text and the
// data control's database name, and its tables are listed.
void Form1::UseDatabase(const std::string& path) {
  const WaitCursor wait;  // until the tables are listed
  Text1->setText(QString::fromStdString(path));
  Data1.DatabaseName = Text1->text().toStdString();
  LoadTables(path);
}

void Form1::OpenDatabaseFile(const QString& path) {
  with_last_chance_report(this, [&] { UseDatabase(path.toStdString()); });
}
