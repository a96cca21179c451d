#pragma once

// Exporting a scheduled task's definition to an XML file and choosing a
// file to import (which the wizard then reads, Execute with -2).

#include <QString>

class QWidget;
class TWinRegisteredTask;

// "Export Scheduled Task to file": the save dialog in Dir; the definition is
// written as UTF-8 with a byte-order mark. False when cancelled or when it
// could not be written (an error box says why).
bool ExportScheduledTask(QWidget *Parent, TWinRegisteredTask *Task, const QString &Dir);

// "Import Scheduled Task from file": the open dialog in Dir; the chosen
// file, empty when cancelled.
QString SelectScheduledTaskFile(QWidget *Parent, const QString &Dir);
