// The window's fonts: the designed "MS Sans Serif" where it can be drawn at
// the size asked for, else the closest scalable face that has the Turkish
// letters (Ş ş Ğ ğ İ ı Ç ç Ö ö Ü ü), so every caption fits its control.
#pragma once

#include <QFont>

QFont windows_font(double point_size);
