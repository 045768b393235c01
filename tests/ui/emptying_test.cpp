// "Dosya Boşalt" through the real window, on copies of corpus files: the grid
// reloads and shows only the headings, a typed name empties that table while
// the grid keeps its own, and every failure is shown with its number while
// the program carries on and the file stays as it was.
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "jet/database.h"
#include "main_window/form1.h"
#include "ui_support.h"

using namespace ui_test;

// Drives a real Form1 with mouse clicks on writable copies of corpus databases and checks both
// what the window shows and what the file holds. Most tests follow one path: copy a file, choose
// it, click a table so that the grid has rows, then press Command1 and look at the messages. Rows
// and bytes are read back from disk apart from the window, so a grid that merely looks empty does
// not pass. Qt Test runs init before each test function, which gives each one a new window and a
// new temporary folder.
class EmptyingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void beforeAnyFileShowsTheErrorAndCarriesOn();
  void emptiesTheClickedTableAndShowsOnlyHeadings();
  void typedNameEmptiesThatTableWhileTheGridKeepsItsOwn();
  void refusalIsShownAndChangesNothing();
  void secondEmptyingSucceedsToo();
  void editedPathBoxDoesNotChooseTheFile();

 private:
  QString copy_of(const QString& name);
  QStringList click_empty();
  int table_row(const QString& name);
  int grid_rows();
  size_t rows_in_file(const QString& file, const QString& table);
  QByteArray bytes(const QString& file);

  std::unique_ptr<Form1> form_;
  std::unique_ptr<QTemporaryDir> dir_;
};

void EmptyingTest::init() {
  // A skip inside init also skips the test function it was called for, so no test runs without the
  // corpus.
  if (!corpus_present()) QSKIP(qPrintable("corpus folder " + corpus_dir() + " is absent"));
  dir_ = std::make_unique<QTemporaryDir>();
  form_ = std::make_unique<Form1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

QString EmptyingTest::copy_of(const QString& name) {
  QString to = dir_->filePath(name);
  QFile::copy(corpus_file(name), to);
  // QFile::copy carries the permissions over, so a copy of a read-only corpus file would refuse
  // the emptying without this.
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
  return to;
}

// Returns the messages shown while the click was handled; an empty list means the emptying ran
// without an error.
QStringList EmptyingTest::click_empty() {
  auto* button = form_->findChild<QPushButton*>(QStringLiteral("Command1"));
  ModalAnswers answers;
  return answers.run([&] { QTest::mouseClick(button, Qt::LeftButton); });
}

// Finds the row by its exact text, so the tests do not depend on the list's sort order; -1 when
// the name is not listed.
int EmptyingTest::table_row(const QString& name) {
  auto* list = form_->findChild<QListWidget*>(QStringLiteral("lstTables"));
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == name) return i;
  return -1;
}

int EmptyingTest::grid_rows() {
  auto* grid = form_->findChild<QTableView*>(QStringLiteral("DBGrid1"));
  // -1 tells a grid that has no model from a table with no rows, which gives 0.
  return grid->model() ? grid->model()->rowCount() : -1;
}

// Opens the file afresh and steps a cursor to its end, counting what is stored. The table must
// exist, since the result of find is dereferenced unchecked.
size_t EmptyingTest::rows_in_file(const QString& file, const QString& table) {
  auto db = jet::Database::open(file.toStdString());
  jet::TableDef def = db->table_def(*db->find(table.toStdString()));
  size_t n = 0;
  for (jet::RowCursor rows = db->rows(def); rows.next();) ++n;
  return n;
}

QByteArray EmptyingTest::bytes(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

void EmptyingTest::beforeAnyFileShowsTheErrorAndCarriesOn() {
  QStringList messages = click_empty();
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(QStringLiteral("3024")), qPrintable(messages[0]));
  QVERIFY(form_->isVisible());
}

void EmptyingTest::emptiesTheClickedTableAndShowsOnlyHeadings() {
  QString file = copy_of(QStringLiteral("jk-relations.mdb"));
  QVERIFY(choose_file(*form_, file).isEmpty());
  const QString table = QStringLiteral("Sipariş Ayrıntıları");
  QVERIFY(click_table(*form_, table_row(table)).isEmpty());
  QStringList headings = grid_headings(*form_);
  // Shows that there were rows to lose, so the 0 below is the work of the click.
  QCOMPARE(grid_rows(), 15);
  QVERIFY(click_empty().isEmpty());
  QCOMPARE(grid_rows(), 0);
  QCOMPARE(grid_headings(*form_), headings);
  QCOMPARE(rows_in_file(file, table), size_t{0});
}

void EmptyingTest::typedNameEmptiesThatTableWhileTheGridKeepsItsOwn() {
  QString file = copy_of(QStringLiteral("jk-relations.mdb"));
  choose_file(*form_, file);
  QVERIFY(click_table(*form_, table_row(QStringLiteral("Kategoriler"))).isEmpty());
  // Typed after the click on Kategoriler: the box now names one table while the grid is still
  // bound to the other.
  form_->findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("Ürünler"));
  QVERIFY(click_empty().isEmpty());
  QCOMPARE(rows_in_file(file, QStringLiteral("Ürünler")), size_t{0});
  QCOMPARE(rows_in_file(file, QStringLiteral("Kategoriler")), size_t{5});
  QCOMPARE(grid_rows(), 5);  // still Kategoriler, reloaded
}

void EmptyingTest::refusalIsShownAndChangesNothing() {
  QString file = copy_of(QStringLiteral("jk-relations.mdb"));
  choose_file(*form_, file);
  click_table(*form_, table_row(QStringLiteral("Kategoriler")));
  // Taken after the file was chosen and the table shown, so the comparison covers the emptying
  // alone.
  QByteArray before = bytes(file);
  QStringList messages = click_empty();
  QCOMPARE(messages.size(), 1);
  // The message has to name Ürünler, the other table involved in the refusal, and not just carry
  // the number.
  QVERIFY2(messages[0].contains(QStringLiteral("3200")) && messages[0].contains(QStringLiteral("Ürünler")),
           qPrintable(messages[0]));
  QCOMPARE(bytes(file), before);
  QCOMPARE(grid_rows(), 5);
  QVERIFY(form_->isVisible());
}

void EmptyingTest::secondEmptyingSucceedsToo() {
  QString file = copy_of(QStringLiteral("testV2000.mdb"));
  choose_file(*form_, file);
  click_table(*form_, table_row(QStringLiteral("Table1")));
  QVERIFY(click_empty().isEmpty());
  // The table has no rows by now, and emptying it again must not count as an error.
  QVERIFY(click_empty().isEmpty());
  QCOMPARE(grid_rows(), 0);
}

void EmptyingTest::editedPathBoxDoesNotChooseTheFile() {
  QString chosen = copy_of(QStringLiteral("testV2000.mdb"));
  QString other = dir_->filePath(QStringLiteral("other.mdb"));
  QFile::copy(corpus_file(QStringLiteral("testV2000.mdb")), other);
  QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
  choose_file(*form_, chosen);
  click_table(*form_, table_row(QStringLiteral("Table1")));
  // Both files hold the same Table1, so emptying the wrong one would succeed silently; only the
  // two checks at the end tell them apart.
  form_->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(other);
  QByteArray untouched = bytes(other);
  QVERIFY(click_empty().isEmpty());
  QCOMPARE(rows_in_file(chosen, QStringLiteral("Table1")), size_t{0});
  QCOMPARE(bytes(other), untouched);
}

QTEST_MAIN(EmptyingTest)
#include "emptying_test.moc"
