// Choosing a database and a table through the real window and the real file
// dialog, with the cases where the steps' order shows: Cancel, a missing file,
// a file that is not a database, a password, the same file twice, a second
// database while a table is shown, an edited path box, a stale table list.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

#include "engine/name_order.h"
#include "main_window/form1.h"
#include "ui_support.h"

using namespace ui_test;

class BrowsingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void environmentLocaleIsInEffectAndTheTablesAreListed();
  void fileDialogHasTheDesignedSettings();
  void chooseFileCases_data();
  void chooseFileCases();
  void sameFileTwiceRereadsWithoutSelection();
  void tableClickShowsNameFieldsAndRows();
  void keyboardAndRepeatedClicksRunTheHandler();
  void editedPathBoxReadsFieldsFromIt();
  void staleTableListReportsTheError();
  void fieldListClicksChangeNothing();

 private:
  QString text(const char* name) { return form_->findChild<QLineEdit*>(QLatin1String(name))->text(); }
  QWidget* child(const char* name) { return form_->findChild<QWidget*>(QLatin1String(name)); }
  QStringList table_names(const QString& file);
  std::unique_ptr<Form1> form_;
};

static const QString kFirst = QStringLiteral("testV2000.mdb");
static const QString kSecond = QStringLiteral("jk-relations.mdb");

void BrowsingTest::init() {
  if (!corpus_present()) QSKIP(qPrintable("corpus folder " + corpus_dir() + " is absent"));
  form_ = std::make_unique<Form1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// The golden's tables in the order the list shows them.
QStringList BrowsingTest::table_names(const QString& file) {
  std::vector<std::string> names;
  for (const GoldenTable& t : golden(file).tables) names.push_back(t.name.toStdString());
  engine::sort_names(names);
  QStringList out;
  for (const std::string& n : names) out << QString::fromStdString(n);
  return out;
}

// The suite runs under C.UTF-8 and again under tr_TR.UTF-8. The window must
// really be under the locale the environment names, both Qt's and the C
// library's (QApplication sets the latter from the environment), and choosing
// a database must still fill the table list with no error shown.
void BrowsingTest::environmentLocaleIsInEffectAndTheTablesAreListed() {
  QByteArray wanted = qgetenv("LC_ALL");
  if (wanted.isEmpty()) wanted = qgetenv("LANG");
  if (!wanted.isEmpty() && wanted != "C" && wanted != "POSIX") {
    QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), wanted);
    const QByteArray language = wanted.left(wanted.indexOf('.'));  // tr_TR, or C for C.UTF-8
    if (language != "C") QCOMPARE(QLocale::system().name().toLatin1(), language);
  }
  const QStringList messages = choose_file(*form_, corpus_file(kSecond));
  QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
  QCOMPARE(items(child("lstTables")), table_names(kSecond));
}

void BrowsingTest::fileDialogHasTheDesignedSettings() {
  QTemporaryDir dir;
  for (const char* name : {"x.mdb", "y.MDB", "z.Mdb", "w.txt", "v.mdbx"}) {
    QFile f(dir.filePath(QLatin1String(name)));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QStringList shown, settings;
  ModalAnswers answers;
  answers.then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    if (settings.isEmpty()) {
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      settings << dialog->windowTitle() << QString::number(dialog->testOption(QFileDialog::DontUseNativeDialog))
               << QString::number(dialog->fileMode()) << QString::number(dialog->acceptMode())
               << QString::number(types->count()) << types->itemText(0);
      dialog->setDirectory(dir.path());
      return false;
    }
    // The folder is read in the background; answer once it is listed.
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    const QModelIndex root = view->rootIndex();
    if (view->model()->rowCount(root) < 3) return false;
    for (int r = 0; r < view->model()->rowCount(root); ++r) shown << view->model()->index(r, 0, root).data().toString();
    dialog->reject();
    return true;
  });
  const QStringList messages = answers.run([&] { QTest::mouseClick(child("Command4"), Qt::LeftButton); });
  QCOMPARE(settings, (QStringList{"Mdb Dosya Seçimi", "1", QString::number(QFileDialog::AnyFile),
                                  QString::number(QFileDialog::AcceptOpen), "1", "Mdb Dosyaları"}));
  shown.sort();
  QCOMPARE(shown, (QStringList{"x.mdb", "y.MDB", "z.Mdb"}));
  QVERIFY(messages.isEmpty());
}

