/*
 * Builds the security mode list, the history menu and the password mask for dialogs. The menu of a
 * THistoryCombo is the general one with a callback that edits the box's own list.
 */
#include "NetworkDialogParts.h"

#include "EditHistListDlg.h"
#include "HistoryList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

QComboBox *NewSecurityModeBox(QWidget *Parent, const char *Name) {
  auto *box = new QComboBox(Parent);
  box->setObjectName(QLatin1String(Name));
  // The order fixes each entry's index, from 0 for "None" to 3 for "Always (implicit)".
  for (const char *text :
       {"None", "If available (explicit)", "Require (explicit)", "Always (implicit)"})
    box->addItem(cvTranslate(text));
  return box;
}

void AttachHistoryMenu(QComboBox *Box, std::function<void()> EditList) {
  const auto popup = [Box, EditList](QPoint) {
    QMenu menu(Box);
    menu.setObjectName(QStringLiteral("pmHistList"));
    QAction *edit = menu.addAction(_("Edit list ..."));
    menu.addSeparator();
    menu.addAction(_("Cancel"));
    if (menu.exec(QCursor::pos()) == edit) EditList();
  };
  // The line edit of an editable box has a context menu of its own, so both widgets get this one;
  // otherwise lineEdit() is null.
  for (QWidget *w : {static_cast<QWidget *>(Box), static_cast<QWidget *>(Box->lineEdit())}) {
    if (!w) continue;
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, Box, popup);
  }
}

void AttachHistoryMenu(THistoryCombo *Box) {
  AttachHistoryMenu(static_cast<QComboBox *>(Box), [Box] {
    // The editor works on this copy, so leaving it without OK keeps the history as it was.
    QStringList list = Box->HistoryList()->Items();
    if (EditHistoryEntries(Box, list)) Box->AssignList(list);
  });
}

bool EditHistoryEntries(QWidget *Box, QStringList &List) {
  return RemoveHistoryEntries(BottomLeftPos(Box), _("Edit list"), QString(), List);
}

QString PasswordMask(const QString &Password) { return QString(Password.size(), QChar(0x25CF)); }
