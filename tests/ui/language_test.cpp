// The window speaks the user's language: Qt's own dialog texts come from the
// system's Qt translations (Debian's qt6-translations-l10n), our own texts
// from the Turkish translation built into the program, with the facts an
// error carries. Runs under tr_TR.UTF-8; the English case runs first, before
// any Turkish translation is installed.
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "jet/error.h"
#include "jet/table_def.h"
#include "jet/value.h"
#include "main_window/form1.h"
#include "main_window/last_chance.h"
#include "main_window/translations.h"
#include "main_window/value_display.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

// What a person reads in the file dialog and in the error box that follows
// when they type a name that does not exist.
struct Seen {
  // Each text stays empty if the step that reads it never ran, so a dialog that did not appear
  // shows up as a failed comparison with an empty string.
  QString look_in, file_name, open, cancel;
  QString message, ok;
};

// Queues one answer for the file dialog and one for the error box, then presses Command4 and
// returns what both answers recorded. The answers write into `seen` and read `path` by reference,
// so both must stay alive until run() has returned.
Seen choose_missing_file(Form1& form, const QString& path) {
  Seen seen;
  ModalAnswers answers;
  answers.then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    // These object names belong to Qt's own widget dialog. A native platform dialog has no such
    // children, and the lookups would give null pointers.
    seen.look_in = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
    seen.file_name = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    seen.open = buttons->button(QDialogButtonBox::Open)->text();
    seen.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    // The labels and button texts are read before this point because the click on Open acts on the
    // dialog. The path goes straight into the name field, with no key events.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    buttons->button(QDialogButtonBox::Open)->click();
    return true;
  });
  // Comes second because the error box follows the file dialog. It needs a standard OK button,
  // since its text is read through button().
  answers.then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    seen.message = box->text();
    seen.ok = box->button(QMessageBox::Ok)->text();
    box->accept();
    return true;
  });
  // Both answers have to be queued before this click, which is what sets off the dialog and the
  // box they respond to.
  answers.run([&] { QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton); });
  return seen;
}

// "Dosya Boşalt" pressed before any file was chosen: the texts of the boxes shown.
QStringList empty_before_choosing(Form1& form) {
  // A second window is needed because the caller's form has already been through a file choice.
  // `form` only lends its position.
  Form1 fresh;
  fresh.move(form.pos());
  fresh.show();
  ModalAnswers answers;
  return answers.run([&] { QTest::mouseClick(fresh.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton); });
}

// The static buffer outlives each value made here, so `bytes` stays valid even as a mere view of
// it. `size` must not exceed 64: the view is built without a check. The callers use 16 and 3.
jet::Value binary(size_t size) {
  static const std::string bytes(64, '\x01');
  jet::Value v;
  v.kind = jet::ValueKind::kBinary;
  v.bytes = std::string_view(bytes.data(), size);
  return v;
}

// Sets the type code and leaves the other members at their defaults, which is enough for the
// placeholder texts.
jet::Column column(jet::ColumnType type) {
  jet::Column c;
  c.type_code = static_cast<uint8_t>(type);
  return c;
}

// Nothing here creates the folder or the file; the tests rely on both being absent from the
// temporary folder.
QString missing_path() { return QDir::temp().filePath(QStringLiteral("yok/olmayan.mdb")); }

}  // namespace

// Qt Test runs the slots in the order they are declared, in one process, and installed translators
// stay in force. The error wording case passes no locale and installs nothing itself, so it
// depends on turkishUserSeesTurkishDialogsAndErrors having run before it.
class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void englishUserSeesEnglish();
  void turkishUserSeesTurkishDialogsAndErrors();
  void errorsAreWordedWithTheirFacts_data();
  void errorsAreWordedWithTheirFacts();
  void cellPlaceholdersAreTurkish();
};

void LanguageTest::englishUserSeesEnglish() {
  // The locale is given explicitly because the suite's environment is Turkish. For English the
  // call must return false.
  QVERIFY(!install_translations(QLocale(QLocale::English, QLocale::UnitedStates)));
  Form1 form;
  form.show();
  const Seen seen = choose_missing_file(form, missing_path());
  QCOMPARE(seen.look_in, QStringLiteral("Look in:"));
  QCOMPARE(seen.cancel, QStringLiteral("Cancel"));
  QVERIFY2(seen.message.startsWith(QLatin1String("Error ")), qPrintable(seen.message));
  QCOMPARE(seen.ok, QStringLiteral("OK"));
  // Comparing the whole list also checks that exactly one box appeared.
  QCOMPARE(empty_before_choosing(form), QStringList{QStringLiteral("Error 3024: No database file has been chosen, or the file does not exist.")});
}

