// A list box with the platform's click notification: Click() is emitted when
// the selection changes (mouse or keyboard) and when the user clicks the item
// that is already selected, so a handler runs once per user action.
#pragma once

#include <QListWidget>

class ListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);

  // The selected row, or -1 when no item is selected.
  int ListIndex() const;

 signals:
  void Click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};
