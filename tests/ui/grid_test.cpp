// The grid bound to the data control: every corpus table's cells against the
// goldens, a row deleted after the reload, and the grid's keys. Numbers show
// the decimal separator of the locale the suite runs under (scripts/test runs
// it under C.UTF-8, a point, and under tr_TR.UTF-8, a comma).
#include <cstdlib>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "fixture_sets.h"
#include "jet/database.h"
#include "main_window/form1.h"
#include "main_window/grid_model.h"
#include "main_window/grid_view.h"
#include "main_window/value_display.h"
#include "ui_support.h"

using namespace ui_test;

class GridTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cellsMatchTheGoldens();
  void deletedRowShowsAsDeleted();
  void arrowsMoveTheCellAndTabLeaves();
  void anyRowIsReachedAtOnce();
  void changedFileRedrawsTheWholeViewport();
  void longMemoTooltipFitsTheScreen();
  void columnsStartWideEnoughWithinACap();
  void lastRowsFitTheirColumnsToo();
  void longTableIsReachedThroughTheWindow();
  void waitCursorWhileATableLoads();
  void unreadableRowShowsAnErrorInItsCells();
  void damagedPageIsReportedWhenTheTableIsClicked();
};

void GridTest::init() {
  if (!corpus_present()) QSKIP(qPrintable("corpus folder " + corpus_dir() + " is absent"));
}

static QString decimal_point() { return QLocale::system().decimalPoint(); }

// The text a golden value must show as, written from the golden's own form.
static QString expected_text(const QString& type, const QJsonValue& v) {
  if (v.isNull()) return {};
  if (type == "text" || type == "memo" || type == "guid") return v.toString();
  if (type == "byte" || type == "integer" || type == "long" || type == "bigint")
    return QString::number(v.toInteger());
  if (type == "numeric") return v.toString().replace('.', decimal_point());
  if (type == "currency") {
    QString s = v.toString();
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    return s.replace('.', decimal_point());
  }
  if (type == "binary" || type == "ole") {
    const qint64 size = v.isObject() ? v.toObject().value("len").toInteger() : v.toString().size() / 2;
    return QStringLiteral("<%1, %2 bytes>").arg(type == "ole" ? "OLE Object" : "Binary").arg(size);
  }
  return QStringLiteral("?");  // dates: checked in the value display test
}

static void fetch_all(QAbstractItemModel* model) {
  while (model->canFetchMore({})) model->fetchMore({});
}

void GridTest::cellsMatchTheGoldens() {
  Form1 form;
  form.show();
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  for (const QString& file : golden_files()) {
    const Golden g = golden(file);
    if (g.password_protected) continue;
    QVERIFY(choose_file(form, corpus_file(file)).isEmpty());
    for (const GoldenTable& t : g.tables) {
      const QStringList names = items(form.findChild<QWidget*>(QStringLiteral("lstTables")));
      QVERIFY(click_table(form, int(names.indexOf(t.name))).isEmpty());
      QAbstractItemModel* model = grid->model();
      fetch_all(model);
      QCOMPARE(model->rowCount(), int(t.rows.size()));
      for (int r = 0; r < model->rowCount(); ++r) {
        const QJsonArray row = t.rows[r].toArray();
        for (int c = 0; c < model->columnCount(); ++c) {
          const QModelIndex cell = model->index(r, c);
          const QString type = t.types[c];
          const QString where = file + " / " + t.name + " / row " + QString::number(r) + " / " + t.columns[c];
          QVERIFY2(!(model->flags(cell) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)), qPrintable(where));
          if (type == "boolean") {
            QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), row[c].toBool() ? int(Qt::Checked) : int(Qt::Unchecked));
            continue;
          }
          const QString shown = cell.data(Qt::DisplayRole).toString();
          if (type == "datetime") {
            QVERIFY2(shown.isEmpty() == row[c].isNull(), qPrintable(where));
          } else if (type == "memo") {  // a long one is cut, with an ellipsis
            const QString memo = expected_text(type, row[c]);
            QCOMPARE(shown, memo.size() <= kMemoCellChars ? memo : memo.left(kMemoCellChars) + QChar(0x2026));
          } else if (type == "double" || type == "single") {  // the digits are checked in the value display test
            bool ok = false;
            const double read = QString(shown).replace(decimal_point(), ".").toDouble(&ok);
            QVERIFY2(ok == !row[c].isNull(), qPrintable(where + ": " + shown));
            const double want = row[c].toDouble();
            QVERIFY2(row[c].isNull() || (type == "single" ? float(read) == float(want) : read == want),
                     qPrintable(where + ": " + shown));
          } else if (expected_text(type, row[c]) != "?") {
            QVERIFY2(shown == expected_text(type, row[c]),
                     qPrintable(where + ": " + shown + " != " + expected_text(type, row[c])));
          }
        }
      }
    }
  }
}

