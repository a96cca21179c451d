/*
 * Edits a text filter: its mode, its expressions, how several of them are combined, and whether
 * they are regular expressions. Execute loads the caller's filter into the controls and keeps a
 * pointer to it while the dialog runs. On OK, done calls Accepted, which checks the input on a
 * copy and writes to the caller's filter only if that succeeds; otherwise the dialog stays open.
 * Expressions are kept in a history that LoadFromIni reads and the destructor saves, under the
 * names set by InitFilterDialog when the functions at the end are used.
 */
#include "FilterDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "IniFileUtils.h"
#include "IconButtons.h"
#include "ListUtilsUi.h"
#include "SelectFromListDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "TextFilter.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// Positions in the icon name list of the constructor, so both must keep the same order.
enum Glyph { glOk, glCancel, glEdit };

// The history of the dialogs made by the functions below.
struct FilterHistory {
  QString IniName;
  QString Section;
};

// The static object is created on first use and shared by all later calls, so names set once apply
// to each dialog made afterwards.
FilterHistory &UnitHistory() {
  static FilterHistory history;
  return history;
}

// A leading plus in the filter text marks the AND operation: "+a|b" asks for both expressions,
// "a|b" for either.
const QString kPlus = QStringLiteral("+");

}  // namespace

TFilterDialog::TFilterDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FilterDialog"));
  setWindowTitle(DT_("Text filter dialog"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("edit")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  gbFilter = new QGroupBox(this);
  gbFilter->setObjectName(QStringLiteral("gbFilter"));
  auto *box = new QVBoxLayout(gbFilter);
  auto *modes = new QHBoxLayout;
  IncMaskBtn = new QRadioButton(DT_("All matching"), gbFilter);
  IncMaskBtn->setObjectName(QStringLiteral("IncMaskBtn"));
  ExcMaskBtn = new QRadioButton(DT_("All not matching"), gbFilter);
  ExcMaskBtn->setObjectName(QStringLiteral("ExcMaskBtn"));
  NoMaskBtn = new QRadioButton(DT_("All"), gbFilter);
  NoMaskBtn->setObjectName(QStringLiteral("NoMaskBtn"));
  NoMaskBtn->setChecked(true);
  modes->addWidget(IncMaskBtn);
  modes->addWidget(ExcMaskBtn);
  modes->addWidget(NoMaskBtn);
  modes->addStretch(1);
  box->addLayout(modes);

  lbMask = new QLabel(DT_("Filter expressions:"), gbFilter);
  lbMask->setObjectName(QStringLiteral("lbMask"));
  box->addWidget(lbMask);
  auto *filterRow = new QHBoxLayout;
  cbFilter = new QComboBox(gbFilter);
  cbFilter->setObjectName(QStringLiteral("cbFilter"));
  cbFilter->setToolTip(DT_("Filter expressions:"));
  cbFilter->setMaxVisibleItems(15);
  // Pressing Enter does not add the typed text to the list; entries are added through
  // AddToHistoryCombo, so that rejected input stays out.
  cbFilter->setInsertPolicy(QComboBox::NoInsert);
  cbFilter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  SetComboBoxStyle(cbFilter, TComboBoxStyle::csSimple);
  lbMask->setBuddy(cbFilter);
  filterRow->addWidget(cbFilter, 1);
  btnEditMask =
      NewDialogButton(gbFilter, "btnEditMask", DT_("Edit expressions"), imlGlyphs, glEdit, 0);
  filterRow->addWidget(btnEditMask);
  box->addLayout(filterRow);

  rgEval = new QGroupBox(DT_("Evaluate multiple expressions by"), gbFilter);
  rgEval->setObjectName(QStringLiteral("rgEval"));
  auto *evalRow = new QHBoxLayout(rgEval);
  rgEvalButtons = new QButtonGroup(this);
  auto *orBtn = new QRadioButton(DT_("OR operation"), rgEval);
  orBtn->setObjectName(QStringLiteral("rgEval0"));
  auto *andBtn = new QRadioButton(DT_("AND operation"), rgEval);
  andBtn->setObjectName(QStringLiteral("rgEval1"));
  // The ids are the values EvalIndex returns: 0 for OR, 1 for AND.
  rgEvalButtons->addButton(orBtn, 0);
  rgEvalButtons->addButton(andBtn, 1);
  orBtn->setChecked(true);
  evalRow->addWidget(orBtn, 1);
  evalRow->addWidget(andBtn, 1);
  box->addWidget(rgEval);

  RegExpCB = new QCheckBox(DT_("Use regular expressions"), gbFilter);
  RegExpCB->setObjectName(QStringLiteral("RegExpCB"));
  box->addWidget(RegExpCB);
  main->addWidget(gbFilter);

  AddOkCancelButtons(this, main, DT_("OK"), DT_("Cancel"), imlGlyphs, glOk, glCancel, OKBtn,
                     CancelBtn);

  // The clicked signals follow user actions, not setChecked. Code that changes a button or box
  // itself has to call the matching handler if its effects are wanted.
  for (QRadioButton *b : {IncMaskBtn, ExcMaskBtn, NoMaskBtn})
    connect(b, &QRadioButton::clicked, this, &TFilterDialog::NoMaskBtnClick);
  connect(RegExpCB, &QCheckBox::clicked, this, &TFilterDialog::RegExpCBClick);
  connect(rgEvalButtons, &QButtonGroup::idClicked, this, &TFilterDialog::rgEvalClick);
  connect(cbFilter, &QComboBox::activated, this, &TFilterDialog::cbFilterCloseUp);
  connect(btnEditMask, &QPushButton::clicked, this, &TFilterDialog::btnEditMaskClick);
  resize(420, sizeHint().height());
}

// Saves the history after Cancel as well as after OK, provided that LoadFromIni received both
// names.
TFilterDialog::~TFilterDialog() {
  if (FIniName.isEmpty() || FSection.isEmpty()) return;
  // An exception leaving a destructor would end the program, so it is caught here.
  try {
    SaveHistoryCombo(FIniName, FSection, true, cbFilter, -1, false);
  } catch (const Exception &) {
    // The history is a convenience: a settings file that cannot be written
    // now is reported where the settings themselves are saved.
  }
}

int TFilterDialog::EvalIndex() const { return rgEvalButtons->checkedId(); }

// An index without a button is ignored and the choice stays as it was.
void TFilterDialog::SetEvalIndex(int Index) {
  if (QAbstractButton *b = rgEvalButtons->button(Index)) b->setChecked(true);
}

// The names are stored even if one is empty; in that case the history is neither loaded here nor
// saved later.
void TFilterDialog::LoadFromIni(const QString &IniName, const QString &IniSection) {
  FIniName = IniName;
  FSection = IniSection;
  if (!FIniName.isEmpty() && !FSection.isEmpty())
    LoadHistoryCombo(FIniName, FSection, cbFilter, -1, false);
}

bool TFilterDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                            bool ShowRegular, bool ShowListBtn, TTextFilter &AFilter) {
  PlaceForm(this, APos);
  setWindowTitle(Title);
  gbFilter->setTitle(Desc);
  RegExpCB->setVisible(ShowRegular);
  btnEditMask->setVisible(ShowListBtn);
  // The plus is the only place where the filter text records the operation, so the buttons are set
  // from it.
  SetEvalIndex(AFilter.Filter().startsWith(kPlus) ? 1 : 0);
  // Accepted writes through this pointer, so AFilter has to live until exec returns.
  FFilter = &AFilter;
  AddToHistoryCombo(cbFilter, AFilter.Filter());
  // Read before the box is set, to tell whether its state really changes.
  const bool wasRegular = RegExpCB->isChecked();
  RegExpCB->setChecked(AFilter.Regular());
  // As with a click only when the box changes: "*" and "." swap there.
  if (wasRegular != AFilter.Regular())
    RegExpCBClick();
  else
    UpdateEvalState();
  switch (AFilter.Mode()) {
    case fmInclude: IncMaskBtn->setChecked(true); break;
    case fmExclude: ExcMaskBtn->setChecked(true); break;
    default: NoMaskBtn->setChecked(true); break;
  }
  // By the time exec returns mrOk, Accepted has already updated the caller's filter.
  const bool ok = exec() == mrOk;
  FFilter = nullptr;
  return ok;
}

