// The window for people who use the keyboard or assistive technology: every
// control has an accessible name and description, the captions are their
// controls' labels, keyboard focus is drawn on every control, and the wait
// cursor shows while a chosen file's tables load.
#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "fixture_sets.h"
#include "main_window/form1.h"
#include "main_window/grid_model.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

QWidget* control(Form1& form, const char* name) { return form.findChild<QWidget*>(QLatin1String(name)); }

// The focusable controls in their tab order.
constexpr const char* kFocusable[] = {"Command4", "lstTables", "Text5", "Text1", "lstFields", "DBGrid1", "Command1"};

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsAreNamedAndDescribed_data();
  void controlsAreNamedAndDescribed();
  void captionsLabelTheirControls();
  void focusIsDrawnOnEveryControl();
  void waitCursorWhileTablesLoad();
  void gridTableReportsEveryRow_data();
  void gridTableReportsEveryRow();
  void enterPressesTheFocusedButton_data();
  void enterPressesTheFocusedButton();
};

void AccessibilityTest::controlsAreNamedAndDescribed_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("accessible");
  QTest::newRow("Command4") << "Command4" << "Dosya Seç";
  QTest::newRow("Text1") << "Text1" << "Dosya";
  QTest::newRow("Text5") << "Text5" << "Tablo";
  QTest::newRow("lstTables") << "lstTables" << "Tables";
  QTest::newRow("lstFields") << "lstFields" << "Fields";
  QTest::newRow("DBGrid1") << "DBGrid1" << "Rows";
  QTest::newRow("Command1") << "Command1" << "Dosya Boşalt";
}

void AccessibilityTest::controlsAreNamedAndDescribed() {
  QFETCH(QString, name);
  QFETCH(QString, accessible);
  Form1 form;
  form.show();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control(form, qPrintable(name)));
  QVERIFY(iface);
  QCOMPARE(iface->text(QAccessible::Name), accessible);
  QVERIFY2(iface->text(QAccessible::Description).size() > 10, qPrintable(iface->text(QAccessible::Description)));
}

void AccessibilityTest::captionsLabelTheirControls() {
  Form1 form;
  form.show();
  const QList<QPair<QLabel*, const char*>> pairs = {
      {form.Label1(0), "Text1"}, {form.Labe1(0), "Text5"}, {form.Label1(6), "lstTables"}, {form.Label1(5), "lstFields"}};
  for (const auto& [label, name] : pairs) {
    QWidget* target = control(form, name);
    QCOMPARE(label->buddy(), target);
    QAccessibleInterface* label_iface = QAccessible::queryAccessibleInterface(label);
    QAccessibleInterface* target_iface = QAccessible::queryAccessibleInterface(target);
    QCOMPARE(label_iface->text(QAccessible::Name), label->text());
    bool labels = false;
    for (const auto& relation : label_iface->relations(QAccessible::Labelled))
      labels = labels || relation.first->object() == target;
    QVERIFY2(labels, name);
    // Qt's item views report no relations of their own; a text box names its label.
    if (!qobject_cast<QLineEdit*>(target)) continue;
    bool labelled = false;
    for (const auto& relation : target_iface->relations(QAccessible::Label))
      labelled = labelled || relation.first->object() == label;
    QVERIFY2(labelled, name);
  }
}

// Each control, and the few pixels around it where a focus frame is drawn,
// looks different with the focus on it than with the focus elsewhere.
void AccessibilityTest::focusIsDrawnOnEveryControl() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  for (const char* name : kFocusable) {
    QWidget* w = control(form, name);
    const QRect around = w->geometry().adjusted(-3, -3, 3, 3);
    control(form, qstrcmp(name, "Text1") == 0 ? "Text5" : "Text1")->setFocus(Qt::MouseFocusReason);
    const QImage without = form.grab(around).toImage();
    w->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), w);
    QVERIFY2(form.grab(around).toImage() != without, name);
  }
  // The focus stays visible after a mouse click (not only after Tab).
  QWidget* list = control(form, "lstTables");
  control(form, "Text1")->setFocus(Qt::MouseFocusReason);
  const QImage without = form.grab(list->geometry().adjusted(-3, -3, 3, 3)).toImage();
  QTest::mouseClick(list->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")), Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), list);
  QVERIFY(form.grab(list->geometry().adjusted(-3, -3, 3, 3)).toImage() != without);
}

// The cursor is seen while the path box is filled and while the table list
// fills, and it is back before any error box shows and once all is done.
void AccessibilityTest::waitCursorWhileTablesLoad() {
  Form1 form;
  form.show();
  QList<int> shapes;
  const auto record = [&] {
    shapes << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
  };
  auto* path = qobject_cast<QLineEdit*>(control(form, "Text1"));
  auto* tables = qobject_cast<QListWidget*>(control(form, "lstTables"));
  connect(path, &QLineEdit::textChanged, this, record);
  connect(tables->model(), &QAbstractItemModel::rowsInserted, this, record);

  ModalAnswers answers;
  bool box_without_wait = true;
  answers.then(type_file_name(corpus_file(QStringLiteral("testV2000.mdb"))));
  answers.then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    box_without_wait = QApplication::overrideCursor() == nullptr;
    box->accept();
    return true;
  });
  answers.run([&] { QTest::mouseClick(qobject_cast<QWidget*>(control(form, "Command4")), Qt::LeftButton); });
  QVERIFY(!shapes.isEmpty());
  for (int shape : shapes) QCOMPARE(shape, int(Qt::WaitCursor));
  QVERIFY(box_without_wait);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void AccessibilityTest::gridTableReportsEveryRow_data() {
  QTest::addColumn<int>("rows");
  QTest::newRow("no rows") << 0;
  QTest::newRow("one screen") << 40;
  QTest::newRow("longer than the model's window") << GridModel::kWindowRows + 300;
}

