// Every error the window can show is worded in the user's language with the
// facts it carries: each number the engine and the call layer define has a
// Turkish wording (a new number without one fails here), and the first
// mistakes a Turkish user meets are answered in Turkish, naming the file.
// Runs under tr_TR.UTF-8.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "jet/error.h"
#include "main_window/form1.h"
#include "main_window/last_chance.h"
#include "main_window/translations.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

// The numbers a header defines as `inline constexpr int kName = number;`.
QList<int> numbers_defined_in(const QString& header) {
  QFile f(QStringLiteral(MDB_SOURCE_DIR "/") + header);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(f.readAll());
  static const QRegularExpression definition(QStringLiteral(R"(inline\s+constexpr\s+int\s+k\w+\s*=\s*(\d+)\s*;)"));
  QList<int> numbers;
  for (auto it = definition.globalMatch(text); it.hasNext();) numbers << it.next().captured(1).toInt();
  return numbers;
}

// An error of `number` carrying the facts whose bits are set in `facts`
// (file, table, page, other), each a value no wording holds by itself.
jet::Error with_facts(int number, int facts) {
  jet::Error e(number, "the engine's own description");
  if (facts & 1) e.set_file("/veri/Dosya-" + std::to_string(number) + ".mdb");
  if (facts & 2) e.set_table("Tablo-" + std::to_string(number));
  if (facts & 4) e.set_page(4242);
  if (facts & 8) e.set_other("/veri/Öteki-" + std::to_string(number));
  return e;
}

// Which of the error's facts a text shows.
int facts_shown(const QString& text, const jet::Error& e) {
  int shown = 0;
  if (!e.file().empty() && text.contains(QString::fromStdString(e.file()))) shown |= 1;
  if (!e.table().empty() && text.contains(QString::fromStdString(e.table()))) shown |= 2;
  if (e.page() && text.contains(QString::number(*e.page()))) shown |= 4;
  if (!e.other().empty() && text.contains(QString::fromStdString(e.other()))) shown |= 8;
  return shown;
}

// The descriptions with our translation taken out for a moment.
QStringList in_english(const QList<jet::Error>& errors) {
  const QList<QTranslator*> translators = QCoreApplication::instance()->findChildren<QTranslator*>();
  for (QTranslator* t : translators) QCoreApplication::removeTranslator(t);
  QStringList out;
  for (const jet::Error& e : errors) out << error_description(e);
  for (QTranslator* t : translators) QCoreApplication::installTranslator(t);
  return out;
}

// Makes a file or folder unwritable for as long as it lives. The suite may
// run as root, whom permissions do not stop, so there the file is made
// immutable (chattr +i); others get the write bits taken away.
class Unwritable {
 public:
  explicit Unwritable(const QString& path) : path_(path), root_(::geteuid() == 0) {
    if (root_) {
      done_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0;
    } else {
      permissions_ = QFile::permissions(path_);
      done_ = QFile::setPermissions(
          path_, permissions_ & ~(QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther | QFile::WriteUser));
    }
  }
  ~Unwritable() {
    if (!done_) return;
    if (root_)
      QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
    else
      QFile::setPermissions(path_, permissions_);
  }
  bool done() const { return done_; }

 private:
  QString path_;
  bool root_;
  bool done_ = false;
  QFile::Permissions permissions_;
};

QByteArray bytes_of(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList press_empty(Form1& form) {
  ModalAnswers answers;
  return answers.run(
      [&] { QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton); });
}

QString quoted(const QString& s) { return QStringLiteral("\u201C%1\u201D").arg(s); }

}  // namespace

class ErrorWordingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void everyNumberIsWordedInTurkishWithItsFacts();
  void firstMistakesAreAnsweredInTurkish_data();
  void firstMistakesAreAnsweredInTurkish();
};

void ErrorWordingTest::initTestCase() {
  QCOMPARE(QLocale::system().language(), QLocale::Turkish);  // the test's environment
  QVERIFY(install_translations());
}

