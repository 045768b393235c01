// lstTables_Click: the selected table becomes the current one: its name goes
// into the table box, its columns into the field list, and the grid shows its
// rows. Errors are not handled here; they go to the last-chance report.
#include <QLineEdit>

#include "main_window/form1.h"
#include "main_window/list_box.h"
#include "main_window/wait_cursor.h"

void Form1::lstTables_Click() {
  const int index = lstTables->ListIndex();
  if (index < 0) return;
  // Reading the fields and counting a large table's rows can take a while.
  const WaitCursor wait;
  // Each step reads the item's text as the list shows it at that moment.
  Text5->setText(lstTables->item(index)->text());
  LoadFields(Text1->text().toStdString(), lstTables->item(index)->text().toStdString());
  Data1.RecordSource = lstTables->item(index)->text().toStdString();
  Data1.Refresh();
}
