// How a stored value looks in the grid, in the user's locale: numbers exact
// with the locale's decimal separator and no grouping, currency with up to
// four decimals, dates in the short date format (with the time unless it is
// midnight, a time-only value as the time), Yes/No as a check mark, memo cut
// for the cell with its start, wrapped into a few lines, as the tooltip,
// binary and OLE values as a placeholder with their size, NULL as an empty
// cell.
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

// `cut` says that a memo's text is only the start of the stored memo (read so
// far as the cell needs, kMemoCellChars characters), or that of an OLE value
// only its length (in `integer`) was read.
CellDisplay display_value(const jet::Value& value, const jet::Column& column, const QLocale& locale,
                          bool cut = false);

// Longest memo text drawn in a cell; a longer one ends in an ellipsis.
inline constexpr qsizetype kMemoCellChars = 512;
// A memo's tooltip (rich text) shows at most its first kTooltipChars
// characters, in lines of at most kTooltipLineChars, at most kTooltipLines of
// them, so it stays small on any screen; an ellipsis ends a cut one.
inline constexpr qsizetype kTooltipChars = 400;
inline constexpr qsizetype kTooltipLineChars = 80;
inline constexpr qsizetype kTooltipLines = 12;