// For every number and every set of facts: a wording in English (not the
// engine's description), translated, and showing the same facts in Turkish.
void ErrorWordingTest::everyNumberIsWordedInTurkishWithItsFacts() {
  const QList<int> numbers =
      numbers_defined_in(QStringLiteral("src/jet/error.h")) + numbers_defined_in(QStringLiteral("src/engine/errors.h"));
  QVERIFY2(numbers.contains(jet::err::kOutOfMemory) && numbers.contains(jet::err::kCannotLock) &&
               numbers.contains(jet::err::kFileNotFound) && numbers.size() >= 20,
           "the headers were not read");
  QList<jet::Error> errors;
  for (int number : numbers)
    for (int facts = 0; facts < 16; ++facts) errors << with_facts(number, facts);
  const QStringList english = in_english(errors);
  for (qsizetype i = 0; i < errors.size(); ++i) {
    const jet::Error& e = errors[i];
    const QString turkish = error_description(e);
    const QByteArray where = QByteArray::number(e.number()) + " with facts " + QByteArray::number(i % 16) + ": ";
    QVERIFY2(english[i] != QLatin1String("the engine's own description"), where + "no wording");
    QVERIFY2(turkish != english[i], where + "not translated: " + english[i].toUtf8());
    QVERIFY2(facts_shown(turkish, e) == facts_shown(english[i], e),
             where + "the Turkish shows other facts: " + turkish.toUtf8() + " / " + english[i].toUtf8());
  }
  // The facts a number is raised with are shown.
  QCOMPARE(facts_shown(error_description(with_facts(jet::err::kDamaged, 1 | 4)), with_facts(jet::err::kDamaged, 5)),
           1 | 4);
  QCOMPARE(facts_shown(error_description(with_facts(jet::err::kReadOnly, 1 | 8)), with_facts(jet::err::kReadOnly, 9)),
           1 | 8);
}

void ErrorWordingTest::firstMistakesAreAnsweredInTurkish_data() {
  QTest::addColumn<QString>("mistake");
  QTest::addColumn<QString>("expected");  // %1: the file, %2: its journal's temporary name
  QTest::newRow("empty table box") << "empty table box"
                                   << "Hata 3078: %1 dosyasından bir tablo seçilmedi: önce listeden bir tablo seçin.";
  QTest::newRow("truncated file") << "truncated file"
                                  << "Hata 3049: %1 veritabanı dosyası bozuk (sayfa 6).";
  QTest::newRow("read-only file") << "read-only file"
                                  << "Hata 3027: %1 dosyası salt okunur.";
  QTest::newRow("read-only folder")
      << "read-only folder"
      << "Hata 3027: %1 dosyasının klasörü salt okunur: boşaltmayı güvenli kılan %2 günlük "
         "dosyası orada oluşturulamıyor. Hiçbir şey silinmedi.";
}

// Through the window as a user meets them: the message names the file, in
// Turkish, and the file is left as it was. "Dosya Boşalt" is pressed with
// the table box empty, or after clicking the first table.
void ErrorWordingTest::firstMistakesAreAnsweredInTurkish() {
  QFETCH(QString, mistake);
  QFETCH(QString, expected);
  if (!corpus_present()) QSKIP("corpus not found");
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("klasör")));
  const QString folder = dir.filePath(QStringLiteral("klasör"));
  const QString file = folder + QStringLiteral("/Satış.mdb");
  QVERIFY(QFile::copy(corpus_file(QStringLiteral("testV2000.mdb")), file));
  QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
  if (mistake == QLatin1String("truncated file")) QVERIFY(QFile::resize(file, 20000));
  std::unique_ptr<Unwritable> unwritable;
  if (mistake == QLatin1String("read-only file")) unwritable = std::make_unique<Unwritable>(file);
  if (mistake == QLatin1String("read-only folder")) unwritable = std::make_unique<Unwritable>(folder);
  if (unwritable && !unwritable->done()) QSKIP("cannot make a file unwritable here");
  const QByteArray before = bytes_of(file);

  Form1 form;
  form.show();
  QStringList messages = choose_file(form, file);
  if (mistake != QLatin1String("truncated file")) {
    QCOMPARE(messages, QStringList());
    if (mistake != QLatin1String("empty table box")) QCOMPARE(click_table(form, 0), QStringList());
    messages = press_empty(form);
  }
  expected.replace(QLatin1String("%1"), quoted(file)).replace(QLatin1String("%2"), quoted(file + "-journal.tmp"));
  QCOMPARE(messages, QStringList{expected});
  QVERIFY(bytes_of(file) == before);
}

QTEST_MAIN(ErrorWordingTest)
#include "error_wording_test.moc"
