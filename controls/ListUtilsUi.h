#pragma once

#include <QString>

class QComboBox;
class QListWidget;

// History lists of combo boxes (see ListUtils.h for the lists themselves).
// The "drop-down count" of a combo box is its maxVisibleItems.

// The styles a history combo box switches between, with their ordinals:
//  csDropDown      an edit field with a drop-down list (editable QComboBox)
//  csSimple        an edit field without list: editable, its arrow hidden and
//                  its popup closed to mouse and keyboard (Up and Down still
//                  step through the items, as in a simple combo box)
//  csDropDownList  a pick list without edit field (not editable)
enum class TComboBoxStyle { csDropDown = 0, csSimple = 1, csDropDownList = 2 };

void SetComboBoxStyle(QComboBox *Combo, TComboBoxStyle Style);
TComboBoxStyle ComboBoxStyle(const QComboBox *Combo);

// Loads the list of Section (default key prefix) into the items (a section
// without keys leaves them); MaxCount < 0 means the drop-down count. Selects
// the first item when there is one; the style becomes csDropDown with more
// than one item, else csSimple. Raises EFOpenError for an unreadable file.
void LoadHistoryCombo(const QString &FileName, const QString &Section, QComboBox *Combo,
                      int MaxCount, bool Unmask);
// Saves the items with the default key prefix (MaxCount < 0: the drop-down
// count); raises the stream errors of TMemIniFile::UpdateFile.
void SaveHistoryCombo(const QString &FileName, const QString &Section, bool Erase, QComboBox *Combo,
                      int MaxCount, bool Mask);
// Puts S at the top of the items (AddToHistory with the drop-down count) and
// selects it; unless the combo box is csDropDownList, its style becomes
// csDropDown with more than one item, else csSimple.
void AddToHistoryCombo(QComboBox *Combo, const QString &S);

// The text of the selected item; empty when none is selected.
QString SelectedItemText(const QListWidget *ListBox);