// Offers the drop-down form only if there are entries to drop down. NoMaskBtnClick is called
// because Execute sets the mode with setChecked, which does not trigger the handler.
void TFilterDialog::showEvent(QShowEvent *e) {
  SetComboBoxStyle(cbFilter,
                   cbFilter->count() > 0 ? TComboBoxStyle::csDropDown : TComboBoxStyle::csSimple);
  cbFilter->setEnabled(!NoMaskBtn->isChecked());
  NoMaskBtnClick();
  TModalForm::showEvent(e);
  if (!NoMaskBtn->isChecked()) cbFilter->setFocus();
}

// Choosing "All" also resets the input: regular expressions are switched off and the text becomes
// "*", replacing what was typed.
void TFilterDialog::NoMaskBtnClick() {
  const bool masks = !NoMaskBtn->isChecked();
  RegExpCB->setEnabled(masks);
  if (!masks) RegExpCB->setChecked(false);
  btnEditMask->setEnabled(!RegExpCB->isChecked());
  cbFilter->setEnabled(masks);
  if (!masks) cbFilter->setEditText(QStringLiteral("*"));
  lbMask->setEnabled(masks);
  if (isVisible() && masks) cbFilter->setFocus();
}

// Lists of expressions and their AND or OR operation belong to the wildcard form, so both are
// unavailable while regular expressions are on.
void TFilterDialog::UpdateEvalState() {
  btnEditMask->setEnabled(!RegExpCB->isChecked());
  rgEval->setVisible(btnEditMask->isEnabled());
}

