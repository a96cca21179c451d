/*
 * Asks for one line of text in a modal dialog with a plain edit field and no history. EditString
 * builds the dialog on the stack and hands its arguments to Execute, which fills the field, sizes
 * and places the window, and changes the caller's text only after OK.
 */
#include "InputString.h"

#include "DialogParts.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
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
  TextField = new QLineEdit(this);
  TextField->setObjectName(QStringLiteral("TextField"));
  Descriptor->setBuddy(TextField);
  main->addWidget(Descriptor);
  main->addWidget(TextField);
  // 0 and 1 are positions in the glyph name list above, "ok" and "cancel"; reordering that list
  // would swap the pictures.
  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
  defWidth = 350;
  resize(defWidth, sizeHint().height());
}

bool TInputStringDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                                 QString &AText) {
  if (!Title.isEmpty()) setWindowTitle(Title);
  Descriptor->setText(Desc);
  TextField->setText(AText);
  TextField->setToolTip(Desc);
  // The 20 is room beside the text, scaled to the screen. Unscaled, a text of 400 pixels gives a
  // width of 420, and one of 200 gives 220 and so stays at 350.
  const int w = TextWidthForFont(AText, TextField->font()) + ScaleToFormDpi(20, this);
  resize(w > defWidth ? w : defWidth, sizeHint().height());
  PlaceForm(this, APos);
  TextField->setFocus();
  // Any result other than mrOk leaves AText as the caller passed it.
  if (exec() != mrOk) return false;
  AText = TextField->text();
  return true;
}

bool EditString(QPoint APos, const QString &Title, const QString &Desc, QString &AText) {
  TInputStringDialog dlg;
  return dlg.Execute(APos, Title, Desc, AText);
}
