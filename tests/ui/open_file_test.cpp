// A database file given on the command line (a desktop opening a file with
// the program) is opened exactly as when the same file is chosen in the file
// dialog: the same path box, database name, table list and error boxes.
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
  QTest::newRow("database") << corpus_file(QStringLiteral("testV2000.mdb"));
  QTest::newRow("missing") << QDir::temp().filePath(QStringLiteral("yok/olmayan.mdb"));
  QTest::newRow("not a database") << corpus_file(QStringLiteral("jk-types.json"));
}

void OpenFileTest::sameAsChoosingInTheDialog() {
  QFETCH(QString, file);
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
}

QTEST_MAIN(OpenFileTest)
#include "open_file_test.moc"