// Marks a row deleted in the file, as another program deleting it would
// (Jet 4 data page: the row offset table starts at byte 14).
static void delete_row_in_file(const QString& path, quint32 page, quint16 row) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadWrite));
  const qint64 at = qint64(page) * 4096 + 14 + 2 * row;
  QVERIFY(f.seek(at + 1));
  char high = 0;
  QVERIFY(f.getChar(&high));
  QVERIFY(f.seek(at + 1));
  QVERIFY(f.putChar(char(high | 0xC0)));
}

void GridTest::deletedRowShowsAsDeleted() {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("kopya.mdb"));
  QVERIFY(QFile::copy(corpus_file(QStringLiteral("testV2000.mdb")), copy));
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(choose_file(form, copy).isEmpty());
  QVERIFY(click_table(form, int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf("Table1"))).isEmpty());
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  QCOMPARE(grid->model()->rowCount(), 2);
  QVERIFY(grid->model()->index(0, 0).data().toString() != QStringLiteral("#Deleted"));

  jet::RowId first;
  {
    auto db = jet::Database::open(copy.toStdString());
    const jet::TableDef def = db->table_def(*db->find("Table1"));
    jet::RowCursor cursor = db->rows(def);
    QVERIFY(cursor.next());
    first = cursor.id();
  }
  delete_row_in_file(copy, first.page, first.row);
  grid->viewport()->repaint();  // a drawing pass reads the rows afresh
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    QCOMPARE(grid->model()->index(0, c).data().toString(), QStringLiteral("#Deleted"));
  QVERIFY(grid->model()->index(1, 0).data().toString() != QStringLiteral("#Deleted"));
}

void GridTest::arrowsMoveTheCellAndTabLeaves() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QVERIFY(choose_file(form, corpus_file(QStringLiteral("testV2000.mdb"))).isEmpty());
  QVERIFY(click_table(form, int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf("Table1"))).isEmpty());
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  grid->setFocus();
  QVERIFY(grid->hasFocus());
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QTest::keyClick(grid, Qt::Key_Right);
  QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
  QTest::keyClick(grid, Qt::Key_Down);
  QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
  QTest::keyClick(grid, Qt::Key_Down);  // no wrap past the last row
  QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
  QTest::keyClick(grid, Qt::Key_Left);
  QTest::keyClick(grid, Qt::Key_Left);  // nor before the first column
  QCOMPARE(grid->currentIndex(), grid->model()->index(1, 0));
  QVERIFY(grid->selectionModel()->isRowSelected(1, {}));
  QTest::keyClick(grid, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form.findChild<QWidget*>(QStringLiteral("Command1")));
}

// Chooses `file` and clicks its table `name`; the grid then shows that table.
static QTableView* show_table(Form1& form, const QString& file, const QString& name) {
  if (!choose_file(form, file).isEmpty()) return nullptr;
  const int row = int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf(name));
  if (row < 0 || !click_table(form, row).isEmpty()) return nullptr;
  return form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
}

static const GoldenTable& golden_table(const Golden& g, const QString& name) {
  for (const GoldenTable& t : g.tables)
    if (t.name == name) return t;
  qFatal("no golden table %s", qPrintable(name));
}

// The row's text and whole-number cells against the golden.
static bool row_matches(QAbstractItemModel* model, const GoldenTable& t, int r) {
  const QJsonArray row = t.rows[r].toArray();
  for (int c = 0; c < model->columnCount(); ++c) {
    if (t.types[c] != "text" && t.types[c] != "long" && t.types[c] != "integer") continue;
    const QString shown = model->index(r, c).data().toString();
    if (shown != expected_text(t.types[c], row[c])) {
      qWarning() << "row" << r << t.columns[c] << shown << "!=" << expected_text(t.types[c], row[c]);
      return false;
    }
  }
  return true;
}

