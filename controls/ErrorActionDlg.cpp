/*
 * Shows a bit mask as five check boxes and turns the boxes back into a mask after OK. The order
 * returned by Boxes ties each box to its bit, and both directions of the conversion use it.
 */
#include "ErrorActionDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

TErrorActionDialog::TErrorActionDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ErrorActionDialog"));
  setWindowTitle(_("Subsequent action"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});

  auto *main = new QVBoxLayout(this);
  gbSettings = new QGroupBox(this);
  gbSettings->setObjectName(QStringLiteral("gbSettings"));
  auto *box = new QVBoxLayout(gbSettings);
  auto check = [this, box](const char *name, const QString &caption) {
    auto *c = new QCheckBox(caption, gbSettings);
    c->setObjectName(QLatin1String(name));
    box->addWidget(c);
    return c;
  };
  cbErr1 = check("cbErr1", _("Task file not found"));
  cbErr2 = check("cbErr2", _("Destination not accessible"));
  cbErr4 = check("cbErr4", _("Source directory not found"));
  cbErr8 = check("cbErr8", _("Invalid task configuration"));
  cbErr16 = check("cbErr16", _("Other errors during backup"));
  main->addWidget(gbSettings);

  // 0 and 1 are the positions of "ok" and "cancel" in the icon list above.
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
}

bool TErrorActionDialog::Execute(QPoint APos, const QString &SubAction, qint32 &CheckMask) {
  PlaceForm(this, APos);
  gbSettings->setTitle(SafeFormat(_("No %s on these errors"), {SubAction}));
  const QList<QCheckBox *> boxes = Boxes();
  // Box i stands for bit 1 << i, so a mask of 5 checks cbErr1 and cbErr4. A new box has to take
  // its place in Boxes according to its bit.
  for (int i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(CheckMask & (1 << i));
  OKBtn->setFocus();
  if (exec() != mrOk) return false;
  // Built from zero, so bits above 16 in the caller's mask are not carried over on OK.
  qint32 mask = 0;
  for (int i = 0; i < boxes.size(); ++i)
    if (boxes[i]->isChecked()) mask |= 1 << i;
  CheckMask = mask;
  return true;
}

bool SelectErrorActions(QPoint APos, const QString &SubAction, qint32 &CheckMask) {
  TErrorActionDialog dlg;
  return dlg.Execute(APos, SubAction, CheckMask);
}
