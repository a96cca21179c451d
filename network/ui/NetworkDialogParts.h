#pragma once

// Pieces the FTP and mail dialogs share: the list of security modes, the
// pop-up menu of their history boxes and the mask of a password field.

#include <QString>

#include <functional>

class QComboBox;
class QWidget;
class THistoryCombo;

// The four security modes ("None", "If available (explicit)", "Require
// (explicit)", "Always (implicit)"), in their stored order.
QComboBox *NewSecurityModeBox(QWidget *Parent, const char *Name);

// The pop-up menu of a history box, "Edit list ..." and "Cancel". "Edit
// list ..." runs EditList, placed below the box.
void AttachHistoryMenu(QComboBox *Box, std::function<void()> EditList);
// The same for a box that keeps its own history: the user removes and
// reorders its entries.
void AttachHistoryMenu(THistoryCombo *Box);
// Lets the user remove and reorder the entries of List in the list editor
// placed below Box; true on OK.
bool EditHistoryEntries(QWidget *Box, QStringList &List);

// One "●" per character: what a read-only password field shows.
QString PasswordMask(const QString &Password);
