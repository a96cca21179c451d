/*
 * Builds the shared pieces of the security-copy dialogs: placeholder buttons, the group of target
 * locations, the button row and the F1 and F11 handling. A derived dialog calls the builder
 * methods while it lays itself out and gets back structs of plain pointers, whose widgets belong
 * to their Qt parents. SetHint and SetLabelHint fill two tables that HintOf later searches,
 * starting at the focused control, when F11 is pressed.
 */
#include "SecCopyDialogParts.h"

#include "BackupConsts.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Positions in the icon list made by the constructor of SecCopyDialogBase; the order of both must
// agree.
enum TGlyph { glOk, glCancel, glHelp };
}  // namespace

void TPlaceholderButtons::SetVisible(bool Visible) {
  // Buttons not yet created are null and are skipped.
  for (QToolButton *b : {FDate, BDate, BTime})
    if (b) b->setVisible(Visible);
}

// Setting a button from code emits no clicked signal, so handlers connected to clicked do not run;
// the caller has to update dependent controls itself.
void TLocationGroup::Check(TSecDirMode Mode) {
  switch (Mode) {
    case sdSubDir: rbSubDir->setChecked(true); break;
    case sdSepDir: rbSepDir->setChecked(true); break;
    case sdRootDir:
    case sdRootDate:
    case sdRootDrive: rbRootDir->setChecked(true); break;
    default: rbNone->setChecked(true); break;
  }
}

// Not a full inverse of Check: after Check(sdRootDrive) this returns sdRootDir. It returns sdNone
// also while no button is checked, as in a new group.
TSecDirMode TLocationGroup::Chosen() const {
  if (rbSubDir->isChecked()) return sdSubDir;
  if (rbSepDir->isChecked()) return sdSepDir;
  if (rbRootDir->isChecked()) return sdRootDir;
  return sdNone;
}

void TLocationGroup::ShowDirectoryName(bool Show) {
  lbPrefix->setVisible(Show);
  edPrefix->setVisible(Show);
  edDirSuffix->setVisible(Show);
}

SecCopyDialogBase::SecCopyDialogBase(QWidget *parent, const char *Name, const QString &HelpTopic)
    : TModalForm(parent), FHelpTopic(HelpTopic) {
  setObjectName(QLatin1String(Name));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("help")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});
}

void SecCopyDialogBase::SetHint(QWidget *Control, const QString &Hint) {
  // The table keeps its own copy, so the text stays available however the tool tip is treated
  // later. A second call for the same control replaces the hint.
  FHints.insert(Control, Hint);
  Control->setToolTip(Hint);
}

void SecCopyDialogBase::SetLabelHint(QLineEdit *Edit, const QString &Label) {
  FLabels.insert(Edit, Label);
}

TPlaceholderButtons SecCopyDialogBase::AddPlaceholderButtons(QWidget *Parent, QHBoxLayout *Row,
                                                             QLineEdit *Edit,
                                                             const char *NamePrefix,
                                                             const QString &FDateHint) {
  TPlaceholderButtons buttons;
  struct Item {
    // A reference to the field in buttons, so the loop below fills the struct that is returned.
    QToolButton *&Button;
    const char *Name;
    const char *Placeholder;
    QString Hint;
  };
  const Item items[] = {
      {buttons.FDate, "FDate", "%fdate%", FDateHint},
      {buttons.BDate, "BDate", "%bdate%", _("Insert placeholder for backup date")},
      {buttons.BTime, "BTime", "%btime%", _("Insert placeholder for backup time")},
  };
  for (const Item &item : items) {
    auto *b = new QToolButton(Parent);
    b->setObjectName(QLatin1String(NamePrefix) + QLatin1String(item.Name));
    const QString placeholder = QLatin1String(item.Placeholder);
    b->setText(placeholder);
    SetHint(b, item.Hint);
    connect(b, &QToolButton::clicked, this,
            [Edit, placeholder] { AppendToEdit(Edit, placeholder); });
    Row->addWidget(b);
    item.Button = b;
  }
  return buttons;
}

