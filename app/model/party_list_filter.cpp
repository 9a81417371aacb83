/*
 * Prepares one folded row per party and then decides, row by row, whether a search text, a type
 * and a due choice let it through. Rows and queries pass through the same folding function, which
 * is what lets matches use a plain contains test on the words. partiesOfMode picks and orders the
 * parties of one mode, and partyFigures counts over the list it is given, so the figures do not
 * depend on a filter.
 */
#include "model/party_list_filter.h"

#include "core/util/numbers.h"
#include "core/util/text_fold.h"

#include <QSet>
#include <algorithm>

namespace tindrel {

namespace {
// Four fields joined by a character no search can hold, so a query never spans two of them.
constexpr QChar kSeparator = QChar(0x1F);
} // namespace

PartyRow partyRow(const CustomerModel& party) {
    PartyRow row;
    row.words = foldForSearch(party.customerName + kSeparator + party.customerAddress + kSeparator +
                              party.emailAddress + kSeparator + party.type);
    row.phone = party.phoneNumber;
    row.type = party.type;
    row.balance = toNum(party.dueAmount);
    return row;
}

PartyFilter PartyFilter::of(const QString& searchText, const std::optional<QString>& type, DueFilter due) {
    PartyFilter f;
    f.query = foldForSearch(searchText.trimmed());
    // Without this, a pasted separator could match across two joined fields.
    f.query.remove(kSeparator);
    f.type = type;
    f.due = due;
    return f;
}

bool PartyFilter::matches(const PartyRow& row) const {
    if (!query.isEmpty() && !row.words.contains(query) && !row.phone.contains(query))
        return false;
    if (type && row.type != *type)
        return false;
    switch (due) {
    case DueFilter::withDue:
        return row.balance > 0;
    case DueFilter::settled:
        // The negation puts zero, negative and NaN balances here, so a row falls under exactly one
        // of withDue and settled.
        return !(row.balance > 0);
    case DueFilter::all:
        break;
    }
    return true;
}

// A row holding "march" also holds "mar", so going from "mar" to "march" can only drop rows. Any
// change of type or due choice answers false, even a stricter one.
bool PartyFilter::narrows(const PartyFilter& previous) const {
    return type == previous.type && due == previous.due && query.contains(previous.query);
}

QList<CustomerModel> partiesOfMode(const QList<CustomerModel>& all, bool supplierMode) {
    QList<CustomerModel> out;
    for (const CustomerModel& p : all) {
        if (p.isSupplier() == supplierMode)
            out << p;
    }
    // Stable, so names that differ only in case keep their incoming order.
    std::stable_sort(out.begin(), out.end(), [](const CustomerModel& a, const CustomerModel& b) {
        return a.customerName.toLower() < b.customerName.toLower();
    });
    return out;
}

PartyFigures partyFigures(const QList<CustomerModel>& ofMode) {
    PartyFigures f;
    QSet<QString> types;
    for (const CustomerModel& p : ofMode) {
        const double balance = toNum(p.dueAmount);
        ++f.parties;
        f.totalDue += balance;
        if (balance > 0)
            ++f.debtors;
        if (!p.type.isEmpty())
            types.insert(p.type);
    }
    // QSet iterates in no fixed order, hence the sort.
    f.types = QStringList(types.begin(), types.end());
    std::sort(f.types.begin(), f.types.end());
    return f;
}

QStringList knownPartyPhones(const QList<CustomerModel>& all) {
    QStringList phones;
    phones.reserve(all.size());
    for (const CustomerModel& p : all) {
        // A "null" phone becomes an empty entry instead of being skipped, so the result stays
        // index for index with `all`.
        QString phone = p.phoneNumber == QLatin1String("null") ? QString() : p.phoneNumber;
        phone.removeIf([](QChar c) { return c.isSpace(); });
        phones << phone.toLower();
    }
    return phones;
}

} // namespace tindrel
