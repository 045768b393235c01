// Form1, the program's one window. It owns every control and the data control
// behind the grid; its three handlers and two helpers are defined in the
// folders of the subsystems they belong to (browsing/, emptying/). The window
// holds no database logic: it moves text between controls and the call layer.
#pragma once

#include <string>

#include <QWidget>

#include "engine/data_control.h"
#include "main_window/common_dialog.h"

class QFocusFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class GridModel;
class GridView;
class ListBox;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // The control arrays keep their designer indices: Label1(0) "Dosya",
  // Label1(5) "Fields", Label1(6) "Tables", Labe1(0) "Tablo". Each label also
  // carries its index in the "Index" property. nullptr for an unknown index.
  QLabel* Label1(int index) const;
  QLabel* Labe1(int index) const;

  engine::DataControl& data1() { return Data1; }

  // Opens a database file given on the command line (a desktop opening a
  // file with the program), as if it had been chosen in the file dialog;
  // errors are reported as for the dialog.
  void OpenDatabaseFile(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Handlers, entered through the last-chance report (last_chance.h).
  void Command4_Click();   // browsing/database_selection.cpp
  void lstTables_Click();  // browsing/table_selection.cpp
  void Command1_Click();   // emptying/table_emptying.cpp
  // Helpers of the handlers (browsing/schema_reader.cpp).
  void LoadTables(const std::string& path);
  void UseDatabase(const std::string& path);  // browsing/database_selection.cpp
  void LoadFields(const std::string& path, const std::string& table_name);

  void build_controls();
  void describe_controls();
  void show_focus();
  void wire_events();

  QPushButton* Command4 = nullptr;
  QPushButton* Command1 = nullptr;
  ListBox* lstTables = nullptr;
  ListBox* lstFields = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text5 = nullptr;
  QLabel* Label1_[3] = {};  // indices 0, 5, 6
  QLabel* Labe1_ = nullptr;
  GridView* DBGrid1 = nullptr;
  GridModel* grid_model_ = nullptr;
  engine::DataControl Data1;
  CommonDialog CommonDialog1;
  QFocusFrame* focus_frame_ = nullptr;
  QMetaObject::Connection focus_follower_;  // cut first in the destructor
};
