// The device list, the device data, the tree of storages and folders and
// the file list of TMainForm.
#include "DeviceMain.h"

#include "CvUtils.h"
#include "DeviceCopyUtils.h"
#include "ExtSysUtils.h"
#include "NumberUtils.h"
#include "PortableDeviceUtils.h"
#include "PortableDeviceUtilsContent.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The object index a tree node or a file item stands for.
constexpr int IndexRole = Qt::UserRole;
// The picture of the battery shown (for tests; -1 hidden).
const char BatteryPicture[] = "picture";
// FSortTag holds column and direction in one number: the low four bits are the column, this bit
// means descending. A tag of 18 is column 2 descending, a tag of 2 the same column ascending.
constexpr int TagDescending = 16;

// The picture of a content type in the "content" group.
int ContentTypeImage(TContentType Type) {
  // The numbers are positions in the picture group, so the order of the pictures and these cases
  // must change together. A type not listed gets picture 0.
  switch (Type) {
    case ctDocument: return 2;
    case ctGenericMessage: return 3;
    case ctMemo: return 4;
    case ctTypeCertificate: return 5;
    case ctContact: return 6;
    case ctImage: return 7;
    case ctAudio: return 8;
    case ctVideo: return 9;
    case ctTelevision: return 10;
    case ctPlayList: return 11;
    case ctEmail: return 12;
    case ctProgram: return 13;
    case ctGenericFile: return 14;
    case ctCalendar: return 15;
    case ctMediaCast: return 16;
    default: return 0;
  }
}

// The text of a node: the object's name, or for an object without one the
// part of its ID behind the last backslash or colon.
QString NodeText(const TPortableDeviceObject &Object) {
  QString name = Object.ObjectName();
  if (name.isEmpty()) name = Object.OriginalName();
  if (!name.isEmpty()) return name;
  const QString id = Object.ObjectID();
  // For "E:\Music" the colon is at 1 and the backslash at 2, so the text from 3 on, "Music", is
  // returned. With neither character both searches give -1 and the whole ID is used.
  const qsizetype cut =
      std::max(id.lastIndexOf(QLatin1Char('\\')), id.lastIndexOf(QLatin1Char(':')));
  return id.mid(cut + 1);
}

// The wait cursor until the end of the scope.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each one set must be taken off again. The destructor
  // does this on early returns and exceptions too, and nested uses are possible.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Reads the connected devices and gives their number. The first call creates the manager, later
// calls refresh it. An error goes to the log and the method carries on with the devices the
// manager has, or none.
int TMainForm::LoadDeviceList(const QString &Header) {
  imgWarning->hide();
  meProgress->clear();
  if (!Header.isEmpty()) AddLogLine(Header, 0);
  AddLogLine(_("Loading device list"), 2);
  lbDevices->clear();
  try {
    if (!DevManager) {
      // A back end passed to the constructor is handed over to the manager here, which leaves
      // FBackend empty.
      std::unique_ptr<DeviceBackend> backend =
          FBackend ? std::move(FBackend) : CreateDeviceBackend();
      DevManager = std::make_unique<TPortableDeviceManager>(std::move(backend));
    } else {
      DevManager->Refresh();
    }
  } catch (const Exception &e) {
    AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
  }
  const int count = DevManager ? DevManager->DeviceList().Count() : 0;
  // The rows follow the order of the manager's list without sorting. SelectDevice uses the row as
  // the device index, and LoadTask the device index as the row.
  for (int i = 0; i < count; ++i) lbDevices->addItem(DevManager->DeviceList().Data(i).FriendlyName);
  AddLogLine(FormatCount(_("No portable device found"), _("1 portable device found"),
                         _("%u portable devices found"), count),
             4);
  return count;
}

// Opens the device of that row, shows its data and reads its tree. An index outside the list, or a
// call before the manager exists, does nothing.
void TMainForm::SelectDevice(int Index, bool SelectStorages) {
  if (!DevManager || Index < 0 || Index >= lbDevices->count()) return;
  lbDevices->setCurrentRow(Index);
  // The objects of the device shown so far go with it.
  tvObjects->clear();
  lvFiles->clear();
  // FSelection holds plain pointers to tree nodes, which clear() has just deleted, so it must be
  // emptied along with the tree.
  FSelection.clear();
  // Stays null when GetDevice throws, so the device shown before is not used any longer.
  Device = nullptr;
  try {
    Device = DevManager->GetDevice(Index);
  } catch (const Exception &e) {
    AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
  }
  // Called even without a device, because it then hides the battery picture.
  ShowDeviceInfo();
  imgWarning->hide();
  if (!Device) return;
  AddLogLine(_("Selected: ") + ShownDeviceName, 2);
  BuildDirectoryTree(true);
  // The only top node is the device itself; its direct children, the storages, are selected, not
  // the folders below them.
  if (SelectStorages && tvObjects->topLevelItemCount() > 0) {
    QTreeWidgetItem *root = tvObjects->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) root->child(i)->setSelected(true);
  }
}

