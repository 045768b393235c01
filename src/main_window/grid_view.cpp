#include "main_window/grid_view.h"

#include <QHeaderView>
#include <QPalette>

#include "main_window/fonts.h"
#include "main_window/grid_model.h"

GridView::GridView(QWidget* parent) : QTableView(parent) {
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
  // Queued, so the widths are measured once the view has taken in the new
  // rows and knows which of them are on the first screen.
  if (model) connect(model, &QAbstractItemModel::modelReset, this, &GridView::fit_columns, Qt::QueuedConnection);
}

void GridView::fit_columns() {
  if (!model()) return;
  for (int c = 0; c < model()->columnCount(); ++c) {
    resizeColumnToContents(c);  // the heading and the rows on screen
    if (columnWidth(c) > kMaxStartWidth) setColumnWidth(c, kMaxStartWidth);
  }
}

void GridView::paintEvent(QPaintEvent* event) {
  auto* grid = qobject_cast<GridModel*>(model());
  // After the file changed, the parts of the viewport not in this pass (kept
  // from earlier passes, or scrolled into place) are out of date: draw all.
  if (grid && grid->begin_drawing()) viewport()->update();
  QTableView::paintEvent(event);
}
