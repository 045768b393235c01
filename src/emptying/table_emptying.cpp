// Command1_Click: empties the table named in the table box. Not built yet:
// the handler exists and is wired, and does nothing.
#include "main_window/form1.h"

void Form1::Command1_Click() {}
