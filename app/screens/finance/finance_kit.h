#pragma once

// What the expense and income screens share: the texts and colours of each
// side, the white card they sit on, the page that scrolls sideways below 1080
// wide, and the day picker of the entry forms.

#include "model/finance_rules.h"

#include <QDate>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QScrollArea;

namespace tindrel::finance {

struct SideTexts {
    QRgb color;
    int navIndex;
    QString pageTitle;
    QString totalLabel;
    QString amountPrefix;
    QString newButton;
    QString newRoute;
    QString emptyTable;
    QString deleteTitle;
    // Entry forms.
    QString formHeading;
    QString editHeading; // the edit form's: it changes an entry, it makes none
    QString formSubheading;
    QString dateLabel;
    QString nameLabel;
    QString noteHint;
    // Category pages.
    QString categoryHeading;
    QString categoryNameHeader;
    QString pageSizeSuffix;
    QString emptyCategories;
    QString confirmDelete;
    QString refusedDelete;
    QString deletingText;
    QString deletedText;
    QString categoryFormTitle;
    QString categoryEditTitle; // the edit dialog's: it changes a category, it makes none
    QString editedText;
    // Details.
    QString detailsTitle;
    QString categoryRowLabel;
};
const SideTexts& textsOf(FinanceSide side);

// The categories the new-entry forms offer before the shop's own.
QStringList builtInCategories(FinanceSide side);
// The edit forms', the same on both sides ("Accessoires" first); an entry's
// own category ("Accessories" included) is offered beside them.
QStringList builtInEditCategories();
// The note hint of the edit forms, both sides.
inline const QString kEditNoteHint = QStringLiteral("Entrer une remarque");

// Why a category may not be deleted: the side's refusal and the entries that
// still use it ("... : 2 dépenses l'utilisent."); `entries` 0 when not counted.
QString refusedInUseText(FinanceSide side, int entries);
// "Espèce (Cash)", "Virement bancaire", "Carte de crédit ou de débit", "Paiment Mobile", "Chèque".
QStringList paymentTypes();

// Reloads the side's entries (and the cash journal after a new entry).
void invalidateEntries(FinanceSide side, bool journalToo);
void invalidateCategories(FinanceSide side);

inline const QString kNotFoundText = QString::fromUtf8("Élément introuvable, actualisez la liste.");
inline const QString kSaveFailedText = QString::fromUtf8("L'enregistrement a échoué. Réessayez.");
inline const QString kDeleteFailedText = QString::fromUtf8("La suppression a échoué. Réessayez.");

// A white panel with rounded corners, a thin border and a soft shadow.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
};

// The content column of a full page: `inner` in a scroll area that scrolls
// sideways once the window leaves it less than 840 wide, and down when needed.
QScrollArea* pageScroll(QWidget* inner);

// The day picker (a calendar dialog); tests replace it.
using DayPicker = std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QString title, QDate initial)>;
void setDayPicker(DayPicker picker);
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QString title, QDate initial);

} // namespace tindrel::finance
