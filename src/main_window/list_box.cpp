#include "main_window/list_box.h"

#include <QMouseEvent>

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);  // items stay in the order they were added
  connect(this, &QListWidget::itemSelectionChanged, this, &ListBox::Click);
}

int ListBox::ListIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.constFirst());
}

void ListBox::mousePressEvent(QMouseEvent* event) {
  QListWidgetItem* before = ListIndex() >= 0 ? item(ListIndex()) : nullptr;
  QListWidget::mousePressEvent(event);
  // A press on the item that was already selected changes no selection, yet
  // it is a click the handler must see.
  if (before && event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) == before &&
      before->isSelected())
    emit Click();
}
