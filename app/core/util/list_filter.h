#pragma once

// The one way a list screen filters its rows. The screen prepares one row per
// record once per load (texts folded, numbers read) and describes what is asked
// as a filter value; the filter's rule is pure, so it is tested with tables, and
// the screen hands the passing rows to the table (ModernTable::setShownRows).
//
// A filter type gives:
//   bool matches(const Row& row) const;        // the rule
//   bool narrows(const Filter& previous) const; // every row passing this one passes `previous`
//   bool operator==(const Filter& other) const;
// Typing on narrows the last result, so only the rows that passed it are tried;
// erasing goes back to a result already worked out.

#include <QList>
#include <utility>

namespace tindrel {

template <class Row, class Filter> class ListFilter {
public:
    // The rows in the order the list shows them; forgets every result.
    void setRows(QList<Row> rows) {
        m_rows = std::move(rows);
        m_steps.clear();
    }
    const QList<Row>& rows() const { return m_rows; }

    // The positions in rows() of the rows passing `filter`, in order.
    const QList<int>& apply(const Filter& filter) {
        // The remembered results form a chain, each narrowing the one before.
        while (!m_steps.isEmpty() && !filter.narrows(m_steps.last().filter))
            m_steps.removeLast();
        if (!m_steps.isEmpty() && m_steps.last().filter == filter)
            return m_steps.last().passing;
        QList<int> passing;
        if (!m_steps.isEmpty()) {
            const QList<int>& from = m_steps.last().passing;
            passing.reserve(from.size());
            for (int i : from) {
                if (filter.matches(m_rows.at(i)))
                    passing.append(i);
            }
        } else {
            passing.reserve(m_rows.size());
            for (int i = 0; i < m_rows.size(); ++i) {
                if (filter.matches(m_rows.at(i)))
                    passing.append(i);
            }
        }
        if (m_steps.size() >= kMaxSteps)
            m_steps.removeFirst();
        m_steps.append(Step{filter, std::move(passing)});
        return m_steps.last().passing;
    }
    // The last result.
    const QList<int>& passing() const { return m_steps.isEmpty() ? m_none : m_steps.last().passing; }

private:
    // A search of a few dozen letters; a longer chain loses only its oldest results.
    static constexpr int kMaxSteps = 64;
    struct Step {
        Filter filter;
        QList<int> passing;
    };
    QList<Row> m_rows;
    QList<Step> m_steps;
    QList<int> m_none;
};

} // namespace tindrel
