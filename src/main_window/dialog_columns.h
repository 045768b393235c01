// The file dialog's detail columns, sized for what they will show. Qt sizes
// them from English samples ("128.88 GB", "10/29/81 02:02PM"), which cut the
// sizes and dates of other languages; here each column gets the width of the
// longest text of its kind in the user's locale, and the name column the rest.
#pragma once

class QFileDialog;

// Sizes the columns when the dialog is first shown, widening the dialog if
// its opening size cannot hold them beside a name column of useful width.
void fit_columns_when_shown(QFileDialog& dialog);