// The grid's accessible table has the table's rows and columns, however long
// the table, and its cells read as the grid draws them, headed by the field
// names. Row i of the built table has number i + 1 in its first column.
void AccessibilityTest::gridTableReportsEveryRow() {
  QFETCH(int, rows);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("erişim.mdb"));
  fixture::build(fixture::bench_database(2, uint64_t(rows)), file.toStdString());
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(choose_file(form, file).isEmpty());
  QVERIFY(click_table(form, int(items(control(form, "lstTables")).indexOf("Ana"))).isEmpty());
  auto* grid = qobject_cast<QTableView*>(control(form, "DBGrid1"));
  auto* model = qobject_cast<GridModel*>(grid->model());
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
  QVERIFY(iface && iface->tableInterface());
  QAccessibleTableInterface* table = iface->tableInterface();
  const QStringList headings = {"Kod", "Ad", "Tutar", "Tarih"};
  QCOMPARE(table->rowCount(), rows);
  QCOMPARE(table->columnCount(), int(headings.size()));
  QCOMPARE(iface->childCount(), (rows + 1) * int(headings.size()));
  for (int c = 0; c < headings.size(); ++c) {
    QCOMPARE(iface->child(c)->role(), QAccessible::ColumnHeader);
    QCOMPARE(iface->child(c)->text(QAccessible::Name), headings[c]);
    QCOMPARE(table->columnDescription(c), headings[c]);
  }
  if (rows == 0) return;
  for (const int r : {0, rows / 2, rows - 1}) {
    QCOMPARE(table->cellAt(r, 0)->text(QAccessible::Name), QString::number(r + 1));
    for (int c = 0; c < headings.size(); ++c) {
      QAccessibleInterface* cell = table->cellAt(r, c);
      QVERIFY(cell && cell->tableCellInterface());
      QCOMPARE(cell->role(), QAccessible::Cell);
      QCOMPARE(cell->tableCellInterface()->rowIndex(), r);
      QCOMPARE(cell->tableCellInterface()->columnIndex(), c);
      QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name), headings[c]);
      QCOMPARE(iface->indexOfChild(cell), (r + 1) * int(headings.size()) + c);
      QCOMPARE(iface->child((r + 1) * int(headings.size()) + c), cell);
      QCOMPARE(cell->text(QAccessible::Name), model->table_data(size_t(r), c, Qt::DisplayRole).toString());
    }
  }
  // As drawn: the first screen's cells against the view's own model.
  for (int c = 0; c < headings.size(); ++c)
    QCOMPARE(table->cellAt(0, c)->text(QAccessible::Name), model->index(0, c).data().toString());
  QVERIFY(!table->cellAt(0, 0)->state().offscreen);
  QVERIFY(table->cellAt(rows - 1, 0)->state().offscreen || rows < 10);
  // The current cell is the focused child, by its table row.
  grid->setFocus();
  grid->setCurrentIndex(model->index(0, 0));
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);  // the last row's last column
  QTest::keyClick(grid, Qt::Key_Home);                       // and its first
  QAccessibleInterface* focused = iface->focusChild();
  QVERIFY(focused && focused->tableCellInterface());
  QCOMPARE(focused->tableCellInterface()->rowIndex(), rows - 1);
  QCOMPARE(focused->text(QAccessible::Name), QString::number(rows));
  QVERIFY(table->isRowSelected(rows - 1));
}

void AccessibilityTest::enterPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  for (const char* button : {"Command4", "Command1"}) {
    QTest::addRow("%s Return", button) << button << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::addRow("%s keypad Enter", button) << button << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }
}

// Enter and the keypad's Enter press the button that has the focus, as Space
// does: "Dosya Seç" opens the file dialog, "Dosya Boşalt" runs (and, with no
// file chosen, says so). The focus stays where it was.
void AccessibilityTest::enterPressesTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QWidget* pressed = control(form, qPrintable(button));
  pressed->setFocus(Qt::TabFocusReason);
  bool dialog_seen = false;
  ModalAnswers answers;
  answers.then([&](QWidget* modal) {
    if (!cancel_dialog()(modal)) return false;
    dialog_seen = true;
    return true;
  });
  const QStringList messages = answers.run(
      [&] { QTest::keyClick(pressed, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); });
  if (button == QLatin1String("Command4")) {
    QVERIFY(dialog_seen);
    QVERIFY(messages.isEmpty());
  } else {
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("3024")), qPrintable(messages[0]));
  }
  QCOMPARE(form.focusWidget(), pressed);
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
