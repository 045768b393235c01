// DBGrid1's column headings: each is cut with an ellipsis when its column is
// narrower than the heading (Qt's own header clips it without one).
#pragma once

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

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
