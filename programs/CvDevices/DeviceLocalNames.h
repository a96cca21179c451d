#pragma once

// How the names a device gives its storages, folders and files become names
// in the backup folder. A device is outside input: its names are never
// taken as paths. The backup run and the synchronisation both go through
// these functions, so that a copy made by the one is found by the other.

#include "PortableDeviceUtilsFormats.h"

#include <QString>

class TPortableDeviceContent;
class TPortableDeviceObject;

// One path component for a name of the device: "/", "\" and control
// characters (NUL among them) become "_"; an empty name, "." and ".." get a
// "_" in front. Every other name stays as it is.
QString LocalFileName(const QString &DeviceName);

// The path of Object below the backup destination, one LocalFileName per
// component: its storage, its folders, its own name ("Internal/DCIM"). The
// device object gives its own name alone. Walks the content's list by
// parent index, so a device that names its parents oddly cannot lead the
// path anywhere else.
QString LocalObjectPath(const TPortableDeviceContent &Content, const TPortableDeviceObject &Object);

// The child of the folder Parent whose LocalFileName is Name and whose type
// is Type; nullptr when there is none (also for no Parent).
TPortableDeviceObject *ChildByLocalName(const TPortableDeviceObject *Parent, const QString &Name,
                                        TObjectType Type);

// Whether the listing of Object failed when the content was last read: the
// object's children are then unknown.
bool ObjectUnlisted(const TPortableDeviceContent &Content, const TPortableDeviceObject &Object);
