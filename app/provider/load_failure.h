#pragma once

// The reason a list could not be read, in French, for the people at the
// screen: never the developer's text, never a URL.

#include <QString>
#include <exception>

namespace tindrel {

// The reason of `failure` (a request that got no answer, an answer that could
// not be read, nobody signed in); a plain "Erreur inconnue." for anything else.
QString loadFailureReason(std::exception_ptr failure);

// A read stopped before its end (the connection cut midway).
QString interruptedReadReason();

} // namespace tindrel
