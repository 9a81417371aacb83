#pragma once

// The party list's filter: one row per party of the list's mode, prepared once
// per load, and the pure rule of the search box, the type chips and the due
// chips. The screen runs it through ListFilter (core/util/list_filter.h).

#include "model/party_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tindrel {

enum class DueFilter { all, withDue, settled };

struct PartyRow {
    QString words; // name, address, e-mail and type, folded (foldForSearch)
    QString phone; // as stored
    QString type;  // as stored
    double balance = 0;
};

PartyRow partyRow(const CustomerModel& party);

struct PartyFilter {
    QString query; // trimmed and folded; empty passes all
    std::optional<QString> type;
    DueFilter due = DueFilter::all;

    static PartyFilter of(const QString& searchText, const std::optional<QString>& type, DueFilter due);

    bool matches(const PartyRow& row) const;
    bool narrows(const PartyFilter& previous) const;
    bool operator==(const PartyFilter& other) const = default;
};

// The figures of the list's mode, whatever the search and the filters.
struct PartyFigures {
    int parties = 0;
    double totalDue = 0; // negative balances included
    int debtors = 0;     // balance above 0
    QStringList types;   // distinct non-empty types, in character-code order
};

// The parties of one mode (suppliers: type exactly "Fournisseur"), sorted by
// lower-case name.
QList<CustomerModel> partiesOfMode(const QList<CustomerModel>& all, bool supplierMode);
PartyFigures partyFigures(const QList<CustomerModel>& ofMode);

// The known phones handed to the add form: every blank removed, lower case.
QStringList knownPartyPhones(const QList<CustomerModel>& all);

} // namespace tindrel
