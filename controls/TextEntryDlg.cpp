/*
 * Builds and runs a small modal form for one or two text entries with an optional check box.
 * Widgets are created once in the constructor, and each Execute call adapts them to its arguments
 * before showing the form. The caller's variables serve as both the initial values and, after OK,
 * the results.
 */
#include "TextEntryDlg.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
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

TextEntryDialog::TextEntryDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("TextEntryDialog"));
  // Picture 0 is the OK glyph and picture 1 the Cancel glyph, the indexes passed to
  // AddOkCancelButtons at the end.
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  Frame = new QFrame(this);
  Frame->setObjectName(QStringLiteral("Frame"));
  Frame->setFrameShape(QFrame::StyledPanel);
  Frame->setFrameShadow(QFrame::Sunken);
  auto *grid = new QGridLayout(Frame);
  const auto label = [this](const char *name) {
    auto *l = new QLabel(Frame);
    l->setObjectName(QLatin1String(name));
    // Plain text keeps a caption such as "<name>" from being read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  const auto edit = [this](const char *name) {
    auto *e = new QLineEdit(Frame);
    e->setObjectName(QLatin1String(name));
    e->setMinimumWidth(kFieldWidth);
    return e;
  };
  Descriptor1 = label("Descriptor1");
  TextField1 = edit("TextField1");
  Descriptor1->setBuddy(TextField1);
  Descriptor2 = label("Descriptor2");
  TextField2 = edit("TextField2");
  Descriptor2->setBuddy(TextField2);
  Switch = new QCheckBox(Frame);
  Switch->setObjectName(QStringLiteral("Switch"));
  grid->addWidget(Descriptor1, 0, 0);
  grid->addWidget(Descriptor2, 0, 1);
  grid->addWidget(TextField1, 1, 0);
  grid->addWidget(TextField2, 1, 1);
  grid->addWidget(Switch, 2, 0, 1, 2);
  main->addWidget(Frame);

  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
}

bool TextEntryDialog::Execute(QPoint APos, const QString &Title, const QString &Desc1,
                              const QString &Desc2, const QString &SwDesc, QString &AText,
                              QString &BText, TSwitchMode &TSw) {
  setWindowTitle(Title);
  Switch->setVisible(TSw != tsNotVis);
  Switch->setText(SwDesc);
  Switch->setChecked(TSw == tsOn);
  // An empty Desc2 is the sign for a form with one field; it controls the layout, the visibility
  // and whether BText is read or written.
  const bool two = !Desc2.isEmpty();
  auto *grid = static_cast<QGridLayout *>(Frame->layout());
  grid->removeWidget(Descriptor1);
  grid->removeWidget(TextField1);
  // The span changes between calls: with one field, caption and edit stretch over both columns;
  // with two, they go back to the left column.
  grid->addWidget(Descriptor1, 0, 0, 1, two ? 1 : 2);
  grid->addWidget(TextField1, 1, 0, 1, two ? 1 : 2);
  Descriptor2->setVisible(two);
  TextField2->setVisible(two);
  TextField1->setText(AText);
  TextField1->setToolTip(Desc1);
  Descriptor1->setText(Desc1);
  if (two) {
    TextField2->setText(BText);
    TextField2->setToolTip(Desc2);
    Descriptor2->setText(Desc2);
  }
  // Must follow the visibility changes, since hidden fields take no room, and precede the placing,
  // which needs the final size.
  adjustSize();
  PlaceForm(this, APos);
  TextField1->setFocus();
  TextField1->selectAll();
  if (exec() != mrOk) return false;
  AText = TextField1->text();
  // With one field BText is left alone, so hidden text from an earlier call cannot reach the
  // caller.
  if (two) BText = TextField2->text();
  if (TSw != tsNotVis) TSw = Switch->isChecked() ? tsOn : tsOff;
  return true;
}

bool EnterText(QPoint APos, const QString &Title, const QString &Desc1, QString &AText) {
  TextEntryDialog dlg;
  // b and sw only fill the parameter list; they are discarded after the call.
  QString b;
  TSwitchMode sw = tsNotVis;
  return dlg.Execute(APos, Title, Desc1, QString(), QString(), AText, b, sw);
}
