/*
 * Drives a real Form1 from tests: it finds controls by object name, sends them mouse clicks and
 * answers the modal windows that open. A click that opens a modal window does not return until
 * that window closes, so ModalAnswers::run polls from a timer that fires inside the modal window's
 * own event loop. choose_file and click_table both go through it and hand back the message box
 * texts it collected. The corpus helpers resolve bare names to absolute paths and read a
 * database's expected content from the JSON file beside it.
 */
#include "ui_support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "main_window/form1.h"

namespace ui_test {

QString corpus_dir() { return QStringLiteral(MDB_CORPUS_DIR); }
bool corpus_present() { return QDir(corpus_dir()).exists(); }
QString corpus_file(const QString& name) { return QDir(corpus_dir()).absoluteFilePath(name); }

Golden golden(const QString& mdb_name) {
  QString json_name = mdb_name;
  json_name.replace(QLatin1String(".mdb"), QLatin1String(".json"));
  QFile f(corpus_file(json_name));
  Golden g;
  // A golden that cannot be opened gives an empty Golden, not an error, so the caller sees no
  // tables.
  if (!f.open(QIODevice::ReadOnly)) return g;
  const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
  g.file = root.value(QLatin1String("file")).toString();
  g.password_protected = root.value(QLatin1String("password_protected")).toBool();
  for (const QJsonValue& t : root.value(QLatin1String("tables")).toArray()) {
    GoldenTable table;
    table.name = t[QLatin1String("name")].toString();
    for (const QJsonValue& c : t[QLatin1String("columns")].toArray()) {
      // Names and types are appended together, so columns[i] and types[i] describe the same
      // column.
      table.columns << c[QLatin1String("name")].toString();
      table.types << c[QLatin1String("type")].toString();
    }
    table.rows = t[QLatin1String("rows")].toArray();
    g.tables << table;
  }
  return g;
}

QStringList golden_files() {
  QStringList out;
  for (const QString& name : QDir(corpus_dir()).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name)) {
    QString json = name;
    json.replace(QLatin1String(".mdb"), QLatin1String(".json"));
    if (QFile::exists(corpus_file(json))) out << name;
  }
  return out;
}

ModalAnswers& ModalAnswers::then(Handler h) {
  handlers_ << std::move(h);
  return *this;
}

QStringList ModalAnswers::run(const std::function<void()>& action) {
  QStringList messages;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Only the front handler is tried. One that returns false stays queued and is asked again at
    // the next tick, 5 ms later, so a handler can wait for its window to become visible.
    if (!handlers_.isEmpty() && handlers_.front()(modal)) {
      handlers_.pop_front();
      return;
    }
    // Closing a box that no handler took lets `action` return; any other modal widget stays open
    // until a handler accepts it.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages << box->text();
      box->accept();
    }
  });
  timer.start();
  action();
  timer.stop();
  return messages;
}

ModalAnswers::Handler type_file_name(const QString& path) {
  return [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    // Looks up the child widgets of Qt's own dialog by object name, so the form must not use the
    // platform's native one.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open)->click();
    return true;
  };
}

ModalAnswers::Handler cancel_dialog() {
  return [](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    return true;
  };
}

QStringList choose_file(Form1& form, const QString& path) {
  ModalAnswers answers;
  answers.then(path.isEmpty() ? cancel_dialog() : type_file_name(path));
  auto* button = form.findChild<QPushButton*>(QStringLiteral("Command4"));
  return answers.run([&] { QTest::mouseClick(button, Qt::LeftButton); });
}

QStringList click_table(Form1& form, int row) {
  auto* list = form.findChild<QListWidget*>(QStringLiteral("lstTables"));
  ModalAnswers answers;
  return answers.run([&] {
    // The click goes to the centre of the item's rectangle, which must lie inside the viewport to
    // hit it.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  });
}

QStringList items(const QWidget* list_box) {
  QStringList out;
  const auto* list = qobject_cast<const QListWidget*>(list_box);
  // A null pointer or another widget type fails the cast, and the result is then an empty list.
  for (int i = 0; list && i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

QStringList grid_headings(Form1& form) {
  auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
  QStringList out;
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    out << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return out;
}

}  // namespace ui_test