static bool row_on_screen(QTableView* grid, int r) {
  const int column = grid->columnAt(0);
  return grid->viewport()->rect().intersects(grid->visualRect(grid->model()->index(r, column < 0 ? 0 : column)));
}

// Every row is there from the first screen: the scroll bar spans them all,
// and Ctrl+End, Page Down and a dragged thumb land on their row at once.
void GridTest::anyRowIsReachedAtOnce() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString name = QStringLiteral("Geniş Tablo");
  const Golden g = golden(QStringLiteral("jk-wide.mdb"));
  const GoldenTable& t = golden_table(g, name);
  QTableView* grid = show_table(form, corpus_file(QStringLiteral("jk-wide.mdb")), name);
  QVERIFY(grid);
  QAbstractItemModel* model = grid->model();
  const int last = int(t.rows.size()) - 1;
  QCOMPARE(model->rowCount(), last + 1);
  QVERIFY(!model->canFetchMore({}));
  QScrollBar* bar = grid->verticalScrollBar();
  const int screen_rows = grid->viewport()->height() / grid->rowHeight(0);
  QVERIFY2(bar->maximum() >= last + 1 - screen_rows - 1, qPrintable(QString::number(bar->maximum())));

  grid->setFocus();
  grid->setCurrentIndex(model->index(0, 0));
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(grid->currentIndex().row(), last);
  QVERIFY(row_on_screen(grid, last));
  QVERIFY(row_matches(model, t, last));

  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(grid->currentIndex().row(), 0);
  QTest::keyClick(grid, Qt::Key_PageDown);
  const int paged = grid->currentIndex().row();
  QVERIFY2(paged >= screen_rows - 2 && paged <= screen_rows + 1, qPrintable(QString::number(paged)));
  QVERIFY(row_matches(model, t, paged));

  // The thumb dragged to the middle, then to the bottom.
  for (const int target : {bar->maximum() / 2, bar->maximum()}) {
    bar->setSliderDown(true);
    bar->setSliderPosition(target);
    bar->setSliderDown(false);
    // At the bottom the top row may be cut, so that the last row shows whole.
    QVERIFY2(std::abs(grid->rowAt(0) - target) <= 1, qPrintable(QString::number(grid->rowAt(0))));
    QVERIFY(row_on_screen(grid, target));
    QVERIFY(row_matches(model, t, target));
  }
  QVERIFY(row_on_screen(grid, last));
  QVERIFY(row_matches(model, t, last));
}

// Records the areas of each paint event of a widget.
class PaintLog : public QObject {
 public:
  QList<QRect> rects;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(e)->rect();
    return false;
  }
};

// After another program changed the file, a scroll that exposes one new row
// must not leave the other rows as they were drawn before the change.
void GridTest::changedFileRedrawsTheWholeViewport() {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("geniş.mdb"));
  QVERIFY(QFile::copy(corpus_file(QStringLiteral("jk-wide.mdb")), copy));
  QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTableView* grid = show_table(form, copy, QStringLiteral("Geniş Tablo"));
  QVERIFY(grid);
  grid->viewport()->repaint();  // the first screen drawn

  std::vector<jet::RowId> ids;
  {
    auto db = jet::Database::open(copy.toStdString());
    const jet::TableDef def = db->table_def(*db->find("Geniş Tablo"));
    jet::RowCursor cursor = db->rows(def);
    while (cursor.next()) ids.push_back(cursor.id());
  }
  QCOMPARE(int(ids.size()), grid->model()->rowCount());
  PaintLog log;
  grid->viewport()->installEventFilter(&log);
  for (int r : {2, 3}) delete_row_in_file(copy, ids[size_t(r)].page, ids[size_t(r)].row);
  grid->verticalScrollBar()->setValue(1);
  const auto whole = [&] {
    for (const QRect& r : log.rects)
      if (r.contains(grid->viewport()->rect())) return true;
    return false;
  };
  // The scroll's own paint comes first; the one that redraws the rest follows.
  QTRY_VERIFY2(whole(), "the rows kept from before the change were not drawn again");
  grid->viewport()->removeEventFilter(&log);
  for (int r : {2, 3}) QCOMPARE(grid->model()->index(r, 0).data().toString(), QStringLiteral("#Deleted"));
  QVERIFY(grid->model()->index(4, 0).data().toString() != QStringLiteral("#Deleted"));
}

