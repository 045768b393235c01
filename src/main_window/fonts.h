// The window's fonts: "MS Sans Serif" where it is installed, else a close
// sans-serif that has the Turkish letters (ğ, ı, İ, ş).
#pragma once

#include <QFont>

QFont windows_font(double point_size);