void BrowsingTest::chooseFileCases_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("error");  // 0: none shown
  QTest::newRow("Cancel") << QString() << 0;
  QTest::newRow("missing file") << QDir::temp().filePath("yok/olmayan.mdb") << 3024;
  QTest::newRow("not a database") << corpus_file("jk-types.json") << 3343;
  QTest::newRow("password") << corpus_file("V2000_with-password.mdb") << 3031;
  QTest::newRow("second database") << corpus_file(kSecond) << 0;
}

// Starts from a database chosen and a table shown, then chooses `path`.
void BrowsingTest::chooseFileCases() {
  QFETCH(QString, path);
  QFETCH(int, error);
  const QString first = corpus_file(kFirst);
  QVERIFY(choose_file(*form_, first).isEmpty());
  QVERIFY(click_table(*form_, 0).isEmpty());
  const QStringList tables = items(child("lstTables")), fields = items(child("lstFields"));
  const QStringList headings = grid_headings(*form_);
  const QString table = text("Text5");

  const QStringList messages = choose_file(*form_, path);

  if (error) {
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Error %1: ").arg(error)), qPrintable(messages[0]));
  } else {
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
  }
  const QString now = path.isEmpty() ? first : path;
  QCOMPARE(text("Text1"), now);
  QCOMPARE(QString::fromStdString(form_->data1().DatabaseName), now);
  if (path == corpus_file(kSecond)) {
    QCOMPARE(items(child("lstTables")), table_names(kSecond));
    QVERIFY(items(child("lstFields")).isEmpty());
  } else {  // nothing opened: the lists keep the first database's contents
    QCOMPARE(items(child("lstTables")), tables);
    QCOMPARE(items(child("lstFields")), fields);
  }
  // The table box and the grid are not touched by a file choice.
  QCOMPARE(text("Text5"), table);
  QCOMPARE(grid_headings(*form_), headings);

  if (path == corpus_file(kSecond)) {  // a click now shows the second database's table
    const Golden second = golden(kSecond);
    const GoldenTable& t = second.tables.front();
    QVERIFY(click_table(*form_, int(items(child("lstTables")).indexOf(t.name))).isEmpty());
    QCOMPARE(grid_headings(*form_), t.columns);
  }
}

void BrowsingTest::sameFileTwiceRereadsWithoutSelection() {
  QVERIFY(choose_file(*form_, corpus_file(kFirst)).isEmpty());
  QVERIFY(click_table(*form_, 1).isEmpty());
  QVERIFY(choose_file(*form_, corpus_file(kFirst)).isEmpty());
  auto* list = form_->findChild<QListWidget*>(QStringLiteral("lstTables"));
  QCOMPARE(items(list), table_names(kFirst));
  QVERIFY(list->selectedItems().isEmpty());
  QVERIFY(items(child("lstFields")).isEmpty());
}

void BrowsingTest::tableClickShowsNameFieldsAndRows() {
  for (const QString& file : golden_files()) {
    const Golden g = golden(file);
    const QStringList messages = choose_file(*form_, corpus_file(file));
    if (g.password_protected) {
      QCOMPARE(messages.size(), 1);
      QVERIFY(messages[0].startsWith(QStringLiteral("Error 3031: ")));
      continue;
    }
    QVERIFY2(messages.isEmpty(), qPrintable(file + ": " + messages.join('\n')));
    QCOMPARE(items(child("lstTables")), table_names(file));
    for (const GoldenTable& t : g.tables) {
      QVERIFY(click_table(*form_, int(items(child("lstTables")).indexOf(t.name))).isEmpty());
      QCOMPARE(text("Text5"), t.name);
      QCOMPARE(items(child("lstFields")), t.columns);
      QCOMPARE(grid_headings(*form_), t.columns);
      QCOMPARE(QString::fromStdString(form_->data1().RecordSource), t.name);
    }
  }
}

