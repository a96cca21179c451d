/*
 * Lets the user edit the rules by which two files count as different. The constructor builds all
 * controls once; the long Execute loads the caller's values into them, hides what does not apply,
 * runs the dialog modally and writes the values back after OK. The short Execute reuses it with
 * the compare modes hidden. EditCompareSettings and EditTimeTolerance wrap the two in a dialog
 * that lives for one call, so nothing is kept between calls but the caller's variables.
 */
#include "TimeCompareDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "NumberEd.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TTimeCompareDialog::TTimeCompareDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("TimeCompareDialog"));
  setWindowTitle(_("Settings for file comparison"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});

  auto *main = new QVBoxLayout(this);
  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  auto *top = new QVBoxLayout(pnTop);
  top->setContentsMargins(0, 0, 0, 0);
  gbMode = new QGroupBox(_("Compare mode"), pnTop);
  gbMode->setObjectName(QStringLiteral("gbMode"));
  auto *modes = new QVBoxLayout(gbMode);
  // The buttons share the parent gbMode, which makes them exclude each other: checking one
  // unchecks the rest.
  auto radio = [this, modes](const char *name, const QString &caption) {
    auto *b = new QRadioButton(caption, gbMode);
    b->setObjectName(QLatin1String(name));
    modes->addWidget(b);
    return b;
  };
  rbNewer = radio("rbNewer", _("Backup only files with newer timestamps"));
  rbExact = radio("rbExact", _("Backup all files with differing timestamps"));
  rbTimeSize =
      radio("rbTimeSize", _("Backup all files with differing timestamps or differing sizes"));
  rbSizeOnly = radio("rbSizeOnly", _("Backup all files with differing sizes, ignore timsteamps"));
  rbNewer->setChecked(true);
  top->addWidget(gbMode);
  main->addWidget(pnTop);

  pnCenter = new QWidget(this);
  pnCenter->setObjectName(QStringLiteral("pnCenter"));
  auto *center = new QVBoxLayout(pnCenter);
  center->setContentsMargins(0, 0, 0, 0);
  gbTime = new QGroupBox(_("Timestamp comparison"), pnCenter);
  gbTime->setObjectName(QStringLiteral("gbTime"));
  auto *time = new QVBoxLayout(gbTime);
  auto *row = new QHBoxLayout;
  laTimeDiff = new QLabel(_("Time comparison tolerance in s:"), gbTime);
  laTimeDiff->setObjectName(QStringLiteral("laTimeDiff"));
  reTimeDiff = new TRangeEdit(gbTime);
  reTimeDiff->setObjectName(QStringLiteral("reTimeDiff"));
  reTimeDiff->setToolTip(_("Number of seconds"));
  reTimeDiff->SetMinValue(1);
  reTimeDiff->SetMaxValue(7200);
  reTimeDiff->SetValue(2);
  reTimeDiff->setFixedWidth(70);
  laTimeDiff->setBuddy(reTimeDiff);
  udTimeDiff = new TNumUpDown(gbTime);
  udTimeDiff->setObjectName(QStringLiteral("udTimeDiff"));
  udTimeDiff->SetAssociate(reTimeDiff);
  row->addWidget(laTimeDiff);
  row->addWidget(reTimeDiff);
  row->addSpacing(20);  // the up/down buttons sit here, beside the edit
  row->addStretch(1);
  time->addLayout(row);
  cbDstIgnore = new QCheckBox(_("Ignore 1 hour winter/summer time difference"), gbTime);
  cbDstIgnore->setObjectName(QStringLiteral("cbDstIgnore"));
  time->addWidget(cbDstIgnore);
  center->addWidget(gbTime);
  main->addWidget(pnCenter);

  pnBottom = new QWidget(this);
  pnBottom->setObjectName(QStringLiteral("pnBottom"));
  auto *bottom = new QHBoxLayout(pnBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  AddOkCancelButtons(pnBottom, bottom, _("OK"), _("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
  main->addWidget(pnBottom);
  // The dialog keeps to the size its layout asks for, so it shrinks when Execute hides the modes
  // and the user cannot resize it.
  main->setSizeConstraint(QLayout::SetFixedSize);
  // Must follow the creation of the controls, because it walks the children that exist at the time
  // of the call.
  SetTextTabStops(this, ScreenReaderActive);
  BHeight = pnTop->sizeHint().height();
}

// Loads the controls, runs the dialog and reads them back. Cancelling returns false before the
// first assignment, so the three variables keep their values.
bool TTimeCompareDialog::Execute(QPoint APos, bool BottomPos, bool IsBackup, bool NoSzComp,
                                 qint32 &AMode, qint32 &ADiff, bool &ADlSt) {
  reTimeDiff->SetValue(ADiff);
  cbDstIgnore->setChecked(ADlSt);
  qint32 mode = AMode;
  pnTop->setVisible(IsBackup);
  if (IsBackup) {
    rbTimeSize->setVisible(!NoSzComp);
    rbSizeOnly->setVisible(!NoSzComp);
  } else {
    // Without the modes the hidden group stands at rbNewer, so OK sets AMode to 0 whatever it held
    // before.
    mode = 0;
  }
  // Any value other than 1, 2 or 3 selects rbNewer, so an unknown stored mode still leaves one
  // button checked.
  switch (mode) {
    case 1: rbExact->setChecked(true); break;
    case 2: rbTimeSize->setChecked(true); break;
    case 3: rbSizeOnly->setChecked(true); break;
    default: rbNewer->setChecked(true); break;
  }
  // The size has to be settled after hiding and before placing, since PlaceForm computes the
  // position from it.
  adjustSize();
  PlaceForm(this, APos, BottomPos);
  reTimeDiff->setFocus();
  if (exec() != mrOk) return false;
  reTimeDiff->SetValue(reTimeDiff->Value());  // kept inside 1 .. 7200
  ADiff = qint32(reTimeDiff->StoredValue());
  ADlSt = cbDstIgnore->isChecked();
  if (rbExact->isChecked())
    AMode = 1;
  else if (rbTimeSize->isChecked())
    AMode = 2;
  else if (rbSizeOnly->isChecked())
    AMode = 3;
  else
    AMode = 0;
  return true;
}

// The local mode takes the value the long form writes; the caller does not see it.
bool TTimeCompareDialog::Execute(QPoint APos, qint32 &ADiff, bool &ADlSt) {
  qint32 mode = 0;
  return Execute(APos, false, false, false, mode, ADiff, ADlSt);
}

bool EditCompareSettings(QPoint APos, bool BottomPos, bool IsBackup, bool NoSzComp, qint32 &AMode,
                         qint32 &ADiff, bool &ADlSt) {
  TTimeCompareDialog dlg;
  return dlg.Execute(APos, BottomPos, IsBackup, NoSzComp, AMode, ADiff, ADlSt);
}

bool EditTimeTolerance(QPoint APos, qint32 &ADiff, bool &ADlSt) {
  TTimeCompareDialog dlg;
  return dlg.Execute(APos, ADiff, ADlSt);
}
