#pragma once

// The start of the suite's windowed companion programs.

#include <QStringList>

// Before the application object is made: where there is no display (a
// scheduled job on a server, a test) the offscreen platform, so that the
// program runs and its windows are drawn off screen.
void UseOffscreenWithoutDisplay();

// The language of a companion program (the configuration "Corvane.cfg" in
// the settings folder, the text domains of the controls and "Units", Args
// for "-lang:" and the like) and its icon groups from the folder "images".
void InitCompanionProgram(const QStringList &Args,
                          const QStringList &IconGroups = {QStringLiteral("dialogs")});

// The look of a companion's windows: dark with "-dark" (Dark), else the
// desktop's where the suite's configuration says so ("DarkMode" of
// Corvane.cfg), else light.
void ApplyCompanionLook(bool Dark);
