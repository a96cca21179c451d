/*
 * Asks for one line of text in a modal dialog whose combo box holds earlier entries as its list
 * and the answer in its edit line. InputTextWithHistory and InputText build a dialog on the stack,
 * run Execute and, if a string list was given, copy the history back into it after OK. Code that
 * owns a dialog can call LoadFromIni before Execute instead; the destructor then writes the list
 * back to the same place.
 */
#include "InpText.h"

#include "CharTableDlg.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "KdButtons.h"
#include "ListUtilsUi.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
constexpr int kHistoryCount = 15;
// The values index the name list given to imlGlyphs, so both must keep the same order: glTable is
// 2 and picks "font".
enum Glyph { glOk, glCancel, glTable };
}  // namespace

TInputTextDialog::TInputTextDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("InputTextDialog"));
  setWindowTitle(DT_("Edit text"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("font")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  Descriptor = new QLabel(this);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  Descriptor->setTextFormat(Qt::PlainText);
  TextFeld = new QComboBox(this);
  TextFeld->setObjectName(QStringLiteral("TextFeld"));
  TextFeld->setMaxVisibleItems(kHistoryCount);
  // Enter would otherwise put the typed text into the list by itself, even if the dialog is then
  // cancelled. New entries come in through AddToHistoryCombo after OK.
  TextFeld->setInsertPolicy(QComboBox::NoInsert);
  SetComboBoxStyle(TextFeld, TComboBoxStyle::csSimple);
  Descriptor->setBuddy(TextFeld);
  main->addWidget(Descriptor);
  main->addWidget(TextFeld);
  auto *buttons = new QHBoxLayout;
  CharTabBtn = NewDialogButton(this, "CharTabBtn", DT_("Character table"), imlGlyphs, glTable, 0);
  OKBtn = NewDialogButton(this, "OKBtn", DT_("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  buttons->addWidget(CharTabBtn);
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  main->addLayout(buttons);
  connect(CharTabBtn, &QPushButton::clicked, this, &TInputTextDialog::CharTabBtnClick);
  defWidth = 400;
  resize(defWidth, sizeHint().height());
}

TInputTextDialog::~TInputTextDialog() {
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  // An exception that left a destructor would end the program, so everything is caught here.
  try {
    SaveHistoryCombo(FIniName, FIniSection, true, TextFeld, kHistoryCount, false);
  } catch (...) {
    // A history that cannot be written is not worth an error at closing.
  }
}

void TInputTextDialog::LoadFromIni(const QString &AIniName, const QString &AIniSection) {
  // The names are stored before the test because the destructor checks them again: an empty one
  // turns off saving as well as loading.
  FIniName = AIniName;
  FIniSection = AIniSection;
  if (AIniName.isEmpty() || AIniSection.isEmpty()) return;
  try {
    LoadHistoryCombo(AIniName, AIniSection, TextFeld, kHistoryCount, false);
  } catch (...) {
    // An unreadable history leaves the list as it is.
  }
  SetComboBoxStyle(TextFeld,
                   TextFeld->count() > 0 ? TComboBoxStyle::csDropDown : TComboBoxStyle::csSimple);
}

bool TInputTextDialog::Execute(QPoint APos, const QString &Titel, const QString &Desc,
                               bool ShowTable, const QString &AFontName, QString &AText) {
  if (!Titel.isEmpty()) setWindowTitle(Titel);
  Descriptor->setText(Desc);
  CharTabBtn->setVisible(ShowTable);
  if (!AFontName.isEmpty()) {
    QFont f = TextFeld->font();
    f.setFamily(AFontName);
    TextFeld->setFont(f);
  }
  // Chosen again here because a caller may have filled TextFeld directly, as InputTextWithHistory
  // does. An empty history has nothing to drop down.
  SetComboBoxStyle(TextFeld,
                   TextFeld->count() > 0 ? TComboBoxStyle::csDropDown : TComboBoxStyle::csSimple);
  // A combo box has a completer only while it is editable, hence the test.
  if (QCompleter *c = TextFeld->completer()) {
    // Completion and matching keep the case the user typed: an entry that
    // differs from a history entry only in case is accepted as typed.
    c->setCompletionMode(QCompleter::InlineCompletion);
    c->setCaseSensitivity(Qt::CaseSensitive);
  }
  // Filling an empty combo box makes its first entry current and shows it in the edit line, so the
  // caller's text has to be set after the list is filled.
  TextFeld->setEditText(AText);
  TextFeld->setToolTip(Desc);
  // Measured after the font change so the width fits the font in use. At unscaled size a text 450
  // pixels wide gives 470 and widens the dialog, while one of 300 gives 320 and leaves it at 400.
  const int w = TextWidthForFont(AText, TextFeld->font()) + ScaleToFormDpi(20, this);
  resize(w > defWidth ? w : defWidth, sizeHint().height());
  PlaceForm(this, APos);
  TextFeld->setFocus();
  if (exec() != mrOk) return false;
  AText = TextFeld->currentText();
  AddToHistoryCombo(TextFeld, AText);
  return true;
}

void TInputTextDialog::CharTabBtnClick() {
  const int code = SelectCharacter(TopRightPos(CharTabBtn), TextFeld->font().family());
  // Code 0 means no character was picked. Any other is added at the end of the text, wherever the
  // cursor stood.
  if (code != 0) TextFeld->setEditText(TextFeld->currentText() + QChar(code));
  TextFeld->setFocus();
  // Puts the cursor behind the new character without a selection, so the next key adds to the text
  // instead of replacing it.
  if (QLineEdit *e = TextFeld->lineEdit()) e->end(false);
}

bool InputTextWithHistory(QPoint APos, const QString &Titel, const QString &Desc, bool ShowTable,
                          const QString &AFontName, QStringList *HList, bool Sorted,
                          QString &AText) {
  TInputTextDialog dlg;
  if (HList) {
    // Sorting works on a copy, so the caller's list keeps its order when the user cancels.
    QStringList items = *HList;
    if (Sorted)
      std::sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
      });
    dlg.TextFeld->addItems(items);
  }
  const bool ok = dlg.Execute(APos, Titel, Desc, ShowTable, AFontName, AText);
  // The list is rebuilt only after OK, from the combo box that Execute has just updated with the
  // accepted text.
  if (ok && HList) {
    HList->clear();
    for (int i = 0; i < dlg.TextFeld->count(); ++i) HList->append(dlg.TextFeld->itemText(i));
  }
  return ok;
}

bool InputText(QPoint APos, const QString &Titel, const QString &Desc, bool ShowTable,
               QString &AText) {
  return InputTextWithHistory(APos, Titel, Desc, ShowTable, QString(), nullptr, false, AText);
}
