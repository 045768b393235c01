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
#include <QTest>

#include "main_window/form1.h"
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
