#include "main_window/fonts.h"

#include <cmath>
#include <string_view>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>

namespace {

// Debian's fonts-wine installs its "MS Sans Serif" outside fontconfig's
// folders, so the program loads it itself. It is metrically the platform's
// own face, but only as the 13-pixel bitmap of its 8-point size. Where that
// bitmap does not fit, Liberation Sans (fonts-liberation2) stands in: a
// scalable face with the same narrow proportions, so "Dosya" still fits its
// 32-pixel label. (fonts-wine's Tahoma was tried and left out: it draws İ
// without its dot, followed by a gap.)
constexpr const char* kWineFonts[] = {"/usr/share/wine/fonts/ms_sans_serif.ttf"};

constexpr std::u16string_view kTurkishLetters = u"ŞşĞğİıÇçÖöÜü";

void load_wine_fonts() {
  static const bool loaded = [] {
    for (const char* path : kWineFonts)
      if (QFile::exists(QLatin1String(path))) QFontDatabase::addApplicationFont(QLatin1String(path));
    return true;
  }();
  (void)loaded;
}

QFont font_of(const QString& family, double point_size) {
  QFont font(family);
  font.setPointSizeF(point_size);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// The face is the one asked for (not a fallback) and has every Turkish letter.
bool usable(const QFont& font) {
  if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) != 0) return false;
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return false;
  for (char16_t c : kTurkishLetters)
    if (!raw.supportsCharacter(QChar(c))) return false;
  return true;
}

// A bitmap face is drawn only at its own pixel size: it suits a request close
// to that size on a screen that is not scaled; anywhere else its glyphs come
// out too small or spaced apart.
bool drawn_at_its_size(const QFont& font) {
  if (QFontDatabase::isScalable(font.family())) return true;
  if (!qGuiApp || qGuiApp->devicePixelRatio() != 1.0) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  return std::abs(QFontInfo(font).pixelSize() - font.pointSizeF() * dpi / 72.0) <= 2.5;
}

}  // namespace

QFont windows_font(double point_size) {
  load_wine_fonts();
  for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"}) {
    const QFont font = font_of(QLatin1String(family), point_size);
    if (usable(font) && drawn_at_its_size(font)) return font;
  }
  return font_of(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), point_size);
}
