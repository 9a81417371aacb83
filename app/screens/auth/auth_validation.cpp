/*
 * Turns the text typed in the account forms into either no result, when it passes, or the French
 * message to show. Each check works on its argument alone and stores nothing, so the order of
 * calls is free. Both password length refusals and server error codes end in fixed texts, while
 * the strength score passes through strengthLabel and strengthColor for display.
 */
#include "screens/auth/auth_validation.h"

#include <QRegularExpression>

namespace tindrel {

namespace {
const QString kRequired = QStringLiteral("Ce champ est requis");

const QRegularExpression& emailStart() {
    // Anchored at the start only: whatever follows the first domain word is not examined. A domain word
    // may hold hyphens inside it ("mon-domaine.ci"), never at its ends.
    static const QRegularExpression re(
        QStringLiteral("^[a-zA-Z0-9.!#$%&'*+,\\-/=?^_`{|}~]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?\\.[a-zA-Z]+"));
    return re;
}
} // namespace

bool startsWithEmail(const QString& text) {
    // Nothing is trimmed here, so a leading space makes the match fail; the validators pass text
    // they have already trimmed.
    return emailStart().match(text).hasMatch();
}

QString normalizedEmail(const QString& text) {
    return text.trimmed().toLower();
}

ValidationResult applyEmailValidation(const QString& text) {
    const QString t = text.trimmed();
    // Tested before the pattern, which an empty field would also fail, so that a blank field gets
    // the "required" text.
    if (t.isEmpty())
        return kRequired;
    if (!startsWithEmail(t))
        return QStringLiteral("Email invalide");
    return std::nullopt;
}

ValidationResult applyPassWordValidation(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return kRequired;
    // Counted after trimming: " abc " has 3 characters left and is refused.
    if (t.size() < 4)
        return QStringLiteral("Longueur minimale du mot de passe: 4");
    return std::nullopt;
}

ValidationResult accountPasswordStrength(const QString& password) {
    // Counts the password as typed, spaces included, unlike applyPassWordValidation. Five
    // characters give the message, six pass.
    if (password.size() < kAccountPasswordMinLength)
        return authErrorMessage(QStringLiteral("weak-password"));
    return std::nullopt;
}

ValidationResult forgotPasswordEmailValidation(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return kRequired;
    if (!startsWithEmail(t))
        return QStringLiteral("Email requis");
    return std::nullopt;
}

ValidationResult resetPageEmailValidation(const QString& text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("L'e-mail ne peut pas être vide");
    if (!text.contains(QLatin1Char('@')))
        return QStringLiteral("Veuillez entrer un email valide");
    return std::nullopt;
}

// Ranges are plain ASCII, so an accented letter such as "é" counts as another character, not as a
// letter.
int passwordStrength(const QString& password) {
    bool upper = false, lower = false, digit = false, other = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            upper = true;
        else if (u >= u'a' && u <= u'z')
            lower = true;
        else if (u >= u'0' && u <= u'9')
            digit = true;
        else
            other = true;
    }
    // Each satisfied rule adds one point: "Abcdefg1" earns length, mixed case and digit, so 3; an
    // empty password scores 0.
    return (password.size() >= 8 ? 1 : 0) + (upper && lower ? 1 : 0) + (digit ? 1 : 0) + (other ? 1 : 0);
}

QString strengthLabel(int score) {
    switch (score) {
    case 0:
        return QStringLiteral("Très faible");
    case 1:
        return QStringLiteral("Faible");
    case 2:
        return QStringLiteral("Moyen");
    case 3:
        return QStringLiteral("Bon");
    default:
        return QStringLiteral("Excellent");
    }
}

QRgb strengthColor(int score) {
    if (score <= 1)
        return 0xFFDC2626;
    if (score == 2)
        return 0xFFF59E0B;
    return 0xFF16A34A;
}

QString authErrorMessage(const QString& code) {
    static const QString wrongCredentials = QStringLiteral("E-mail ou mot de passe incorrect.");
    if (code == QLatin1String("network-request-failed"))
        return QStringLiteral("Vérifiez votre connexion internet.");
    // These codes share one text, so the message does not tell whether the address has an account.
    if (code == QLatin1String("user-not-found") || code == QLatin1String("wrong-password") ||
        code == QLatin1String("invalid-credential") || code == QLatin1String("INVALID_LOGIN_CREDENTIALS"))
        return wrongCredentials;
    if (code == QLatin1String("invalid-email"))
        return QStringLiteral("L'adresse e-mail n'est pas valide.");
    if (code == QLatin1String("user-disabled"))
        return QStringLiteral("Ce compte a été désactivé. Contactez le support.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Trop de tentatives. Réessayez dans quelques minutes.");
    if (code == QLatin1String("email-already-in-use"))
        return QStringLiteral("Un compte existe déjà pour cet e-mail.");
    if (code == QLatin1String("weak-password"))
        return QStringLiteral("Le mot de passe est trop faible (6 caractères minimum).");
    if (code == QLatin1String("operation-not-allowed"))
        return QStringLiteral("Cette méthode de connexion est désactivée.");
    // An unlisted code is shown inside the message, which keeps it reportable.
    return QStringLiteral("Une erreur est survenue (") + code + QStringLiteral(").");
}

} // namespace tindrel
