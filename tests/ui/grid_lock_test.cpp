// The grid while another open of the file holds its exclusive lock, as a
// writer does for the whole of a write (OFD locks conflict between two opens
// even within one process): drawing, keys and reads of single cells never
// wait for it, the cells show what they showed or a placeholder, and once the
// lock goes the grid draws the rows again by itself.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "fixture_sets.h"
#include "jet/page_file.h"
#include "main_window/form1.h"
#include "main_window/grid_model.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

// Another open of the file holding its exclusive lock, on a thread of its
// own, until release() or at most kLongest: code that waits for the lock is
// then slow, not stuck.
class LockHolder {
 public:
  static constexpr std::chrono::seconds kLongest{4};

  explicit LockHolder(const QString& path) {
    std::promise<bool> locked;
    std::future<bool> taken = locked.get_future();
    thread_ = std::thread([this, path, &locked] {
      auto file = jet::open_posix_file(path.toStdString(), jet::OpenMode::kReadWrite);
      locked.set_value(file->lock_exclusive());
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, kLongest, [this] { return release_; });
      file->unlock();
    });
    held_ = taken.get();
  }
  ~LockHolder() { release(); }
  bool held() const { return held_; }
  // Returns once the lock is gone.
  void release() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
      released_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  bool held_ = false;
};

// Counts the paint events of a widget that cover all of it.
class WholePaints : public QObject {
 public:
  explicit WholePaints(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  ~WholePaints() override { widget_->removeEventFilter(this); }
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->rect().contains(widget_->rect())) ++count;
    return false;
  }

 private:
  QWidget* widget_;
};

// The longest any one event may take. The aim is well under 100 ms; this
// bound is loose for slow machines, yet far below the seconds a wait for the
// lock takes.
constexpr qint64 kEventBoundMs = 1000;

}  // namespace

class GridLockTest : public QObject {
  Q_OBJECT

 private slots:
  void lockedFileKeepsTheGridAnswering();
};

void GridLockTest::lockedFileKeepsTheGridAnswering() {
  constexpr int kRows = 3000;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("kilitli.mdb"));
  fixture::build(fixture::bench_database(3, kRows), file.toStdString());
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(choose_file(form, file).isEmpty());
  const QStringList tables = items(form.findChild<QWidget*>(QStringLiteral("lstTables")));
  QVERIFY(click_table(form, int(tables.indexOf("Ana"))).isEmpty());
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  auto* model = qobject_cast<GridModel*>(grid->model());
  QVERIFY(model);
  grid->viewport()->repaint();
  const QString first = model->index(0, 1).data().toString();
  QVERIFY(first.endsWith(QStringLiteral(" 1")));
  grid->setFocus();
  grid->setCurrentIndex(model->index(0, 0));

  LockHolder holder(file);
  QVERIFY(holder.held());
  const uint64_t misses_before = model->locked_reads();
  QElapsedTimer clock;
  const auto timed = [&](const char* what, const std::function<void()>& event) {
    clock.start();
    event();
    QVERIFY2(clock.elapsed() < kEventBoundMs, qPrintable(QStringLiteral("%1: %2 ms").arg(what).arg(clock.elapsed())));
  };
  timed("paint", [&] { grid->viewport()->repaint(); });
  timed("Down", [&] {
    QTest::keyClick(grid, Qt::Key_Down);
    grid->viewport()->repaint();
  });
  timed("Ctrl+End", [&] {
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    grid->viewport()->repaint();
  });
  timed("tooltip", [&] { model->index(kRows - 1, 1).data(Qt::ToolTipRole); });
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
  QVERIFY(table && table->tableInterface());
  QString read;
  timed("screen reader", [&] {
    QAccessibleInterface* cell = table->tableInterface()->cellAt(kRows / 2, 0);
    read = cell->text(QAccessible::Name);
    cell->state();
  });
  QCOMPARE(read, GridModel::kWaitingText);
  QCOMPARE(grid->currentIndex().row(), kRows - 1);
  QVERIFY(model->locked_reads() > misses_before);
  // Cells drawn before the lock show what they showed; the last rows, never
  // drawn (only measured), the placeholder, never an error.
  QCOMPARE(model->index(0, 1).data().toString(), first);
  QCOMPARE(model->index(kRows - 1, 0).data().toString(), GridModel::kWaitingText);
  QCOMPARE(model->index(kRows / 2, 0).data().toString(), GridModel::kWaitingText);
  // The grid keeps trying on its own while the lock is held, each time at once.
  const uint64_t misses = model->locked_reads();
  QTRY_VERIFY(model->locked_reads() >= misses + 3);
  timed("paint again", [&] { grid->viewport()->repaint(); });

  WholePaints paints(grid->viewport());
  holder.release();
  QTRY_VERIFY(paints.count > 0);  // drawn anew once the lock is gone
  const uint64_t after = model->locked_reads();
  grid->viewport()->repaint();
  QCOMPARE(model->locked_reads(), after);
  QCOMPARE(model->index(kRows / 2, 0).data().toString(), QString::number(kRows / 2 + 1));
  QCOMPARE(model->index(kRows - 1, 0).data().toString(), QString::number(kRows));
  QCOMPARE(model->index(0, 1).data().toString(), first);
}

QTEST_MAIN(GridLockTest)
#include "grid_lock_test.moc"
