// The grid bound to the data control: every corpus table's cells against the
// goldens, a row deleted after the reload, and the grid's keys. Runs under the
// Turkish locale (set by the test's environment), so the decimal separator is
// a comma.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "jet/database.h"
#include "main_window/form1.h"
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
};

void GridTest::init() {
  if (!corpus_present()) QSKIP(qPrintable("corpus folder " + corpus_dir() + " is absent"));
}

// The text a golden value must show as, written from the golden's own form.
static QString expected_text(const QString& type, const QJsonValue& v) {
  if (v.isNull()) return {};
  if (type == "text" || type == "memo" || type == "guid") return v.toString();
  if (type == "byte" || type == "integer" || type == "long" || type == "bigint")
    return QString::number(v.toInteger());
  if (type == "numeric") return v.toString().replace('.', ',');
  if (type == "currency") {
    QString s = v.toString();
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    return s.replace('.', ',');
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
            const double read = QString(shown).replace(',', '.').toDouble(&ok);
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

QTEST_MAIN(GridTest)
#include "grid_test.moc"