// Exchanges the text that matches everything when the syntax changes: "*" becomes "." and back,
// since "*" alone is no valid regular expression. Other text is kept.
void TFilterDialog::RegExpCBClick() {
  UpdateEvalState();
  const QString text = cbFilter->currentText();
  if (RegExpCB->isChecked()) {
    if (text.compare(QStringLiteral("*"), Qt::CaseInsensitive) == 0)
      cbFilter->setEditText(QStringLiteral("."));
  } else if (text.compare(QStringLiteral("."), Qt::CaseInsensitive) == 0) {
    cbFilter->setEditText(QStringLiteral("*"));
  }
}

// Keeps the plus in line with the buttons: AND turns "a|b" into "+a|b", OR takes it off again. The
// test before adding prevents a second plus.
void TFilterDialog::rgEvalClick() {
  QString text = cbFilter->currentText();
  if (EvalIndex() == 1) {
    if (!text.startsWith(kPlus)) cbFilter->setEditText(kPlus + text);
  } else if (text.startsWith(kPlus)) {
    cbFilter->setEditText(text.mid(1));
  }
}

// The chosen history entry carries its own operation, so the buttons follow its first character.
void TFilterDialog::cbFilterCloseUp(int Index) {
  if (Index < 0) return;
  SetEvalIndex(cbFilter->itemText(Index).startsWith(kPlus) ? 1 : 0);
}