TLocationGroup SecCopyDialogBase::NewLocationGroup(QBoxLayout *Layout, const QString &Title) {
  TLocationGroup g;
  g.Box = new QGroupBox(Title, this);
  g.Box->setObjectName(QStringLiteral("gbLocation"));
  g.Layout = new QVBoxLayout(g.Box);
  struct Choice {
    QRadioButton *&Button;
    const char *Name;
    QString Caption;
  };
  const Choice choices[] = {
      {g.rbNone, "rbNone", _("Leave in original directory")},
      {g.rbSubDir, "rbSubDir", _("Move to subdirectory")},
      {g.rbSepDir, "rbSepDir", _("Move to separate directory")},
      {g.rbRootDir, "rbRootDir", _("Move to subdirectory in root")},
  };
  for (const Choice &c : choices) {
    // The common parent makes the four buttons exclusive: checking one unchecks the others.
    c.Button = new QRadioButton(c.Caption, g.Box);
    c.Button->setObjectName(QLatin1String(c.Name));
    g.Layout->addWidget(c.Button);
  }
  auto *row = new QHBoxLayout;
  g.lbPrefix = new QLabel(_("Directory name:"), g.Box);
  g.edPrefix = new QLineEdit(g.Box);
  g.edPrefix->setObjectName(QStringLiteral("edPrefix"));
  g.lbPrefix->setBuddy(g.edPrefix);
  SetHint(g.edPrefix, _("Prefix of the directory name"));
  g.edDirSuffix = new QLineEdit(g.Box);
  g.edDirSuffix->setObjectName(QStringLiteral("edLocDirSuffix"));
  g.edDirSuffix->setReadOnly(true);
  // The suffix is for display only, so neither Tab nor a click gives it the focus.
  g.edDirSuffix->setFocusPolicy(Qt::NoFocus);
  row->addSpacing(20);
  row->addWidget(g.lbPrefix);
  row->addWidget(g.edPrefix, 1);
  row->addWidget(g.edDirSuffix, 1);
  g.Layout->addLayout(row);
  g.cbDrive = new QCheckBox(_("Separated by drive"), g.Box);
  g.cbDrive->setObjectName(QStringLiteral("cbDrive"));
  g.Layout->addWidget(g.cbDrive);
  Layout->addWidget(g.Box);
  return g;
}

// HelpBtn, OKBtn and CancelBtn have no value before this call, so a derived dialog must make it
// before using them.
void SecCopyDialogBase::AddButtonRow(QBoxLayout *Layout) {
  HelpBtn = NewDialogButton(this, "HelpBtn", _("Help"), imlGlyphs, glHelp, 0);
  OKBtn = NewDialogButton(this, "OKBtn", _("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", _("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  auto *row = new QHBoxLayout;
  row->addWidget(HelpBtn);
  row->addStretch(1);
  row->addWidget(OKBtn);
  row->addWidget(CancelBtn);
  Layout->addLayout(row);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpTopic(FHelpTopic); });
}

void SecCopyDialogBase::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  // Applied at each showing, so a changed setting takes effect the next time the dialog opens.
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);
}

void SecCopyDialogBase::keyPressEvent(QKeyEvent *e) {
  // F1 together with a modifier key goes on to the base class.
  if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
    ShowHelpTopic(FHelpTopic);
    return;
  }
  TModalForm::keyPressEvent(e);
}

// Climbs from the focused widget towards the dialog and returns the first text found; at each
// level a hint comes before the placeholder text and that before the label. For a spin box the
// focused inner edit usually has none of them, so the next step finds the hint set on the spin box
// itself. A null Focused gives an empty string.
QString SecCopyDialogBase::HintOf(QWidget *Focused) const {
  // The focus may sit in a part of a control (the edit of a spin box).
  for (QWidget *w = Focused; w && w != this; w = w->parentWidget()) {
    const QString hint = FHints.value(w);
    if (!hint.isEmpty()) return hint;
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
      if (!edit->placeholderText().isEmpty()) return edit->placeholderText();
      const QString label = FLabels.value(w);
      if (!label.isEmpty()) return label;
    }
  }
  return {};
}

// Returns true for F11 even when no text was found, so the key is not handled further.
bool SecCopyDialogBase::ShowHintKey(QKeyEvent *e) {
  if (e->key() != Qt::Key_F11) return false;
  const QString hint = HintOf(focusWidget());
  if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
  return true;
}
