#pragma once

// Rows of the lists of scheduled tasks (the list dialog and the main
// window's Task Scheduler page): the last and next run times with the last
// result's symbol, and the sorting of the rows by name or by time.

#include <QString>
#include <QTreeWidgetItem>

class TSvgIconList;
class TWinRegisteredTask;

// Item data of the rows: the task's index in its folder (name column), its
// last result (name column) and the time of a time column.
enum : int { roTaskIndex = Qt::UserRole, roLastResult, roTime };

// A row that sorts by the tree's sort column: time columns (those holding a
// roTime) as times, where a time that is not there compares as equal; the
// others by text ignoring case.
class TScheduledTaskItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem &Other) const override;
};

// Text cut into lines of at most Width characters at blanks.
QString WrapAt(const QString &Text, int Width);

// The next-run text of a task: its next run time, or for a task without
// one "on wake up" or "on logon" by its first trigger.
QString NextRunText(TWinRegisteredTask &Task);

// The run columns of Task's row: LastColumn "Not yet run" or the last run
// time, NextColumn NextRunText, and in NameColumn the last result with its
// symbol (Status: 0 normal, 1 error) and, for a non-zero result, its system
// message as the hint. Raises what the task raises.
void ShowTaskRunTimes(QTreeWidgetItem *Item, TWinRegisteredTask &Task, int NameColumn,
                      int LastColumn, int NextColumn, TSvgIconList *Status);
