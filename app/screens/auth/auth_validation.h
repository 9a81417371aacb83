#pragma once

// Pure checks of the account screens: field validators, the password strength
// score of sign-up and the French texts of authentication error codes.

#include "core/util/field_check.h"

#include <QColor>
#include <QString>
#include <optional>

namespace tindrel {

// "Ce champ est requis" when blank, "Email invalide" when the trimmed text does
// not start with an address (local@domain.word); only the start is examined.
ValidationResult applyEmailValidation(const QString& text);
// "Ce champ est requis" when blank, "Longueur minimale du mot de passe: 4" when
// shorter than 4 once trimmed.
ValidationResult applyPassWordValidation(const QString& text);
// The account server asks for at least this many characters in a new account's password.
inline constexpr int kAccountPasswordMinLength = 6;
// A new account's password as the account server will judge it: the sign-up's
// "weak-password" text when shorter than kAccountPasswordMinLength, else none.
ValidationResult accountPasswordStrength(const QString& password);
// The forgot-password dialog's check: "Ce champ est requis" or "Email requis".
ValidationResult forgotPasswordEmailValidation(const QString& text);
// The reset pages' check: "L'e-mail ne peut pas être vide" or
// "Veuillez entrer un email valide" (no "@").
ValidationResult resetPageEmailValidation(const QString& text);

// Whether the text starts with an e-mail address (the shared pattern).
bool startsWithEmail(const QString& text);

// E-mails are compared, searched and stored trimmed and in lower case.
QString normalizedEmail(const QString& text);

// Sign-up's strength score, 0 to 4: length >= 8, mixed case, a digit, another character.
int passwordStrength(const QString& password);
QString strengthLabel(int score);
QRgb strengthColor(int score);

// The French message of an authentication error code (compared exactly).
QString authErrorMessage(const QString& code);

} // namespace tindrel
