#include "provider/load_failure.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "repository/node_reader.h"

namespace tindrel {

QString loadFailureReason(std::exception_ptr failure) {
    if (!failure)
        return QStringLiteral("Erreur inconnue.");
    try {
        std::rethrow_exception(failure);
    } catch (const RequestError& e) {
        switch (e.kind()) {
        case RequestError::Kind::Timeout:
            return QStringLiteral("Le serveur ne répond pas. Vérifiez votre connexion internet.");
        case RequestError::Kind::Connection:
            return QStringLiteral("Vérifiez votre connexion internet.");
        case RequestError::Kind::Client:
            return QStringLiteral("L'échange avec le serveur a échoué.");
        }
    } catch (const NodeReadError& e) {
        if (e.kind() == NodeReadError::Kind::ErrorAnswer)
            return QStringLiteral("Le serveur a refusé la lecture.");
        if (e.kind() == NodeReadError::Kind::Truncated)
            return interruptedReadReason();
        return QStringLiteral("La réponse du serveur est illisible.");
    } catch (const InvalidPathError&) {
        return QStringLiteral("Vous devez vous connecter.");
    } catch (...) {
    }
    return QStringLiteral("Erreur inconnue.");
}

QString interruptedReadReason() {
    return QStringLiteral("La lecture a été interrompue. Vérifiez votre connexion internet.");
}

} // namespace tindrel
