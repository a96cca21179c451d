/*
 * Holds the data of a task group and translates it into the main program's command line. A group
 * starts from the defaults of Reset, gets its task entries in list order, and is turned by
 * StarterArguments into options, with the two status helpers deciding how the window mode is
 * expressed.
 */
#include "StarterGroups.h"

#include "Translation.h"

TTaskProperties::TTaskProperties(const QString &ADesc) : Desc(ADesc) { Reset(); }

// Desc is left alone as well as Index, so a group can be reset without losing its name.
void TTaskProperties::Reset() {
  User.clear();
  AltLogDir.clear();
  PwdPrompt = true;
  NoSplash = false;
  PlaySound = false;
  ParProc = false;
  RunAs = false;
  Status = swCloseAutomatic;
  Delay = 5;
  StartDelay = 0;
  Tasks.clear();
}

int TTaskProperties::AddTask(const QString &AFilename, bool AEnabled) {
  Tasks.append(TGroupTask{AFilename, AEnabled});
  return int(Tasks.size()) - 1;
}

void TTaskProperties::RemoveTask(int AIndex) {
  // An index outside the list is ignored. Removing an entry moves the later ones down by one,
  // which also changes their instance numbers in a parallel run.
  if (AIndex >= 0 && AIndex < Tasks.size()) Tasks.removeAt(AIndex);
}

QString StatusPromptValue(qint32 Status) {
  switch (Status) {
    case swNone: return QStringLiteral("quiet");
    case swWaitForPrompt: return QStringLiteral("wait");
    case swPromptOnErrors: return QStringLiteral("error");
    case swShowOnErrors: return QStringLiteral("silent");
    default: return QStringLiteral("delay");
  }
}

bool StatusHasWaitTime(qint32 Status) {
  return Status == swCloseAutomatic || Status == swPromptOnErrors;
}

QStringList StatusWindowCaptions() {
  // The order must follow the ordinals of TStatusWindowMode, since a caption's position stands for
  // the mode.
  return {_("None"), _("Close automatically"), _("Always wait for prompt"),
          _("Wait for prompt only on errors"), _("Show only on errors")};
}

int IndexOfGroup(const TGroupList &Groups, const QString &Name) {
  // When names differ only in case, the first group in the list wins.
  for (size_t i = 0; i < Groups.size(); ++i)
    if (Groups[i].Desc.compare(Name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

QStringList StarterArguments(const TTaskProperties &Group, const QString &IniPath) {
  // A new group without an IniPath gives "-startapp:cvstarter", "-prompt:delay", "-nosound",
  // "-wait:5", "-force", "-noaction".
  QStringList args{QStringLiteral("-startapp:cvstarter"),
                   QStringLiteral("-prompt:") + StatusPromptValue(Group.Status)};
  if (!IniPath.isEmpty()) args << QStringLiteral("-ini:") + IniPath;
  if (!Group.AltLogDir.isEmpty()) args << QStringLiteral("-logdir:") + Group.AltLogDir;
  if (Group.NoSplash) args << QStringLiteral("-hide");
  if (!Group.PlaySound) args << QStringLiteral("-nosound");
  if (StatusHasWaitTime(Group.Status)) args << QStringLiteral("-wait:%1").arg(Group.Delay);
  args << QStringLiteral("-force") << QStringLiteral("-noaction");
  return args;
}
