#include "shell/frame/placeholder_screen.h"

#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tindrel::shell {

namespace {

QWidget* nameBlock(const QString& name, const QString& detail) {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->addStretch(1);
    auto* title = new QLabel(name);
    title->setObjectName(QStringLiteral("placeholderName"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(kitFont(22, 700));
    title->setStyleSheet(QStringLiteral("color: #0F172A;"));
    layout->addWidget(title);
    auto* soon = new QLabel(QString::fromUtf8("Cet écran sera bientôt disponible."));
    soon->setObjectName(QStringLiteral("placeholderSoon"));
    soon->setAlignment(Qt::AlignCenter);
    soon->setFont(kitFont(14));
    soon->setStyleSheet(QStringLiteral("color: #64748B;"));
    if (!detail.isEmpty()) {
        auto* sub = new QLabel(detail);
        sub->setObjectName(QStringLiteral("placeholderDetail"));
        sub->setTextFormat(Qt::PlainText);
        sub->setAlignment(Qt::AlignCenter);
        sub->setFont(kitFont(14));
        sub->setStyleSheet(QStringLiteral("color: #64748B;"));
        layout->addWidget(sub);
    }
    layout->addWidget(soon);
    layout->addStretch(1);
    return block;
}

} // namespace

PlaceholderScreen::PlaceholderScreen(const QString& screenName, const QString& detail, std::optional<int> navIndex,
                                     const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_name(screenName)
    , m_detail(detail) {
    if (!title.isEmpty())
        m_title = title;
    else if (navIndex && *navIndex >= 0 && *navIndex < navEntries().size())
        m_title = navEntries().at(*navIndex).title;
    else
        m_title = QString::fromUtf8("Écran à venir");
    setObjectName(screenName);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colors::kPageBackground));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* body = nameBlock(m_title, detail);
    if (navIndex) {
        TopBar::Options bar;
        bar.showRefresh = true;
        bar.showSearch = true;
        layout->addWidget(new MainScreenFrame(*navIndex, bar, body));
    } else {
        layout->addWidget(body);
    }
}

void PlaceholderScreen::setHeader(QWidget* header) {
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, header);
}

} // namespace tindrel::shell
