/*
 * Fills the run-time cells of a task row and orders such rows. ShowTaskRunTimes stores a QDateTime
 * beside the displayed text, and the comparison uses it to tell time columns from text columns.
 */
#include "ScheduledTaskRows.h"

#include "ExtSysUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinTaskScheduler.h"

#include <QDateTime>

bool TScheduledTaskItem::operator<(const QTreeWidgetItem &Other) const {
  const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
  const QVariant mine = data(column, roTime);
  // A task that never ran still stores an invalid QDateTime, so its cell is recognised as a time.
  if (mine.metaType() == QMetaType::fromType<QDateTime>()) {
    const QDateTime a = mine.toDateTime();
    const QDateTime b = Other.data(column, roTime).toDateTime();
    if (!a.isValid() || !b.isValid()) return false;
    return a < b;
  }
  return text(column).compare(Other.text(column), Qt::CaseInsensitive) < 0;
}

// Fills lines word by word: at width 10, "access is denied now" becomes "access is" and "denied
// now", the latter just fitting. A word longer than Width is not cut and exceeds it; runs of
// blanks shrink to one.
QString WrapAt(const QString &Text, int Width) {
  QStringList lines;
  QString line;
  for (const QString &word : Text.split(u' ', Qt::SkipEmptyParts)) {
    if (!line.isEmpty() && line.size() + 1 + word.size() > Width) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(QLatin1Char('\n'));
}

QString NextRunText(TWinRegisteredTask &Task) {
  QString text = Task.NextRunTimeAsString();
  const TWinTask &definition = Task.Definition();
  if (text.isEmpty() && definition.TriggerCount() > 0) {
    const TWinTaskTriggerType first = definition.Triggers(0)->TriggerType();
    if (first == ttEvent)
      text = _("on wake up");
    else if (first == ttLogon)
      text = _("on logon");
  }
  return text;
}

void ShowTaskRunTimes(QTreeWidgetItem *Item, TWinRegisteredTask &Task, int NameColumn,
                      int LastColumn, int NextColumn, TSvgIconList *Status) {
  // Read first: if a later call raises, the row already has its result and symbol.
  const int result = Task.LastResult();
  Item->setData(NameColumn, roLastResult, result);
  if (Status) Item->setIcon(NameColumn, Status->Icon(result == 0 ? 0 : 1));
  // Result 0 clears an earlier hint. The cast keeps the bits of a negative result: -2147024891
  // becomes 0x80070005.
  Item->setToolTip(NameColumn,
                   result != 0 ? WrapAt(SystemErrorMessage(uint32_t(result)), 50) : QString());
  const QString lastText = Task.LastRunTimeAsString();
  Item->setText(LastColumn, lastText.isEmpty() ? _("Not yet run") : lastText);
  Item->setData(LastColumn, roTime, lastText.isEmpty() ? QDateTime() : Task.LastRunTime());
  Item->setText(NextColumn, NextRunText(Task));
  Item->setData(NextColumn, roTime, Task.NextRunTime());
}
