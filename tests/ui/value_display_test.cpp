// How each kind of stored value is written in a grid cell, in two locales.
#include <QTest>
#include <QTextDocument>

#include <bit>
#include <cstdint>
#include <limits>

#include "jet/value.h"
#include "main_window/value_display.h"

// QTest::addColumn accepts only types known to Qt's meta-type system, so jet::Value has to be
// declared before the data tables can hold it.
Q_DECLARE_METATYPE(jet::Value)

class ValueDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void valuesAreWrittenInTheLocale_data();
  void valuesAreWrittenInTheLocale();
  void nonFiniteNumbersAreWrittenAsTheLocaleWritesThem_data();
  void nonFiniteNumbersAreWrittenAsTheLocaleWritesThem();
  void yesNoIsACheckMark();
  void longMemoIsCutAndItsTooltipStaysSmall_data();
  void longMemoIsCutAndItsTooltipStaysSmall();
};

// Fills both number fields. Integer and currency rows pass `i`, while single, double and date rows
// pass 0 for it and put their value in `r`.
static jet::Value number(jet::ValueKind kind, int64_t i, double r = 0) {
  jet::Value v;
  v.kind = kind;
  v.integer = i;
  v.real = r;
  return v;
}

// Sets nothing but the type code, so the rows can depend on no other column property.
static jet::Column column(jet::ColumnType type) {
  jet::Column c;
  c.type_code = static_cast<uint8_t>(type);
  return c;
}

