#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

namespace tindrel {

// A path segment the database would refuse, or that would change which path
// is addressed (".", "..", a "/", control characters...).
class InvalidPathError : public std::invalid_argument {
public:
    explicit InvalidPathError(const QString& what)
        : std::invalid_argument(what.toStdString()) {}
};

// Whether the database accepts `segment` as one key: not empty, at most 768
// bytes, none of . $ # [ ] / nor control characters.
bool isValidKey(const QString& segment);

// Database URLs, built from checked, percent-encoded segments. A node name
// with a "/" ("Admin Panel/User Role") is several segments.
namespace DbPath {

// `databaseUrl` + "/" + segments + ".json"; throws InvalidPathError.
QUrl root(const QStringList& segments);
// The signed-in shop's node: `databaseUrl` + "/" + `userKey` + "/" + segments + ".json".
QUrl shop(const QStringList& segments);

// Splits a node name at its "/" into segments.
QStringList node(const QString& name);

} // namespace DbPath

} // namespace tindrel
