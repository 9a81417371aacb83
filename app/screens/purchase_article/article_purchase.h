#pragma once

// The purchase of articles ("/purchase_article"): the purchase screen, its
// payment page, its edit screen and their saves, run with the articles' setup
// (PurchaseSetup::articles()). Only what the article side says or does
// otherwise lives here: the catalogue of articles, the invoice counter and the
// invoice of an article purchase, the wording, and the screens' doors.

#include "model/trade_models.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tindrel {

// The screen of the route "/purchase_article": the article purchase screen
// when the signed-in role holds the article purchase entry, else the refusal.
QWidget* makePurchaseArticleScreen();

// Pushes the edit screen of the article purchase stored at `purchaseKey` over
// `context` (the article purchase list's page).
void openPurchaseArticleEditScreen(QWidget* context, QString purchaseKey, PurchaseArticleTransactionModel purchase);

} // namespace tindrel
