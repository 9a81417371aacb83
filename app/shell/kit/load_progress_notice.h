#pragma once

// The notice of a long load: a small pill with a turning arc and the count of
// records read so far ("12 000 produits chargés…"). It shows only once a load
// has taken longer than a moment, so quick loads never flash it, and it is a
// plain widget in the screen's layout: the window stays usable meanwhile.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QTimer;

namespace tindrel::shell {

class LoadProgressNotice : public QWidget {
    Q_OBJECT
public:
    // How long a load runs before the notice shows.
    static constexpr int kDelayMs = 300;

    // `one` and `many`: the records read, in the singular ("produit chargé", for 0 and 1)
    // and the plural ("produits chargés"). `node`: the database node whose reads it counts
    // through recordsRead() and finished(); empty counts any.
    LoadProgressNotice(const QString& one, const QString& many, const QString& node = QString(),
                       QWidget* parent = nullptr);

    // "Chargement…" before the first count, then "12 000 produits chargés…".
    QString text() const;
    qint64 count() const { return m_count; }
    bool isRunning() const { return m_running; }

    QSize sizeHint() const override;

public slots:
    // A load begins: the notice waits kDelayMs before showing.
    void start();
    // Records read so far by the running load (a load not started is started).
    void setCount(qint64 count);
    // The load ended, whatever its outcome: the notice hides.
    void finish();
    // The reader's progress for a node; other nodes are ignored.
    void recordsRead(const QString& node, qint64 count);
    void finished(const QString& node);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool watches(const QString& node) const { return m_node.isEmpty() || node == m_node; }
    void refresh();

    QString m_one;
    QString m_many;
    QString m_node;
    qint64 m_count = -1; // none read yet
    bool m_running = false;
    QTimer* m_delay;
    QTimer* m_turn;
    int m_angle = 0;
};

} // namespace tindrel::shell
