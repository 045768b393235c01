// Draws the window with a table shown into window.png in the build folder, so
// a person can look at it, and checks the picture's size and that each
// control is drawn where it was placed. Runs under Xvfb.
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "main_window/form1.h"
#include "ui_support.h"

using namespace ui_test;

static bool has_dark_pixels(const QImage& picture, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (picture.pixelColor(x, y).lightness() < 80) return true;
  return false;
}

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void windowPictureShowsControlsWhereDesigned();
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
  const QString path = QStringLiteral(MDB_SCREENSHOT_DIR "/window.png");
  QVERIFY(picture.save(path));
  QVERIFY(QFileInfo(path).size() > 0);

  QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(677, 256));
  // The grid's empty area below its rows is cyan.
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  const QRect g = grid->geometry();
  QCOMPARE(g, QRect(362, 58, 309, 189));
  const QPoint inside = grid->viewport()->mapTo(&form, grid->viewport()->rect().bottomRight() - QPoint(4, 4));
  QCOMPARE(picture.pixelColor(inside), QColor(0, 255, 255));
  // Each caption is drawn inside its control's place, and nothing lies in
  // the gap between the two buttons.
  for (QWidget* w : {static_cast<QWidget*>(form.findChild<QPushButton*>(QStringLiteral("Command4"))),
                     static_cast<QWidget*>(form.findChild<QPushButton*>(QStringLiteral("Command1"))),
                     static_cast<QWidget*>(form.Label1(0)), static_cast<QWidget*>(form.Label1(5)),
                     static_cast<QWidget*>(form.Label1(6)), static_cast<QWidget*>(form.Labe1(0))})
    QVERIFY2(has_dark_pixels(picture, w->geometry()), qPrintable(w->objectName()));
  QVERIFY(!has_dark_pixels(picture, QRect(342, 8, 18, 40)));
}

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
