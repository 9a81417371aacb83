#pragma once

// Stands in for a screen that a later piece of work builds: the screen's name
// (and a detail such as the first report) on the page background, inside the
// main frame when the screen has a sidebar entry.

#include <QWidget>
#include <optional>

namespace tindrel::shell {

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& screenName, const QString& detail = {}, std::optional<int> navIndex = std::nullopt,
                      QWidget* parent = nullptr);

    // Puts a header (a ScreenHeaderBar for pushed pages) above the name.
    void setHeader(QWidget* header);

    QString screenName() const { return m_name; }
    QString detail() const { return m_detail; }

private:
    QString m_name;
    QString m_detail;
};

} // namespace tindrel::shell
