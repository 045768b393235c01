// mdbbosalt: shows Form1 and runs the event loop until the window closes.
#include <QApplication>

#include "main_window/form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  Form1 form;
  form.show();
  return app.exec();
}
