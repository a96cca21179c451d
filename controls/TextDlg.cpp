/*
 * Asks modally for one or two lines of text and, if wanted, the state of a check box. The
 * constructor creates all the fields once; Execute decides which of them show, fills them, runs
 * the dialog and writes the entries back after OK. EnterText wraps this for a single field.
 */
#include "TextDlg.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "KdButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
constexpr int kFieldWidth = 166;
}

TTextEingabe::TTextEingabe(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("TextEingabe"));
  // The order matters: AddOkCancelButtons below takes picture 0 for OK and picture 1 for Cancel.
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  Rahmen = new QFrame(this);
  Rahmen->setObjectName(QStringLiteral("Rahmen"));
  Rahmen->setFrameShape(QFrame::StyledPanel);
  Rahmen->setFrameShadow(QFrame::Sunken);
  auto *grid = new QGridLayout(Rahmen);
  const auto label = [this](const char *name) {
    auto *l = new QLabel(Rahmen);
    l->setObjectName(QLatin1String(name));
    // Captions come from the caller, so markup characters in them are shown as they are.
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  const auto edit = [this](const char *name) {
    auto *e = new QLineEdit(Rahmen);
    e->setObjectName(QLatin1String(name));
    e->setMinimumWidth(kFieldWidth);
    return e;
  };
  Descriptor1 = label("Descriptor1");
  TextFeld1 = edit("TextFeld1");
  Descriptor1->setBuddy(TextFeld1);
  Descriptor2 = label("Descriptor2");
  Textfeld2 = edit("Textfeld2");
  Descriptor2->setBuddy(Textfeld2);
  Switch = new QCheckBox(Rahmen);
  Switch->setObjectName(QStringLiteral("Switch"));
  grid->addWidget(Descriptor1, 0, 0);
  grid->addWidget(Descriptor2, 0, 1);
  grid->addWidget(TextFeld1, 1, 0);
  grid->addWidget(Textfeld2, 1, 1);
  grid->addWidget(Switch, 2, 0, 1, 2);
  main->addWidget(Rahmen);

  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
}

bool TTextEingabe::Execute(QPoint APos, const QString &Titel, const QString &Desc1,
                           const QString &Desc2, const QString &SwDesc, QString &AText,
                           QString &BText, TSwitchMode &TSw) {
  setWindowTitle(Titel);
  Switch->setVisible(TSw != tsNotVis);
  Switch->setText(SwDesc);
  Switch->setChecked(TSw == tsOn);
  const bool two = !Desc2.isEmpty();
  auto *grid = static_cast<QGridLayout *>(Rahmen->layout());
  // A grid fixes a widget's column span when it is added, so the first field is taken out and
  // added again: one column beside a second field, both columns when it stands alone.
  grid->removeWidget(Descriptor1);
  grid->removeWidget(TextFeld1);
  grid->addWidget(Descriptor1, 0, 0, 1, two ? 1 : 2);
  grid->addWidget(TextFeld1, 1, 0, 1, two ? 1 : 2);
  Descriptor2->setVisible(two);
  Textfeld2->setVisible(two);
  TextFeld1->setText(AText);
  TextFeld1->setToolTip(Desc1);
  Descriptor1->setText(Desc1);
  if (two) {
    Textfeld2->setText(BText);
    Textfeld2->setToolTip(Desc2);
    Descriptor2->setText(Desc2);
  }
  // The visible fields are settled by now, so the form has its final size when it is placed.
  adjustSize();
  PlaceForm(this, APos);
  TextFeld1->setFocus();
  TextFeld1->selectAll();
  // Leaving here keeps AText, BText and TSw as the caller passed them.
  if (exec() != mrOk) return false;
  AText = TextFeld1->text();
  if (two) BText = Textfeld2->text();
  // tsNotVis is kept, so a caller can reuse the variable for the next call without the box
  // appearing.
  if (TSw != tsNotVis) TSw = Switch->isChecked() ? tsOn : tsOff;
  return true;
}

bool EnterText(QPoint APos, const QString &Titel, const QString &Desc1, QString &AText) {
  TTextEingabe dlg;
  // Execute needs references for the second text and the switch; with an empty Desc2 and tsNotVis
  // it changes neither.
  QString b;
  TSwitchMode sw = tsNotVis;
  return dlg.Execute(APos, Titel, Desc1, QString(), QString(), AText, b, sw);
}
