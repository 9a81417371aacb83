#pragma once

// The one answer every database write of the repository layer gives. The
// layer shows nothing: screens turn a failure into a fixed French text.

#include "core/http/cloud_request.h"

#include <QString>

namespace tindrel {

// What the user is told of a write the database's rules refused.
inline const QString kWriteDeniedText = QStringLiteral("Accès non autorisé !");

struct WriteResult {
    enum class Outcome {
        Written,  // a 2xx answer (or, after an unclear attempt, the change was found applied)
        Refused,  // an answer outside 2xx: 401, 403, 404, 412 after the retries, 5xx...
        NoAnswer, // no answer at all after the retries (time-out, dropped connection)
        BadInput, // the write was never sent: an invalid key or a value that does not read
    };

    Outcome outcome = Outcome::NoAnswer;
    int status = 0; // the HTTP status when an answer came
    QString key;    // the key of a created entry, or of the entry written

    bool ok() const { return outcome == Outcome::Written; }
    // Refused by the database's rules (permission denied): no retry changes it,
    // and the user is told so, never to check the connection.
    bool deniedByRules() const { return outcome == Outcome::Refused && (status == 401 || status == 403); }
    explicit operator bool() const { return ok(); }

    static WriteResult written(int status = 200, QString key = {}) {
        return {Outcome::Written, status, std::move(key)};
    }
    static WriteResult refused(int status) { return {Outcome::Refused, status, {}}; }
    static WriteResult noAnswer() { return {Outcome::NoAnswer, 0, {}}; }
    static WriteResult badInput() { return {Outcome::BadInput, 0, {}}; }
    // Any answer: 2xx is written, everything else refused.
    static WriteResult from(const HttpResponse& r, QString key = {}) {
        return r.ok() ? written(r.status, std::move(key)) : refused(r.status);
    }
};

} // namespace tindrel