// Without a device just the battery is hidden. ShownDeviceName and ShownDeviceId keep their
// values, and SaveTask writes them to the task.
void TMainForm::ShowDeviceInfo() {
  if (!Device) {
    imgBattery->hide();
    imgBattery->setProperty(BatteryPicture, -1);
    return;
  }
  try {
    ShownDeviceName = Device->DeviceName();
    ShownDeviceId = Device->DeviceID();
    gbDevice->setTitle(ShownDeviceName);
    laManu->setText(Device->Manufacturer());
    laType->setText(Device->DeviceTypeAsString());
    laDesc->setText(Device->Description());
    const quint32 level = Device->PowerLevel();
    laPower->setText(Device->PowerSourceAsString() + QStringLiteral(" (") + QString::number(level) +
                     QStringLiteral("%)"));
    const bool battery = Device->PowerSource() == 0;
    // Each limit belongs to the lower picture: 76 gives picture 3, 75 gives 2, 50 gives 1, and 25
    // or less gives 0.
    const int picture = level > 75 ? 3 : level > 50 ? 2 : level > 25 ? 1 : 0;
    imgBattery->setPixmap(imlBattery->Pixmap(picture));
    // The property holds -1 when the device does not run on battery, although a picture has been
    // set, because the label is then hidden.
    imgBattery->setProperty(BatteryPicture, battery ? picture : -1);
    imgBattery->setVisible(battery);
    laFirmware->setText(Device->Firmware());
  } catch (const Exception &e) {
    AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
  }
}

// Writes the count as a new line or over the last line of the log. For the second way the last
// line must be an earlier count, so nothing else may be logged between the calls;
// BuildDirectoryTree begins with AddLine set for this reason.
void TMainForm::ShowObjectCount(int Count, bool AddLine) {
  const QString line = QStringLiteral("    ") + SafeFormat(_("%u objects found"), {Count});
  if (AddLine || meProgress->blockCount() == 0 || meProgress->document()->isEmpty()) {
    meProgress->appendPlainText(line);
  } else {
    QTextCursor cursor(meProgress->document()->lastBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    // The selection runs from the start to the end of the block without its paragraph break, so
    // insertText replaces the text and the number of lines stays the same.
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line);
  }
  // Progress shows while the tree is read; the user's clicks wait.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Builds the tree of the open device from its content. With ReadContent false the content already
// in memory is used and nothing is logged.
void TMainForm::BuildDirectoryTree(bool ReadContent) {
  WaitCursor wait;
  tvObjects->clear();
  FSelection.clear();
  lvFiles->clear();
  tvObjects->setUpdatesEnabled(false);
  // Switches painting on again however the method ends, be it the return without a device or an
  // exception while reading.
  const auto resume = qScopeGuard([this] { tvObjects->setUpdatesEnabled(true); });
  if (!Device) return;
  TPortableDeviceContent *content = Device->Content();
  if (ReadContent) {
    AddLogLine(_("Reading the directory structure"), 2);
    ShowObjectCount(0, true);
    content->Refresh([this](int Index, const QString &) {
      // Only each tenth index is shown, since every update also handles pending events.
      if (Index % 10 == 0) ShowObjectCount(Index, false);
    });
    // Replaces the last intermediate value by the exact total: with 237 objects the line would
    // otherwise stop at a multiple of ten.
    ShowObjectCount(content->ObjectCount(), false);
    AddLogLine(SafeFormat(_("%u directories found"), {content->FolderCount()}), 4);
    const TErrorList &errors = content->ErrorObjects();
    if (!errors.IsEmpty()) {
      imgWarning->show();
      AddLogLine(QStringLiteral("* ") + _("Errors occurred when reading the directory structure") +
                     QLatin1Char(':'),
                 0);
      for (int i = 0; i < errors.Count(); ++i) {
        // The object of an error may not be in the content; the line then shows its ID with an
        // empty name.
        const TPortableDeviceObject *object = content->GetObjectByID(errors.ObjectId(i));
        AddLogLine(SafeFormat(_("Object \"%s\" (%s): %s"),
                              {errors.ObjectId(i), object ? object->DisplayName() : QString(),
                               SystemErrorMessage(errors.GetErrorCode(i))}),
                   4);
      }
    }
  }
  if (const TPortableDeviceObject *root = content->DeviceObject()) {
    auto *node = new QTreeWidgetItem(tvObjects, {root->DisplayName()});
    // Each node carries the object's index, which links it to the content. SelectObject,
    // SelectedObjects and ShowFiles work with this number, so sorting the nodes does no harm.
    node->setData(0, IndexRole, root->Index());
    AddFolderNodes(node, *root);
    node->setExpanded(true);
  }
}

// Adds the storages and folders below an object, calling itself for each of them. Files are left
// out, as ShowFiles lists them, and each call sorts just the children of its own node.
void TMainForm::AddFolderNodes(QTreeWidgetItem *Node, const TPortableDeviceObject &Object) {
  for (int i = 0; i < Object.ChildCount(); ++i) {
    const TPortableDeviceObject *child = Object.GetChild(i);
    if (!child || (child->ObjectType() != otRoot && child->ObjectType() != otFolder)) continue;
    auto *node = new QTreeWidgetItem(Node, {NodeText(*child)});
    node->setData(0, IndexRole, child->Index());
    AddFolderNodes(node, *child);
  }
  Node->sortChildren(0, Qt::AscendingOrder);
}

// Lists the files directly in the object, without those of its subfolders. Without a device, or
// for an index with no object, the list is empty and the label shows 0.
void TMainForm::ShowFiles(int ObjectIndex) {
  WaitCursor wait;
  lvFiles->clear();
  lvFiles->setUpdatesEnabled(false);
  const TPortableDeviceObject *object =
      Device ? Device->Content()->GetObject(ObjectIndex) : nullptr;
  const int count = object ? object->ChildCount() : 0;
  for (int i = 0; i < count; ++i) {
    const TPortableDeviceObject *child = object->GetChild(i);
    if (!child || child->ObjectType() != otFile) continue;
    auto *item = new QTreeWidgetItem(
        lvFiles, {child->DisplayName(), DisplayDateTime(child->LastWriteTime().toLocalTime()),
                  SizeToStr(child->Size(), false)});
    item->setIcon(0, imlTypes->Icon(ContentTypeImage(child->ContentType())));
    item->setData(0, IndexRole, child->Index());
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  laFiles->setText(_("Files") + QStringLiteral(" (") +
                   QString::number(lvFiles->topLevelItemCount()) + QLatin1Char(')'));
  // Until a column header has been clicked, the files stay in the order the device content gives
  // them.
  if (FSorted) SortFiles();
  lvFiles->setUpdatesEnabled(true);
}

void TMainForm::lvFilesColumnClick(int Column) {
  bool descending;
  // A second click on the same column turns the direction round. Clicking column 2 first gives tag
  // 18, the next click gives 2. FSorted is needed because the initial tag 0 looks like column 0
  // ascending, and the first click on the names would otherwise sort them Z to A.
  if (FSorted && Column == (FSortTag & 15))
    descending = !(FSortTag & TagDescending);
  else
    descending = Column != 0;  // names A to Z, the newest and the largest first
  FSortTag = Column + (descending ? TagDescending : 0);
  FSorted = true;
  SortFiles();
}

void TMainForm::SortFiles() {
  const int column = FSortTag & 15;
  const bool descending = FSortTag & TagDescending;
  QTreeWidgetItem *header = lvFiles->headerItem();
  for (int i = 0; i < lvFiles->columnCount(); ++i) header->setIcon(i, QIcon());
  header->setIcon(column, imlHeader->Icon(descending ? 1 : 0));
  // takeTopLevelItem removes an item without deleting it, so this list is its only holder until
  // addTopLevelItems gives it back to the tree.
  QList<QTreeWidgetItem *> items;
  while (lvFiles->topLevelItemCount() > 0) items << lvFiles->takeTopLevelItem(0);
  // A stable sort keeps files that compare equal in their former order, so sorting by name and
  // then by date leaves files of the same date in name order.
  std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
    int result;
    switch (column) {
      case 1: result = CompareDateTimeText(a->text(1), b->text(1)); break;
      case 2: result = CompareSizeTexts(a->text(2), b->text(2)); break;
      default: result = QString::localeAwareCompare(a->text(0).toLower(), b->text(0).toLower());
    }
    // Both directions use a strict comparison, so equal items are never before one another, as
    // std::stable_sort demands.
    return descending ? result > 0 : result < 0;
  });
  lvFiles->addTopLevelItems(items);
}

