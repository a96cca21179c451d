#pragma once

#include "StyleUtils.h"

#include <QList>
#include <QPoint>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QListWidget;

// A borderless pop-up with one list: the owner fills it, shows it below a
// button and hears which entry was clicked. It closes at the first click on
// an entry and when the user clicks elsewhere. Each entry carries a number
// (its "object"), which is what OnSelect receives.

using TOnSelect = std::function<void(int AIndex)>;

class TListSelectDialog : public QWidget {
  Q_OBJECT
 public:
  explicit TListSelectDialog(QWidget *parent = nullptr);
  ~TListSelectDialog() override;

  void Clear();
  // An entry whose number is the position it got in the list.
  void Add(const QString &AItem);
  void AddItem(const QString &AItem, int AIndex);
  // Every text with Prefix in front, each with the number 0.
  void AddList(const QStringList &AItems, const QString &Prefix);
  // The entries become a copy of AItems (text and number); AIndex >= 0
  // selects that entry.
  void Assign(const QList<QPair<QString, int>> &AItems, int AIndex);
  QString GetItem(int Index) const;
  int Count() const;
  // Number of the entry at Index.
  int ItemNumber(int Index) const;

  // Sizes the pop-up for its entries, places it at APos and shows it (not
  // modal). AHeight: client height when it is not 0 and below 17 pixels
  // per entry. Nothing happens for an empty list.
  void ShowList(QPoint APos, int AHeight);

  TColor BakColor() const { return FBakColor; }
  void SetBakColor(TColor Color);
  bool Sorted() const;
  void SetSorted(bool Sorted);
  // Preset minimum client width (0: as wide as the entries need).
  int Width() const { return FWidth; }
  void SetWidth(int Width) { FWidth = Width; }
  void SetOnSelect(TOnSelect OnSelect) { FOnSelect = std::move(OnSelect); }

  QListWidget *lbSelect;
  int PixelsPerInchOnCreate = 96;

 protected:
  void showEvent(QShowEvent *e) override;
  void changeEvent(QEvent *e) override;

 private:
  void lbSelectClick();
  int insertSorted(const QString &AItem, int Number);

  int FWidth = 0;
  TColor FBakColor = clWindow;
  TOnSelect FOnSelect;
};