// Days since 1899-12-30 for a date and a time of day.
static double days(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  // The whole part counts days and the fraction is the time of day: 1 May 2024 13:45:30 gives
  // 45413 + 49530 / 86400, about 45413.5733.
  return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// Each row pairs one stored value with its expected text in both locales. The column type travels
// as an int and is cast back in the test.
void ValueDisplayTest::valuesAreWrittenInTheLocale_data() {
  QTest::addColumn<jet::Value>("value");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("turkish");
  QTest::addColumn<QString>("american");
  using K = jet::ValueKind;
  using T = jet::ColumnType;
  // A default-constructed Value stands for null and must show as empty text, not as 0, even in a
  // number column.
  QTest::newRow("null") << jet::Value{} << int(T::kLong) << "" << "";
  QTest::newRow("long, no grouping") << number(K::kInteger, -1234567) << int(T::kLong) << "-1234567" << "-1234567";
  // Currency is held as an integer count of ten-thousandths: 123400 is 12.3400 and is written
  // 12.34, -5 is -0.0005, and 70000 is a plain 7.
  QTest::newRow("currency, trailing zeros go") << number(K::kCurrency, 123400) << int(T::kCurrency) << "12,34" << "12.34";
  QTest::newRow("currency, four decimals") << number(K::kCurrency, -5) << int(T::kCurrency) << "-0,0005" << "-0.0005";
  QTest::newRow("currency, whole") << number(K::kCurrency, 70000) << int(T::kCurrency) << "7" << "7";
  // 0.1f widened to double is about 0.10000000149, so the digits must be chosen at float
  // precision; formatting it as a double would show the extra ones.
  QTest::newRow("single, shortest digits") << number(K::kSingle, 0, double(0.1f)) << int(T::kSingle) << "0,1" << "0.1";
  // The nearest float is really -8540981760. The expected text is the shortest run of digits that
  // reads back as that float, filled up with zeros.
  QTest::newRow("single, large") << number(K::kSingle, 0, double(-8540982000.0f)) << int(T::kSingle) << "-8540982000"
                                 << "-8540982000";
  QTest::newRow("single, largest") << number(K::kSingle, 0, double(3.4028235e38f)) << int(T::kSingle)
                                   << "3,4028235e+38" << "3.4028235e+38";
  QTest::newRow("single, small") << number(K::kSingle, 0, double(0.00012f)) << int(T::kSingle) << "0,00012"
                                 << "0.00012";
  // Comparing with 0 cannot tell -0.0 from 0.0; the text is what shows that the sign was kept.
  QTest::newRow("double, negative zero") << number(K::kDouble, 0, -0.0) << int(T::kDouble) << "-0" << "-0";
  QTest::newRow("double") << number(K::kDouble, 0, 1234.5678) << int(T::kDouble) << "1234,5678" << "1234.5678";
  // A zero fraction means no time of day, so only the date is written.
  QTest::newRow("date at midnight") << number(K::kDateTime, 0, days(2024, 5, 1)) << int(T::kDateTime) << "1.05.2024"
                                    << "5/1/2024";
  QTest::newRow("date with time") << number(K::kDateTime, 0, days(2024, 5, 1, 13, 45, 30)) << int(T::kDateTime)
                                  << "1.05.2024 13:45:30" << "5/1/2024 1:45:30\u202fPM";
  // Day 0 is 1899-12-30 itself, so the value is just 0.25 and only the time is written.
  QTest::newRow("time only") << number(K::kDateTime, 0, days(1899, 12, 30, 6, 0, 0)) << int(T::kDateTime)
                             << "06:00:00" << "6:00:00\u202fAM";
  // This date lies before day 0, so the stored number is negative; the year is still padded to
  // four digits.
  QTest::newRow("year 100") << number(K::kDateTime, 0, days(100, 1, 1)) << int(T::kDateTime) << "1.01.0100"
                            << "1/1/0100";
  jet::Value text;
  text.kind = K::kText;
  text.bytes = "Müşteri İ ı";
  QTest::newRow("text as stored") << text << int(T::kText) << "Müşteri İ ı" << "Müşteri İ ı";
  jet::Value bytes;
  bytes.kind = K::kBinary;
  // The length is given explicitly because the first byte is zero: taken as a C string, the
  // literal would be empty.
  bytes.bytes = std::string_view("\x00\x01\x02", 3);
  QTest::newRow("binary") << bytes << int(T::kBinary) << "<Binary, 3 bytes>" << "<Binary, 3 bytes>";
  // The same bytes as in the row above; the column type alone changes the wording.
  QTest::newRow("ole") << bytes << int(T::kOle) << "<OLE Object, 3 bytes>" << "<OLE Object, 3 bytes>";
}

// For the American text, both sides have U+202F replaced by an ordinary space, so either spacing
// before AM/PM passes and any other difference still fails.
void ValueDisplayTest::valuesAreWrittenInTheLocale() {
  QFETCH(jet::Value, value);
  QFETCH(int, type);
  QFETCH(QString, turkish);
  QFETCH(QString, american);
  const jet::Column c = column(static_cast<jet::ColumnType>(type));
  QCOMPARE(display_value(value, c, QLocale(QLocale::Turkish, QLocale::Turkey)).text, turkish);
  // Qt's locale data writes a narrow no-break space before AM/PM in some versions.
  QCOMPARE(display_value(value, c, QLocale(QLocale::English, QLocale::UnitedStates)).text.replace(QChar(0x202F), u' '),
           american.replace(QChar(0x202F), u' '));
}

void ValueDisplayTest::nonFiniteNumbersAreWrittenAsTheLocaleWritesThem_data() {
  QTest::addColumn<jet::Value>("value");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("shown");
  using K = jet::ValueKind;
  using T = jet::ColumnType;
  const double inf = std::numeric_limits<double>::infinity();
  // The NaN personal geodatabases store has its sign bit set; a NaN's sign means nothing.
  const double stored_nan = std::bit_cast<double>(uint64_t{0xFFF8000000000000});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected text has no minus although the sign bit is set, so NaN has to be recognised
  // before the sign is looked at. Infinity, in the rows below, does keep its sign.
  QTest::newRow("double, stored NaN, tr") << number(K::kDouble, 0, stored_nan) << int(T::kDouble) << "tr_TR" << "nan";
  QTest::newRow("double, NaN, en") << number(K::kDouble, 0, nan) << int(T::kDouble) << "en_US" << "nan";
  QTest::newRow("single, stored NaN, en") << number(K::kSingle, 0, stored_nan) << int(T::kSingle) << "en_US" << "nan";
  QTest::newRow("double, infinity, tr") << number(K::kDouble, 0, inf) << int(T::kDouble) << "tr_TR" << "inf";
  QTest::newRow("single, -infinity, en") << number(K::kSingle, 0, -inf) << int(T::kSingle) << "en_US" << "-inf";
  // Swedish writes its minus sign as U+2212.
  QTest::newRow("double, -infinity, sv") << number(K::kDouble, 0, -inf) << int(T::kDouble) << "sv_SE"
                                         << QString(QChar(0x2212)) + "inf";
}

void ValueDisplayTest::nonFiniteNumbersAreWrittenAsTheLocaleWritesThem() {
  QFETCH(jet::Value, value);
  QFETCH(int, type);
  QFETCH(QString, locale);
  QFETCH(QString, shown);
  QCOMPARE(display_value(value, column(static_cast<jet::ColumnType>(type)), QLocale(locale)).text, shown);
}

void ValueDisplayTest::yesNoIsACheckMark() {
  jet::Value yes;
  yes.kind = jet::ValueKind::kBoolean;
  yes.boolean = true;
  const CellDisplay shown = display_value(yes, column(jet::ColumnType::kBoolean), QLocale::c());
  QVERIFY(shown.text.isEmpty());
  QCOMPARE(shown.checked, std::optional<bool>(true));
  yes.boolean = false;
  // An optional holding false is not equal to an empty optional, so this demands a check box that
  // is present but not ticked.
  QCOMPARE(display_value(yes, column(jet::ColumnType::kBoolean), QLocale::c()).checked, std::optional<bool>(false));
}

void ValueDisplayTest::longMemoIsCutAndItsTooltipStaysSmall_data() {
  QTest::addColumn<QString>("memo");
  QTest::addColumn<bool>("cut");  // only the start of the memo was read
  QString words;
  // The paragraphs end in \r\n and are added whole, so the memo stops at the first paragraph end
  // at or past 20,000 characters.
  for (int i = 1; words.size() < 20000; ++i) words += QStringLiteral("[Paragraf %1] Müşteri notu, ayrıntılı.\r\n").arg(i);
  QTest::newRow("short") << QStringLiteral("Kısa not") << false;
  // With no space to break at, the tooltip has to split inside the word to keep its lines short.
  QTest::newRow("one word longer than a cell") << QString(3 * kMemoCellChars, u'x') << false;
  QTest::newRow("20,000 characters of paragraphs") << words << false;
  QTest::newRow("the start of a longer memo") << words.left(600) << true;
  // Shorter than a cell, yet it must still end in an ellipsis, because `cut` says that more text
  // exists.
  QTest::newRow("a short start of a longer memo") << QStringLiteral("Kısa") << true;
  QTest::newRow("many short lines") << QStringLiteral("a\n").repeated(1000) << false;
  // If these tags reached the tooltip unescaped, they would vanish from its plain text and the
  // prefix check would fail.
  QTest::newRow("markup stays text") << QStringLiteral("<b>kalın</b> & <i>eğik") << false;
  // An emoji takes two UTF-16 units. The first one starts at index kMemoCellChars - 1, so a cut
  // exactly at the limit would keep only half of it.
  QTest::newRow("emoji across the cut") << QString(kMemoCellChars - 1, u'x') + QStringLiteral("😀").repeated(10) << false;
}

// The cell shows up to kMemoCellChars characters, then an ellipsis; the
// tooltip shows the memo's start as text, in a few short lines, with an
// ellipsis when there is more.
void ValueDisplayTest::longMemoIsCutAndItsTooltipStaysSmall() {
  QFETCH(QString, memo);
  QFETCH(bool, cut);
  const QByteArray utf8 = memo.toUtf8();
  jet::Value value;
  value.kind = jet::ValueKind::kText;
  value.bytes = std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()));
  const CellDisplay shown = display_value(value, column(jet::ColumnType::kMemo), QLocale::c(), cut);

  // A memo of exactly kMemoCellChars characters still fits whole and gets no ellipsis unless `cut`
  // is set.
  const bool longer = cut || memo.size() > kMemoCellChars;
  QCOMPARE(shown.text.endsWith(QChar(0x2026)), longer);
  QVERIFY(memo.startsWith(longer ? shown.text.chopped(1) : shown.text));
  QVERIFY(shown.text.size() <= kMemoCellChars + 1);
  // The last memo character sits one place before the ellipsis when there is one; a high surrogate
  // there would be a split pair.
  QVERIFY(!shown.text.isEmpty() && !shown.text.at(shown.text.size() - (longer ? 2 : 1)).isHighSurrogate());

  QTextDocument tip;
  // Reading the tooltip back through QTextDocument checks what a user would see, with markup
  // parsed and entities decoded.
  tip.setHtml(shown.tooltip);
  QString plain = tip.toPlainText().replace(QChar::LineSeparator, u'\n');
  const QStringList lines = plain.split(u'\n');
  QVERIFY2(lines.size() <= kTooltipLines, qPrintable(QString::number(lines.size())));
  // The extra character leaves room for the ellipsis.
  for (const QString& line : lines) QVERIFY2(line.size() <= kTooltipLineChars + 1, qPrintable(line));
  // Wrapping adds line breaks of its own, so breaks are removed from both texts before they are
  // compared.
  const QString flat_memo = QString(memo).remove(u'\r').remove(u'\n');
  QString flat_tip = QString(plain).remove(u'\n');
  // An ellipsis that the memo itself ends with is not counted as one added by the tooltip.
  const bool ellipsis = flat_tip.endsWith(QChar(0x2026)) && !flat_memo.endsWith(QChar(0x2026));
  if (ellipsis) flat_tip.chop(1);
  QVERIFY(flat_tip.size() <= kTooltipChars);
  QVERIFY2(flat_memo.startsWith(flat_tip), qPrintable(flat_tip));
  // The ellipsis must appear exactly when something is left out: either the memo was cut on
  // reading, or the tooltip holds less than all of it.
  QCOMPARE(ellipsis, cut || flat_tip.size() < flat_memo.size());
  QVERIFY(!flat_tip.isEmpty());
}

QTEST_MAIN(ValueDisplayTest)
#include "value_display_test.moc"
