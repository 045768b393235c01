// The grid's first screen of a table longer than the keyset counts at the
// reload: the screen is drawn before every data page is read, the rows are
// counted between events afterwards, and the table's end (Ctrl+End, the thumb
// at the bar's end) is its real end even before that count is done. A page
// found damaged after the first screen is reported once. Row i of the built
// table has number i + 1 in its first column.
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "engine/data_control.h"
#include "engine/keyset.h"
#include "fixture_sets.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "main_window/form1.h"
#include "main_window/grid_model.h"
#include "main_window/grid_view.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

// Some 2,000 data pages: more than the keyset counts at the reload.
constexpr int kRows = 100000;

// One table built for all the cases; each case shows a copy of its own.
struct BuiltTable {
  QTemporaryDir dir;
  QString file;
  size_t data_pages = 0;
  std::vector<uint32_t> pages;
};

const BuiltTable& built() {
  static BuiltTable t = [] {
    BuiltTable b;
    b.file = b.dir.filePath(QStringLiteral("built.mdb"));
    fixture::build(fixture::bench_database(3, kRows), b.file.toStdString());
    auto db = jet::Database::open(b.file.toStdString());
    const jet::TableDef def = db->table_def(db->table("Ana"));
    const jet::RowCursor rows = db->rows(def);
    b.pages.assign(rows.data_pages().begin(), rows.data_pages().end());
    b.data_pages = b.pages.size();
    return b;
  }();
  return t;
}

void build_table(BuiltTable& t) {
  t.file = t.dir.filePath(QStringLiteral("uzun tablo.mdb"));
  QFile::copy(built().file, t.file);
  t.pages = built().pages;
  t.data_pages = built().data_pages;
}

QTableView* show_ana(Form1& form, const QString& file, QStringList* messages = nullptr) {
  if (!choose_file(form, file).isEmpty()) return nullptr;
  const int row = int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf("Ana"));
  const QStringList said = click_table(form, row);
  if (messages) *messages = said;
  else if (!said.isEmpty()) return nullptr;
  return form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
}

// The bar's maximum when the whole table is laid out: the table's rows less
// those of one screen, give or take a part-shown row.
bool bar_spans_the_table(QTableView* grid) {
  const int screen_rows = grid->viewport()->height() / grid->rowHeight(0);
  const int max = grid->verticalScrollBar()->maximum();
  return max >= kRows - screen_rows - 1 && max < kRows;
}

}  // namespace

class GridCountTest : public QObject {
  Q_OBJECT

 private slots:
  void firstScreenComesBeforeTheCount();
  void countEndsBetweenEvents();
  void thumbAtTheEndFinishesTheCount();
  void damagedPageAfterTheFirstScreenIsReportedOnce();
  void writerHoldingTheFileDelaysTheCountWithoutAWait();
};

