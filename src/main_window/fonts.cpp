#include "main_window/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QString sans_family() {
  const QStringList installed = QFontDatabase::families(QFontDatabase::Latin);
  for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans"})
    if (installed.contains(QLatin1String(family), Qt::CaseInsensitive)) return QLatin1String(family);
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

QFont windows_font(double point_size) {
  static const QString family = sans_family();
  QFont font(family);
  font.setPointSizeF(point_size);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  return font;
}
