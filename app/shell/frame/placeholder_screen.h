#pragma once

// Stands in for a screen that a later piece of work builds: its French title
// (the sidebar entry's, or the one given), a detail such as the first report,
// and a line saying it is coming, on the page background, inside the main
// frame when the screen has a sidebar entry. The screen's name only names the
// widget, for the code: it is never shown.

#include <QWidget>
#include <optional>

namespace tindrel::shell {

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& screenName, const QString& detail = {}, std::optional<int> navIndex = std::nullopt,
                      const QString& title = {}, QWidget* parent = nullptr);

    // Puts a header (a ScreenHeaderBar for pushed pages) above the name.
    void setHeader(QWidget* header);

    QString screenName() const { return m_name; }
    QString detail() const { return m_detail; }
    // What the page shows as its title.
    QString title() const { return m_title; }

private:
    QString m_name;
    QString m_detail;
    QString m_title;
};

} // namespace tindrel::shell