void TMainForm::SelectionChanged() {
  // The order in which nodes were selected is the order of the run.
  const QList<QTreeWidgetItem *> selected = tvObjects->selectedItems();
  // Deselected nodes are dropped and new ones go to the end: with A, B, C selected, removing B and
  // adding D gives A, C, D. Nodes selected in one step are added in the order Qt lists them.
  FSelection.erase(std::remove_if(FSelection.begin(), FSelection.end(),
                                  [&](QTreeWidgetItem *i) { return !selected.contains(i); }),
                   FSelection.end());
  for (QTreeWidgetItem *item : selected)
    if (!FSelection.contains(item)) FSelection << item;
}

// The order follows FSelection, not the tree, and so decides the order in which a run works and a
// task stores its folders.
QList<int> TMainForm::SelectedObjects() const {
  QList<int> indexes;
  for (const QTreeWidgetItem *item : FSelection) indexes << item->data(0, IndexRole).toInt();
  return indexes;
}

void TMainForm::SelectObject(int ObjectIndex) {
  for (QTreeWidgetItemIterator it(tvObjects); *it; ++it)
    if ((*it)->data(0, IndexRole).toInt() == ObjectIndex) {
      (*it)->setSelected(true);
      // Stops at the first node with this index. If no node has it, the selection stays unchanged.
      return;
    }
}

// With KeepFocused the current node keeps its state; it is not selected here if it was not before.
// selectedItems() returns a list of its own, so deselecting nodes inside the loop does not disturb
// it.
void TMainForm::ClearSelection(bool KeepFocused) {
  QTreeWidgetItem *focused = tvObjects->currentItem();
  for (QTreeWidgetItem *item : tvObjects->selectedItems())
    if (!KeepFocused || item != focused) item->setSelected(false);
}