void BrowsingTest::keyboardAndRepeatedClicksRunTheHandler() {
  QVERIFY(choose_file(*form_, corpus_file(kSecond)).isEmpty());
  const QStringList names = table_names(kSecond);
  auto* list = form_->findChild<QListWidget*>(QStringLiteral("lstTables"));
  list->setFocus();
  list->setCurrentRow(0);
  QCOMPARE(text("Text5"), names[0]);
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(text("Text5"), names[1]);
  QTest::keyClick(list, Qt::Key_End);
  QCOMPARE(text("Text5"), names.last());
  // A click on the item already selected repeats every step.
  form_->findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("typed"));
  QVERIFY(click_table(*form_, int(names.size() - 1)).isEmpty());
  QCOMPARE(text("Text5"), names.last());
}

void BrowsingTest::editedPathBoxReadsFieldsFromIt() {
  QVERIFY(choose_file(*form_, corpus_file(kFirst)).isEmpty());
  QVERIFY(click_table(*form_, 0).isEmpty());
  const QStringList fields = items(child("lstFields")), headings = grid_headings(*form_);
  const QString missing = QDir::temp().filePath(QStringLiteral("yok/düzenlenmiş.mdb"));
  form_->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(missing);

  const QStringList messages = click_table(*form_, 1);
  QCOMPARE(messages.size(), 1);
  QVERIFY(messages[0].startsWith(QStringLiteral("Error 3024: ")));
  QVERIFY(messages[0].contains(missing));
  QCOMPARE(text("Text5"), items(child("lstTables"))[1]);  // set before the failing step
  QCOMPARE(items(child("lstFields")), fields);
  QCOMPARE(grid_headings(*form_), headings);

  // An edited path that opens: the fields come from it, the rows from the chosen file.
  form_->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(corpus_file(kFirst));
  QVERIFY(click_table(*form_, 1).isEmpty());
  QCOMPARE(grid_headings(*form_), items(child("lstFields")));
}

void BrowsingTest::staleTableListReportsTheError() {
  QVERIFY(choose_file(*form_, corpus_file(kFirst)).isEmpty());
  const QString missing = QDir::temp().filePath(QStringLiteral("yok/eski.mdb"));
  QCOMPARE(choose_file(*form_, missing).size(), 1);
  const QStringList messages = click_table(*form_, 0);
  QCOMPARE(messages.size(), 1);
  QVERIFY(messages[0].startsWith(QStringLiteral("Error 3024: ")));
  QCOMPARE(text("Text5"), table_names(kFirst)[0]);
  QCOMPARE(grid_headings(*form_), QStringList());
  // The program carries on: a good file works again.
  QVERIFY(choose_file(*form_, corpus_file(kFirst)).isEmpty());
  QVERIFY(click_table(*form_, 0).isEmpty());
}

void BrowsingTest::fieldListClicksChangeNothing() {
  QVERIFY(choose_file(*form_, corpus_file(kFirst)).isEmpty());
  QVERIFY(click_table(*form_, 0).isEmpty());
  auto* fields = form_->findChild<QListWidget*>(QStringLiteral("lstFields"));
  const QString table = text("Text5");
  const QStringList before = items(fields);
  QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(fields->item(0)).center());
  QCOMPARE(text("Text5"), table);
  QCOMPARE(items(fields), before);
  QCOMPARE(QString::fromStdString(form_->data1().RecordSource), table);
}

QTEST_MAIN(BrowsingTest)
#include "browsing_test.moc"
