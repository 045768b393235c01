// Where the grid stands after a reload: a new record source starts at its
// first row and column; a reload of the same one (after an emptying) keeps
// the position where it still exists. The headings are never blank: the
// heading strip stands where the cells do.
#include <algorithm>

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "fixture_sets.h"
#include "main_window/form1.h"
#include "main_window/grid_model.h"
#include "main_window/grid_view.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

const QString kWide = QStringLiteral("Geniş Tablo");   // 200 columns, 1000 rows
const QString kOther = QStringLiteral("Çok Dizinli");  // 20 columns

QStringList click_empty(Form1& form) {
  ModalAnswers answers;
  auto* button = form.findChild<QPushButton*>(QStringLiteral("Command1"));
  return answers.run([&] { QTest::mouseClick(button, Qt::LeftButton); });
}

int table_row(Form1& form, const QString& name) {
  return int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf(name));
}

// The heading strip shows columns, from the column the scroll bar stands at
// (it scrolls a column at a time; at its end, so that the last column ends at
// the right edge), and the cells show the same ones.
bool headings_shown(QTableView* grid) {
  QHeaderView* header = grid->horizontalHeader();
  const QScrollBar* scroll = grid->horizontalScrollBar();
  const int bar = scroll->value();
  const int at_bar = bar > 0 && bar == scroll->maximum()
                         ? std::max(0, header->length() - grid->viewport()->width())
                         : header->sectionPosition(header->logicalIndex(bar));
  const int column = grid->columnAt(0);
  if (column < 0 || header->logicalIndexAt(0) != column || header->offset() != at_bar) {
    qWarning() << "first column" << column << "first heading" << header->logicalIndexAt(0) << "offset"
               << header->offset() << "bar" << bar << "at the bar" << at_bar;
    return false;
  }
  return true;
}

}  // namespace

class GridPositionTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void newRecordSourceStartsAtTheFirstRowAndColumn();
  void reloadOfTheSameSourceKeepsThePosition();
  void emptiedTableKeepsItsHeadingsInPlace();
  void reloadKeepsThePositionPastTheModelsWindow();

 private:
  QTableView* grid() { return form_->findChild<QTableView*>(QStringLiteral("DBGrid1")); }
  void scroll_far();

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1> form_;
};

void GridPositionTest::init() {
  if (!corpus_present()) QSKIP(qPrintable("corpus folder " + corpus_dir() + " is absent"));
  dir_ = std::make_unique<QTemporaryDir>();
  const QString copy = dir_->filePath(QStringLiteral("geniş.mdb"));
  QVERIFY(QFile::copy(corpus_file(QStringLiteral("jk-wide.mdb")), copy));
  QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  form_ = std::make_unique<Form1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  QVERIFY(choose_file(*form_, copy).isEmpty());
  QVERIFY(click_table(*form_, table_row(*form_, kWide)).isEmpty());
}

// Sideways to the last columns and down the table, with a current cell there.
void GridPositionTest::scroll_far() {
  QTableView* g = grid();
  g->setFocus();
  g->setCurrentIndex(g->model()->index(0, 0));
  QTest::keyClick(g, Qt::Key_End);
  for (int i = 0; i < 3; ++i) QTest::keyClick(g, Qt::Key_PageDown);
  QVERIFY(g->horizontalScrollBar()->value() > 0);
  QVERIFY(g->verticalScrollBar()->value() > 0);
  QVERIFY(headings_shown(g));
}

void GridPositionTest::newRecordSourceStartsAtTheFirstRowAndColumn() {
  scroll_far();
  QVERIFY(click_table(*form_, table_row(*form_, kOther)).isEmpty());
  QTableView* g = grid();
  QCOMPARE(g->horizontalScrollBar()->value(), 0);
  QCOMPARE(g->verticalScrollBar()->value(), 0);
  QCOMPARE(g->columnAt(0), 0);
  QCOMPARE(g->rowAt(0), 0);
  QVERIFY(headings_shown(g));
  QVERIFY(!g->currentIndex().isValid());
}

// Another table emptied while the grid shows this one: the grid reloads the
// same table and stays where it was, current cell and all.
void GridPositionTest::reloadOfTheSameSourceKeepsThePosition() {
  scroll_far();
  QTableView* g = grid();
  const int across = g->horizontalScrollBar()->value();
  const int down = g->verticalScrollBar()->value();
  const QModelIndex current = g->currentIndex();
  form_->findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(kOther);
  QVERIFY(click_empty(*form_).isEmpty());
  QCOMPARE(g->model()->rowCount(), 1000);
  QCOMPARE(g->horizontalScrollBar()->value(), across);
  QCOMPARE(g->verticalScrollBar()->value(), down);
  QCOMPARE(g->currentIndex(), current);
  QVERIFY(headings_shown(g));
}

// The shown table emptied: its columns are still there, so the grid stays
// sideways where it was, the headings with it; the next table then opens at
// its first column.
void GridPositionTest::emptiedTableKeepsItsHeadingsInPlace() {
  scroll_far();
  QTableView* g = grid();
  const int across = g->horizontalScrollBar()->value();
  QVERIFY(click_empty(*form_).isEmpty());
  QCOMPARE(g->model()->rowCount(), 0);
  QCOMPARE(g->horizontalScrollBar()->value(), across);
  QVERIFY(headings_shown(g));
  QVERIFY(click_table(*form_, table_row(*form_, kOther)).isEmpty());
  QCOMPARE(g->horizontalScrollBar()->value(), 0);
  QCOMPARE(g->columnAt(0), 0);
  QVERIFY(headings_shown(g));
}

// A table longer than the model's window, reloaded while the grid stands
// near its end: the top row and the current row are the same table rows after
// the reload. Row i of the built table has number i + 1 in its first column.
void GridPositionTest::reloadKeepsThePositionPastTheModelsWindow() {
  const int rows = GridModel::kWindowRows + 2000;
  const QString file = dir_->filePath(QStringLiteral("uzun.mdb"));
  fixture::build(fixture::bench_database(4, uint64_t(rows)), file.toStdString());
  QVERIFY(choose_file(*form_, file).isEmpty());
  QVERIFY(click_table(*form_, table_row(*form_, QStringLiteral("Ana"))).isEmpty());
  auto* view = static_cast<GridView*>(grid());
  auto* model = qobject_cast<GridModel*>(view->model());
  view->setFocus();
  view->setCurrentIndex(model->index(0, 0));
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Home);
  for (int i = 0; i < 4; ++i) QTest::keyClick(view, Qt::Key_PageUp);
  const long long current = view->current_table_row();
  const int top = view->verticalScrollBar()->value();
  QVERIFY(current > GridModel::kWindowRows && top > GridModel::kWindowRows);

  form_->findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("Çocuk"));
  QVERIFY(click_empty(*form_).isEmpty());
  QCOMPARE(model->table_rows(), size_t(rows));
  QCOMPARE(view->verticalScrollBar()->value(), top);
  QCOMPARE(view->current_table_row(), current);
  QVERIFY(view->currentIndex().isValid());
  QCOMPARE(view->currentIndex().data().toString(), QString::number(current + 1));
  const QModelIndex at_top = model->index(view->rowAt(0), 0);
  QCOMPARE(at_top.data().toString().toLongLong(), top + 1);
}

QTEST_MAIN(GridPositionTest)
#include "grid_position_test.moc"
