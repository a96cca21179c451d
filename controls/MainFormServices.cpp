/*
 * The base versions of the taskbar calls do nothing, so overriding them is optional.
 */
#include "MainFormServices.h"

TMainFormServices::~TMainFormServices() = default;

void TMainFormServices::SetTaskBarState(quint32) {}

void TMainFormServices::UpdateTaskBar(quint32, quint32) {}
