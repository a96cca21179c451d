/*
 * Turns the names a device reports into path components for the backup folder and finds objects
 * again by those names. LocalObjectPath joins the results of LocalFileName from the storage down
 * to the object, and ChildByLocalName compares against the same mapping, so both directions agree.
 */
#include "DeviceLocalNames.h"

#include "PortableDeviceUtilsContent.h"

#include <QStringList>

QString LocalFileName(const QString &DeviceName) {
  if (DeviceName.isEmpty() || DeviceName == QLatin1String(".") || DeviceName == QLatin1String(".."))
    return QLatin1Char('_') + DeviceName;
  QString name = DeviceName;
  for (QChar &c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'_';
  return name;
}

QString LocalObjectPath(const TPortableDeviceContent &Content,
                        const TPortableDeviceObject &Object) {
  QStringList parts{LocalFileName(Object.DisplayName())};
  // Up to (not including) the device object; at most as many steps as
  // there are objects, and only ever to an object listed before.
  const TPortableDeviceObject *object = &Object;
  for (int steps = Content.ObjectCount(); steps > 0; --steps) {
    const int parentIndex = object->ParentIndex();
    // Accepting only a parent with a smaller index makes the walk strictly descend. With "DCIM" at
    // 5, its storage "Internal" at 2 and the device at 0, it visits 2, stops at 0 and gives
    // "Internal/DCIM".
    const TPortableDeviceObject *parent =
        parentIndex < object->Index() ? Content.GetObject(parentIndex) : nullptr;
    if (!parent || parent->ObjectType() == otDevice) break;
    parts.prepend(LocalFileName(parent->DisplayName()));
    object = parent;
  }
  return parts.join(QLatin1Char('/'));
}

TPortableDeviceObject *ChildByLocalName(const TPortableDeviceObject *Parent, const QString &Name,
                                        TObjectType Type) {
  if (!Parent) return nullptr;
  for (int i = 0; i < Parent->ChildCount(); ++i) {
    TPortableDeviceObject *child = Parent->GetChild(i);
    // When two children map to the same name, such as "a/b" and "a_b", the one listed first is
    // returned.
    if (child && child->ObjectType() == Type && LocalFileName(child->DisplayName()) == Name)
      return child;
  }
  return nullptr;
}

bool ObjectUnlisted(const TPortableDeviceContent &Content, const TPortableDeviceObject &Object) {
  const TErrorList &errors = Content.ErrorObjects();
  for (int i = 0; i < errors.Count(); ++i)
    if (errors.ObjectId(i).compare(Object.ObjectID(), Qt::CaseInsensitive) == 0) return true;
  return false;
}
