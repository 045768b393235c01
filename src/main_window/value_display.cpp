#include "main_window/value_display.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <QTime>

namespace {

// jet's helpers give exact, locale-neutral digits; only the separator changes.
QString localized(const std::string& digits, const QLocale& locale) {
  return QString::fromStdString(digits).replace(u'.', locale.decimalPoint());
}

// The shortest digits that read back as the same number, written without an
// exponent unless the number is very large or very small. (std::to_chars in
// its plain form may print a large single's exact binary value, such as
// 8540981760 for 8540982000.)
template <typename Float>
std::string shortest(Float v) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  const std::string sci(buf, end);  // "-8.540982e+09"
  const size_t e = sci.find('e');
  if (e == std::string::npos) return sci;  // inf, nan
  const int exponent = std::stoi(sci.substr(e + 1));
  if (exponent < -5 || exponent >= 15) return sci;
  const bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  std::string out = negative ? "-" : "";
  if (exponent < 0) return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  const size_t point = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= point) return out + digits + std::string(point - digits.size(), '0');
  return out + digits.substr(0, point) + "." + digits.substr(point);
}

// A single or double as the grid shows it. Values that are not finite (NaN,
// which personal geodatabases store, and the infinities) are written as the
// locale writes them, with its own minus sign; a NaN has no sign to show.
template <typename Float>
QString real_text(Float v, const QLocale& locale) {
  if (!std::isfinite(v)) return locale.toString(static_cast<double>(v));
  return localized(shortest(v), locale);
}

QString currency(int64_t ten_thousandths, const QLocale& locale) {
  std::string s = jet::format_currency(ten_thousandths);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return localized(s, locale);
}

// The short date with a four-digit year, so year 100 and 2000 differ.
QString date_text(const QDate& date, const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return locale.toString(date, format);
}

// The short time with seconds, so a stored time is shown whole.
QString time_text(const QTime& time, const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  if (!format.contains(u's')) format.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
  return locale.toString(time, format);
}

QString date_time(double days, const QLocale& locale) {
  const jet::DateTimeParts p = jet::date_time_parts(days);
  const QDate date(p.year, p.month, p.day);
  const QTime time(p.hour, p.minute, p.second);
  if (date == QDate(1899, 12, 30)) return time_text(time, locale);  // a time of day only
  if (time == QTime(0, 0)) return date_text(date, locale);
  return date_text(date, locale) + u' ' + time_text(time, locale);
}

QString placeholder(const jet::Column& column, size_t size) {
  const QString kind = column.type() == jet::ColumnType::kOle
                           ? QCoreApplication::translate("CellDisplay", "OLE Object")
                           : QCoreApplication::translate("CellDisplay", "Binary");
  return QCoreApplication::translate("CellDisplay", "<%1, %2 bytes>").arg(kind).arg(size);
}

// The first `n` UTF-16 units of `text`, never splitting a surrogate pair.
QString first_chars(const QString& text, qsizetype n) {
  if (text.size() <= n) return text;
  if (n > 0 && text[n - 1].isHighSurrogate()) --n;
  return text.left(n);
}

// Splits one paragraph into lines of at most kTooltipLineChars, breaking
// after the last space that fits when there is one.
void wrap_paragraph(const QString& paragraph, QStringList& lines) {
  qsizetype at = 0;
  do {
    qsizetype take = std::min(kTooltipLineChars, paragraph.size() - at);
    if (at + take < paragraph.size()) {
      const qsizetype space = paragraph.lastIndexOf(u' ', at + take - 1);
      if (space >= at) take = space + 1 - at;
      else if (paragraph[at + take - 1].isHighSurrogate()) --take;
    }
    lines.append(paragraph.mid(at, take));
    at += take;
  } while (at < paragraph.size());
}

QString memo_tooltip(const QString& text, bool cut) {
  const QString start = first_chars(text, kTooltipChars);
  bool more = cut || start.size() < text.size();
  QStringList lines;
  for (const QString& paragraph : QString(start).remove(u'\r').split(u'\n')) wrap_paragraph(paragraph, lines);
  if (lines.size() > kTooltipLines) {
    lines.resize(kTooltipLines);
    more = true;
  }
  if (more) lines.back() += QChar(0x2026);
  for (QString& line : lines) line = line.toHtmlEscaped();
  return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

CellDisplay text_cell(const jet::Value& value, const jet::Column& column, bool cut) {
  const QString text = QString::fromUtf8(value.bytes.data(), static_cast<qsizetype>(value.bytes.size()));
  if (column.type() != jet::ColumnType::kMemo) return {text, {}, {}};
  if (text.isEmpty()) return {};
  if (!cut && text.size() <= kMemoCellChars) return {text, memo_tooltip(text, false), {}};
  return {first_chars(text, kMemoCellChars) + QChar(0x2026), memo_tooltip(text, true), {}};
}

}  // namespace

CellDisplay display_value(const jet::Value& value, const jet::Column& column, const QLocale& locale, bool cut) {
  switch (value.kind) {
    case jet::ValueKind::kNull: return {};
    case jet::ValueKind::kBoolean: return {{}, {}, value.boolean};
    case jet::ValueKind::kInteger: return {QString::number(value.integer), {}, {}};
    case jet::ValueKind::kCurrency: return {currency(value.integer, locale), {}, {}};
    case jet::ValueKind::kSingle: return {real_text(static_cast<float>(value.real), locale), {}, {}};
    case jet::ValueKind::kDouble: return {real_text(value.real, locale), {}, {}};
    case jet::ValueKind::kDateTime: return {date_time(value.real, locale), {}, {}};
    case jet::ValueKind::kText: return text_cell(value, column, cut);
    case jet::ValueKind::kBinary:
      return {placeholder(column, cut ? static_cast<size_t>(value.integer) : value.bytes.size()), {}, {}};
    case jet::ValueKind::kGuid: return {QString::fromStdString(jet::format_guid(value.bytes)), {}, {}};
    case jet::ValueKind::kNumeric:
      return {localized(jet::format_numeric(value.bytes, value.scale), locale), {}, {}};
    case jet::ValueKind::kDateTimeExt:  // beyond a double's precision: shown as stored
      return {QString::fromUtf8(value.bytes.data(), static_cast<qsizetype>(value.bytes.size())), {}, {}};
  }
  return {};
}
