#pragma once

// What the invoice page tests share: the records, a navigator that records the
// routes it is asked for, and a window to hold it.

#include "app_harness.h"
#include "model/party_models.h"
#include "model/shop_models.h"
#include "model/trade_models.h"
#include "provider/providers.h"
#include "screens/invoice/invoice_kit.h"
#include "shell/frame/navigator.h"
#include "test_window.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

namespace invoice_test {

using namespace tindrel;

inline PersonalInformationModel shop() {
    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique Awa");
    profile.countryName = QStringLiteral("Abidjan, Cocody");
    profile.phoneNumber = std::string("0700000000");
    return profile;
}

inline AddToCartModel cartLine(const QString& name, const QString& unitPrice, qint64 quantity,
                               const QStringList& serials = {}, bool withEmptySerialList = false) {
    AddToCartModel line;
    line.productName = name;
    line.subTotal = jsonString(unitPrice);
    line.quantity = quantity;
    if (!serials.isEmpty() || withEmptySerialList)
        line.setSerialNumbers(serials);
    return line;
}

// A navigator in a shown window, with a first page under the pages the test pushes.
struct NavigatorWindow {
    QWidget window;
    tindrel::shell::Navigator* navigator = nullptr;
    QStringList asked; // the named routes pushed, in order

    explicit NavigatorWindow(QSize size = {1366, 768}) {
        navigator = new tindrel::shell::Navigator([this](const QString& name, const QVariant&) -> QWidget* {
            asked.append(name);
            return new QWidget;
        });
        navigator->setAnimated(false);
        showWithOverlay(window, size, navigator);
        navigator->pushNamed(QStringLiteral("/opener"));
    }
};

inline bool waitForContent(tindrel::invoice::ProfileGate* gate) {
    return QTest::qWaitFor([gate] { return gate->view() == tindrel::invoice::ProfileGate::View::Content; }, 10000);
}

inline QStringList buttonTexts(tindrel::invoice::FloatingActions* actions) {
    QStringList texts;
    for (QPushButton* b : actions->buttons())
        texts.append(b->text());
    return texts;
}

// The sheet text reading `text`, the last one when several do.
inline tindrel::invoice::SheetText* sheetTextReading(QWidget* page, const QString& text) {
    tindrel::invoice::SheetText* found = nullptr;
    for (auto* t : page->findChildren<tindrel::invoice::SheetText*>())
        if (t->text() == text && t->isVisibleTo(page))
            found = t;
    return found;
}

// Scrolls every scroll area of the page to its end, as far down as it goes.
inline void scrollToEnd(QWidget* page) {
    for (auto* area : page->findChildren<QScrollArea*>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
}

// Whether `target` shows whole in the window, in its scroll area's viewport,
// and under none of the floating pills.
inline QString coveredBy(QWidget* window, tindrel::invoice::FloatingActions* actions, QWidget* target) {
    if (!target)
        return QStringLiteral("not found");
    const QRect shown(target->mapTo(window, QPoint(0, 0)), target->size());
    if (!window->rect().contains(shown))
        return QStringLiteral("outside the window");
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            const QRect viewport(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            if (!viewport.contains(shown))
                return QStringLiteral("scrolled out of view");
            break;
        }
    }
    for (QPushButton* b : actions->buttons()) {
        const QRect pill(b->mapTo(window, QPoint(0, 0)), b->size());
        if (pill.intersects(shown))
            return b->text() + QStringLiteral(" covers it");
    }
    return {};
}

// Saves the window as it shows into $TINDREL_SHOTS_DIR, when that names a folder.
inline void saveShot(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("TINDREL_SHOTS_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace invoice_test
