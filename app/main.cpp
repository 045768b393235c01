// mdbbosalt: shows Form1 in the user's language and runs the event loop until
// the window closes.
#include <QApplication>

#include "main_window/form1.h"
#include "main_window/translations.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  install_translations();
  Form1 form;
  form.show();
  return app.exec();
}