// The tooltip of a long memo shows its start, and fits on the screen.
void GridTest::longMemoTooltipFitsTheScreen() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString name = QStringLiteral("Müşteri Listesi");
  const Golden g = golden(QStringLiteral("jk-types.mdb"));
  const GoldenTable& t = golden_table(g, name);
  QTableView* grid = show_table(form, corpus_file(QStringLiteral("jk-types.mdb")), name);
  QVERIFY(grid);
  const int notes = int(t.columns.indexOf(QStringLiteral("Notlar")));
  QVERIFY(notes >= 0);
  const QRect screen = grid->screen()->availableGeometry();
  int checked = 0;
  for (int r = 0; r < int(t.rows.size()); ++r) {
    const QString memo = t.rows[r].toArray()[notes].toString();
    if (memo.size() < 3000) continue;
    ++checked;
    const QModelIndex cell = grid->model()->index(r, notes);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    QTextDocument doc;
    doc.setHtml(tip);
    QString shown = doc.toPlainText().remove(QChar::LineSeparator).remove(u'\n');
    QVERIFY(shown.endsWith(QChar(0x2026)));
    shown.chop(1);
    QVERIFY(shown.size() >= 100);
    QVERIFY(QString(memo).remove(u'\r').remove(u'\n').startsWith(shown));

    grid->scrollTo(cell);
    QToolTip::showText(grid->viewport()->mapToGlobal(grid->visualRect(cell).center()), tip, grid->viewport());
    QWidget* label = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) label = w;
    QVERIFY(label);
    QVERIFY2(label->width() <= screen.width() && label->height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(label->width()).arg(label->height())));
    QToolTip::hideText();
  }
  QCOMPARE(checked, 3);
}

// Each column starts wide enough for its heading and the values on the first
// screen, but no wider than the cap.
void GridTest::columnsStartWideEnoughWithinACap() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const Golden g = golden(QStringLiteral("jk-types.mdb"));
  const GoldenTable& t = golden_table(g, QStringLiteral("Müşteri Listesi"));
  QTableView* grid = show_table(form, corpus_file(QStringLiteral("jk-types.mdb")), QStringLiteral("Müşteri Listesi"));
  QVERIFY(grid);
  QAbstractItemModel* model = grid->model();
  const QFontMetrics heading(grid->horizontalHeader()->font());
  const QFontMetrics cell(grid->font());
  int capped = 0;
  for (int c = 0; c < model->columnCount(); ++c) {
    const int width = grid->columnWidth(c);
    const QString where = model->headerData(c, Qt::Horizontal).toString();
    QVERIFY2(width <= GridView::kMaxStartWidth, qPrintable(where));
    if (width == GridView::kMaxStartWidth) {
      ++capped;
      continue;
    }
    QVERIFY2(heading.horizontalAdvance(where) < width, qPrintable(where));
    for (int r = 0; r < model->rowCount() && row_on_screen(grid, r); ++r)
      QVERIFY2(cell.horizontalAdvance(model->index(r, c).data().toString()) < width, qPrintable(where));
  }
  QVERIFY(capped >= 1);  // the memo column

  // A heading wider than its column ends in an ellipsis; at full width it is whole.
  auto* view = static_cast<GridView*>(grid);
  const int c = int(t.columns.indexOf(QStringLiteral("Doğum Tarihi")));
  QCOMPARE(view->shown_heading(c), t.columns[c]);
  grid->setColumnWidth(c, heading.horizontalAdvance(t.columns[c]) / 2);
  const QString cut = view->shown_heading(c);
  QVERIFY2(cut.endsWith(QChar(0x2026)) && t.columns[c].startsWith(cut.chopped(1)) && cut.size() > 1, qPrintable(cut));
}

