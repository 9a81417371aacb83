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

#include <QPushButton>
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

} // namespace invoice_test
