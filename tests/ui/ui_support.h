// Helpers for driving the real window in tests: the corpus and its goldens,
// answering the modal file dialog and message boxes a click opens, and
// reading what the controls show.
#pragma once

#include <functional>

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

class Form1;
class QWidget;

namespace ui_test {

QString corpus_dir();
bool corpus_present();
QString corpus_file(const QString& name);

struct GoldenTable {
  QString name;
  QStringList columns;
  QStringList types;
  QJsonArray rows;
};
struct Golden {
  QString file;
  bool password_protected = false;
  QList<GoldenTable> tables;
};
Golden golden(const QString& mdb_name);
QStringList golden_files();  // every NAME.mdb with a golden, sorted

// Runs `action` (which opens modal windows) while answering them: each modal
// widget that appears is passed to the next handler until that returns true;
// message boxes that no handler takes are closed and their texts collected.
class ModalAnswers {
 public:
  using Handler = std::function<bool(QWidget*)>;
  ModalAnswers& then(Handler h);
  // The texts of the message boxes seen, in order.
  QStringList run(const std::function<void()>& action);

 private:
  QList<Handler> handlers_;
};

// Handlers for the file dialog: type a name and press Open, or press Cancel.
ModalAnswers::Handler type_file_name(const QString& path);
ModalAnswers::Handler cancel_dialog();

// Clicks Command4 and answers the dialog with `path` (empty: Cancel).
QStringList choose_file(Form1& form, const QString& path);
// Clicks item `row` of lstTables with the mouse.
QStringList click_table(Form1& form, int row);

QStringList items(const QWidget* list_box);
QStringList grid_headings(Form1& form);

}  // namespace ui_test
