// The window as it starts: every control with its designer name, text, place
// and tab order, the label arrays' indices, fonts, the grid's look and keys.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "main_window/form1.h"

// Each test builds its own Form1, and each data row does too, so no state carries over between
// them. Controls are found by object name, which makes those names part of what is tested.
class WindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsArePlacedAsDesigned_data();
  void controlsArePlacedAsDesigned();
  void startsEmptyWithFocusOnCommand4();
  void tabOrderFollowsTheDesign();
  void labelArraysKeepTheirIndices();
  void buttonsUseTheDesignedFont();
  void gridIsReadOnlyWithItsOwnLook();
};

// Twips at 15 to the pixel.
static QRect px(int left, int top, int width, int height) { return {left / 15, top / 15, width / 15, height / 15}; }

void WindowLayoutTest::controlsArePlacedAsDesigned_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("index");  // -1: not a control array element
  QTest::addColumn<QString>("text");
  QTest::addColumn<QRect>("geometry");
  // px divides by 15 in whole numbers, so this row means x 4, y 6, width 337 and height 47 in
  // pixels. Keep new figures multiples of 15, or the fraction is dropped.
  QTest::newRow("Command4") << "Command4" << -1 << "Dosya Seç" << px(60, 90, 5055, 705);
  QTest::newRow("lstTables") << "lstTables" << -1 << "" << px(60, 1890, 2055, 1815);
  QTest::newRow("Label1(6)") << "Label1" << 6 << "Tables" << px(60, 1590, 2055, 255);
  QTest::newRow("Text5") << "Text5" << -1 << "" << px(570, 1200, 4545, 285);
  QTest::newRow("Text1") << "Text1" << -1 << "" << px(570, 870, 4545, 285);
  QTest::newRow("Labe1(0)") << "Labe1" << 0 << "Tablo" << px(30, 1260, 495, 225);
  QTest::newRow("Label1(0)") << "Label1" << 0 << "Dosya" << px(60, 930, 480, 225);
  QTest::newRow("lstFields") << "lstFields" << -1 << "" << px(3000, 1860, 2055, 1815);
  QTest::newRow("Label1(5)") << "Label1" << 5 << "Fields" << px(3030, 1590, 2055, 255);
  QTest::newRow("DBGrid1") << "DBGrid1" << -1 << "" << px(5430, 870, 4635, 2835);
  QTest::newRow("Command1") << "Command1" << -1 << "Dosya Boşalt" << px(5430, 90, 4665, 705);
}

// Elements of a control array share one object name, so the dynamic property "Index" tells them
// apart; a negative index takes the first control of that name. A control without the property
// reads as index 0. Only direct children of the form are searched, and nullptr means no match.
static QWidget* control(Form1& form, const QString& name, int index) {
  for (QWidget* w : form.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly))
    if (index < 0 || w->property("Index").toInt() == index) return w;
  return nullptr;
}

// Lists and the grid have no single text and give an empty string, which is what their rows
// expect.
static QString text_of(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

void WindowLayoutTest::controlsArePlacedAsDesigned() {
  QFETCH(QString, name);
  QFETCH(int, index);
  QFETCH(QString, text);
  QFETCH(QRect, geometry);
  // The form is never shown here, so the sizes and places are those its constructor set, untouched
  // by a window manager.
  Form1 form;
  QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
  QCOMPARE(form.size(), QSize(677, 256));
  QWidget* w = control(form, name, index);
  QVERIFY2(w, qPrintable(name));
  QCOMPARE(w->geometry(), geometry);
  QCOMPARE(text_of(w), text);
}

void WindowLayoutTest::startsEmptyWithFocusOnCommand4() {
  Form1 form;
  form.show();
  // QApplication::focusWidget() is null until the window is active, so the focus check has to wait
  // for that.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(QApplication::focusWidget(), form.findChild<QWidget*>(QStringLiteral("Command4")));
  for (const char* list : {"lstTables", "lstFields"}) {
    auto* l = form.findChild<QListWidget*>(QLatin1String(list));
    QCOMPARE(l->count(), 0);
    // With sorting off, items stay in the order in which they are added.
    QVERIFY(!l->isSortingEnabled());
  }
  QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("Text1"))->text().isEmpty());
  QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("Text5"))->text().isEmpty());
  QCOMPARE(form.findChild<QTableView*>(QStringLiteral("DBGrid1"))->model()->columnCount(), 0);
  QVERIFY(form.data1().DatabaseName.empty());
  QVERIFY(form.data1().RecordSource.empty());
  QCOMPARE(QString::fromStdString(form.data1().Connect), QStringLiteral("Access 2000;"));
}

