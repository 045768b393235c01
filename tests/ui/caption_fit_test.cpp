// Every caption fits its control in the font actually drawn, at the screen
// scale the test runs with (registered at QT_SCALE_FACTOR 1 and 2), and that
// font has the Turkish letters. With Debian's fonts-wine installed, the
// designed "MS Sans Serif" is the window's font on an unscaled screen,
// provided fontconfig's own reading of the file finds the Turkish letters.
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QTest>

#include "main_window/form1.h"

namespace {

const QString kTurkish = QStringLiteral("ŞşĞğİıÇçÖöÜü");
const QString kMsSansSerif = QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf");

QList<QWidget*> captioned(Form1& form) {
  QList<QWidget*> out;
  for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)) out << w;
  return out;
}

QString caption(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  return qobject_cast<const QPushButton*>(w)->text();
}

// fc-query's charset of a font file ("20-7e a0-17f ...") covers every letter.
bool fc_query_covers(const QString& file, const QString& letters) {
  QProcess p;
  p.start(QStringLiteral("fc-query"), {QStringLiteral("--format=%{charset}"), file});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
  const QStringList ranges = QString::fromLatin1(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
  for (QChar c : letters) {
    bool found = false;
    for (const QString& r : ranges) {
      const QStringList ends = r.split(u'-');
      const uint from = ends[0].toUInt(nullptr, 16), to = ends.value(1, ends[0]).toUInt(nullptr, 16);
      found = found || (c.unicode() >= from && c.unicode() <= to);
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

class CaptionFitTest : public QObject {
  Q_OBJECT

 private slots:
  void captionsFitTheirControls();
  void fontInUseHasTheTurkishLetters();
  void designedFaceOnAnUnscaledScreen();
};

void CaptionFitTest::captionsFitTheirControls() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QList<QWidget*> controls = captioned(form);
  QCOMPARE(controls.size(), 6);
  for (QWidget* w : controls) {
    const QFontMetrics metrics = w->fontMetrics();
    int room = w->contentsRect().width();
    if (qobject_cast<QPushButton*>(w)) room -= 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
    const QString what = QStringLiteral("%1 \"%2\" in %3 %4pt").arg(w->objectName(), caption(w), QFontInfo(w->font()).family()).arg(w->font().pointSizeF());
    QVERIFY2(metrics.horizontalAdvance(caption(w)) <= room,
             qPrintable(QStringLiteral("%1: %2 > %3").arg(what).arg(metrics.horizontalAdvance(caption(w))).arg(room)));
    QVERIFY2(metrics.height() <= w->contentsRect().height(), qPrintable(what));
  }
}

void CaptionFitTest::fontInUseHasTheTurkishLetters() {
  Form1 form;
  for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The face drawn is the one chosen, not a silent fallback.
    QCOMPARE(QFontInfo(w->font()).family(), w->font().family());
    const QRawFont raw = QRawFont::fromFont(w->font());
    QVERIFY(raw.isValid());
    for (QChar c : kTurkish) QVERIFY2(raw.supportsCharacter(c), qPrintable(w->objectName() + u' ' + c));
  }
}

void CaptionFitTest::designedFaceOnAnUnscaledScreen() {
  if (!QFile::exists(kMsSansSerif)) QSKIP("fonts-wine is not installed");
  if (qApp->devicePixelRatio() != 1.0) QSKIP("its bitmap is drawn only on an unscaled screen");
  QVERIFY(fc_query_covers(kMsSansSerif, kTurkish));
  Form1 form;
  for (const QLabel* l : {form.Label1(0), form.Label1(5), form.Label1(6), form.Labe1(0)})
    QCOMPARE(QFontInfo(l->font()).family(), QStringLiteral("MS Sans Serif"));
}

QTEST_MAIN(CaptionFitTest)
#include "caption_fit_test.moc"
