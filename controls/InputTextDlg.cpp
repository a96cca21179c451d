/*
 * Runs a modal text prompt in which one combo box serves as both input line and history. Execute
 * prepares the window, waits for the user and, on OK, returns the text and adds it to the history.
 * The history comes either from an ini section, through LoadFromIni before Execute and the
 * destructor afterwards, or from a string list that InputTextWithHistory copies in and out.
 * InputText is the same path with no list at all.
 */
#include "InputTextDlg.h"

#include "CharTableDlg.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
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
// Positions in the name list passed to imlGlyphs below. A new glyph has to be added at the same
// place in both.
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
  TextField = new QComboBox(this);
  TextField->setObjectName(QStringLiteral("TextField"));
  TextField->setMaxVisibleItems(kHistoryCount);
  // Keeps the combo box from adding text on Enter, so that the history changes only when Execute
  // accepts an entry.
  TextField->setInsertPolicy(QComboBox::NoInsert);
  SetComboBoxStyle(TextField, TComboBoxStyle::csSimple);
  Descriptor->setBuddy(TextField);
  main->addWidget(Descriptor);
  main->addWidget(TextField);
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
  // A dialog that was never given both names, such as the one in InputTextWithHistory, has nowhere
  // to save and stops here.
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    // This runs after Cancel too; the list then goes back without the rejected text, since only OK
    // adds it.
    SaveHistoryCombo(FIniName, FIniSection, true, TextField, kHistoryCount, false);
  } catch (...) {
    // A history that cannot be written is not worth an error at closing.
  }
}

void TInputTextDialog::LoadFromIni(const QString &AIniName, const QString &AIniSection) {
  FIniName = AIniName;
  FIniSection = AIniSection;
  if (AIniName.isEmpty() || AIniSection.isEmpty()) return;
  try {
    LoadHistoryCombo(AIniName, AIniSection, TextField, kHistoryCount, false);
  } catch (...) {
    // An unreadable history leaves the list as it is.
  }
  // The style depends on whether loading brought any entries, so it is set after the load and also
  // after a failed one.
  SetComboBoxStyle(TextField,
                   TextField->count() > 0 ? TComboBoxStyle::csDropDown : TComboBoxStyle::csSimple);
}

bool TInputTextDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                               bool ShowTable, const QString &AFontName, QString &AText) {
  if (!Title.isEmpty()) setWindowTitle(Title);
  Descriptor->setText(Desc);
  CharTabBtn->setVisible(ShowTable);
  if (!AFontName.isEmpty()) {
    QFont f = TextField->font();
    f.setFamily(AFontName);
    TextField->setFont(f);
  }
  SetComboBoxStyle(TextField,
                   TextField->count() > 0 ? TComboBoxStyle::csDropDown : TComboBoxStyle::csSimple);
  // The completer belongs to the editable state of the combo box and may be null, so it is fetched
  // after the style has been set.
  if (QCompleter *c = TextField->completer()) {
    // Completion and matching keep the case the user typed: an entry that
    // differs from a history entry only in case is accepted as typed.
    c->setCompletionMode(QCompleter::InlineCompletion);
    c->setCaseSensitivity(Qt::CaseSensitive);
  }
  // Has to follow the filling of the list, because the first item added to an empty combo box
  // becomes current and would stand in the edit line.
  TextField->setEditText(AText);
  TextField->setToolTip(Desc);
  // Uses the font set above. With no scaling, a text of 500 pixels needs 520 and the dialog grows
  // to that; a text of 380 needs exactly 400, which is the default width.
  const int w = TextWidthForFont(AText, TextField->font()) + ScaleToFormDpi(20, this);
  resize(w > defWidth ? w : defWidth, sizeHint().height());
  PlaceForm(this, APos);
  TextField->setFocus();
  // Leaving here on Cancel keeps both AText and the history unchanged.
  if (exec() != mrOk) return false;
  AText = TextField->currentText();
  AddToHistoryCombo(TextField, AText);
  return true;
}

void TInputTextDialog::CharTabBtnClick() {
  const int code = SelectCharacter(TopRightPos(CharTabBtn), TextField->font().family());
  // SelectCharacter returns 0 when nothing was chosen. Otherwise the character goes to the end of
  // the text, not to the cursor position.
  if (code != 0) TextField->setEditText(TextField->currentText() + QChar(code));
  TextField->setFocus();
  // Clears any selection and moves to the end, so that typing continues behind the inserted
  // character.
  if (QLineEdit *e = TextField->lineEdit()) e->end(false);
}

bool InputTextWithHistory(QPoint APos, const QString &Title, const QString &Desc, bool ShowTable,
                          const QString &AFontName, QStringList *HList, bool Sorted,
                          QString &AText) {
  TInputTextDialog dlg;
  if (HList) {
    // A copy is sorted instead of *HList itself, which must stay as it was if the user cancels.
    QStringList items = *HList;
    if (Sorted)
      std::sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
      });
    dlg.TextField->addItems(items);
  }
  const bool ok = dlg.Execute(APos, Title, Desc, ShowTable, AFontName, AText);
  // Copies the whole combo box list back, not just the new text, because accepting an entry can
  // also change the order of the others.
  if (ok && HList) {
    HList->clear();
    for (int i = 0; i < dlg.TextField->count(); ++i) HList->append(dlg.TextField->itemText(i));
  }
  return ok;
}

bool InputText(QPoint APos, const QString &Title, const QString &Desc, bool ShowTable,
               QString &AText) {
  // The null list means no history is offered and none is returned; the empty font name keeps the
  // dialog's font.
  return InputTextWithHistory(APos, Title, Desc, ShowTable, QString(), nullptr, false, AText);
}
