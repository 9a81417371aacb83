#pragma once

// The working state of one opening of the serial-number picker: the numbers
// still available, the numbers picked in the order picked, and the search.
// Numbers are compared as exact, case-sensitive texts; the search keeps the
// numbers that contain it as one unbroken piece.

#include "core/util/json.h"

#include <QString>
#include <QStringList>

namespace tindrel {

// The product's serial numbers after a sale, a cancel or an edit: `stored` is
// the product's "serialNumber" as stored (null when absent), `taken` the
// numbers that leave with a sale, `returned` those that come back. Taken ones
// go, every copy; returned ones are appended, each once and never beside a
// copy already there. Always an array of texts, as the product reader wants.
Json serialsMoved(const Json& stored, const QStringList& taken, const QStringList& returned);

// The numbers the picker offers for a product: its own less those of every
// cart line of that product (never sold twice in one sale).
QStringList offeredSerials(const QStringList& productSerials, const QStringList& cartSerials);

class SerialPicking {
public:
    // `productSerials`: the product's numbers in stored order; `lineSerials`:
    // those its cart line holds already (never offered again). `pickedFromLine`:
    // the picked list starts as the line's numbers (the point of sale) rather
    // than empty (the sale edit screen).
    SerialPicking(const QStringList& productSerials, const QStringList& lineSerials, bool pickedFromLine);

    const QStringList& available() const { return m_available; }
    const QStringList& picked() const { return m_picked; }
    const QString& search() const { return m_search; }

    void setSearch(const QString& text) { m_search = text; }
    // Whether an available number shows under the search.
    bool shown(const QString& number) const;
    // The available numbers the search keeps, in order.
    QStringList shownNumbers() const;

    // A tap on the available number at `index`: it moves to the end of the picked list.
    bool pick(int index);
    // Enter in the search field: the first available number equal to `text`
    // is picked, every available copy of it goes and the search is cleared.
    // False, and nothing changes, when none is equal.
    bool pickTyped(const QString& text);
    // The picked number at `index` returns to the end of the available list.
    bool unpick(int index);

private:
    QStringList m_available;
    QStringList m_picked;
    QString m_search;
};

} // namespace tindrel
