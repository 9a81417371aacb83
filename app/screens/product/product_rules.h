#pragma once

// The text rules shared by the product forms and their pop-ups: when a field
// counts as empty, how names are compared, what reads as a number, and how a
// counted stock is written back.

#include "model/product_models.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tindrel::product {

// The two catalogues the product forms serve: the shop's products ("Products")
// and its articles ("Articles"), a second kind of stock item. The article side
// takes amounts with a point only and stores them as typed, and compares names
// with their blanks next to words removed.
enum class ItemKind { Product, Article };

// Absent, without characters, or exactly "null".
bool isEmptyText(const QString& text);

// The text with every blank that touches a word character removed
// ("Coca  Cola " -> "CocaCola"); blanks between two non-word characters stay.
QString blankStrip(const QString& text);

// A required name: empty once blank-stripped, or made only of blanks.
bool isMissingName(const QString& text);
// A required non-name field (code, quantity, price): empty once blank-stripped.
bool isMissingValue(const QString& text);

// A number as typed: "12.5", "12,5", "15 000" (readTypedNumber); words, "NaN",
// "Infinity" and values too large are not numbers.
bool isNumberText(const QString& text);
// The number reading of `kind`: isNumberText for products; for articles a
// plain decimal with a point (readDecimal: no comma, no grouping, never "NaN"
// or "Infinity").
bool isNumberText(const QString& text, ItemKind kind);
// A typed number below zero.
bool isNegativeNumberText(const QString& text);
// The stored form of a typed amount or quantity: "12,5" gives "12.5", "15 000"
// gives "15000"; a text that is no number is kept as typed.
QString storedNumberText(const QString& typed);

// What the save stores of a typed amount: storedNumberText for products, the
// text as typed for articles.
QString storedNumberText(const QString& typed, ItemKind kind);

// How a typed name is compared with the taken ones: blank-stripped, lower case.
QString comparableName(const QString& text);

// How the catalogue hands taken names and codes to the forms: every white-space
// character removed, lower case.
QString takenKey(const QString& text);
QStringList takenNames(const QList<ProductModel>& products);
QStringList takenCodes(const QList<ProductModel>& products);

// How the article list hands taken names and codes to the article forms:
// comparableName of every loaded article's name or code.
QStringList takenNames(const QList<ArticleModel>& articles);
QStringList takenCodes(const QList<ArticleModel>& articles);
// Whether a typed name or code is among `taken` as the catalogue of `kind`
// prepares them (takenKey for products, comparableName for articles).
bool isTaken(const QString& text, const QStringList& taken, ItemKind kind);

// True when one entry equals the candidate once both are compared as names (comparableName).
bool containsName(const QStringList& names, const QString& candidate);
// No entry equals the candidate as a name.
bool isSerialNumberUnique(const QStringList& serials, const QString& candidate);

// A counted stock as stored: the digits of a whole number ("12"), else the
// shortest decimal text that reads back as the same number ("12.5").
QString stockText(double value);

} // namespace tindrel::product