void WindowLayoutTest::tabOrderFollowsTheDesign() {
  Form1 form;
  const QStringList expected = {"Command4", "lstTables", "Text5", "Text1", "lstFields", "DBGrid1", "Command1"};
  QWidget* w = form.findChild<QWidget*>(QStringLiteral("Command4"));
  QStringList chain;
  // Records the current control, then moves on to the next tab stop, once for each expected name,
  // so both lists have the same length.
  for (int i = 0; i < expected.size(); ++i) {
    chain << w->objectName();
    // Steps over labels, which take no focus, and over inner widgets such as the grid's headers,
    // whose parent is not the form. The focus chain is a ring, so the walk comes round to Command4
    // at the latest.
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || w->parentWidget() != &form);
  }
  QCOMPARE(chain, expected);
  // Every control carries its designed tab index.
  QStringList by_index;
  // Going through the indices 0 to 10 in order sorts the names by tab index. Labels are included
  // although Tab skips them, which is why this list is longer than the chain. The isValid test
  // matters because a missing property would read as 0.
  for (int tab = 0; tab <= 10; ++tab)
    for (QWidget* c : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (c->property("TabIndex").isValid() && c->property("TabIndex").toInt() == tab) by_index << c->objectName();
  QCOMPARE(by_index, (QStringList{"Command4", "lstTables", "Label1", "Text5", "Text1", "Labe1", "Label1", "lstFields",
                                  "Label1", "DBGrid1", "Command1"}));
}

void WindowLayoutTest::labelArraysKeepTheirIndices() {
  Form1 form;
  QCOMPARE(form.Label1(0)->text(), QStringLiteral("Dosya"));
  QCOMPARE(form.Label1(5)->text(), QStringLiteral("Fields"));
  QCOMPARE(form.Label1(6)->text(), QStringLiteral("Tables"));
  QCOMPARE(form.Labe1(0)->text(), QStringLiteral("Tablo"));
  // The indices have gaps (0, 5 and 6 for Label1), and an unused one must give nullptr, not a
  // neighbouring label.
  QVERIFY(form.Label1(1) == nullptr && form.Labe1(1) == nullptr);
  QCOMPARE(form.findChildren<QLabel*>(QStringLiteral("Label1")).size(), 3);
  // Masking tests the horizontal flag alone and leaves the vertical alignment free.
  QVERIFY(form.Label1(5)->alignment() & Qt::AlignHCenter);
  QVERIFY(form.Label1(6)->alignment() & Qt::AlignHCenter);
}

void WindowLayoutTest::buttonsUseTheDesignedFont() {
  Form1 form;
  for (const char* name : {"Command4", "Command1"}) {
    const QFont font = form.findChild<QPushButton*>(QLatin1String(name))->font();
    // Read as a real number because pointSize() returns an int and would lose the half point.
    QCOMPARE(font.pointSizeF(), 13.5);
    QCOMPARE(font.weight(), QFont::Normal);
    // The family drawn has the Turkish letters of the captions.
    const QFontMetrics metrics(font);
    // The metrics describe the font Qt matched on this machine, so the result depends on the
    // installed fonts as well as on the form's request.
    for (QChar c : QStringLiteral("ŞşĞğİıÇçÖöÜü")) QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
  }
}

void WindowLayoutTest::gridIsReadOnlyWithItsOwnLook() {
  Form1 form;
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  QCOMPARE(grid->palette().color(QPalette::Base), QColor(0, 255, 255));
  QVERIFY(!grid->verticalHeader()->isVisible() || grid->verticalHeader()->isHidden());
  // isHidden reports an explicit hide, whereas isVisible is false for every child of a form that
  // has not been shown.
  QVERIFY(grid->verticalHeader()->isHidden());
  // isVisibleTo asks whether the header would appear once the grid does, so it works without
  // showing the form.
  QVERIFY(grid->horizontalHeader()->isVisibleTo(grid));
  QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  // With this off, Tab leaves the grid for the next control instead of moving from cell to cell.
  QVERIFY(!grid->tabKeyNavigation());
  QVERIFY(grid->showGrid());
  QVERIFY(!grid->wordWrap());
}

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
