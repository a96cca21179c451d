#pragma once

// The pictures of the notification icon, drawn by the program:
//  - "BIC" white arrow (the default), "BICC" yellow arrow, "BICB" the old
//    style, "BICA" the icon after failed runs;
//  - the animation of a running job, "BM0".."BM5" (backup), "CM0".."CM5"
//    (clean-up), "RM0".."RM5" (restore), "VM0".."VM5" (verify);
//  - the end icons "CIC", "RIC", "VIC" ("BIC" ends a backup).
// Any other name gives a null icon.

#include <QIcon>
#include <QString>

QIcon TrayIconImage(const QString &Name);
