#include "main_window/grid_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionHeader>

#include "main_window/fonts.h"
#include "main_window/grid_model.h"

namespace {

// The column headings, each cut with an ellipsis when its column is narrower
// than the heading (Qt's own header clips it without one).
class GridHeader : public QHeaderView {
 public:
  explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

  // The style option a section is drawn with, its text as drawn.
  void section_option(QStyleOptionHeaderV2& opt, const QRect& rect, int logical_index) const {
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logical_index);
    opt.rect = rect;
    const QRect text = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, text.width());
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeaderV2 opt;
    section_option(opt, rect, logical_index);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
  }
};

}  // namespace

GridView::GridView(QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new GridHeader(this));
  QPalette p = palette();
  p.setColor(QPalette::Base, QColor(0, 255, 255));
  p.setColor(QPalette::AlternateBase, QColor(0, 255, 255));
  setPalette(p);
  setFont(windows_font(8.25));
  horizontalHeader()->setFont(windows_font(8.25));

  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);  // Tab moves the focus on, out of the grid
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setShowGrid(true);
  setGridStyle(Qt::SolidLine);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(128, 128, 128); }"));

  verticalHeader()->hide();  // no record selectors
  verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);  // one line of text per row
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);  // no sorting: rows stay in storage order

  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void GridView::setModel(QAbstractItemModel* model) {
  if (this->model()) disconnect(this->model(), &QAbstractItemModel::modelReset, this, nullptr);
  QTableView::setModel(model);
  // Connected after the view's and the headers' own handlers, so the new
  // columns are there when the widths are set, before the first drawing.
  if (model) {
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &GridView::fresh_row_header);
    connect(model, &QAbstractItemModel::modelReset, this, &GridView::attach_row_header);
    connect(model, &QAbstractItemModel::modelReset, this, &GridView::fit_columns);
  }
}

// The row header (hidden) keeps 8 bytes for each row of the model, and keeps
// them after the rows go; a fresh one for each table shown gives back what a
// large table took. The fresh header waits on a model of no rows until the
// reset is done, so it lays out the new table's rows once, and the old header
// does not lay them out before it goes.
void GridView::fresh_row_header() {
  QHeaderView* old = verticalHeader();
  auto* rows = new QHeaderView(Qt::Vertical, this);
  rows->setModel(&no_rows_);
  rows->setSectionResizeMode(QHeaderView::Interactive);
  rows->setDefaultSectionSize(old->defaultSectionSize());
  rows->setFont(old->font());
  rows->setSectionsClickable(old->sectionsClickable());
  rows->setHighlightSections(old->highlightSections());
  rows->setVisible(!old->isHidden());
  setVerticalHeader(rows);  // deletes the old one
}

void GridView::attach_row_header() {
  if (verticalHeader()->model() == model()) return;
  verticalHeader()->setModel(model());
  verticalHeader()->setSelectionModel(selectionModel());
  updateGeometries();  // the scroll bar's range, from the rows just laid out
}

QString GridView::shown_heading(int section) const {
  const auto* header = static_cast<const GridHeader*>(horizontalHeader());
  QStyleOptionHeaderV2 opt;
  header->section_option(opt, QRect(0, 0, header->sectionSize(section), header->height()), section);
  return opt.text;
}

// Measures the rows of the first screen and of the last (a table may have a
// million rows; the keyset reaches the last ones at once). The last rows
// matter: a counter or a date grows along the table, so row 1,000,000's
// number needs a wider column than row 1's.
void GridView::fit_columns() {
  QAbstractItemModel* m = model();
  if (!m) return;
  const int row_height = std::max(1, verticalHeader()->defaultSectionSize());
  const int total = m->rowCount();
  const int screen = std::min(total, viewport()->height() / row_height + 1);
  const int last_screen = std::max(screen, total - screen);  // first row of the last screen
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int grid_line = showGrid() ? 1 : 0;
  for (int c = 0; c < m->columnCount(); ++c) {
    int width = horizontalHeader()->sectionSizeHint(c);
    const auto measure = [&](int from, int to) {
      for (int r = from; r < to && width < kMaxStartWidth; ++r)
        width = std::max(width, itemDelegate()->sizeHint(option, m->index(r, c)).width() + grid_line);
    };
    measure(0, screen);
    measure(last_screen, total);
    setColumnWidth(c, std::min(width, kMaxStartWidth));
  }
}

void GridView::paintEvent(QPaintEvent* event) {
  auto* grid = qobject_cast<GridModel*>(model());
  // After the file changed, the parts of the viewport not in this pass (kept
  // from earlier passes, or scrolled into place) are out of date: draw all.
  if (grid && grid->begin_drawing()) viewport()->update();
  QTableView::paintEvent(event);
  if (grid) grid->end_drawing();
}
