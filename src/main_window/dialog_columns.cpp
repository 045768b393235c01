#include "main_window/dialog_columns.h"

#include <algorithm>

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

namespace {

// QFileSystemModel's columns.
enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3 };

// The longest sizes QFileSystemModel writes (QLocale::formattedDataSize),
// one of each unit.
QStringList size_samples(const QLocale& locale) {
  QStringList out;
  qint64 unit = 1;
  for (int power = 0; power <= 4; ++power, unit *= 1024) out << locale.formattedDataSize(1023 * unit + unit - 1);
  return out;
}

// Dates and times as QFileSystemModel writes them, with wide digits in
// every place.
QStringList date_samples(const QLocale& locale) {
  QStringList out;
  for (int day : {8, 28})
    for (int hour : {8, 20})
      out << locale.toString(QDateTime(QDate(2088, 12, day), QTime(hour, 58)), QLocale::ShortFormat);
  return out;
}

// What the type column says of a folder and of the files the filter shows.
QStringList type_samples(const QFileDialog& dialog) {
  QStringList out;
  if (const QAbstractFileIconProvider* icons = dialog.iconProvider()) {
    out << icons->type(QFileInfo(dialog.directory().absolutePath()));
  }
  const QMimeDatabase mime;
  for (const char* name : {"a.mdb", "a.accdb"}) {
    const QMimeType type = mime.mimeTypeForFile(QString::fromLatin1(name), QMimeDatabase::MatchExtension);
    out << (type.comment().isEmpty() ? type.name() : type.comment());
  }
  return out;
}

// The width a column needs: its heading, or its widest text with the item
// view's margins on both sides.
int needed_width(const QTreeView& tree, int column, const QStringList& texts) {
  const int margin = 2 * (tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1) + 4;
  int width = tree.header()->sectionSizeHint(column);
  for (const QString& text : texts) width = std::max(width, tree.fontMetrics().horizontalAdvance(text) + margin);
  return width;
}

void fit(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return;
  QHeaderView* header = tree->header();
  const QLocale locale = QLocale::system();
  const int size = needed_width(*tree, kSize, size_samples(locale));
  const int type = needed_width(*tree, kType, type_samples(dialog));
  const int date = needed_width(*tree, kDate, date_samples(locale));
  const int name_min = tree->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30;
  // The vertical scroll bar may come once the folder is read.
  const int available = tree->viewport()->width() - tree->verticalScrollBar()->sizeHint().width();
  const int missing = name_min + size + type + date - available;
  if (missing > 0) dialog.resize(dialog.width() + missing, dialog.height());
  header->resizeSection(kSize, size);
  header->resizeSection(kType, type);
  header->resizeSection(kDate, date);
  header->resizeSection(kName, std::max(name_min, available + std::max(missing, 0) - size - type - date));
}

// Sizes the columns on the dialog's first show, then leaves them to the user.
class ColumnFitter : public QObject {
 public:
  explicit ColumnFitter(QFileDialog& dialog) : QObject(&dialog), dialog_(dialog) { dialog.installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show) {
      dialog_.removeEventFilter(this);
      fit(dialog_);
      deleteLater();
    }
    return false;
  }

 private:
  QFileDialog& dialog_;
};

}  // namespace

void fit_columns_when_shown(QFileDialog& dialog) { new ColumnFitter(dialog); }
