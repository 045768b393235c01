// Command1_Click: deletes every row of the table named in the table box, in
// the database the data control names, then reloads the grid. The record set
// opened on the name is the guard: a name that does not open stops the
// command before anything is deleted. Errors go to the last-chance report,
// which shows them; the emptying itself is all or nothing.
#include <QLineEdit>

#include "engine/dao.h"
#include "jet/error.h"
#include "jet/names.h"
#include "main_window/form1.h"
#include "main_window/wait_cursor.h"

void Form1::Command1_Click() {
  const WaitCursor wait;  // for as long as the command works
  engine::dao::DBEngine& dbengine = engine::dao::dbengine();
  const std::string name = Text5->text().toStdString();
  {
    auto db = dbengine.OpenDatabase(Data1.DatabaseName);
    auto rs = db->OpenRecordset(name);
    if (name.find(']') != std::string::npos)
      throw jet::Error(jet::err::kBadName, "The table name '" + jet::shown_name(name) +
                                               "' contains ']', which cannot be written as a bracketed name; "
                                               "nothing was deleted.")
          .set_table(name);
    db->Execute("DELETE * FROM [" + name + "]");
    db.reset();
    rs.reset();
  }
  Data1.Refresh();
}
