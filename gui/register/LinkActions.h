// Tests by link in the register window: "Пригласить по ссылке…" and "Ссылки испытуемого…"
// for the subject of its list's current entry.
#pragma once

class QAbstractItemView;
class QMenu;
class QWidget;

// Adds the two actions to `menu` (object names InviteByLink and SubjectLinks), their
// dialogs over `window`. They follow the current entry of `subjects` (a subject's id in
// Qt::UserRole, invalid for the entry of tests without a subject; its name displayed) and
// are disabled while it is no subject.
void AddLinkActions(QWidget* window, QMenu* menu, QAbstractItemView* subjects);