void LanguageTest::turkishUserSeesTurkishDialogsAndErrors() {
  // install_translations() is called without a locale below, so a wrong environment is caught here
  // first, not as a puzzling text mismatch later.
  QCOMPARE(QLocale::system().language(), QLocale::Turkish);  // the test's environment
  QVERIFY(install_translations());
  Form1 form;
  form.show();
  const Seen seen = choose_missing_file(form, missing_path());
  // Debian's Qt translation for Turkish.
  QCOMPARE(seen.look_in, QStringLiteral("Arama konumu:"));
  // The exact wording is left open; only a leftover English "File" fails.
  QVERIFY2(!seen.file_name.contains(QLatin1String("File")), qPrintable(seen.file_name));
  // A button text may carry an & that marks its shortcut letter, so "&Aç" and "Aç" both pass.
  QCOMPARE(QString(seen.open).remove(u'&'), QStringLiteral("Aç"));
  QCOMPARE(seen.cancel, QStringLiteral("İptal"));
  QCOMPARE(seen.ok, QStringLiteral("Tamam"));
  QVERIFY2(seen.message.startsWith(QLatin1String("Hata ")), qPrintable(seen.message));
  QCOMPARE(empty_before_choosing(form), QStringList{QStringLiteral("Hata 3024: Hiçbir veritabanı dosyası seçilmedi ya da dosya yok.")});
  // The designed captions are not translated.
  QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Command4"))->text(), QStringLiteral("Dosya Seç"));
  QCOMPARE(form.Label1(6)->text(), QStringLiteral("Tables"));
  // Accessible words that the design leaves open speak Turkish too.
  QWidget* grid = form.findChild<QWidget*>(QStringLiteral("DBGrid1"));
  QCOMPARE(QAccessible::queryAccessibleInterface(grid)->text(QAccessible::Name), QStringLiteral("Satırlar"));
}