// On a long table the last rows are wider than the first screen (a counter of
// 20,000 against 1): each column is fitted to them too, so after Ctrl+End
// every value is whole. The last row is compared with what the file was
// built from.
void GridTest::lastRowsFitTheirColumnsToo() {
  constexpr int kRows = 20000;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("uzun.mdb"));
  fixture::build(fixture::bench_database(7, kRows), file.toStdString());
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTableView* grid = show_table(form, file, QStringLiteral("Ana"));
  QVERIFY(grid);
  QAbstractItemModel* model = grid->model();
  QCOMPARE(model->rowCount(), kRows);
  grid->setFocus();
  grid->setCurrentIndex(model->index(0, 0));
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(grid->currentIndex().row(), kRows - 1);
  const QString last_kod = model->index(kRows - 1, 0).data().toString();
  QCOMPARE(last_kod, QString::number(kRows));
  QVERIFY(model->index(kRows - 1, 1).data().toString().endsWith(QStringLiteral(" ") + last_kod));
  const QFontMetrics cell(grid->font());
  for (int c = 0; c < model->columnCount(); ++c) {
    const QString where = model->headerData(c, Qt::Horizontal).toString();
    const int width = grid->columnWidth(c);
    if (width == GridView::kMaxStartWidth) continue;
    for (int r = kRows - 3; r < kRows; ++r)
      QVERIFY2(cell.horizontalAdvance(model->index(r, c).data().toString()) < width,
               qPrintable(QStringLiteral("%1, row %2, width %3").arg(where).arg(r).arg(width)));
  }
}

// A table longer than the model's window of rows: the scroll bar still spans
// the table, and the keys, a dragged thumb and the current row work in table
// rows wherever the window is. Row i of the built table has number i + 1 in
// its first column, which tells which table row a cell shows.
void GridTest::longTableIsReachedThroughTheWindow() {
  const int rows = GridModel::kWindowRows + 4000;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("çok uzun.mdb"));
  fixture::build(fixture::bench_database(11, uint64_t(rows)), file.toStdString());
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTableView* grid = show_table(form, file, QStringLiteral("Ana"));
  QVERIFY(grid);
  auto* view = static_cast<GridView*>(grid);
  auto* model = qobject_cast<GridModel*>(grid->model());
  QVERIFY(model);
  QCOMPARE(model->table_rows(), size_t(rows));
  QCOMPARE(model->rowCount(), GridModel::kWindowRows);
  QScrollBar* bar = grid->verticalScrollBar();
  const int screen_rows = grid->viewport()->height() / grid->rowHeight(0);
  QVERIFY2(bar->maximum() >= rows - screen_rows - 1 && bar->maximum() < rows,
           qPrintable(QString::number(bar->maximum())));

  // The table row of a model row, by the number it shows.
  const auto shown = [&](int model_row) { return model->index(model_row, 0).data().toString().toLongLong() - 1; };
  const auto current_shows = [&] {
    return grid->currentIndex().isValid() && shown(grid->currentIndex().row()) == view->current_table_row() &&
           row_on_screen(grid, grid->currentIndex().row()) &&
           grid->selectionModel()->isRowSelected(grid->currentIndex().row(), {});
  };
  grid->setFocus();
  grid->setCurrentIndex(model->index(0, 0));
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(view->current_table_row(), rows - 1);
  QVERIFY(current_shows());
  QCOMPARE(bar->value(), bar->maximum());
  QTest::keyClick(grid, Qt::Key_Up);
  QCOMPARE(view->current_table_row(), rows - 2);
  QVERIFY(current_shows());
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(view->current_table_row(), 0);
  QVERIFY(current_shows());
  QCOMPARE(shown(grid->rowAt(0)), 0);

  // The thumb dragged along the table: the top row is the bar's value.
  for (const int target : {bar->maximum() / 2, bar->maximum() - 3, 5, bar->maximum()}) {
    bar->setSliderDown(true);
    bar->setSliderPosition(target);
    bar->setSliderDown(false);
    QVERIFY2(std::abs(shown(grid->rowAt(0)) - target) <= 1,
             qPrintable(QStringLiteral("%1 at %2").arg(shown(grid->rowAt(0))).arg(target)));
    QVERIFY(row_on_screen(grid, grid->rowAt(0)));
  }
  // The current row (row 0, left when the thumb moved) is outside the window
  // now; Down goes on from it.
  QVERIFY(!grid->currentIndex().isValid());
  QTest::keyClick(grid, Qt::Key_Down);
  QCOMPARE(view->current_table_row(), 1);
  QVERIFY(current_shows());

  // Page Down across the end of the window: the thumb to a few screens before
  // it, then a click on the top row.
  bar->setValue(int(model->window_start()) + GridModel::kWindowRows - 3 * screen_rows);
  const QModelIndex top = model->index(grid->rowAt(0), 0);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(top).center());
  const long long clicked = view->current_table_row();
  QCOMPARE(clicked, shown(top.row()));
  for (int press = 1; press <= 5; ++press) {
    QTest::keyClick(grid, Qt::Key_PageDown);
    QVERIFY(current_shows());
    QVERIFY2(view->current_table_row() > clicked + (press - 1) * (screen_rows - 2),
             qPrintable(QString::number(view->current_table_row())));
  }
  QVERIFY(model->window_start() + size_t(GridModel::kWindowRows) > size_t(clicked + 3 * screen_rows));
  for (int press = 0; press < 5; ++press) QTest::keyClick(grid, Qt::Key_PageUp);
  QCOMPARE(view->current_table_row(), clicked);
  QVERIFY(current_shows());
}

