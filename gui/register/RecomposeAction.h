// "Пересоставить отчёт" in the register window: the report of one stored test composed again
// from its answers, in the rendering of its subject's sex as the register records it now
// (a report keeps the one it was shown in until then), and kept in the register in place of
// the old one.
#pragma once

#include <functional>

class QMenu;
class QTableView;
class QString;
class QWidget;

// Adds the action (object name RecomposeReport) to `menu`, its questions over `window`. It
// acts on the test selected in `tests` (a TestListModel), is enabled for exactly one selected
// test of a writable register, says what it did through `status`, and calls `changed` once
// the register holds the new report.
void AddRecomposeAction(QWidget* window, QMenu* menu, QTableView* tests, std::function<void(const QString&)> status,
                        std::function<void()> changed);
