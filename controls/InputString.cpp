#include "InputString.h"

#include "DialogParts.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "KdButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

TInputStringDialog::TInputStringDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("InputStringDialog"));
  setWindowTitle(DT_("Edit text"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  Descriptor = new QLabel(this);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  Descriptor->setTextFormat(Qt::PlainText);
  TextFeld = new QLineEdit(this);
  TextFeld->setObjectName(QStringLiteral("TextFeld"));
  Descriptor->setBuddy(TextFeld);
  main->addWidget(Descriptor);
  main->addWidget(TextFeld);
  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
  defWidth = 350;
  resize(defWidth, sizeHint().height());
}

bool TInputStringDialog::Execute(QPoint APos, const QString &Titel, const QString &Desc,
                                 QString &AText) {
  if (!Titel.isEmpty()) setWindowTitle(Titel);
  Descriptor->setText(Desc);
  TextFeld->setText(AText);
  TextFeld->setToolTip(Desc);
  const int w = TextWidthForFont(AText, TextFeld->font()) + ScaleToFormDpi(20, this);
  resize(w > defWidth ? w : defWidth, sizeHint().height());
  PlaceForm(this, APos);
  TextFeld->setFocus();
  if (exec() != mrOk) return false;
  AText = TextFeld->text();
  return true;
}

bool EditString(QPoint APos, const QString &Titel, const QString &Desc, QString &AText) {
  TInputStringDialog dlg;
  return dlg.Execute(APos, Titel, Desc, AText);
}
