#pragma once

// What every save sequence of this folder shares. A save is asked for under a
// key its page chooses before the first press and keeps until the save answers
// stored. Each step writes exactly once under an id made from that key, and the
// service keeps, per key, which steps are done: a press after a failure or a
// lost answer resumes where the last one stopped. A second press while one runs
// is answered busy and writes nothing. The outcome carries its French text.

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

namespace tindrel::services {

// The id of one step of the save `key`: the key with the step's name after it,
// so it stays a valid key, time-ordered as the save's own.
inline QString stepId(const QString& key, const QString& step) {
    return key + step;
}

// The saves of one kind by key: which of them run now, and the steps each has done.
template <typename Progress> class KeyedSaves {
public:
    // Marks its key running for as long as it lives.
    class Run {
    public:
        Run(Run&& other) noexcept
            : m_saves(std::exchange(other.m_saves, nullptr))
            , m_key(std::move(other.m_key)) {}
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        Run& operator=(Run&&) = delete;
        ~Run() {
            if (m_saves)
                m_saves->m_running.remove(m_key);
        }

    private:
        friend class KeyedSaves;
        Run(KeyedSaves* saves, QString key)
            : m_saves(saves)
            , m_key(std::move(key)) {
            m_saves->m_running.insert(m_key);
        }
        KeyedSaves* m_saves;
        QString m_key;
    };

    // None when a run of `key` is going already: the caller answers busy.
    std::optional<Run> start(const QString& key) {
        if (m_running.contains(key))
            return std::nullopt;
        return Run(this, key);
    }
    bool running(const QString& key) const { return m_running.contains(key); }

    bool hasProgress(const QString& key) const { return m_progress.contains(key); }
    // A copy, written back with keep() after each step: the table may change
    // while a step is awaited.
    Progress progress(const QString& key) const { return m_progress.value(key); }
    const Progress* find(const QString& key) const {
        const auto it = m_progress.constFind(key);
        return it == m_progress.constEnd() ? nullptr : &*it;
    }
    void keep(const QString& key, const Progress& progress) { m_progress.insert(key, progress); }
    // Done, or definitely not started: the next press starts afresh.
    void forget(const QString& key) { m_progress.remove(key); }

    // The status of a run whose first write is stored: `saved` when every step
    // is done (the key's progress is then forgotten), else `withFailures`,
    // which a new press of the same key finishes.
    template <typename Status> Status finish(const QString& key, bool allDone, Status saved, Status withFailures) {
        if (!allDone)
            return withFailures;
        forget(key);
        return saved;
    }

private:
    QHash<QString, Progress> m_progress;
    QSet<QString> m_running;
};

} // namespace tindrel::services
