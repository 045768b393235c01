// mdbbosalt [FILE]: shows Form1 in the user's language, with FILE's tables
// listed when one is given, and runs the event loop until the window closes.
#include <csignal>

#include <QApplication>

#include "main_window/form1.h"
#include "main_window/translations.h"

int main(int argc, char* argv[]) {
  // A write past the file size limit (ulimit -f) then fails with EFBIG, which
  // the engine reports and rolls back, instead of the signal ending the
  // program in the middle of emptying a table.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  install_translations();
  Form1 form;
  form.show();
  // "mdbbosalt FILE": a desktop opening an Access file with the program.
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) form.OpenDatabaseFile(args.at(1));
  return app.exec();
}