// Breaks the text into single expressions for the list dialog and joins them again: "+*.txt|*.doc"
// gives two entries, and with the second removed the result is "+*.txt". Cancelling leaves the
// text alone.
void TFilterDialog::btnEditMaskClick() {
  QString text = cbFilter->currentText();
  if (text.startsWith(kPlus)) text.remove(0, 1);
  QStringList list;
  // The body runs at least once, so the list has an entry even for empty text.
  do {
    list << CutNextToken(text, u'|');
  } while (!text.isEmpty());
  QString selected;
  if (!SelectFromList(TopRightPos(this), lbMask->text(), windowTitle() + QLatin1Char(':'),
                      QString(), {soEdit, soOrder, soDelAll, soNoConfirm}, 0, tcLower,
                      cbFilter->currentText(), list, selected))
    return;
  const QString joined = list.join(QLatin1Char('|'));
  // The plus was cut off before splitting, so it is added back according to the chosen operation.
  cbFilter->setEditText(EvalIndex() == 1 ? kPlus + joined : joined);
}

// False means that the input was refused and the dialog must stay open. Without a filter to write
// to there is nothing to check.
bool TFilterDialog::Accepted() {
  if (!FFilter) return true;
  // The caller's filter changes only when everything was accepted.
  TTextFilter work(FFilter->IsFileFilter());
  work.Assign(*FFilter);
  QString text = cbFilter->currentText();
  if (!text.isEmpty()) {
    // A hidden box counts as off, so a caller that does not offer regular expressions does not get
    // them from a checked state.
    work.SetRegular(!RegExpCB->isHidden() && RegExpCB->isChecked());
  } else {
    // Empty text is replaced by the filter's own expression for everything, which is also shown in
    // the box.
    work.SetRegular(false);
    text = work.MatchAll();
    cbFilter->setEditText(text);
  }
  if (IncMaskBtn->isChecked())
    work.SetMode(fmInclude);
  else if (ExcMaskBtn->isChecked())
    work.SetMode(fmExclude);
  else
    work.SetMode(fmOff);
  // With "All" the text is not handed to the filter, so it cannot be refused; only the mode and
  // the regular flag are set.
  if (!NoMaskBtn->isChecked()) {
    try {
      work.SetFilter(text);
    } catch (const EFilterError &) {
      // Selects examples that fit the syntax in use: "\D" and "A+[bc]." for regular expressions,
      // "*" and "[ab]*" for wildcards.
      const bool regular = work.Regular();
      ShowErrorMsg(SafeFormat(DT_("Invalid filter mask!\r\nShould resemble %s or %s"),
                              {regular ? QStringLiteral("\\D") : QStringLiteral("*"),
                               regular ? QStringLiteral("A+[bc].") : QStringLiteral("[ab]*")}));
      return false;
    }
    // Reached only after SetFilter accepted the text, so the history receives valid expressions.
    AddToHistoryCombo(cbFilter, work.Filter());
  }
  FFilter->Assign(work);
  return true;
}

// Returning without calling the base class keeps the dialog open after refused input. Results
// other than mrOk close it without a check.
void TFilterDialog::done(int r) {
  if (r == mrOk && !Accepted()) return;
  TModalForm::done(r);
}

// Has to run before the functions below for them to use a history; otherwise both names are empty
// and nothing is loaded or saved.
void InitFilterDialog(const QString &IniName, const QString &Section) {
  UnitHistory() = {IniName, Section};
}

bool EditFilterAt(QPoint APos, const QString &Title, const QString &Desc, bool ShowRegular,
                  bool ShowListBtn, TTextFilter &AFilter) {
  // The dialog is destroyed on return, and that is when the history is saved, after the result has
  // been determined.
  TFilterDialog dlg;
  dlg.LoadFromIni(UnitHistory().IniName, UnitHistory().Section);
  return dlg.Execute(APos, Title, Desc, ShowRegular, ShowListBtn, AFilter);
}

bool EditFilter(const QString &Title, const QString &Desc, bool ShowRegular, bool ShowListBtn,
                TTextFilter &AFilter) {
  return EditFilterAt(QPoint(-1, -1), Title, Desc, ShowRegular, ShowListBtn, AFilter);
}
