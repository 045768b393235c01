// mdbbosalt [FILE]: shows Form1 in the user's language, with FILE's tables
// listed when one is given, and runs the event loop until the window closes.
#include <QApplication>

#include "main_window/form1.h"
#include "main_window/translations.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  install_translations();
  Form1 form;
  form.show();
  // "mdbbosalt FILE": a desktop opening an Access file with the program.
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) form.OpenDatabaseFile(args.at(1));
  return app.exec();
}
