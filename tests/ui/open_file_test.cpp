// A database file given on the command line (a desktop opening a file with
// the program) is opened exactly as when the same file is chosen in the file
// dialog: the same path box, database name, table list and error boxes,
// whatever the file's version (an Access 2007+ file too, though the dialog's
// filter shows only .mdb files, a typed name opens any).
#include <QLineEdit>
#include <QTest>

#include "main_window/form1.h"
#include "ui_support.h"

using namespace ui_test;

struct Outcome {
  QString path_box;
  QString database_name;
  QStringList tables;
  QStringList messages;
};

static Outcome outcome(Form1& form, const QStringList& messages) {
  return {form.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), QString::fromStdString(form.data1().DatabaseName),
          items(form.findChild<QWidget*>(QStringLiteral("lstTables"))), messages};
}

class OpenFileTest : public QObject {
  Q_OBJECT

 private slots:
  void sameAsChoosingInTheDialog_data();
  void sameAsChoosingInTheDialog();
};

void OpenFileTest::sameAsChoosingInTheDialog_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("tables");
  QTest::newRow("database") << corpus_file(QStringLiteral("testV2000.mdb")) << 4;
  QTest::newRow("ace database") << corpus_file(QStringLiteral("ace/spider__Northwind_2007.accdb")) << 20;
  QTest::newRow("encrypted ace database")
      << corpus_file(QStringLiteral("ace/LibraryManagementSystem__LibraryManagementDatabase.accdb")) << 0;
  QTest::newRow("missing") << QDir::temp().filePath(QStringLiteral("yok/olmayan.mdb")) << 0;
  QTest::newRow("not a database") << corpus_file(QStringLiteral("jk-types.json")) << 0;
}

void OpenFileTest::sameAsChoosingInTheDialog() {
  QFETCH(QString, file);
  QFETCH(int, tables);
  if (!corpus_present()) QSKIP("corpus not found");
  Form1 chosen;
  chosen.show();
  const Outcome expected = outcome(chosen, choose_file(chosen, file));

  Form1 given;
  given.show();
  ModalAnswers answers;
  const Outcome actual = outcome(given, answers.run([&] { given.OpenDatabaseFile(file); }));
  QCOMPARE(actual.path_box, file);
  QCOMPARE(actual.path_box, expected.path_box);
  QCOMPARE(actual.database_name, expected.database_name);
  QCOMPARE(actual.tables, expected.tables);
  QCOMPARE(actual.messages, expected.messages);
  QCOMPARE(actual.tables.size(), tables);
  QCOMPARE(actual.messages.isEmpty(), tables > 0);
}

QTEST_MAIN(OpenFileTest)
#include "open_file_test.moc"
