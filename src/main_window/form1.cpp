#include "main_window/form1.h"

#include <exception>

#include <QApplication>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "main_window/fonts.h"
#include "main_window/grid_model.h"
#include "main_window/grid_view.h"
#include "main_window/last_chance.h"
#include "main_window/list_box.h"

namespace {

// Positions and sizes are designed in twips; the window shows them at 15
// twips to the pixel.
constexpr int kTwipsPerPixel = 15;

QRect twips(int left, int top, int width, int height) {
  return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}

template <typename Control>
Control* place(QWidget* form, const char* name, int tab_index, QRect geometry) {
  auto* control = new Control(form);
  control->setObjectName(QLatin1String(name));
  control->setProperty("TabIndex", tab_index);
  control->setGeometry(geometry);
  return control;
}

QLabel* label(QWidget* form, const char* name, int index, int tab_index, const char* caption, QRect geometry,
              Qt::Alignment alignment) {
  QLabel* l = place<QLabel>(form, name, tab_index, geometry);
  l->setProperty("Index", index);
  l->setText(QString::fromUtf8(caption));
  l->setAlignment(alignment | Qt::AlignTop);
  return l;
}

}  // namespace

Form1::Form1(QWidget* parent) : QWidget(parent), CommonDialog1(this) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFixedSize(twips(0, 0, 10155, 3840).size());
  setFont(windows_font(8.25));  // the window's default font, which the controls inherit
  build_controls();
  describe_controls();
  show_focus();
  wire_events();
  Command4->setFocus(Qt::OtherFocusReason);
}

// The grid and its model read the data control, which as a member goes before
// QWidget's destructor deletes the children; so the grid goes first. The
// focus moves while the children go, when this is no longer a Form1: the
// frame stops following it first.
Form1::~Form1() {
  disconnect(focus_follower_);
  delete DBGrid1;
}

// Every control, with its designer name, caption and place, in tab order.
void Form1::build_controls() {
  Command4 = place<QPushButton>(this, "Command4", 0, twips(60, 90, 5055, 705));
  Command4->setText(QStringLiteral("Dosya Seç"));
  Command4->setFont(windows_font(13.5));
  lstTables = place<ListBox>(this, "lstTables", 1, twips(60, 1890, 2055, 1815));
  Label1_[2] = label(this, "Label1", 6, 2, "Tables", twips(60, 1590, 2055, 255), Qt::AlignHCenter);
  Text5 = place<QLineEdit>(this, "Text5", 3, twips(570, 1200, 4545, 285));
  Text1 = place<QLineEdit>(this, "Text1", 4, twips(570, 870, 4545, 285));
  Labe1_ = label(this, "Labe1", 0, 5, "Tablo", twips(30, 1260, 495, 225), Qt::AlignLeft);
  Label1_[0] = label(this, "Label1", 0, 6, "Dosya", twips(60, 930, 480, 225), Qt::AlignLeft);
  lstFields = place<ListBox>(this, "lstFields", 7, twips(3000, 1860, 2055, 1815));
  Label1_[1] = label(this, "Label1", 5, 8, "Fields", twips(3030, 1590, 2055, 255), Qt::AlignHCenter);
  DBGrid1 = place<GridView>(this, "DBGrid1", 9, twips(5430, 870, 4635, 2835));
  grid_model_ = new GridModel(Data1, DBGrid1);
  DBGrid1->setModel(grid_model_);
  Command1 = place<QPushButton>(this, "Command1", 10, twips(5430, 90, 4665, 705));
  Command1->setText(QStringLiteral("Dosya Boşalt"));
  Command1->setFont(windows_font(13.5));
  // Enter and the keypad's Enter press the focused button, as Space does and
  // as users of Windows and the desktop toolkits expect (Qt does so by itself
  // only in dialogs).
  Command4->setAutoDefault(true);
  Command1->setAutoDefault(true);

  // Labels take no focus, so the focus chain holds the other controls only.
  setTabOrder(Command4, lstTables);
  setTabOrder(lstTables, Text5);
  setTabOrder(Text5, Text1);
  setTabOrder(Text1, lstFields);
  setTabOrder(lstFields, DBGrid1);
  setTabOrder(DBGrid1, Command1);
}