// Each row is one error and the text it must produce. An empty string or page -1 means that fact
// is left unset. The same number can have several wordings, chosen by the facts present: 3049
// gives the damaged page text with page 83, the journal text with a second name, and the engine's
// description with neither.
void LanguageTest::errorsAreWordedWithTheirFacts_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("table");
  QTest::addColumn<int>("page");  // -1: none
  QTest::addColumn<QString>("other");
  QTest::addColumn<QString>("expected");
  // Must equal the description given to the error in errorsAreWordedWithTheirFacts, or the
  // fallback rows fail.
  const QString engine = QStringLiteral("the engine's own description");
  QTest::newRow("missing file") << 3024 << "/veri/Müşteriler.mdb" << "" << -1 << "" << "“/veri/Müşteriler.mdb” dosyası yok.";
  QTest::newRow("no file chosen") << 3024 << "" << "" << -1 << "" << "Hiçbir veritabanı dosyası seçilmedi ya da dosya yok.";
  QTest::newRow("password") << 3031 << "/v/p.mdb" << "" << -1 << ""
                            << "“/v/p.mdb” veritabanı parolayla korunuyor; bu program yalnızca parolasız veritabanlarını açar.";
  // Names holding %-signs are shown as they are.
  QTest::newRow("no such table") << 3078 << "/v/Satış%2.mdb" << "%1 Cari" << -1 << ""
                                 << "“/v/Satış%2.mdb” içinde “%1 Cari” adında bir tablo yok.";
  QTest::newRow("damaged page") << 3049 << "" << "" << 83 << "" << "Veritabanı dosyası bozuk (sayfa 83).";
  QTest::newRow("not a database") << 3343 << "/v/a.json" << "" << -1 << ""
                                  << "“/v/a.json”, bu programın okuduğu sürümlerden bir Access veritabanı dosyası değil.";
  // Without the facts a wording needs, or for a number the window does not
  // word, the engine's description stays.
  QTest::newRow("damaged, no page") << 3049 << "" << "" << -1 << "" << engine;
  // The wording for 3078 names both file and table, so the table alone is not enough.
  QTest::newRow("table, no file") << 3078 << "" << "Cari" << -1 << "" << engine;
  QTest::newRow("still referenced, no other table") << 3200 << "/v/a.mdb" << "Cari" << -1 << "" << engine;
  // The second name of an error: the other table of a relationship, a lock
  // file. Control bytes from a damaged name are shown escaped.
  QTest::newRow("still referenced") << 3200 << "/v/a.mdb" << "Cari" << -1 << "Sipariş\x01"
                                    << "“Sipariş\\u0001” tablosunda ilişkili kayıtlar olduğundan “Cari” tablosunun kayıtları "
                                       "silinemez: ilişkide bilgi tutarlılığına zorlanıyor ve ilişkili kayıtlar art arda "
                                       "silinmiyor. Hiçbir şey silinmedi.";
  QTest::newRow("lock file") << 3045 << "/v/a.mdb" << "" << -1 << "/v/a.ldb"
                             << "“/v/a.mdb” veritabanı başka bir programda açık olabilir: “/v/a.ldb” kilit dosyası var. O "
                                "programı kapatın ya da kilit dosyası artakalmışsa silin. Hiçbir şey silinmedi.";
  // Here a missing second name does not lead to the engine's description: 3045 has another wording
  // that needs only the file.
  QTest::newRow("in use") << 3045 << "/v/a.mdb" << "" << -1 << ""
                          << "“/v/a.mdb” dosyası başka bir işlem tarafından kullanılıyor.";
  QTest::newRow("journal not played back") << 3049 << "" << "" << -1 << "/v/a.mdb-journal"
                                           << "Yarıda kesilen bir yazma işleminden kalan “/v/a.mdb-journal” günlük "
                                              "dosyası uygulanamıyor; bu yüzden veritabanı açılmadı ve iki dosya da "
                                              "değiştirilmedi. Nedeni ve ne yapılması gerektiği ayrıntılarda yazıyor.";
  QTest::newRow("not a table") << 3251 << "" << "MSysObjects" << -1 << ""
                               << "“MSysObjects” bu programın gösterdiği türden bir tablo değil: kayıtlı bir sorgu, "
                                  "bağlı bir tablo ya da bir sistem tablosu. Hangisi olduğu ayrıntılarda yazıyor.";
  // The name is shown with its bracket unchanged, and no file is needed for this wording.
  QTest::newRow("bracket in name") << 3125 << "" << "a]b" << -1 << ""
                                   << "“a]b” tablo adı ']' içeriyor; köşeli parantez içinde bir ad olarak yazılamaz. "
                                      "Hiçbir şey silinmedi.";
}

// Runs once for each row of the data function, building the error from that row's facts.
void LanguageTest::errorsAreWordedWithTheirFacts() {
  QFETCH(int, number);
  QFETCH(QString, file);
  QFETCH(QString, table);
  QFETCH(int, page);
  QFETCH(QString, other);
  QFETCH(QString, expected);
  jet::Error e(number, "the engine's own description");
  if (!file.isEmpty()) e.set_file(file.toStdString());
  if (!table.isEmpty()) e.set_table(table.toStdString());
  // The check keeps -1 from being cast to 4294967295 and shown as a page number. Page 0 would
  // count as a real page.
  if (page >= 0) e.set_page(static_cast<uint32_t>(page));
  if (!other.isEmpty()) e.set_other(other.toStdString());
  QCOMPARE(error_description(e), expected);
}

// Both values have the binary kind, so only the column type can choose between the two
// placeholders. The number shown is the length of the value: 16 bytes give "16 bayt".
void LanguageTest::cellPlaceholdersAreTurkish() {
  const QLocale tr(QLocale::Turkish, QLocale::Turkey);
  QCOMPARE(display_value(binary(16), column(jet::ColumnType::kBinary), tr).text, QStringLiteral("<İkili, 16 bayt>"));
  QCOMPARE(display_value(binary(3), column(jet::ColumnType::kOle), tr).text, QStringLiteral("<OLE Nesnesi, 3 bayt>"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(LanguageTest)
#include "language_test.moc"
