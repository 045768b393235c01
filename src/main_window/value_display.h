// How a stored value looks in the grid, in the user's locale: numbers exact
// with the locale's decimal separator and no grouping, currency with up to
// four decimals, dates in the short date format (with the time unless it is
// midnight, a time-only value as the time), Yes/No as a check mark, memo cut
// for the cell with its whole text as the tooltip, binary and OLE values as a
// placeholder with their size, NULL as an empty cell.
#pragma once

#include <optional>

#include <QLocale>
#include <QString>

#include "jet/table_def.h"
#include "jet/value.h"

struct CellDisplay {
  QString text;
  QString tooltip;              // empty: none
  std::optional<bool> checked;  // set for Yes/No values
};

CellDisplay display_value(const jet::Value& value, const jet::Column& column, const QLocale& locale);

// Longest memo text drawn in a cell; the tooltip has the rest.
inline constexpr qsizetype kMemoCellChars = 512;
