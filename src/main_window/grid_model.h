// The grid's model: a read-only table over the data control's record set.
// Columns are the record source's fields, headed by their names; the keyset
// counted the table's rows at the reload, and a row's values are decoded only
// when the view draws it. A row deleted since the reload reads "#Deleted" in
// every cell. No exception gets back into Qt from here: a cell that cannot be
// read says so.
//
// A table of up to kWindowRows rows is the model's rows one for one. A longer
// table is shown through a window of kWindowRows consecutive rows that the
// view moves along it (model row r is table row window_start() + r): Qt's view
// keeps 8 to 16 bytes for every row of its model, which for a table of
// millions would outweigh everything else the grid holds.
//
// The keyset counts the first data pages at the reload and the model counts
// the rest between events, a slice of kCountSlicePages at a time, growing
// its rows as they are counted; finish_count() counts the rest at once, for a
// key or a drag that leads to the table's end. A count that fails after the
// reload (a damaged page) drops the record set and signals count_failed().
//
// Reading never waits for the file's lock: while another process writes the
// file, a cell shows what it showed last (or kWaitingText), and the model
// reports every cell changed a moment later, so the view tries again and shows
// the file's new state once the writer is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include <QAbstractTableModel>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include "jet/error.h"

namespace engine {
class DataControl;
class Keyset;
}  // namespace engine

class GridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kWindowRows = 32768;
  // How soon a read the lock kept out is tried again.
  static constexpr int kRetryMs = 100;
  // Data pages counted between two events.
  static constexpr size_t kCountSlicePages = 256;
  // What a cell never drawn before shows while the file is locked.
  static inline const QString kWaitingText = QStringLiteral("\u2026");

  GridModel(engine::DataControl& data, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A cell by its table row, wherever the window is: what data() gives for it.
  QVariant table_data(size_t table_row, int column, int role) const;

  // Called before the view draws, so the rows drawn are read afresh and a row
  // deleted meanwhile shows as "#Deleted". Takes the file's shared lock if it
  // can at once. True when what the view shows elsewhere may be out of date
  // (the file changed since the last pass): it should then draw all of it.
  // The cells a pass reads are kept for drawing while the file is locked,
  // unless it only measures them (`remember` false).
  bool begin_drawing(bool remember = true);
  // Lets other processes write again once the pass is drawn.
  void end_drawing();
  // Reads (passes and single cells) that found the file locked by a writer.
  uint64_t locked_reads() const { return locked_reads_; }

 signals:
  // The rows counted grew, or went down after a count that started over.
  void table_rows_changed();
  // Every row has been counted.
  void count_complete();
  // The count after the reload failed; take_count_error() says why.
  void count_failed();

 public:

  // The rows of the table shown (the model's rows are a window of them).
  size_t table_rows() const { return table_rows_; }
  bool windowed() const { return table_rows_ > static_cast<size_t>(rows_); }
  // The table row of model row 0.
  size_t window_start() const { return start_; }
  // Moves the window, if it must, so that it holds table rows first..last
  // (clamped to the table), centred on them; every cell then reports a change.
  // True when it moved.
  bool hold_rows(size_t first, size_t last);
  // Puts the window back where window_start() was (after a hold_rows that
  // only measured cells).
  void set_window_start(size_t start);

  // True while the table's rows are still being counted.
  bool counting() const;
  // Counts the rest of the rows now (with the wait cursor); false when the
  // count failed, which then goes as count_failed() does, or when a writer
  // holds the file (the count then goes on later; nothing waits for it).
  bool finish_count();
  // The error a count after the reload met, once (nullptr after).
  std::exception_ptr take_count_error();

  // True when the last reload showed the same table of the same file as the
  // one before it (the emptying's reload), false for a new record source.
  bool same_source() const { return same_source_; }

 private:
  engine::Keyset* keyset() const;
  void reset_to_record_set();
  void count_slice();
  void sync_rows();
  void count_failed_with(std::exception_ptr error);
  QVariant read_cell(size_t table_row, int column, int role) const;
  QVariant shown_before(size_t table_row, int column, int role) const;
  void locked_out() const;

  engine::DataControl& data_;
  int rows_ = 0;  // in the window
  int columns_ = 0;
  size_t table_rows_ = 0;
  size_t start_ = 0;
  QLocale locale_ = QLocale::system();
  std::string source_file_, source_table_;
  bool same_source_ = false;

  // What the cells drawn last showed (text and check mark), by table row and
  // column, for drawing while the file is locked; bounded, and dropped when
  // the file changes.
  mutable QHash<uint64_t, QVariant> shown_;
  mutable bool changed_unseen_ = false;  // a single read saw the file changed
  bool drawing_locked_ = false;          // this pass found the file locked
  bool remembering_ = false;             // this pass keeps the cells it reads
  mutable uint64_t locked_reads_ = 0;
  mutable QTimer retry_;
  QTimer count_timer_;  // the next slice of the count
  std::exception_ptr count_error_;
  const engine::Keyset* failed_ = nullptr;  // whose count failed, until it goes
  // An error met while the reload lays out the first screen goes to the
  // reload's caller.
  bool in_reload_ = false;
  mutable std::optional<jet::Error> reload_error_;
};
