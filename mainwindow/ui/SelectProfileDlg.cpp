/*
 * Lets the user pick one entry of a profile list in a modal dialog and returns the list's own
 * string for it. Execute places the window, fills the list box with profile names, selects a row
 * and waits for the answer. Each row carries its index in the profile list, which leads from the
 * shown name back to the entry.
 */
#include "SelectProfileDlg.h"

#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "MailProfiles.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Positions in imlGlyphs, in the order of its names.
enum Glyph { glOk, glCancel };
}  // namespace

TSelectProfileDialog::TSelectProfileDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SelectProfileDialog"));
  setWindowTitle(_("Multiple profiles found"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);
  Label1 = new QLabel(_("Select Thunderbird profile:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  lbProfiles = new QListWidget(this);
  lbProfiles->setObjectName(QStringLiteral("lbProfiles"));
  Label1->setBuddy(lbProfiles);
  main->addWidget(Label1);
  main->addWidget(lbProfiles, 1);
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);
  connect(lbProfiles, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
}

bool TSelectProfileDialog::Execute(QPoint APos, TProfileList &ProfList, QString &AProfile) {
  if (APos.x() < 0 || APos.y() < 0) {
    PlaceForm(this, QPoint(-1, -1));
  } else {
    // Kept off the edges of the work area: 20 pixels left, right and top,
    // 30 at the bottom.
    const QScreen *screen = QGuiApplication::screenAt(APos);
    // No screen is found for a point that lies outside them all, for example on a monitor since
    // removed.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QSize size = sizeHint();
    const int margin = ScaleToMonitorDpi(20, screen);
    const int bottom = ScaleToMonitorDpi(30, screen);
    QPoint pos = APos;
    if (area.isValid()) {
      // The inner maximum keeps the upper limit from falling below the lower one when the dialog
      // is wider than the area, which std::clamp does not allow. With an area from 0 to 1919,
      // margin 20 and width 400, x = 1800 becomes 1499.
      pos.setX(std::clamp(pos.x(), area.left() + margin,
                          std::max(area.left() + margin, area.right() - margin - size.width())));
      pos.setY(std::clamp(pos.y(), area.top() + margin,
                          std::max(area.top() + margin, area.bottom() - bottom - size.height())));
    }
    PlaceForm(this, pos);
  }
  lbProfiles->clear();
  for (int i = 0; i < ProfList.Count(); ++i) {
    auto *item = new QListWidgetItem(ProfList.Objects(i).ProfileName);
    // The choice is read back through this index, so two profiles with the same shown name stay
    // distinct.
    item->setData(Qt::UserRole, i);
    lbProfiles->addItem(item);
  }
  if (AProfile.isEmpty()) AProfile = ProfList.DefaultProfile();
  const QString shown = ProfList.DisplayName(AProfile);
  // The first row stands if no text matches; among equal names the first match wins.
  int row = 0;
  for (int i = 0; i < lbProfiles->count(); ++i)
    if (lbProfiles->item(i)->text() == shown) {
      row = i;
      break;
    }
  if (lbProfiles->count() > 0) lbProfiles->setCurrentRow(row);
  lbProfiles->setFocus();
  if (exec() != mrOk) return false;
  const QListWidgetItem *item = lbProfiles->currentItem();
  // Without a current row the index is 0, and the check against Count then leaves AProfile alone
  // when the list is empty. The result is still true.
  const int index = item ? item->data(Qt::UserRole).toInt() : 0;
  if (index < ProfList.Count()) AProfile = ProfList.Strings(index);
  return true;
}

bool SelectMailProfile(QPoint APos, TProfileList &ProfList, QString &AProfile) {
  TSelectProfileDialog dlg;
  return dlg.Execute(APos, ProfList, AProfile);
}