// The reload behind a click on a table runs under the wait cursor, which goes
// when it is done.
void GridTest::waitCursorWhileATableLoads() {
  Form1 form;
  form.show();
  QVERIFY(choose_file(form, corpus_file(QStringLiteral("jk-wide.mdb"))).isEmpty());
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  int shape = -1;
  connect(grid->model(), &QAbstractItemModel::modelAboutToBeReset, this,
          [&] { shape = QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1; });
  const int row = int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf("Geniş Tablo"));
  QVERIFY(click_table(form, row).isEmpty());
  QCOMPARE(shape, int(Qt::WaitCursor));
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// A row whose slot points outside its page cannot be read: the reload that
// reads it for the first screen reports it (3049 naming the page), its cells
// say so (number in the cell, description in the tooltip), and the window
// carries on with the table's other rows.
void GridTest::unreadableRowShowsAnErrorInItsCells() {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("bozuk.mdb"));
  QVERIFY(QFile::copy(corpus_file(QStringLiteral("testV2000.mdb")), copy));
  QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  jet::RowId first;
  {
    auto db = jet::Database::open(copy.toStdString());
    const jet::TableDef def = db->table_def(*db->find("Table1"));
    jet::RowCursor cursor = db->rows(def);
    QVERIFY(cursor.next());
    first = cursor.id();
  }
  {
    QFile f(copy);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(first.page) * 4096 + 14 + 2 * first.row));
    QVERIFY(f.write("\xFF\x1F", 2) == 2);  // starts past the end of the page
  }
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(choose_file(form, copy).isEmpty());
  const QStringList messages =
      click_table(form, int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf("Table1")));
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(QStringLiteral("3049")) && messages[0].contains(QString::number(first.page)),
           qPrintable(messages[0]));
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  QCOMPARE(grid->model()->rowCount(), 2);
  grid->viewport()->repaint();
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    QCOMPARE(grid->model()->index(0, c).data().toString(), QStringLiteral("#Error 3049"));
    QVERIFY(grid->model()->index(0, c).data(Qt::ToolTipRole).toString().contains(QString::number(first.page)));
  }
}

// One data page in the middle of a 30,000-row table claims more slots than a
// row pointer can address. Clicking the table reports 3049 naming the page;
// the grid does not show the rows before it as if they were the table.
void GridTest::damagedPageIsReportedWhenTheTableIsClicked() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("hasarlı.mdb"));
  fixture::build(fixture::bench_database(5, 30000), file.toStdString());
  uint32_t page = 0;
  qint64 at = 0;
  {
    auto db = jet::Database::open(file.toStdString());
    const jet::TableDef def = db->table_def(db->table("Ana"));
    const jet::RowCursor rows = db->rows(def);
    page = rows.data_pages()[rows.data_pages().size() / 2];
    at = qint64(page) * db->cache().page_size() + db->cache().format().data_row_count;
  }
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(at));
    QVERIFY(f.write("\xFF\xFF", 2) == 2);
  }
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(choose_file(form, file).isEmpty());
  const QStringList messages =
      click_table(form, int(items(form.findChild<QWidget*>(QStringLiteral("lstTables"))).indexOf("Ana")));
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].contains(QStringLiteral("3049")) && messages[0].contains(QString::number(page)),
           qPrintable(messages[0]));
  auto* model = qobject_cast<GridModel*>(form.findChild<QTableView*>(QStringLiteral("DBGrid1"))->model());
  QCOMPARE(model->table_rows(), size_t{0});
  QCOMPARE(model->rowCount(), 0);
}

QTEST_MAIN(GridTest)
#include "grid_test.moc"
