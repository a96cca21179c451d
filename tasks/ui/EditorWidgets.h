#pragma once

// Small builders the pages of the task editor share.

#include <QString>

class IconSpeedButton;
class TSvgIconList;

// A square picture button of a page (28 x 28) with its hint.
IconSpeedButton *PageButton(TSvgIconList *Images, int Image, const QString &Hint, const char *Name);
