#include "root_view.h"

#include "core/store_binding.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace tindrel {

namespace {
QPointer<QWidget> g_root;

QWidget* makePlaceholderPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("rootPage"));
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(QStringLiteral("Tindrel"), page);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: #0F172A;"));
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addStretch(1);
    return page;
}
} // namespace

void runRootView(QWidget* view)
{
    if (g_root || !view)
        return;
    StoreBinding::dependencies();
    g_root = makePlaceholderPage(view);
    if (!view->layout())
        new QVBoxLayout(view);
    view->layout()->addWidget(g_root);
}

QWidget* rootView() { return g_root; }

void tearDownRootView()
{
    delete g_root.data();
}

} // namespace tindrel