// Names and descriptions for assistive technology. The captions are the
// labels of the controls they stand before (their buddies); each list and
// the grid is named by the heading above it, each text box by its caption.
void Form1::describe_controls() {
  Label1_[0]->setBuddy(Text1);
  Labe1_->setBuddy(Text5);
  Label1_[2]->setBuddy(lstTables);
  Label1_[1]->setBuddy(lstFields);

  const auto describe = [](QWidget* w, const QString& name, const char* description) {
    w->setAccessibleName(name);
    w->setAccessibleDescription(QCoreApplication::translate("Form1", description));
  };
  describe(Command4, Command4->text(), QT_TRANSLATE_NOOP("Form1", "Choose a database file and list its tables"));
  describe(Text1, Label1_[0]->text(), QT_TRANSLATE_NOOP("Form1", "The chosen database file"));
  describe(Text5, Labe1_->text(), QT_TRANSLATE_NOOP("Form1", "The chosen table, which Dosya Boşalt empties"));
  describe(lstTables, Label1_[2]->text(), QT_TRANSLATE_NOOP("Form1", "The database's tables; choose one to see its fields and rows"));
  describe(lstFields, Label1_[1]->text(), QT_TRANSLATE_NOOP("Form1", "The chosen table's fields"));
  describe(DBGrid1, QCoreApplication::translate("Form1", "Rows"),
           QT_TRANSLATE_NOOP("Form1", "The chosen table's rows; the arrow keys move between cells"));
  describe(Command1, Command1->text(), QT_TRANSLATE_NOOP("Form1", "Delete every row of the chosen table"));
  for (QLabel* l : {Label1_[0], Label1_[1], Label1_[2], Labe1_}) l->setAccessibleName(l->text());
}

// Keyboard focus is always visible. Buttons, text boxes and the grid's
// current cell show it in their own drawing once the window counts as
// keyboard-driven, which it does from the moment it is shown (showEvent; Qt
// otherwise waits for the first Tab). The lists and the grid
// draw no focus of their own when nothing in them is current, so the
// style's focus frame follows the focus onto them.
void Form1::show_focus() {
  focus_frame_ = new QFocusFrame(this);
  focus_frame_->setObjectName(QStringLiteral("FocusFrame"));
  focus_follower_ = connect(qApp, &QApplication::focusChanged, focus_frame_, [this](QWidget*, QWidget* now) {
    const bool framed = now == lstTables || now == lstFields || now == DBGrid1;
    focus_frame_->setWidget(framed ? now : nullptr);
  });
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setAttribute(Qt::WA_KeyboardFocusChange);  // showing a window clears it
}

// The three events the window handles; nothing else is connected but the
// report of a row count the grid finishes after drawing its first screen.
void Form1::wire_events() {
  connect(grid_model_, &GridModel::count_failed, this, [this] {
    with_last_chance_report(this, [this] {
      if (std::exception_ptr error = grid_model_->take_count_error()) std::rethrow_exception(error);
    });
  });
  connect(Command4, &QPushButton::clicked, this, [this] { with_last_chance_report(this, [this] { Command4_Click(); }); });
  connect(lstTables, &ListBox::Click, this, [this] { with_last_chance_report(this, [this] { lstTables_Click(); }); });
  connect(Command1, &QPushButton::clicked, this, [this] { with_last_chance_report(this, [this] { Command1_Click(); }); });
}

QLabel* Form1::Label1(int index) const {
  switch (index) {
    case 0: return Label1_[0];
    case 5: return Label1_[1];
    case 6: return Label1_[2];
    default: return nullptr;
  }
}

QLabel* Form1::Labe1(int index) const { return index == 0 ? Labe1_ : nullptr; }
