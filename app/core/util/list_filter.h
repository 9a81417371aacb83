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
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace tindrel {

// The results of the last filters, each narrowing the one before: typing on
// narrows the last result, erasing goes back to a result already worked out.
template <class Filter, class Result> class FilterChain {
public:
    // The result kept for `filter`, or null. Forgets first every result `filter`
    // does not narrow, so last() is then the one it narrows, if any.
    const Result* find(const Filter& filter) {
        while (!m_steps.isEmpty() && !filter.narrows(m_steps.last().filter))
            m_steps.removeLast();
        if (!m_steps.isEmpty() && m_steps.last().filter == filter)
            return &m_steps.last().result;
        return nullptr;
    }
    // Keeps `result` as the one of `filter`, which narrows last().
    const Result& keep(const Filter& filter, Result result) {
        if (m_steps.size() >= kMaxSteps)
            m_steps.removeFirst();
        m_steps.append(Step{filter, std::move(result)});
        return m_steps.last().result;
    }
    // The last result kept, or null.
    const Result* last() const { return m_steps.isEmpty() ? nullptr : &m_steps.last().result; }
    void clear() { m_steps.clear(); }

private:
    // A search of a few dozen letters; a longer chain loses only its oldest results.
    static constexpr int kMaxSteps = 64;
    struct Step {
        Filter filter;
        Result result;
    };
    QList<Step> m_steps;
};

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
        if (const QList<int>* kept = m_steps.find(filter))
            return *kept;
        QList<int> passing;
        if (const QList<int>* from = m_steps.last()) {
            passing.reserve(from->size());
            for (int i : *from) {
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
        return m_steps.keep(filter, std::move(passing));
    }
    // The last result.
    const QList<int>& passing() const {
        const QList<int>* last = m_steps.last();
        return last ? *last : m_none;
    }

private:
    QList<Row> m_rows;
    FilterChain<Filter, QList<int>> m_steps;
    QList<int> m_none;
};

// Runs work(part, begin, end) over the stretches of [0, n), one per part: on
// this thread alone below `threshold`, else shared among a few threads (at
// most four). Returns the number of parts; the parts keep the order of [0, n).
template <class Work> int shareAmongThreads(qsizetype n, qsizetype threshold, Work work) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int parts = n < threshold ? 1 : int(std::min<unsigned>(cores, 4));
    const qsizetype step = (n + parts - 1) / parts;
    std::vector<std::thread> workers;
    for (int p = 1; p < parts; ++p)
        workers.emplace_back(work, p, std::min(n, p * step), std::min(n, (p + 1) * step));
    work(0, qsizetype(0), std::min(n, step));
    for (std::thread& w : workers)
        w.join();
    return parts;
}

// The positions among `from` (positions in `rows`) of the rows passing
// `filter`, in order. A long list is shared among a few threads when a row
// costs more than a few comparisons (`heavy`: a text search).
template <class Row, class Filter>
QList<int> passingRowsOf(const QList<Row>& rows, const QList<int>& from, const Filter& filter, bool heavy) {
    const qsizetype n = from.size();
    // One buffer of room for every row tried: each part writes its passing rows from the
    // start of its own stretch, then the stretches are moved together. The buffer is kept
    // from one search to the next: a new one was cleared and its pages first touched on
    // this thread at every keystroke, over 200 000 rows.
    thread_local std::vector<int> room;
    if (room.size() < size_t(n))
        room.resize(size_t(n));
    int* const buffer = room.data();
    const Row* const data = rows.constData();
    const int* const positions = from.constData();
    std::array<qsizetype, 4> begins{};
    std::array<qsizetype, 4> found{};
    const auto scan = [&](int part, qsizetype begin, qsizetype end) {
        int* written = buffer + begin;
        for (qsizetype i = begin; i < end; ++i) {
            const int row = positions[i];
            if (filter.matches(data[row]))
                *written++ = row;
        }
        begins[size_t(part)] = begin;
        found[size_t(part)] = written - (buffer + begin);
    };
    const int parts = shareAmongThreads(n, heavy ? 20000 : n + 1, scan);
    qsizetype total = found[0];
    for (int part = 1; part < parts; ++part) {
        std::memmove(buffer + total, buffer + begins[size_t(part)], size_t(found[size_t(part)]) * sizeof(int));
        total += found[size_t(part)];
    }
    // A result is kept while the search goes on: no more room than it needs.
    return QList<int>(buffer, buffer + total);
}

} // namespace tindrel
