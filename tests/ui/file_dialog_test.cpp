// The file dialog as a user reads it: in Turkish wherever Qt's texts show
// (our translation fills what Debian's Qt translation lacks), its columns
// wide enough at its opening size for the sizes, types and dates they hold,
// and opening in the folder of the file in the path box. Leaves
// dialog-columns-<locale>.png in the build folder for a person to look at.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include "main_window/form1.h"
#include "main_window/translations.h"
#include "ui_support.h"

using namespace ui_test;

namespace {

// A folder holding a database (the one the path box names), a second file of
// a size whose Turkish spelling is long ("476,56 KiB") and a subfolder.
struct Folder {
  QTemporaryDir dir;
  QString database;
  Folder() {
    QDir(dir.path()).mkdir(QStringLiteral("Alt Klasör"));
    database = dir.filePath(QStringLiteral("Satış.mdb"));
    QFile::copy(corpus_file(QStringLiteral("testV2000.mdb")), database);
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    QFile other(dir.filePath(QStringLiteral("Yedek.MDB")));
    if (other.open(QIODevice::WriteOnly)) other.resize(487999);
  }
};

// Opens the dialog from the window's "Dosya Seç", waits until it lists
// `rows` entries, hands it to `look` and cancels it.
void with_dialog(Form1& form, int rows, const std::function<void(QFileDialog&)>& look) {
  ModalAnswers answers;
  answers.then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) >= rows; }, 5000))
      qWarning("the dialog did not list the folder in time");
    look(*dialog);
    return cancel_dialog()(modal);
  });
  answers.run([&] { QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton); });
}

// Every text of Qt's own the dialog shows, by where it shows.
QMap<QString, QString> qt_texts(QFileDialog& dialog) {
  QMap<QString, QString> out;
  for (auto* label : dialog.findChildren<QLabel*>())
    out[QStringLiteral("label ") + label->objectName()] = label->text();
  for (auto* button : dialog.findChildren<QAbstractButton*>()) {
    out[QStringLiteral("button ") + button->objectName() + u' ' + button->text()] = button->text();
    out[QStringLiteral("tip ") + button->objectName()] = button->toolTip();
  }
  for (auto* action : dialog.findChildren<QAction*>())
    if (!action->isSeparator()) out[QStringLiteral("action ") + action->objectName()] = action->text();
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  for (int c = 0; c < tree->model()->columnCount(tree->rootIndex()); ++c)
    out[QStringLiteral("heading ") + QString::number(c)] = tree->model()->headerData(c, Qt::Horizontal).toString();
  for (int r = 0; r < tree->model()->rowCount(tree->rootIndex()); ++r) {
    const QModelIndex name = tree->model()->index(r, 0, tree->rootIndex());
    if (name.data().toString() == QStringLiteral("Alt Klasör"))
      out[QStringLiteral("type of a folder")] = name.siblingAtColumn(2).data().toString();
  }
  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  out[QStringLiteral("sidebar computer")] = sidebar->model()->index(0, 0).data().toString();
  out.remove(QStringLiteral("label "));  // unnamed labels hold no text of Qt's
  return out;
}

QMap<QString, QString> texts_seen(const Folder& folder) {
  Form1 form;
  form.show();
  form.OpenDatabaseFile(folder.database);
  QMap<QString, QString> texts;
  with_dialog(form, 3, [&](QFileDialog& dialog) { texts = qt_texts(dialog); });
  return texts;
}

// The text of a cell as drawn, given the view's margins and eliding.
bool whole(const QTreeView& tree, const QString& text, int width) {
  const int margin = 2 * (tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1);
  return tree.fontMetrics().elidedText(text, tree.textElideMode(), width - margin) == text;
}

}  // namespace

class FileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void turkishEverywhere();
  void columnsFitAtOpeningSize();
  void opensInTheFolderOfThePathBox();
};

void FileDialogTest::init() {
  if (!corpus_present()) QSKIP("corpus not found");
}

void FileDialogTest::turkishEverywhere() {
  if (QLocale::system().language() != QLocale::Turkish) QSKIP("for a Turkish locale");
  Folder folder;
  const QMap<QString, QString> english = texts_seen(folder);  // no translation installed yet
  QVERIFY(install_translations());
  const QMap<QString, QString> turkish = texts_seen(folder);
  QCOMPARE(english.value(QStringLiteral("type of a folder")), QStringLiteral("Folder"));
  QCOMPARE(turkish.value(QStringLiteral("type of a folder")), QStringLiteral("Klasör"));
  QStringList untranslated;
  for (auto it = english.cbegin(); it != english.cend(); ++it)
    if (!it.value().isEmpty() && turkish.value(it.key()) == it.value())
      untranslated << it.key() + QStringLiteral(": ") + it.value();
  QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u'\n')));
}

// Sizes, types and dates are not cut, the headings neither, and every column
// shows without scrolling sideways.
void FileDialogTest::columnsFitAtOpeningSize() {
  install_translations();
  Folder folder;
  Form1 form;
  form.show();
  form.OpenDatabaseFile(folder.database);
  with_dialog(form, 3, [&](QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    const QHeaderView* header = tree->header();
    const QAbstractItemModel* model = tree->model();
    for (int c = 1; c < 4; ++c) {
      QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
               qPrintable(QStringLiteral("heading ") + QString::number(c)));
      for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
        const QString text = model->index(r, c, tree->rootIndex()).data().toString();
        QVERIFY2(whole(*tree, text, header->sectionSize(c)),
                 qPrintable(text + QStringLiteral(" in column ") + QString::number(c)));
      }
    }
    QVERIFY2(whole(*tree, QStringLiteral("testV2000 kopyası.mdb"), header->sectionSize(0) - tree->iconSize().width()),
             "the name column is narrow");
    QVERIFY2(header->length() <= tree->viewport()->width(),
             qPrintable(QStringLiteral("%1 of columns in %2").arg(header->length()).arg(tree->viewport()->width())));
    const QString picture = QStringLiteral(MDB_SCREENSHOT_DIR "/dialog-columns-%1.png").arg(QLocale::system().name());
    QVERIFY(dialog.grab().save(picture));
  });
}

// A file given on the command line, or chosen before, sets the path box; the
// dialog then opens in its folder. A path box naming no folder leaves the
// dialog to open where Qt would.
void FileDialogTest::opensInTheFolderOfThePathBox() {
  Folder folder;
  Form1 form;
  form.show();
  QString opened_in;
  const auto where = [&](QFileDialog& dialog) { opened_in = dialog.directory().absolutePath(); };
  form.OpenDatabaseFile(folder.database);
  with_dialog(form, 0, where);
  QCOMPARE(opened_in, QDir(folder.dir.path()).absolutePath());

  Form1 chosen;
  chosen.show();
  QCOMPARE(choose_file(chosen, folder.database), QStringList());
  with_dialog(chosen, 0, where);
  QCOMPARE(opened_in, QDir(folder.dir.path()).absolutePath());

  Form1 missing;
  missing.show();
  ModalAnswers answers;
  answers.run([&] { missing.OpenDatabaseFile(folder.dir.filePath(QStringLiteral("yok/olmayan.mdb"))); });
  opened_in.clear();
  with_dialog(missing, 0, where);
  QVERIFY2(QDir(opened_in).exists(), qPrintable(opened_in));
}

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
