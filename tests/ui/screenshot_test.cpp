// Draws the window, the file dialog and an error box into PNGs in the build
// folder, so a person can look at them, and checks each picture: its size at
// the screen's scale, each control drawn where it was placed, no caption cut
// at its control's edge. Runs under Xvfb, at scale 1 and 2 and in Turkish;
// each run names its pictures after its locale and scale
// (window-C-x2.png, dialog-tr_TR-x1.png, ...).
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "main_window/form1.h"
#include "main_window/translations.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

qreal scale() { return qApp->devicePixelRatio(); }

QRect device(const QRect& logical) {
  const qreal s = scale();
  return QRect(qRound(logical.x() * s), qRound(logical.y() * s), qRound(logical.width() * s),
               qRound(logical.height() * s));
}

bool has_dark_pixels(const QImage& picture, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (picture.pixelColor(x, y).lightness() < 80) return true;
  return false;
}

QString saved(const QImage& picture, const char* what) {
  const QString path = QStringLiteral(MDB_SCREENSHOT_DIR "/%1-%2-x%3.png")
                           .arg(QLatin1String(what), QLocale::system().name())
                           .arg(scale());
  return picture.save(path) && QFileInfo(path).size() > 0 ? path : QString();
}

bool turkish() { return QLocale::system().language() == QLocale::Turkish; }

}  // namespace

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void windowPictureShowsControlsWhereDesigned();
  void emptyWindowCaptionsAreWhole();
  void dialogAndErrorPictures();
};

void ScreenshotTest::windowPictureShowsControlsWhereDesigned() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  if (corpus_present()) {
    QVERIFY(choose_file(form, corpus_file(QStringLiteral("jk-relations.mdb"))).isEmpty());
    QVERIFY(click_table(form, 0).isEmpty());
  }
  const QImage picture = form.grab().toImage();
  QVERIFY(!saved(picture, "window").isEmpty());

  QCOMPARE(picture.size(), device(QRect(0, 0, 677, 256)).size());
  // The grid's empty area below its rows is cyan.
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  const QRect g = grid->geometry();
  QCOMPARE(g, QRect(362, 58, 309, 189));
  const QPoint inside = grid->viewport()->mapTo(&form, grid->viewport()->rect().bottomRight() - QPoint(4, 4));
  QCOMPARE(picture.pixelColor(device(QRect(inside, QSize(1, 1))).topLeft()), QColor(0, 255, 255));
  // Each caption is drawn inside its control's place, and nothing lies in
  // the gap between the two buttons.
  for (QWidget* w : {static_cast<QWidget*>(form.findChild<QPushButton*>(QStringLiteral("Command4"))),
                     static_cast<QWidget*>(form.findChild<QPushButton*>(QStringLiteral("Command1"))),
                     static_cast<QWidget*>(form.Label1(0)), static_cast<QWidget*>(form.Label1(5)),
                     static_cast<QWidget*>(form.Label1(6)), static_cast<QWidget*>(form.Labe1(0))})
    QVERIFY2(has_dark_pixels(picture, device(w->geometry())), qPrintable(w->objectName()));
  QVERIFY(!has_dark_pixels(picture, device(QRect(342, 8, 18, 40))));
}

// A caption that does not fit is cut at its control's right edge, where its
// last letter then touches the edge: the last pixel column of each
// left-aligned caption stays clear.
void ScreenshotTest::emptyWindowCaptionsAreWhole() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QImage picture = form.grab().toImage();
  QVERIFY(!saved(picture, "window-empty").isEmpty());
  for (QLabel* label : {form.Label1(0), form.Labe1(0)}) {
    const QRect area = device(label->geometry());
    QVERIFY2(has_dark_pixels(picture, area), qPrintable(label->text()));
    const QRect last_column(area.right(), area.top(), 1, area.height());
    QVERIFY2(!has_dark_pixels(picture, last_column), qPrintable(label->text() + QStringLiteral(" is cut")));
  }
}

// The file dialog and, after Cancel, the error box for emptying with no file
// chosen, in the user's language.
void ScreenshotTest::dialogAndErrorPictures() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QString dialog_title, dialog_path, box_text, box_path;
  ModalAnswers dialog_answers;
  dialog_answers.then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    dialog_title = dialog->windowTitle();
    dialog_path = saved(dialog->grab().toImage(), "dialog");
    return cancel_dialog()(modal);
  });
  dialog_answers.run([&] { QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton); });
  QCOMPARE(dialog_title, QStringLiteral("Mdb Dosya Seçimi"));
  QVERIFY(!dialog_path.isEmpty());

  ModalAnswers box_answers;
  box_answers.then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->isVisible()) return false;
    box_text = box->text();
    box_path = saved(box->grab().toImage(), "error");
    box->accept();
    return true;
  });
  box_answers.run([&] { QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton); });
  QVERIFY2(box_text.startsWith(turkish() ? QStringLiteral("Hata 3024: ") : QStringLiteral("Error 3024: ")),
           qPrintable(box_text));
  QVERIFY(!box_path.isEmpty());
}

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  install_translations();
  ScreenshotTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "screenshot_test.moc"
