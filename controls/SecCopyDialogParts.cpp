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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {
enum TGlyph { glOk, glCancel, glHelp };
}  // namespace

void TPlaceholderButtons::SetVisible(bool Visible) {
  for (QToolButton *b : {FDate, BDate, BTime})
    if (b) b->setVisible(Visible);
}

SecCopyDialogBase::SecCopyDialogBase(QWidget *parent, const char *Name, const QString &HelpTopic)
    : TModalForm(parent), FHelpTopic(HelpTopic) {
  setObjectName(QLatin1String(Name));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("help")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});
}

void SecCopyDialogBase::SetHint(QWidget *Control, const QString &Hint) {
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
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);
}

void SecCopyDialogBase::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
    ShowHelpTopic(FHelpTopic);
    return;
  }
  TModalForm::keyPressEvent(e);
}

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

bool SecCopyDialogBase::ShowHintKey(QKeyEvent *e) {
  if (e->key() != Qt::Key_F11) return false;
  const QString hint = HintOf(focusWidget());
  if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
  return true;
}