// The first screen is drawn with the count unfinished (the pages it read say
// so, not the clock); Ctrl+End then reaches the table's real last row.
void GridCountTest::firstScreenComesBeforeTheCount() {
  BuiltTable t;
  build_table(t);
  QVERIFY(t.data_pages > engine::Keyset::kFirstCountPages);
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTableView* grid = show_ana(form, t.file);
  QVERIFY(grid);
  auto* model = qobject_cast<GridModel*>(grid->model());
  engine::Keyset* keyset = form.data1().Recordset();
  QVERIFY(keyset && model);
  grid->repaint();
  QVERIFY(!keyset->counted());
  QVERIFY2(keyset->pages_counted() < t.data_pages, qPrintable(QString::number(keyset->pages_counted())));
  QVERIFY(model->counting());
  QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
  QVERIFY(model->table_rows() < size_t(kRows));

  grid->setFocus();
  grid->setCurrentIndex(model->index(0, 0));
  QTest::keyClick(grid, Qt::Key_PageDown);
  QVERIFY(model->counting());
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QVERIFY(keyset->counted());
  QCOMPARE(model->table_rows(), size_t(kRows));
  auto* view = static_cast<GridView*>(grid);
  QCOMPARE(view->current_table_row(), kRows - 1);
  QCOMPARE(model->index(grid->currentIndex().row(), 0).data().toString(), QString::number(kRows));
  QVERIFY2(bar_spans_the_table(grid), qPrintable(QString::number(grid->verticalScrollBar()->maximum())));
  QCOMPARE(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
}

// Left alone, the window counts the rest by itself, and the bar grows to the
// whole table.
void GridCountTest::countEndsBetweenEvents() {
  BuiltTable t;
  build_table(t);
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTableView* grid = show_ana(form, t.file);
  QVERIFY(grid);
  auto* model = qobject_cast<GridModel*>(grid->model());
  QVERIFY(model->counting());
  QVERIFY(!bar_spans_the_table(grid));
  QTRY_VERIFY(!model->counting());
  QCOMPARE(model->table_rows(), size_t(kRows));
  QCOMPARE(form.data1().Recordset()->pages_counted(), t.data_pages);
  QVERIFY2(bar_spans_the_table(grid), qPrintable(QString::number(grid->verticalScrollBar()->maximum())));
  QVERIFY(form.data1().Recordset()->located_bytes() < size_t(kRows));
}

// The thumb dragged to the end of the bar while the count goes on: the count
// is finished first, and the screen shows the table's last rows.
void GridCountTest::thumbAtTheEndFinishesTheCount() {
  BuiltTable t;
  build_table(t);
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTableView* grid = show_ana(form, t.file);
  QVERIFY(grid);
  auto* model = qobject_cast<GridModel*>(grid->model());
  QVERIFY(model->counting());
  QScrollBar* bar = grid->verticalScrollBar();
  bar->setValue(bar->maximum());
  QVERIFY(!model->counting());
  QVERIFY2(bar_spans_the_table(grid), qPrintable(QString::number(bar->maximum())));
  QCOMPARE(bar->value(), bar->maximum());
  grid->repaint();
  const int last_shown = grid->rowAt(grid->viewport()->height() - 1);
  const QModelIndex bottom = model->index(last_shown < 0 ? model->rowCount() - 1 : last_shown, 0);
  QCOMPARE(bottom.data().toString(), QString::number(kRows));
}

// A page past those counted at the reload claims more slots than a row
// pointer can address: the first screen shows, then the count meets the page,
// the message names it, once, and the grid shows no rows rather than a
// shorter table.
void GridCountTest::damagedPageAfterTheFirstScreenIsReportedOnce() {
  BuiltTable t;
  build_table(t);
  const uint32_t page = t.pages[engine::Keyset::kFirstCountPages + 100];
  {
    auto db = jet::Database::open(t.file.toStdString());
    const qint64 at = qint64(page) * db->cache().page_size() + db->cache().format().data_row_count;
    db.reset();
    QFile f(t.file);
    QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(at));
    QVERIFY(f.write("\xFF\xFF", 2) == 2);
  }
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QStringList at_click;
  QTableView* grid = show_ana(form, t.file, &at_click);
  QVERIFY(grid);
  QVERIFY(at_click.isEmpty());
  auto* model = qobject_cast<GridModel*>(grid->model());
  QVERIFY(model->table_rows() > 0);
  ModalAnswers answers;
  const QStringList messages = answers.run([&] {
    QTRY_VERIFY(!model->counting());
    QTest::qWait(200);  // the report, and time for a second one that must not come
  });
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(QStringLiteral("3049")) && messages[0].contains(QString::number(page)),
           qPrintable(messages[0]));
  QCOMPARE(model->table_rows(), size_t{0});
  QCOMPARE(model->rowCount(), 0);
  QCOMPARE(form.data1().Recordset(), nullptr);
}

// Another open of the file holds its exclusive lock, as a writer does: the
// count neither waits for it nor fails (Ctrl+End comes back at once, and no
// message shows); it goes on once the lock is gone.
void GridCountTest::writerHoldingTheFileDelaysTheCountWithoutAWait() {
  BuiltTable t;
  build_table(t);
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTableView* grid = show_ana(form, t.file);
  QVERIFY(grid);
  auto* model = qobject_cast<GridModel*>(grid->model());
  QVERIFY(model->counting());
  const size_t shown = model->table_rows();
  auto writer = jet::open_posix_file(t.file.toStdString(), jet::OpenMode::kReadWrite);
  QVERIFY(writer->lock_exclusive());
  ModalAnswers answers;
  const QStringList messages = answers.run([&] {
    grid->setFocus();
    grid->setCurrentIndex(model->index(0, 0));
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));  // a wait takes seconds
    QTest::qWait(300);  // slices tried meanwhile find the file locked
  });
  QVERIFY(messages.isEmpty());
  QVERIFY(model->counting());
  QCOMPARE(model->table_rows(), shown);
  QVERIFY(model->locked_reads() > 0);
  writer->unlock();
  QTRY_VERIFY(!model->counting());
  QCOMPARE(model->table_rows(), size_t(kRows));
  QVERIFY(form.data1().Recordset() != nullptr);
}

QTEST_MAIN(GridCountTest)
#include "grid_count_test.moc"
