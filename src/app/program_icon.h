#pragma once

#include <QIcon>

// The program's icon (the picture Windows shows for the program file) at the sizes a tray, a
// title bar or a task bar draws it, up to 64 pixels. Its 256-pixel picture, which only Explorer's
// large views use and take from the program file itself, would hold 256 KiB for the whole run.
QIcon programIcon();
